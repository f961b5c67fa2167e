#include "core/rules/DocNumbers.h"

#include "core/AppState.h"
#include "core/db/Dialect.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"

#include <QHash>
#include <QMutex>

#include <optional>

namespace till {

namespace {

constexpr int kLastSequence = 9999;
constexpr int kSummaryWidth = 50;  // ZY is varchar(50) in every header table

LoginState& login() { return app().login; }

QString sequenceText(int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

// The sequence of a number: its last four characters when they are four digits, else -1.
int sequenceOf(const QString& number) {
  if (number.size() < 4) return -1;
  const QString s = number.right(4);
  for (QChar c : s)
    if (c < u'0' || c > u'9') return -1;
  return s.toInt();
}

// Today's row of the operator and kind in GG_LSH: the stored sequence, or -1 when there is none.
int storedSequence(db::Database& db, const QString& kind, const QString& day, bool lock) {
  const QString sql = QStringLiteral("select LSH from GG_LSH where YGBM=? and DJLX=? and RQ=?") +
                      (lock ? db.dialect().forUpdate() : QString());
  const db::Rows rows = db.query(sql, {login().StaffCode, kind, day});
  if (rows.empty()) return -1;
  return int(std::max<qint64>(0, rows.integer(0, QStringLiteral("LSH"))));
}

// Replaces a row of another day by today's row with sequence 0. Two tills doing this at once
// both end with the one row: on PostgreSQL the later insert fails on the key and is ignored (SQLite
// writes one transaction at a time).
void startDay(db::Database& db, const QString& kind, const QString& day) {
  const QString code = login().StaffCode;
  db.exec(QStringLiteral("delete from GG_LSH where YGBM=? and DJLX=? and (RQ is null or RQ<>?)"), {code, kind, day});
  db.tryExec(QStringLiteral("insert into GG_LSH (YGBM,DJLX,RQ,LSH) select CAST(? AS varchar(10)),CAST(? AS varchar(10)),"
                            "CAST(? AS varchar(8)),0 where not exists (select 1 from GG_LSH where YGBM=? and DJLX=?)"),
             {code, kind, day, code, kind});
}

bool headerExists(db::Database& db, const QString& table, const QString& id) {
  return !db.query(QStringLiteral("select 1 from ") + table + QStringLiteral(" where ID=?"), {id}).empty();
}

// The first sequence from `from` on whose number no header holds; throws past 9999.
int firstFreeSequence(db::Database& db, const QString& table, const QString& prefix, int from) {
  for (int n = std::max(from, 1); n <= kLastSequence; ++n)
    if (!headerExists(db, table, prefix + sequenceText(n))) return n;
  throw db::DbError(db::DbError::Kind::Conflict, sequenceExhaustedText());
}

}  // namespace

const QStringList& DocumentKinds() {
  static const QStringList kinds = {QStringLiteral("XSD"), QStringLiteral("XTD"), QStringLiteral("CZD"),
                                    QStringLiteral("DFD"), QStringLiteral("BHD"), QStringLiteral("CLD"),
                                    QStringLiteral("JBD")};
  return kinds;
}

QString DocHeaderTable(const QString& kind) {
  const int us = kind.indexOf(u'_');
  const QString k = us >= 0 ? kind.left(us) : kind;
  if (!DocumentKinds().contains(k))
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("未知的单据类型[%1]").arg(kind));
  return k + QStringLiteral("_ZB");
}

QString sequenceExhaustedText() {
  return QStringLiteral("今天的单据流水号已经用到9999，不能再生成新的单据号！");
}

QString DocNumberPrefix() {
  LoginState& l = login();
  if (l.StaffID.isEmpty()) l.StaffID = l.StaffCode.right(4);
  return TodayStr().right(6) + l.StaffID + l.DocNoInfix;
}

bool NewDocumentNumber(const QString& kind, QString& number, db::Database& db) {
  const QString day = TodayStr();
  const QString prefix = DocNumberPrefix();
  int n = storedSequence(db, kind, day, false);
  if (n < 0) {
    db::Database::Transaction tx(db);
    startDay(db, kind, day);
    tx.commit();
    n = 0;
  }
  if (n >= kLastSequence) {
    number.clear();
    ui::warning(sequenceExhaustedText());
    return false;
  }
  number = prefix + sequenceText(n + 1);
  return true;
}

namespace {

// Today's stored sequence of the operator and kind under its row lock, the row made when missing.
int lockedSequence(db::Database& db, const QString& kind, const QString& day) {
  int stored = storedSequence(db, kind, day, true);
  if (stored < 0) {
    startDay(db, kind, day);
    stored = storedSequence(db, kind, day, true);
  }
  return stored;
}

}  // namespace

void LockDocumentSequence(const QString& kind, db::Database& db) {
  if (!db.inTransaction()) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("单据号只能在保存单据的事务中占用"));
  DocNumberPrefix();  // fills StaffID as every number does
  lockedSequence(db, kind, TodayStr());
}

void SaveDocumentNumber(const QString& kind, QString& number, db::Database& db) {
  const int own = sequenceOf(number);
  if (own < 0) return;
  const QString table = DocHeaderTable(kind);
  const QString prefix = number.left(number.size() - 4);
  const bool today = prefix == DocNumberPrefix();
  const QString day = TodayStr();
  // On the server the usual case goes in one statement: today's stored sequence is behind the
  // drawn number, which it takes, and no header holds that number. Outside a transaction the
  // statement is one of its own (the row's lock lasts as long as the statement); inside one the
  // lock holds until that transaction ends. Otherwise, and on SQLite (where a RETURNING costs more
  // than the statements it saves), the row is read under its lock and the first free number
  // found, as below.
  if (today && db.engine() == db::Engine::PostgreSQL && own >= 1 && own <= kLastSequence) {
    const db::Rows claimed =
        db.query(QStringLiteral("update GG_LSH set LSH=? where YGBM=? and DJLX=? and RQ=? and (LSH is null or LSH<?) "
                                "returning (select count(*) from ") +
                     table + QStringLiteral(" where ID=?) as TAKEN"),
                 {own, login().StaffCode, kind, day, own, number});
    if (claimed.size() == 1 && claimed.integer(0, QStringLiteral("TAKEN")) == 0) return;
  }
  // Inside the save's transaction that transaction is the guard: a failure rolls the save back.
  std::optional<db::Database::Transaction> tx;
  if (!db.inTransaction()) tx.emplace(db);
  if (!today) {
    // Drawn on another day (or under another login): there is no sequence of today to store; the
    // number only has to be free.
    number = prefix + sequenceText(firstFreeSequence(db, table, prefix, own));
    if (tx) tx->commit();
    return;
  }
  const int stored = lockedSequence(db, kind, day);
  const int seq = firstFreeSequence(db, table, prefix, std::max(own, stored + 1));
  // Compare-and-set: the stored sequence only grows.
  db.exec(QStringLiteral("update GG_LSH set LSH=? where YGBM=? and DJLX=? and RQ=? and (LSH is null or LSH<?)"),
          {seq, login().StaffCode, kind, day, seq});
  number = prefix + sequenceText(seq);
  if (tx) tx->commit();
}

void ClaimDocumentNumber(const QString& kind, QString& number, db::Database& db) {
  if (db.inTransaction())
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("单据号要在保存单据的事务之前占用"));
  db.retryOnContention([&] {
    QString claimed = number;
    SaveDocumentNumber(kind, claimed, db);
    number = claimed;
  });
}

QString GetNeighbourDocNo(const QString& kind, const QString& current, const QString& direction) {
  if (current.isEmpty()) return {};
  db::Database& db = mainDb();
  const bool prior = direction == u"prior";
  QVariantList args{current};
  QString cond;
  if (LacksRight(nullptr, QStringLiteral("SEE_ALL_DJ"))) {
    cond += QStringLiteral(" and ZDR=?");
    args << login().StaffName;
  }
  cond += DeptRightFilter(QStringLiteral("BMBM"), QStringLiteral("and"), args);
  const QString sql = QStringLiteral("select ID from ") + DocHeaderTable(kind) + QStringLiteral(" where ID") +
                      (prior ? QStringLiteral("<?") : QStringLiteral(">?")) + cond + QStringLiteral(" order by ID") +
                      (prior ? QStringLiteral(" desc") : QString()) + db.dialect().limit(1);
  const db::Rows rows = db.query(sql, args);
  if (!rows.empty()) return rows.text(0, QStringLiteral("ID"));

  const QString prefix = DocNumberPrefix();
  if (current.startsWith(prefix)) {
    const int b = sequenceOf(current);
    int n = 1;
    if (b >= 0) {
      if (prior) n = b <= 1 ? kLastSequence : b - 1;
      else n = b >= kLastSequence ? 1 : b + 1;
    }
    return prefix + sequenceText(n);
  }
  if (prior) {
    ui::info(QStringLiteral("不好意思，前面已经没有单据了！"), QStringLiteral("提示"));
    return current;
  }
  return prefix + QStringLiteral("0001");
}

bool SetDocSummary(const QString& kind, QString& summary, const QString& extra) {
  db::Database& db = mainDb();
  // The kind's name is read once per connection (the print formats' names are the shop's fixed
  // list): every saved document of the kind asks for it.
  static QMutex guard;
  static QHash<QString, std::optional<QString>> names;  // connection's opening + kind → the name, if any
  const QString key = QString::number(db.openingId()) + u'\n' + kind;
  std::optional<QString> name;
  bool known = false;
  {
    const QMutexLocker lock(&guard);
    const auto it = names.constFind(key);
    if ((known = it != names.cend())) name = *it;
  }
  if (!known) {
    const db::Rows rows = db.query(QStringLiteral("select FullName from GG_PZ where ShortName ") + db.dialect().like() +
                                       QStringLiteral(" ? order by ID"),
                                   {kind + u'%'});
    if (!rows.empty()) name = rows.text(0, QStringLiteral("FullName"));
    const QMutexLocker lock(&guard);
    names.insert(key, name);
  }
  if (!name) return false;
  QString text = *name;
  text.remove(u'单');
  if (!extra.isEmpty()) text += u'[' + extra + u']';
  summary = text.left(kSummaryWidth);
  return true;
}

bool AllowColorInput(QWidget* window, const QString& goodsKind, bool showMessage) {
  QString text;
  if (goodsKind == u"K") text = QStringLiteral("[卡号]类商品不允许输入[颜色]");
  else if (goodsKind == u"F") text = QStringLiteral("[费用]类商品不允许输入[颜色]");
  else return true;
  if (showMessage) ui::info(text, QStringLiteral("提示："), window);
  return false;
}

bool CheckColorInput(QWidget* window, const QString& goodsKind, const QString& colourCode) {
  if (goodsKind == u"K" || goodsKind == u"F" || !colourCode.isEmpty()) return true;
  ui::warning(QStringLiteral("请先输入[颜色]！"), QStringLiteral("提示："), window);
  return false;
}

bool IsFeeGoods(const QString& goodsKind) { return goodsKind == u"F"; }

bool IsStockGoods(const QString& goodsKind) {
  return goodsKind == u"S" || goodsKind == u"P" || goodsKind == u"T" || goodsKind == u"Q";
}

bool AllowSerialInput(QWidget* window, const QString& goodsKind, bool showMessage) {
  QString name;
  if (goodsKind == u"P") name = QStringLiteral("配件");
  else if (goodsKind == u"T") name = QStringLiteral("机套");
  else if (goodsKind == u"F") name = QStringLiteral("费用");
  else if (goodsKind == u"Q") name = QStringLiteral("其它");
  else return true;
  if (showMessage) ui::info(u'[' + name + QStringLiteral("]类商品不允许输入[串号卡号]"), QStringLiteral("提示："), window);
  return false;
}

QString SerialQuantityRefusal(const QString& goodsKind, double quantity, const QString& label) {
  if (!AllowSerialInput(nullptr, goodsKind, false) || RoundDecimals(6, QString(), quantity - 1) == 0) return {};
  return u'[' + label + QStringLiteral("]只能为1，一个串号卡号只对应一件商品！");
}

bool DocStateChanged(const QString& kind, const QString& id, const QString& sh, const QString& pzh, QWidget* window) {
  const QString table = DocHeaderTable(kind);
  const bool withVoucher = table != u"CLD_ZB";
  const db::Rows rows = mainDb().query(
      QStringLiteral("select SH") + (withVoucher ? QStringLiteral(",PZH") : QString()) + QStringLiteral(" from ") + table +
          QStringLiteral(" where ID=?"),
      {id});
  if (rows.empty()) return false;
  const bool changed = rows.text(0, QStringLiteral("SH")) != sh ||
                       (withVoucher && rows.text(0, QStringLiteral("PZH")) != pzh);
  if (!changed) return false;
  ui::warning(QStringLiteral("当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！"),
              QStringLiteral("提示："), window);
  return true;
}

QString DocFailureReason(const db::DbError& error, const QString& action, const db::Database& db) {
  if (error.connectionLost()) {
    if (error.outcomeUnknown())
      return error.text() + QStringLiteral("，无法确认本单是否已经") + action + QStringLiteral("，请重新连接数据库后打开本单查看！");
    return error.text() + QStringLiteral("，本单没有") + action +
           (db.isOpen() ? QStringLiteral("，可以重新") + action + u'！'
                        : QStringLiteral("，请重新连接数据库后再") + action + u'！');
  }
  if (error.toldByServer())
    return QStringLiteral("数据库执行出错（错误代码：") + error.code() + QStringLiteral("），详细原因已记入日志");
  return error.text();
}

bool DrawNumberAgain(const QString& kind, const db::DbError& failure, QString& number, db::Database& db) {
  if (failure.outcomeUnknown()) return false;
  QString drawn;
  try {
    if (!NewDocumentNumber(kind, drawn, db) || drawn == number) return false;
  } catch (const db::DbError&) {
    return false;
  }
  number = drawn;
  return true;
}

bool CommittedAfterAll(const db::DbError& error, const QString& kind, const QString& id, bool approved,
                       const QString& action, QString& reason, db::Database& db) {
  reason = DocFailureReason(error, action, db);
  if (!error.outcomeUnknown()) return false;
  // The commit reached the line and its answer was lost: the document's state may tell.
  db::Rows stored;
  if (!db.tryQuery(QStringLiteral("select SH from ") + DocHeaderTable(kind) + QStringLiteral(" where ID=?"), {id}, &stored) ||
      stored.empty())
    return false;
  if ((stored.text(0, QStringLiteral("SH")) == u"T") == approved) return true;
  reason = DocFailureReason(db::DbError(error.kind(), error.text()), action, db);  // not done, for sure now
  return false;
}

bool RunApproval(const QString& kind, const QString& id, bool approved, const QString& action,
                 const std::function<bool()>& book, QWidget* window, db::Database& db) {
  const db::Database::ActionBound bound(db);
  try {
    bool done = false;
    db.runAgainAfterTableChange([&] { done = book(); });
    return done;
  } catch (const db::DbError& e) {
    // After a lost connection the change may still have been committed: the message follows what
    // the database holds.
    QString reason;
    if (CommittedAfterAll(e, kind, id, approved, action, reason, db)) return true;
    ui::warning(action + QStringLiteral("失败！原因：") + reason, QStringLiteral("提示："), window);
    return false;
  }
}

}  // namespace till
