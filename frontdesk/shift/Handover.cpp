#include "frontdesk/shift/Handover.h"

#include "core/AppState.h"
#include "core/OperationLog.h"
#include "core/Settings.h"
#include "core/SmallServices.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/pickers/StaffPicker.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "core/ui/WaitCursor.h"
#include "frontdesk/checkout/Payment.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace till {

namespace {

const QString kT = QStringLiteral("T");
// The most cash the successor may be left: the cash total, or 0 when it is below 0 (never stored).
const QString kCashLeftAtMost = QStringLiteral("LCXJ_MAX");

// The cover condition on the header alias Z: the cashier's audited documents not handed over.
QString coverCondition(QVariantList& args) {
  args << app().login.StaffName << kT << QString(QLatin1String(""));
  return QStringLiteral("Z.SHR=? and Z.SH=? and (Z.ID_JBD is null or Z.ID_JBD=?)");
}

double money(double v) { return RoundMoney(QString(), v); }

// The four digits at the end of a number as a sequence, -1 when they are no digits.
int trailingSequence(const QString& number) {
  if (number.size() < 4) return -1;
  bool ok = false;
  const int n = number.right(4).toInt(&ok);
  return ok && number.right(4).at(0).isDigit() ? n : -1;
}

db::FieldInfo clientField(const QString& name, const QString& label, db::FieldType type, int size) {
  db::FieldInfo f;
  f.name = name;
  f.label = label;
  f.type = type;
  if (type == db::FieldType::Text) f.size = size;
  if (type == db::FieldType::Decimal) {
    f.decimals = 2;
    f.displayFormat = QStringLiteral("0.00");
    f.displayWidth = 10;
  }
  return f;
}

}  // namespace

const std::array<HandoverKind, 3>& HandoverKinds() {
  static const std::array<HandoverKind, 3> kinds = {{{"销售出库单", "XSD_ZB", "XSD_JS"},
                                                     {"销售退货单", "XTD_ZB", "XTD_JS"},
                                                     {"会员充值单", "CZD_ZB", "CZD_JS"}}};
  return kinds;
}

const std::array<const char*, 5>& HandoverSumFields() {
  static const std::array<const char*, 5> f = {"YJS", "EJS", "WJS", "TJE", "ZZK"};
  return f;
}

// ---------------------------------------------------------------- the number

bool FreeHandoverNumber(QString& number, db::Database& db) {
  int seq = trailingSequence(number);
  while (db.query(QStringLiteral("select 1 from JBD_ZB where ID=?"), {number}).size() > 0) {
    // A sequence past 9999 is refused, never wrapped to 0000.
    if (seq < 0 || seq >= 9999) return false;
    ++seq;
    number = number.left(number.size() - 4) + QStringLiteral("%1").arg(seq, 4, 10, QLatin1Char('0'));
  }
  return true;
}

bool NewHandoverNumber(QString& number, db::Database& db) {
  if (!NewDocumentNumber(QStringLiteral("JBD"), number, db)) return false;
  if (FreeHandoverNumber(number, db)) return true;
  number.clear();
  ui::warning(sequenceExhaustedText());
  return false;
}

// ---------------------------------------------------------------- counting

HandoverTotals CountHandover(db::Database& db, bool lock, const std::array<QStringList, 3>* only) {
  HandoverTotals t;
  const auto& kinds = HandoverKinds();
  const auto& sumFields = HandoverSumFields();
  // Settlement sums per payment method of one kind, grouped by code and name as stored.
  struct Group {
    QString BM, MC;
    double sum = 0;
  };
  std::array<std::vector<Group>, 3> groups;

  for (size_t i = 0; i < kinds.size(); ++i) {
    const QString table = QLatin1String(kinds[i].header);
    QVariantList args;
    const QString cover = coverCondition(args);
    QString sql = i < 2 ? QStringLiteral("select Z.ID,Z.YJS,Z.EJS,Z.WJS,Z.TJE,Z.ZZK from %1 Z where ").arg(table)
                        : QStringLiteral("select Z.ID from %1 Z where ").arg(table);
    sql += cover + QStringLiteral(" order by Z.ID");
    if (lock) sql += db.dialect().forUpdate();
    const db::Rows heads = db.query(sql, args);
    QSet<QString> ids;
    for (int r = 0; r < heads.size(); ++r) {
      const QString id = heads.text(r, QStringLiteral("ID"));
      if (only && !(*only)[i].contains(id)) continue;
      ids.insert(id);
      t.ids[i] << id;
      if (i < 2)
        for (size_t f = 0; f < sumFields.size(); ++f) t.sums[i][f] += heads.number(r, QLatin1String(sumFields[f]));
    }
    if (i < 2)
      for (double& s : t.sums[i]) s = money(s);

    QVariantList jargs;
    const QString jcover = coverCondition(jargs);
    const db::Rows pays = db.query(
        QStringLiteral("select J.ID,J.BM,J.MC,J.LX,J.JSJE from %1 Z,%2 J where Z.ID=J.ID and ")
                .arg(table, QLatin1String(kinds[i].settlement)) +
            jcover + QStringLiteral(" order by J.BM,J.MC,J.ID,J.XH"),
        jargs);
    double cash = 0;
    for (int r = 0; r < pays.size(); ++r) {
      // Only the settlement of the documents counted above: one audited in between is left for
      // the next handover.
      if (!ids.contains(pays.text(r, QStringLiteral("ID")))) continue;
      const double amount = pays.number(r, QStringLiteral("JSJE"));
      const QVariant lx = pays.value(r, QStringLiteral("LX"));
      if (!lx.isNull() && db::toNumber(lx) == 0) cash += amount;
      const QString bm = pays.text(r, QStringLiteral("BM")), mc = pays.text(r, QStringLiteral("MC"));
      std::vector<Group>& g = groups[i];
      auto it = std::find_if(g.begin(), g.end(), [&](const Group& x) { return x.BM == bm && x.MC == mc; });
      if (it == g.end()) {
        g.push_back({bm, mc, 0});
        it = g.end() - 1;
      }
      it->sum += amount;
    }
    t.cash[i] = money(cash);
  }

  // Sales give one line per method; returns and top-ups add to the line of their method (the
  // code compared without regard to case) or append one.
  for (const Group& g : groups[0]) t.lines.push_back({g.BM, g.MC, money(g.sum), 0});
  const auto lineOf = [&t](const Group& g) -> HandoverTotals::Line& {
    for (HandoverTotals::Line& l : t.lines)
      if (l.BM.compare(g.BM, Qt::CaseInsensitive) == 0) return l;
    t.lines.push_back({g.BM, g.MC, 0, 0});
    return t.lines.back();
  };
  for (const Group& g : groups[1]) {
    HandoverTotals::Line& l = lineOf(g);
    l.TK = money(l.TK + g.sum);
  }
  for (const Group& g : groups[2]) {
    HandoverTotals::Line& l = lineOf(g);
    l.SK = money(l.SK + g.sum);
  }
  return t;
}

// ---------------------------------------------------------------- Handover

Handover::Handover(db::Database& db) : db_(db) {}

QString Handover::number() const { return header.rowCount() > 0 ? header.text(0, QStringLiteral("ID")) : QString(); }

void Handover::setMoney(const QString& field, double value) {
  header.setValue(0, field, value == 0 ? QVariant() : QVariant(value));
}

bool Handover::open() {
  const LoginState& l = app().login;
  // The successors: the active staff other than the cashier, of his department's tree when
  // the staff list is limited.
  QString sql = QStringLiteral("select BM,MC,DLMC,BMBM from BM_YG where BM<>? and QY_FLAG=?");
  QVariantList args{l.StaffCode, kT};
  if (app().settings.LIMIT_YG) {
    sql += QStringLiteral(" and ") + db_.dialect().substr(QStringLiteral("BMBM"), QStringLiteral("1"),
                                                          QString::number(l.DeptCode.size())) +
           QStringLiteral("=?");
    args << l.DeptCode;
  }
  successors.open(db_, sql + QStringLiteral(" order by BMBM,BM"), args);

  QString no;
  if (!NewHandoverNumber(no, db_)) return false;

  // The number is free now; the confirmation makes sure it still is. Nothing stored is read.
  header.setTable(QStringLiteral("JBD_ZB"));
  header.openEmpty(db_);
  header.appendRow();
  header.setValue(0, QStringLiteral("ID"), no);
  header.setValue(0, QStringLiteral("SH"), kT);
  header.setValue(0, QStringLiteral("RQ"), QDateTime(app().BusinessDate, QTime(0, 0)));
  header.setValue(0, QStringLiteral("JBR"), l.StaffName);
  header.setValue(0, QStringLiteral("BMBM"), l.DeptCode);
  header.setValue(0, QStringLiteral("BMMC"), LookupName(QStringLiteral("BM_BM"), l.DeptCode));
  // Cash is never below 0, and the successor is left no more than the sheet counts in the till;
  // after a shift of refunds (a cash total below 0) that is nothing, and 0 is always left.
  header.setNumberRange(QStringLiteral("CSJE"), {NumberSign::NotNegative, std::nullopt, {}, {}, QStringLiteral("初始现金")});
  header.addClientField(clientField(kCashLeftAtMost, QStringLiteral("现金合计"), db::FieldType::Decimal, 0));
  header.setNumberRange(QStringLiteral("BBYE"), {NumberSign::NotNegative, std::nullopt, QStringLiteral("现金合计"),
                                                 kCashLeftAtMost, QStringLiteral("留存现金")});
  // The cash total follows every change of the opening cash.
  header.setChangeHook(QStringLiteral("CSJE"), [](db::RowSet& rs, int row, int) {
    const double total = money(rs.number(row, QStringLiteral("YYJE")) + rs.number(row, QStringLiteral("CSJE")));
    rs.setValue(row, QStringLiteral("QXJE"), total);
    rs.setValue(row, kCashLeftAtMost, std::max(total, 0.0));
  });

  opened.addClientField(clientField(QStringLiteral("MC"), QStringLiteral("单据类型"), db::FieldType::Text, 15));
  opened.addClientField(clientField(QStringLiteral("SL"), QStringLiteral("开单数量"), db::FieldType::Integer, 0));
  const std::pair<const char*, const char*> moneyFields[] = {{"SXJ", "收现金"}, {"TXJ", "退现金"}, {"YJS", "应结算"},
                                                              {"EJS", "已结算"}, {"WJS", "未结算"}, {"TJE", "调减额"},
                                                              {"ZZK", "总折扣"}};
  for (const auto& [name, label] : moneyFields)
    opened.addClientField(clientField(QLatin1String(name), QString::fromUtf8(label), db::FieldType::Decimal, 0));

  lines.setTable(QStringLiteral("JBD_MX"));
  count(false);
  return true;
}

void Handover::recount() { count(true); }

void Handover::count(bool keepTypedCash) {
  const LoginState& l = app().login;
  totals_ = CountHandover(db_);
  const auto& kinds = HandoverKinds();
  const auto& sumFields = HandoverSumFields();

  opened.load(db::Rows());
  for (size_t i = 0; i < kinds.size(); ++i) {
    const QString suffix = QString::number(i + 1);
    const int n = int(totals_.ids[i].size());
    QVariantMap row{{QStringLiteral("MC"), QString::fromUtf8(kinds[i].title)}};
    if (n != 0) row.insert(QStringLiteral("SL"), n);
    header.setValue(0, QStringLiteral("SL") + suffix, n == 0 ? QVariant() : QVariant(n));
    if (i < 2)
      for (size_t f = 0; f < sumFields.size(); ++f) {
        const double v = totals_.sums[i][f];
        if (v != 0) row.insert(QLatin1String(sumFields[f]), v);
        setMoney(QLatin1String(sumFields[f]) + suffix, v);
      }
    const double cash = totals_.cash[i];
    if (cash != 0) row.insert(i == 1 ? QStringLiteral("TXJ") : QStringLiteral("SXJ"), cash);
    setMoney(QStringLiteral("XJ") + suffix, cash);
    opened.appendClientRow(row);
  }
  opened.setCurrentRow(0);

  const QString no = number();
  lines.openEmpty(db_);
  for (const HandoverTotals::Line& t : totals_.lines) {
    const int r = lines.appendRow();
    lines.setValue(r, QStringLiteral("ID"), no);
    lines.setValue(r, QStringLiteral("XH"), r + 1);
    lines.setValue(r, QStringLiteral("BM"), t.BM);
    lines.setValue(r, QStringLiteral("MC"), t.MC);
    if (t.SK != 0) lines.setValue(r, QStringLiteral("SK"), t.SK);
    if (t.TK != 0) lines.setValue(r, QStringLiteral("TK"), t.TK);
    const double ye = money(t.SK - t.TK);
    if (ye != 0) lines.setValue(r, QStringLiteral("YE"), ye);
  }
  lines.setCurrentRow(0);

  const db::Rows cash = db_.query(QStringLiteral("select CSJE from BM_YG where BM=?"), {l.StaffCode});
  const double typed = header.number(0, QStringLiteral("CSJE"));
  storedOpeningCash_ = cash.empty() ? 0 : money(cash.number(0, QStringLiteral("CSJE")));
  header.setValue(0, QStringLiteral("YYJE"), money(totals_.cash[0] - totals_.cash[1] + totals_.cash[2]));
  header.setValue(0, QStringLiteral("CSJE"),
                  keepTypedCash && openingCashEditable() ? typed : storedOpeningCash_);
}

int Handover::successorRow(const QString& typed) const {
  const QString text = typed.trimmed();
  if (text.isEmpty()) return -1;
  // A code, name or login name typed whole wins; else the first the staff picker would list.
  for (int r = 0; r < successors.rowCount(); ++r)
    for (const char* f : {"BM", "MC", "DLMC"})
      if (successors.text(r, QLatin1String(f)).compare(text, Qt::CaseInsensitive) == 0) return r;
  RowFilter filter = StaffFilter();
  filter.setText(text);
  for (int r = 0; r < successors.rowCount(); ++r)
    if (filter.shows(successors, r)) return r;
  return -1;
}

void Handover::chooseSuccessor(const QString& code) {
  const int row = code.isEmpty() ? -1 : successors.find(QStringLiteral("BM"), code);
  successor_ = row < 0 ? QString() : code;
  if (header.rowCount() > 0)
    header.setValue(0, QStringLiteral("GBR"), row < 0 ? QVariant() : QVariant(successors.text(row, QStringLiteral("MC"))));
}

bool Handover::confirm(const QString& password, QWidget* window) {
  const QString name = header.text(0, QStringLiteral("GBR"));
  if (name.isEmpty() || successor_.isEmpty()) {
    ui::warning(QStringLiteral("请先填写[接班人]！"), QStringLiteral("提示"), window);
    return false;
  }
  db::Rows who;
  try {
    // The successor's row as it is now: his password and, at the close, his login state.
    who = db_.query(QStringLiteral("select * from BM_YG where BM=?"), {successor_});
    if (who.empty() || !who.flag(0, QStringLiteral("QY_FLAG"))) {
      ui::warning(QStringLiteral("员工[") + name + QStringLiteral("]已停止使用!"), QStringLiteral("提示"), window);
      return false;
    }
    // Compared as the login compares it: exactly, case and all.
    if (who.text(0, QStringLiteral("MM")) != password) {
      ui::warning(QStringLiteral("[密码]错,请重新填写!"), QStringLiteral("提示"), window);
      return false;
    }
    if (ShowRefusal(window, header.numberRefusal(0))) return false;
    if (!ui::askYesNo(QStringLiteral("您确信要交班吗？"), QStringLiteral("提示"), false, window)) return false;
    ui::WaitCursor wait;
    commit(successor_);
  } catch (const db::DbError& e) {
    // A commit whose answer the broken line took is looked up: the handover stored under its
    // number is what the cashier is told.
    QString reason;
    if (!CommittedAfterAll(e, QStringLiteral("JBD"), number(), true, QStringLiteral("交班"), reason, db_)) {
      if (e.kind() == db::DbError::Kind::Conflict) {
        try {
          recount();
          reason += QStringLiteral("，交班数据已重新统计，请核对后重新交班！");
        } catch (const db::DbError&) {
          // The counting failed too: the shown totals stay, the reason above is what matters.
        }
      }
      MsgBoxReason(window, QStringLiteral("交(接)班失败！"), reason);
      return false;
    }
    takeCommitted();
  }
  successorRow_ = who;
  confirmedPassword_ = password;
  return true;
}

void Handover::commit(const QString& successorCode) {
  const LoginState& l = app().login;
  const auto& kinds = HandoverKinds();
  if (const QString refusal = header.numberRefusal(0); !refusal.isEmpty())
    throw db::DbError(db::DbError::Kind::Usage, refusal);
  db::Database::Transaction tx(db_);
  // What was counted must still be what it was: the counted headers are locked and counted
  // again; one that was handed over, un-audited or changed meanwhile stops the confirmation.
  const HandoverTotals now = CountHandover(db_, true, &totals_.ids);
  if (!(now == totals_)) {
    for (size_t i = 0; i < kinds.size(); ++i)
      for (const QString& id : totals_.ids[i])
        if (!now.ids[i].contains(id))
          throw db::DbError(db::DbError::Kind::Conflict, QString::fromUtf8(kinds[i].title) + QStringLiteral("[") + id +
                                                             QStringLiteral("]已交班或已取消审核"));
    throw db::DbError(db::DbError::Kind::Conflict, QStringLiteral("统计后又有单据被修改"));
  }
  // Under the lock of the cashier's handover sequence, a handover another till of his confirms
  // at the same moment has its number stored before this one looks for a free one.
  LockDocumentSequence(QStringLiteral("JBD"), db_);
  QString no = number();
  if (!FreeHandoverNumber(no, db_)) throw db::DbError(db::DbError::Kind::Conflict, sequenceExhaustedText());
  if (no != number()) {
    header.setValue(0, QStringLiteral("ID"), no);
    for (int r = 0; r < lines.rowCount(); ++r) lines.setValue(r, QStringLiteral("ID"), no);
  }
  for (size_t i = 0; i < kinds.size(); ++i) {
    const QString stamp = QStringLiteral("update %1 set ID_JBD=? where ID=? and SHR=? and SH=? and (ID_JBD is null or ID_JBD=?)")
                              .arg(QLatin1String(kinds[i].header));
    for (const QString& id : totals_.ids[i])
      db_.execOne(stamp, {no, id, l.StaffName, kT, QString(QLatin1String(""))},
                  QString::fromUtf8(kinds[i].title) + QStringLiteral("[") + id + QStringLiteral("]已交班或已取消审核"));
  }
  // The cashier's opening cash goes back to 0; it must still be what the form showed.
  const db::Rows own =
      db_.query(QStringLiteral("select CSJE from BM_YG where BM=?") + db_.dialect().forUpdate(), {l.StaffCode});
  if (!own.empty()) {
    if (money(own.number(0, QStringLiteral("CSJE"))) != storedOpeningCash_)
      throw db::DbError(db::DbError::Kind::Conflict, QStringLiteral("[初始现金]已被其它收银台修改"));
    db_.exec(QStringLiteral("update BM_YG set CSJE=? where BM=?"), {0, l.StaffCode});
  }
  const QVariant left = header.value(0, QStringLiteral("BBYE"));
  if (!left.isNull()) {
    const double csje = db::StoredNumber(QStringLiteral("BM_YG"), QStringLiteral("CSJE"), money(db::toNumber(left)));
    db_.execOne(QStringLiteral("update BM_YG set CSJE=? where BM=?"), {csje, successorCode},
                QStringLiteral("[接班人]已不存在"));
  }
  header.applyUpdates(db_);
  lines.applyUpdates(db_);
  tx.commit();
  takeCommitted();
}

void Handover::takeCommitted() {
  header.commitUpdates();
  lines.commitUpdates();
  confirmed_ = true;
}

void Handover::handOverLogin(const QString& place) {
  if (!confirmed_ || successorRow_.empty()) return;
  WriteLog(QStringLiteral("退出系统(") + place + QStringLiteral(")-交班"));
  LoginState& l = app().login;
  AssignStaff(l, successorRow_);
  l.LoginName = successorRow_.text(0, QStringLiteral("DLMC"));
  l.LoginPassword = confirmedPassword_;
  DeriveRightFlags();
  WriteLog(QStringLiteral("进入系统(") + place + QStringLiteral(")-接班"));
}

// ---------------------------------------------------------------- printing

ReceiptRecord Handover::storedHeader() const {
  const db::Rows r = db_.query(QStringLiteral("select * from JBD_ZB where ID=?"), {number()});
  return r.empty() ? ReceiptRecord() : ReceiptRecord::fromRow(r, 0);
}

ReceiptLines Handover::storedLines() const {
  return ReceiptLines::fromRows(db_.query(QStringLiteral("select * from JBD_MX where ID=? order by XH"), {number()}));
}

std::optional<QString> Handover::ReportVariable(const QString& name, const ReceiptRecord& header,
                                                const ReceiptLines& lines) {
  const auto num = [&header](const char* field) { return db::toNumber(header.value(QLatin1String(field))); };
  const auto text = [&header](const char* field) { return FieldText(header.value(QLatin1String(field))); };
  // A stored number as the sheet prints it; an empty column stays empty.
  const auto amount = [&header](const char* field) {
    const QVariant v = header.value(QLatin1String(field));
    return v.isNull() ? QString() : FieldText(db::toNumber(v));
  };
  const auto count = [&](const char* field) { return QString::number(qint64(num(field))); };
  struct Rule {
    const char* key;
    std::function<QString()> value;
  };
  const Rule rules[] = {
      {"JBR", [&] { return text("JBR"); }},
      {"GBR", [&] { return text("GBR"); }},
      {"KDSL", [&] { return count("SL1"); }},
      {"TDSL", [&] { return count("SL2"); }},
      {"CZSL", [&] { return count("SL3"); }},
      {"BBSK", [&] { return amount("XJ1"); }},
      {"BBTK", [&] { return amount("XJ2"); }},
      {"BBCZ", [&] { return amount("XJ3"); }},
      {"CSJE", [&] { return amount("CSJE"); }},
      {"QXJE", [&] { return amount("QXJE"); }},
      {"YYJE", [&] { return amount("YYJE"); }},
      {"BBYE", [&] { return amount("BBYE"); }},
      {"SJJE", [&] { return FieldText(money(num("QXJE") - num("BBYE"))); }},
      {"SKHJ",
       [&] {
         double sum = 0;
         for (const ReceiptRecord& r : lines.rows) sum += db::toNumber(r.value(QStringLiteral("YE")));
         return FieldText(money(sum));
       }},
      {"YJS_JB", [&] { return amount("YJS1"); }},
      {"EJS_JB", [&] { return amount("EJS1"); }},
      {"WJS_JB", [&] { return amount("WJS1"); }},
      {"TJE_JB", [&] { return amount("TJE1"); }},
      {"ZZK_JB", [&] { return amount("ZZK1"); }},
      {"JSFS_JB", [&] { return FieldText(lines.currentLine().value(QStringLiteral("MC"))); }},
      {"JSJE_JB",
       [&] {
         const QVariant ye = lines.currentLine().value(QStringLiteral("YE"));
         return ye.isNull() ? QString() : FieldText(db::toNumber(ye));
       }},
  };
  const QString upper = name.toUpper();
  for (const Rule& r : rules)
    if (upper.contains(QLatin1String(r.key))) return r.value();
  return std::nullopt;
}

// ---------------------------------------------------------------- held tickets

bool DeleteHeldTickets(QWidget* window, db::Database& db) {
  if (LacksDocRight(QStringLiteral("XSD"), QStringLiteral("Delete"))) return false;
  if (!ui::askYesNo(QStringLiteral("您确信要删除所有被挂起的单据？"), QStringLiteral("提示"), false, window)) return false;
  QStringList kept;  // the tickets left, in the words of the sales ticket
  int deleted = 0;
  try {
    ui::WaitCursor wait;
    db::Database::Transaction tx(db);
    // The tickets are locked first, so none of them is finalized on another till between its
    // lines and its header; the settlement lines go with them.
    const db::Rows held =
        db.query(QStringLiteral("select ID from XSD_ZB where ZDR=? and SH=? order by ID") + db.dialect().forUpdate(),
                 {app().login.StaffName, QStringLiteral("F")});
    // A ticket the payment program took money for stays held with its payment: it is the
    // customer's, and the ticket is finalized later.
    const db::Rows paid = db.query(
        QStringLiteral("select J.ID,J.MC,J.SK from XSD_JS J where J.LX in (5,6) and J.SK>0 and exists (select 1 from "
                       "XSD_ZB Z where Z.ID=J.ID and Z.ZDR=? and Z.SH=?) order by J.ID,J.XH"),
        {app().login.StaffName, QStringLiteral("F")});
    QStringList paidIds;
    QHash<QString, std::pair<QString, double>> payments;  // ticket -> first method, amount
    for (int r = 0; r < paid.size(); ++r) {
      const QString id = paid.text(r, QStringLiteral("ID"));
      auto it = payments.find(id);
      if (it == payments.end()) {
        paidIds << id;
        it = payments.insert(id, {paid.text(r, QStringLiteral("MC")), 0.0});
      }
      it->second += paid.number(r, QStringLiteral("SK"));
    }
    std::vector<QVariantList> ids;
    for (int r = 0; r < held.size(); ++r)
      if (const QString id = held.text(r, QStringLiteral("ID")); !payments.contains(id)) ids.push_back({id});
    if (!ids.empty()) {
      db.execBatch(QStringLiteral("delete from XSD_JS where ID=?"), ids);
      db.execBatch(QStringLiteral("delete from XSD_MX where ID=?"), ids);
      for (QVariantList& id : ids) id << QStringLiteral("F");
      db.execBatch(QStringLiteral("delete from XSD_ZB where ID=? and SH=?"), ids);
    }
    tx.commit();
    deleted = int(ids.size());
    for (const QString& id : paidIds) {
      const auto& [method, amount] = payments.value(id);
      kept << QStringLiteral("单据[") + id + QStringLiteral("]：") + frontdesk::KeptPaymentText(method, RoundMoney(QString(), amount)) +
                  QStringLiteral("，没有删除，提单后可以继续落单！");
    }
  } catch (const db::DbError& e) {
    MsgBoxReason(window, QStringLiteral("删除失败！"), db::FailedActionText(e));
    return false;
  }
  if (kept.isEmpty()) {
    ui::info(QStringLiteral("删除成功！"), QStringLiteral("提示："), window);
  } else {
    if (deleted > 0) kept.prepend(QStringLiteral("删除成功！\r"));
    ui::warning(kept.join(u'\r'), QStringLiteral("提示："), window);
  }
  return true;
}

}  // namespace till
