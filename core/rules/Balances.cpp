/*
 * Keeps a partner's BM_WLDW row in memory while a transaction changes its balances and member
 * totals. PartnerRow reads the row with the dialect's row-lock clause and tracks which columns
 * were set, and which of them as numbers. post writes only those columns in one update whose WHERE
 * clause also checks that each numeric column still holds the value the change was computed from.
 * refresh re-reads a row that is not held and replays the numeric edits as deltas on the new
 * values. UpdatePartnerBalance and UpdateMemberAccount build on this: they refresh or reopen the
 * row, adjust columns, and recompute the net balance WLYE.
 */
#include "core/rules/Balances.h"

#include "core/AppState.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/rules/Numbers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>

namespace till {

namespace {

// Values are stored by upper-case name, so every column lookup ignores case.
QString key(const QString& column) { return column.toUpper(); }

// Two stored numbers closer than this are the same value (the columns keep at most 4 decimals).
constexpr double kSameValue = 0.00005;

// Points columns keep 4 decimals: sums are cleared of binary noise at that scale.
double points(double v) { return RoundDecimals(4, QString(), v); }
double money(double v) { return RoundMoney(QString(), v); }

// Pops every override cursor, only in the GUI thread of a GUI application. It is called just
// before a MemberAccountError is thrown, so a busy cursor does not stay after the error.
void resetCursor() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!gui || QThread::currentThread() != gui->thread()) return;
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

// Net balance is receivable minus advance received minus payable plus advance paid, for example
// 100 - 20 - 30 + 5 = 55.
void recomputeNetBalance(PartnerRow& p) {
  p.setNumber(QStringLiteral("WLYE"), money(p.number(QStringLiteral("YINSYE")) - p.number(QStringLiteral("YUSYE")) -
                                            p.number(QStringLiteral("YINFYE")) + p.number(QStringLiteral("YUFYE"))));
}

}  // namespace

// ---------------------------------------------------------------- PartnerRow

PartnerRow PartnerRow::read(const QString& code, db::Database& db) {
  PartnerRow p(code);
  p.open(db);
  return p;
}

void PartnerRow::load(db::Database& db, bool keepEdits) {
  take(db.query(QStringLiteral("select * from BM_WLDW where BM=?") + db.dialect().forUpdate(), {code_}), 0, keepEdits);
}

// firstColumn skips leading columns that are not the partner's, such as till_changed from
// openHeldWith.
void PartnerRow::take(const db::Rows& r, int firstColumn, bool keepEdits) {
  QHash<QString, QVariant> fresh;
  if (!r.empty())
    for (int c = firstColumn; c < r.columns().size(); ++c) fresh.insert(key(r.columns().at(c)), r.value(0, c));
  open_ = true;
  // A row of nulls is the outer join of a partner that does not exist.
  hasRow_ = !r.empty() && !fresh.value(QStringLiteral("BM")).isNull();
  // A missing partner clears all values, so every column reads null and edit throws.
  if (!hasRow_) fresh.clear();
  if (!hasRow_ || !keepEdits) {
    values_ = fresh;
    base_ = fresh;
    changed_.clear();
    numeric_.clear();
    editing_ = false;
    return;
  }
  // Each numeric edit is replayed as a delta, for example base 100 edited to 130 with a fresh
  // value of 110 gives 140. Other edits keep the edited value. The fresh row becomes the new base,
  // so post's guards check against it.
  QHash<QString, QVariant> current = fresh;
  for (const QString& c : std::as_const(changed_)) {
    if (numeric_.contains(c))
      current.insert(c, db::toNumber(fresh.value(c)) + (db::toNumber(values_.value(c)) - db::toNumber(base_.value(c))));
    else
      current.insert(c, values_.value(c));
  }
  values_ = current;
  base_ = fresh;
}

void PartnerRow::open(db::Database& db) {
  held_ = false;
  load(db, false);
}
void PartnerRow::openHeld(db::Database& db) {
  open(db);
  // Set after open, because open clears held_. A held row is skipped by refresh.
  held_ = true;
}

int PartnerRow::openHeldWith(db::Database& db, const QString& change, const QVariantList& args, bool lock) {
  if (db.engine() != db::Engine::PostgreSQL) {
    const int changed = db.exec(change, args);
    open(db);  // the file's write transaction holds the row either way
    // Set after open for the same reason: open clears held_.
    held_ = lock;
    return changed;
  }
  // One round trip: the change runs to its end whether or not the partner exists, and the one
  // row returned carries its count beside the partner's columns (nulls when there is no partner).
  const db::Rows r = db.query(QStringLiteral("with changed as (") + change +
                                  QStringLiteral(" returning 1), held as (select * from BM_WLDW where BM=?") +
                                  (lock ? db.dialect().forUpdate() : QString()) +
                                  QStringLiteral(") select (select count(*) from changed) as till_changed, held.* "
                                                 "from (select 1) as one left join held on true"),
                              args + QVariantList{code_});
  // Column 0 is till_changed, so the partner's columns start at 1.
  take(r, 1, false);
  held_ = lock;
  return r.empty() ? 0 : int(r.integer(0, QStringLiteral("till_changed")));
}

void PartnerRow::refresh(db::Database& db) {
  // A held row was read under its lock and is not re-read; its edits stay as they are.
  if (!held_) load(db, true);
}

QVariant PartnerRow::value(const QString& column) const { return values_.value(key(column)); }
double PartnerRow::number(const QString& column) const { return db::toNumber(value(column)); }
QString PartnerRow::text(const QString& column) const {
  const QVariant v = value(column);
  return v.isNull() ? QString() : v.toString();
}
bool PartnerRow::flag(const QString& column) const {
  // True for "T" or "true" in any case, or for text that parses as a nonzero number. "1" is true;
  // "0", "F" and empty are false.
  const QString s = text(column).trimmed();
  return s.compare(u"T", Qt::CaseInsensitive) == 0 || s.compare(u"true", Qt::CaseInsensitive) == 0 ||
         (!s.isEmpty() && s.toDouble() != 0);
}

void PartnerRow::edit() {
  if (!hasRow_) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("往来单位[%1]不存在").arg(code_));
  editing_ = true;
}

void PartnerRow::setNumber(const QString& column, double v) {
  // setValue clears the numeric mark, so it must run before the column is marked numeric here.
  setValue(column, v);
  numeric_.insert(key(column));
}

void PartnerRow::setValue(const QString& column, const QVariant& v) {
  // The name goes into the update statement: only plain column names are taken.
  if (!db::isIdentifier(column))
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("非法的字段名[%1]").arg(column));
  if (!editing_) edit();
  const QString k = key(column);
  values_.insert(k, v);
  changed_.insert(k);
  // A column set as a non-number loses its numeric mark, so it is neither replayed as a delta nor
  // guarded.
  numeric_.remove(k);
}

QStringList PartnerRow::changedColumns() const {
  QStringList out(changed_.begin(), changed_.end());
  // Sorted so the update's column order does not depend on the hash order.
  std::sort(out.begin(), out.end());
  return out;
}

void PartnerRow::post(db::Database& db) {
  // With nothing changed, no statement runs and no transaction is required.
  if (changed_.isEmpty()) {
    editing_ = false;
    return;
  }
  if (!db.inTransaction())
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("往来单位的余额只能在事务中保存"));
  QStringList sets, guards;
  QVariantList setArgs, guardArgs;
  for (const QString& c : changedColumns()) {
    sets << c + QStringLiteral("=?");
    // A number as its column keeps it, on both engines.
    const QVariant v = values_.value(c);
    setArgs << (numeric_.contains(c) ? QVariant(db::StoredNumber(QStringLiteral("BM_WLDW"), c, db::toNumber(v))) : v);
    if (numeric_.contains(c)) {
      // The value this change was computed from must still be in the row.
      guards << QStringLiteral("abs(coalesce(%1,0)-?)<%2").arg(c).arg(kSameValue);
      guardArgs << db::toNumber(base_.value(c));
    }
  }
  QString sql = QStringLiteral("update BM_WLDW set %1 where BM=?").arg(sets.join(u','));
  for (const QString& g : std::as_const(guards)) sql += QStringLiteral(" and ") + g;
  // Argument order matches the placeholders: the set values, then the code for BM=?, then one base
  // value per guard.
  db.execOne(sql, setArgs + QVariantList{code_} + guardArgs,
             QStringLiteral("往来单位[%1]的余额已被其他用户修改，请重新操作！").arg(code_));
  // After a successful write, the written values become the base for the next change.
  base_ = values_;
  changed_.clear();
  numeric_.clear();
  editing_ = false;
}

void PartnerRow::cancel() {
  // Drops every pending edit of the row, including edits made before the current operation.
  values_ = base_;
  changed_.clear();
  numeric_.clear();
  editing_ = false;
}

// ---------------------------------------------------------------- balances

bool IsBalanceColumn(const QString& column) {
  // The four balance columns that feed WLYE; the match ignores case.
  static const QStringList cols = {QStringLiteral("YINSYE"), QStringLiteral("YUSYE"), QStringLiteral("YINFYE"),
                                   QStringLiteral("YUFYE")};
  return cols.contains(column.toUpper());
}

void UpdatePartnerBalance(PartnerRow& partner, const QString& column, bool add, double amount, bool keepOpen,
                          db::Database& db) {
  if (!IsBalanceColumn(column))
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("[%1]不是往来余额字段").arg(column));
  // Read again under the row lock; with keep-open the pending edits stay on top of the current row.
  if (keepOpen)
    partner.refresh(db);
  else
    partner.open(db);
  // A zero amount or a missing partner still re-reads the row but edits nothing.
  if (amount == 0 || !partner.hasRow()) return;
  partner.edit();
  const double now = partner.number(column);
  // For example, YINSYE 100 with add and 25.5 becomes 125.5; without add it becomes 74.5.
  partner.setNumber(column, money(add ? now + amount : now - amount));
  recomputeNetBalance(partner);
}

MemberDocTotals MemberDocTotals::fromRow(const db::Rows& header, int row) {
  // A column missing from the header counts as 0.
  const auto get = [&](const char* c) {
    const QString col = QLatin1String(c);
    return header.hasColumn(col) ? header.number(row, col) : 0.0;
  };
  MemberDocTotals t;
  t.YJS = get("YJS");
  t.BCJF = get("BCJF");
  t.DXJF = get("DXJF");
  t.CZJE = get("CZJE");
  return t;
}

void UpdateMemberAccount(PartnerRow& partner, const MemberDocTotals& doc, int mode, db::Database& db) {
  UpdateMemberAccount(partner, doc, static_cast<MemberAccountMode>(mode), db);
}

void UpdateMemberAccount(PartnerRow& partner, const MemberDocTotals& doc, MemberAccountMode mode, db::Database& db) {
  // The checks below must see the member as it is now, and no other till may change it until the
  // caller's transaction ends: read it again under the row lock, keeping the caller's edits.
  partner.refresh(db);
  // Only partners whose DWLX is 3 are handled; any other partner returns untouched.
  if (!partner.hasRow() || partner.number(QStringLiteral("DWLX")) != 3) return;
  partner.edit();
  const bool reverse = mode == MemberAccountMode::Reverse;
  // Reverse negates every delta, but the card-balance check below applies only to Sale.
  const double sign = reverse ? -1 : 1;
  const auto add = [&partner](const char* col, double v, double (*round)(double)) {
    const QString c = QLatin1String(col);
    partner.setNumber(c, round(partner.number(c) + v));
  };
  add("LJXF", sign * doc.YJS, money);
  add("LJJF", sign * doc.BCJF, points);
  add("DXJF", sign * doc.DXJF, points);
  // The last-purchase date is set only when not reversing.
  if (!reverse) partner.setValue(QStringLiteral("ZJXFRQ"), QDateTime(app().BusinessDate, QTime(0, 0)));
  // Remaining points are total points minus redeemed points, rounded to the points decimals, for
  // example 500 - 120 = 380.
  const double remaining = RoundDecimals(app().settings.PointsDecimals, QString(),
                                         partner.number(QStringLiteral("LJJF")) - partner.number(QStringLiteral("DXJF")));
  partner.setNumber(QStringLiteral("SYJF"), remaining);
  const QString who = partner.text(QStringLiteral("MC")) + u'(' + partner.text(QStringLiteral("BM")) + u')';
  // A negative remainder is rejected only when this document redeems points. cancel discards all
  // pending edits before the throw.
  if (doc.DXJF > 0 && remaining < 0) {
    partner.cancel();
    resetCursor();
    throw MemberAccountError(who + QStringLiteral("没有足够的[剩余积分]兑现！"));
  }

  // The level is recomputed only when SJ_FLAG is set and the total points are not null.
  if (!partner.isNull(QStringLiteral("LJJF")) && partner.flag(QStringLiteral("SJ_FLAG"))) {
    // The highest level whose points range holds the member's points (ranges may overlap).
    const double l = partner.number(QStringLiteral("LJJF"));
    // Takes levels with a lower bound at or below the points and an upper bound above them, where
    // an upper bound of 0 means no upper bound. Rows with both bounds 0 are left out. The highest
    // lower bound wins, and ties go to the smallest BM. For example, levels 0–1000 and 1000–0 with
    // 1500 points pick the second.
    const db::Rows lv = db.query(QStringLiteral("select BM,JG,ZK from BM_HYJB where SX+XX>0 and SX<=? and (XX>? or XX=0) "
                                                "order by SX desc, BM") +
                                     db.dialect().limit(1),
                                 {l, l});
    if (!lv.empty()) {
      partner.setValue(QStringLiteral("HYJB"), lv.text(0, QStringLiteral("BM")));
      partner.setValue(QStringLiteral("SYJG"), lv.text(0, QStringLiteral("JG")));
      partner.setNumber(QStringLiteral("SYZK"), lv.number(0, QStringLiteral("ZK")));
    }
  }

  // For example, a sale paid with 50 from the card adds 50 to CARD_XF, takes 50 from CARD_YE and
  // YUSYE, and so raises WLYE by 50. Reverse moves the amounts the other way.
  if (doc.CZJE > 0) {
    add("CARD_XF", sign * doc.CZJE, money);
    add("CARD_YE", -sign * doc.CZJE, money);
    add("YUSYE", -sign * doc.CZJE, money);
    recomputeNetBalance(partner);
    // A negative card balance is rejected only for Sale; other modes may leave it negative.
    if (mode == MemberAccountMode::Sale && partner.number(QStringLiteral("CARD_YE")) < 0) {
      partner.cancel();
      resetCursor();
      throw MemberAccountError(who + QStringLiteral("的卡中没有足够的金额支付！"));
    }
  }
}

}  // namespace till
