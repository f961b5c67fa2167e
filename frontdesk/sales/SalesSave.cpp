#include "frontdesk/sales/SalesSave.h"

#include "core/AmountSound.h"
#include "core/AppState.h"
#include "core/db/Dialect.h"
#include "core/devices/CashDrawer.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/LineCalc.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "frontdesk/checkout/CustomerDisplay.h"
#include "frontdesk/checkout/Payment.h"
#include "frontdesk/sales/SalesLineEntry.h"
#include "frontdesk/sales/SalesTicket.h"
#include "frontdesk/sales/SalesTotals.h"
#include "members/notices/Notices.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

using Focus = SalesTicketUi::Focus;

// ---------------------------------------------------------------- transaction 2

namespace {

QString belowCostText() { return u"当前行商品的售价低于成本均价！"_s; }

void bookSaleOnce(db::Database& db, const SaleBooking& b, const std::function<void(db::Database&)>& beforeCommit) {
  db::Database::Transaction tx(db);
  // The customer first, then the goods and the stock rows in key order: a sale that waits for
  // its member holds no stock another sale needs, and tickets holding the same goods in another
  // order wait for each other instead of deadlocking.
  const auto belowCost = [&b](const StockCostOf& costOf) {
    for (const auto& [stock, price] : b.refusedBelowCost)
      if (costOf(stock) > price) throw db::DbError(db::DbError::Kind::Conflict, belowCostText());
  };
  AuditAndBookCustomer(db, u"XSD_ZB"_s, b.ticketId, b.auditor,
                       {b.customerCode, b.memberCustomer, u"YINSYE"_s, b.unsettled, b.member, MemberAccountMode::Sale},
                       [&] {
                         // The goods and the stock rows are read (and locked) in one round trip.
                         const db::Database::ReadAhead reads(db, HoldAndMoveReads(db, b.goods, b.stockDept, b.lines));
                         HoldLineGoods(db, b.goods, u"落单"_s);
                         MoveStockLines(db, b.stockDept, b.lines, StockDirection::Out, u"落单"_s, {}, false,
                                        b.refusedBelowCost.empty() ? std::function<void(const StockCostOf&)>()
                                                                   : belowCost);
                       });
  for (const QString& v : b.vouchers) {
    // A voucher is used once: another till that took it first makes this sale fail.
    if (db.exec(u"update DJQ_MX set ID=?,ZT=1 where HM=? and (ZT is null or ZT<>1)"_s, {b.ticketId, v}) == 0 &&
        !db.query(u"select HM from DJQ_MX where HM=?"_s, {v}).empty())
      throw db::DbError(db::DbError::Kind::Conflict, u"代金券编号("_s + v + u")已使用！"_s);
  }
  if (beforeCommit) beforeCommit(db);
  tx.commit();
}

}  // namespace

void AuditAndBookCustomer(db::Database& db, const QString& headerTable, const QString& ticketId, const QString& auditor,
                          const CustomerBooking& c, const std::function<void()>& whileHeld) {
  PartnerRow partner(c.code);
  bool changes = c.member || c.unsettled != 0;
  if (partner.openHeldWith(db, u"update "_s + headerTable + u" set SHR=?,SH=? where ID=? and SH=?"_s,
                           {auditor, u"T"_s, ticketId, u"F"_s}, changes) != 1)
    throw db::DbError(db::DbError::Kind::Conflict,
                      u"当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！"_s);
  // Read without its lock: a customer who became a member meanwhile is booked as one after all.
  if (!changes && partner.hasRow() && partner.number(u"DWLX"_s) == 3) {
    partner.openHeld(db);
    changes = true;
  }
  if (whileHeld) whileHeld();
  if (!changes) return;
  UpdatePartnerBalance(partner, c.balanceColumn, true, c.unsettled, true, db);
  UpdateMemberAccount(partner, c.totals, c.mode, db);
  partner.post(db);
}

void BookSale(db::Database& db, const SaleBooking& b, const std::function<void(db::Database&)>& beforeCommit) {
  db.retryOnContention([&] { bookSaleOnce(db, b, beforeCommit); });
}

std::vector<SaleBooking::Line> StockMoveLines(const db::RowSet& l) {
  std::vector<SaleBooking::Line> out;
  for (int r = l.rowCount() - 1; r >= 0; --r) {
    // Fee goods and lines that hand nothing out (a promotion's cash-off line) move no stock.
    if (IsFeeGoods(l.text(r, u"SXBM"_s)) || l.number(r, u"SL"_s) == 0) continue;
    SaleBooking::Line line;
    line.stock = {l.text(r, u"SPBM"_s), l.text(r, u"YSBM"_s), l.text(r, u"CHKH"_s), l.text(r, u"YSMC"_s),
                  l.text(r, u"SXBM"_s)};
    line.quantity = l.number(r, u"SL"_s);
    line.amount = l.number(r, u"XSCB"_s);
    out.push_back(line);
  }
  return out;
}

SaleBooking SalesSave::Booking() const {
  SaleBooking b;
  b.ticketId = t_.TicketId;
  b.customerCode = t_.headerText(u"DWBM"_s);
  b.memberCustomer = t_.IsMember;
  b.stockDept = t_.StockDept;
  b.auditor = app().login.StaffName;
  b.unsettled = t_.headerNumber(u"WJS"_s);
  b.member.YJS = t_.headerNumber(u"YJS"_s);
  b.member.BCJF = t_.headerNumber(u"BCJF"_s);
  b.member.DXJF = t_.headerNumber(u"DXJF"_s);
  b.member.CZJE = t_.headerNumber(u"CZJE"_s);
  b.vouchers = t_.VoucherList;
  b.lines = StockMoveLines(t_.lines());
  b.goods = DocumentLineGoods(t_.lines());
  return b;
}

// ---------------------------------------------------------------- A: save

void SalesSave::reopenTicket() {
  // The rows as stored (with the database's defaults), so the next save compares with them. What
  // the lines keep only on the till (the discount memo of SalesLineEntry.h) stays with them, by
  // their line number, as it does where the written rows are kept.
  db::RowSet& l = t_.lines();
  const int current = l.currentRow();
  std::vector<int> clientColumns;
  for (int c = 0; c < l.fieldCount(); ++c)
    if (l.field(c).client) clientColumns.push_back(c);
  QHash<QString, QVariantList> kept;
  for (int r = 0; r < l.rowCount() && !clientColumns.empty(); ++r) {
    QVariantList values;
    for (int c : clientColumns) values << l.value(r, c);
    kept.insert(l.text(r, u"XH"_s), values);
  }
  db::Database& db = t_.database();
  const TicketKind& k = t_.kind();
  t_.header().open(db, u"select * from "_s + k.headerTable + u" where ID=?"_s, {t_.TicketId});
  l.open(db, u"select * from "_s + k.lineTable + u" where ID=? order by XH"_s, {t_.TicketId});
  t_.settlement().open(db, u"select * from "_s + k.settlementTable + u" where ID=? order by XH"_s, {t_.TicketId});
  if (!kept.isEmpty()) {
    db::QuietHooks quiet(l);
    for (int r = 0; r < l.rowCount(); ++r)
      if (const auto it = kept.constFind(l.text(r, u"XH"_s)); it != kept.cend())
        for (size_t i = 0; i < clientColumns.size(); ++i) l.setValue(r, clientColumns[i], it->at(qsizetype(i)));
  }
  l.setCurrentRow(current);
}

void SalesSave::takeNumber(const QString& number) {
  t_.TicketId = number;
  t_.IdText = number;
  for (db::RowSet* rs : {&t_.header(), &t_.lines(), &t_.settlement()}) {
    const bool hooks = rs->hooksEnabled();
    rs->setHooksEnabled(false);
    for (int r = 0; r < rs->rowCount(); ++r) rs->setValue(r, u"ID"_s, number);
    rs->setHooksEnabled(hooks);
  }
}

void SalesSave::ShowFailure(const db::DbError& e, const QString& failed, const QString& action) {
  t_.ui().setBusy(false);
  MsgBoxReason(t_.ui().window(), failed, DocFailureReason(e, action, t_.database()));
  // A new ticket whose number was not claimed (the claim itself failed) draws it again, unless
  // the program was paid under it; a claimed number is this ticket's for good.
  QString number = t_.TicketId;
  if (t_.IsNewTicket && t_.pos.DH && !t_.NumberClaimed && KeptPayments(t_.settlement()) <= 0 &&
      DrawNumberAgain(t_.kind().numberKind, e, number, t_.database()))
    takeNumber(number);
}

bool SalesSave::SaveTicket(bool skipChecks) {
  if (!t_.isOpen()) return false;
  try {
    const db::Database::ActionBound bound(t_.database());
    return saveTicket(skipChecks);
  } catch (const db::DbError& e) {
    ShowFailure(e, u"保存失败！"_s, u"保存"_s);
    return false;
  }
}

bool SalesSave::saveTicket(bool skipChecks) {
  db::RowSet& h = t_.header();
  QWidget* w = t_.ui().window();
  if (!t_.IsNewTicket &&
      DocStateChanged(t_.kind().numberKind, t_.TicketId, h.originalValue(0, h.fieldIndex(u"SH"_s)).toString(),
                      h.originalValue(0, h.fieldIndex(u"PZH"_s)).toString(), w))
    return false;
  if (!skipChecks && (!CheckHeader() || !CheckLines())) return false;
  if (!t_.totals().CheckSettlement()) return false;
  db::Database& db = t_.database();
  const bool returning = db.engine() == db::Engine::PostgreSQL;
  // A new ticket's number is claimed first, on its own: every till of the login claims under the
  // one sequence row, which no till holds while it writes its ticket.
  if (t_.IsNewTicket && t_.pos.DH && !t_.NumberClaimed) claimNumber();
  db.runAgainAfterTableChange([&] {
    db::Database::Transaction tx(db);
    // Any failure rolls the whole save back: no savepoints of their own. The next save compares
    // with the rows as stored (with the database's defaults): on the server the statements that
    // write them return them, saving the round trips of reading them again; SQLite reads them
    // again after the commit, as its RETURNING costs a temporary table per statement.
    const db::RowSet::ApplyOptions options{.inCallersTransaction = true, .takeStoredRows = returning};
    h.applyUpdates(db, options);
    t_.lines().applyUpdates(db, options);
    t_.settlement().applyUpdates(db, options);
    if (savingHook) savingHook(db);
    tx.commit();
  });
  t_.IsNewTicket = false;
  if (returning)
    for (db::RowSet* rs : {&h, &t_.lines(), &t_.settlement()}) rs->commitUpdates();
  else
    reopenTicket();
  return true;
}

void SalesSave::claimNumber() {
  QString number = t_.TicketId;
  ClaimDocumentNumber(t_.kind().numberKind, number, t_.database());
  // Another till of the operator saved this number meanwhile: the ticket takes the next free one.
  if (number != t_.TicketId) takeNumber(number);
  t_.NumberClaimed = true;
}

bool SalesSave::ClaimNumber() {
  if (!t_.isOpen() || !t_.IsNewTicket || !t_.pos.DH || t_.NumberClaimed) return true;
  try {
    claimNumber();
  } catch (const db::DbError& e) {
    MsgBoxReason(t_.ui().window(), u"单号保存失败！"_s, DocFailureReason(e, u"保存"_s, t_.database()));
    return false;
  }
  return true;
}

bool SalesSave::HoldProgramPayment() {
  if (!t_.isOpen() || t_.isAudited()) return false;
  db::RowSet& h = t_.header();
  db::RowSet& js = t_.settlement();
  const db::RowSet::Snapshot heldHeader = h.snapshot(), heldLines = js.snapshot();
  const int current = js.currentRow();
  // The dialog's other lines and the amounts it shows, taken aside while the ticket is written as
  // closing the dialog would leave it.
  struct Aside {
    int row;
    QVariantList values;
  };
  std::vector<Aside> aside;
  for (int r = js.rowCount() - 1; r >= 0; --r) {
    if (IsKeptPayment(js, r)) continue;
    Aside a{r, {}};
    for (int c = 0; c < js.fieldCount(); ++c) a.values << js.value(r, c);
    aside.push_back(std::move(a));
    js.deleteRow(r);
  }
  static const char* const kAmounts[] = {"SK", "ZL", "XJS", "EJS", "WJS"};
  QVariantList shown;
  for (const char* f : kAmounts) shown << h.value(0, QString::fromLatin1(f));
  const double kept = KeptPayments(js);
  const bool hooks = h.hooksEnabled(), lineHooks = js.hooksEnabled();
  h.setHooksEnabled(false);
  h.setValue(0, u"SK"_s, kept);
  h.setValue(0, u"ZL"_s, 0);
  h.setValue(0, u"XJS"_s, kept);
  h.setValue(0, u"EJS"_s, kept);
  h.setValue(0, u"WJS"_s, RoundMoney(h.number(0, u"YJS"_s) - kept));
  h.setHooksEnabled(hooks);
  if (!SaveTicket(true)) {
    h.restore(heldHeader);
    js.restore(heldLines);
    return false;
  }
  h.setHooksEnabled(false);
  js.setHooksEnabled(false);
  for (int i = 0; i < int(std::size(kAmounts)); ++i) h.setValue(0, QString::fromLatin1(kAmounts[i]), shown.at(i));
  for (auto a = aside.rbegin(); a != aside.rend(); ++a) {
    const int r = js.insertRow(a->row);
    for (int c = 0; c < js.fieldCount(); ++c) js.setValue(r, c, a->values.at(c));
    js.setValue(r, u"ID"_s, t_.TicketId);
  }
  h.setHooksEnabled(hooks);
  js.setHooksEnabled(lineHooks);
  js.setCurrentRow(current);
  return true;
}

// ---------------------------------------------------------------- B, C: checks

bool SalesSave::CheckHeader() {
  if (!t_.isOpen()) return false;
  const QDateTime now = GetServerDate();
  const QDate day = app().BusinessDate;
  t_.setHeaderValue(u"RQ"_s, now);
  t_.setHeaderValue(t_.kind().dueDateColumn,
                    QDateTime(day.addDays(qint64(t_.headerNumber(t_.kind().termColumn))), QTime(0, 0)));
  t_.setHeaderValue(u"PJLX"_s, u"0"_s);
  QWidget* w = t_.ui().window();
  const struct {
    const char* field;
    const char16_t* label;
    Focus focus;
  } required[] = {{"DWBM", u"客户", Focus::Customer}, {"BMBM", u"部门", Focus::Department},
                  {"JBRBM", u"营业员", Focus::Salesperson}};
  for (const auto& r : required)
    if (CheckRequired(w, t_.headerValue(QString::fromLatin1(r.field)), QString::fromUtf16(r.label))) {
      t_.ui().focus(r.focus);
      return false;
    }
  return true;
}

bool SalesSave::CheckLines() {
  db::RowSet& l = t_.lines();
  QWidget* w = t_.ui().window();
  QHash<QString, int> serialRows;  // goods + serial -> its first line: one handset or card goes on one line only
  int r = 0;
  while (r < l.rowCount()) {
    if (l.text(r, u"SPBM"_s).isEmpty()) {
      l.deleteRow(r);
      continue;
    }
    const QString kind = l.text(r, u"SXBM"_s);
    // A promotion's cash-off line hands nothing out: it takes no serial and no colour.
    const bool handsOut = !IsCashOffLine(l, r);
    QString missing;
    Focus focus = Focus::GridQuantity;
    if (l.number(r, u"SL"_s) == 0 && l.text(r, u"ZP"_s) != u"T") missing = u"数量"_s;
    if (handsOut && AllowSerialInput(nullptr, kind, false) && l.text(r, u"CHKH"_s).isEmpty()) {
      missing = u"串号卡号"_s;
      focus = Focus::GridSerial;
    }
    if (handsOut && AllowColorInput(nullptr, kind, false) && l.text(r, u"YSBM"_s).isEmpty()) {
      missing = u"颜色"_s;
      focus = Focus::GridColour;
    }
    if (!missing.isEmpty()) {
      l.setCurrentRow(r);
      ui::warning(u"当前行的["_s + missing + u"]还没有填写呢！"_s, u"提示："_s, w);
      t_.ui().focus(focus);
      return false;
    }
    // A quantity below 0 or of more than one serial, a negative price or amount: whatever way
    // they came in.
    QString refusal = handsOut ? l.numberRefusal(r) : QString();
    if (refusal.isEmpty() && handsOut) refusal = LineQuantityRefusal(l, r, l.number(r, u"SL"_s));
    // An amount the rounding could not hold, which its range guard made 0.
    if (refusal.isEmpty() && handsOut) refusal = LineAmountRefusal(l, r);
    if (!refusal.isEmpty()) {
      l.setCurrentRow(r);
      ui::warning(u"当前行的"_s + refusal, u"提示："_s, w);
      t_.ui().focus(Focus::GridQuantity);
      return false;
    }
    const QString serial = l.text(r, u"CHKH"_s);
    if (handsOut && AllowSerialInput(nullptr, kind, false) && !serial.isEmpty()) {
      const QString key = l.text(r, u"SPBM"_s) + u'\n' + serial;
      if (const auto first = serialRows.constFind(key); first != serialRows.cend()) {
        l.setCurrentRow(r);
        ui::warning(u"当前行的[串号卡号][%1]与第%2行重复！"_s.arg(serial).arg(*first + 1), u"提示："_s, w);
        t_.ui().focus(Focus::GridSerial);
        return false;
      }
      serialRows.insert(key, r);
    }
    if (l.integer(r, u"XH"_s) != r + 1 || l.value(r, u"XH"_s).isNull()) l.setValue(r, u"XH"_s, r + 1);
    if (l.text(r, u"ID"_s) != t_.TicketId) l.setValue(r, u"ID"_s, t_.TicketId);
    if (r == 0) {
      QString summary = t_.headerText(u"ZY"_s);
      if (SetDocSummary(t_.kind().formKey, summary, l.text(r, u"SPMC"_s))) t_.setHeaderValue(u"ZY"_s, summary);
    }
    ++r;
  }
  if (l.rowCount() == 0) {
    ui::warning(u"还没有填写商品明细呢！"_s, u"提示："_s, w);
    return false;
  }
  return checkAmounts();
}

bool SalesSave::checkAmounts() {
  // A ticket never books a negative amount due; the reduction lies between 0 and the total.
  QWidget* w = t_.ui().window();
  const NumberRange due{NumberSign::NotNegative};
  // Totals of the lines the rounding cannot hold, which its range guard made 0.
  const db::RowSet& l = t_.lines();
  for (const auto& [column, label] : {std::pair{u"JE"_s, u"总金额"_s}, std::pair{u"HJ"_s, u"总合计"_s}}) {
    double sum = 0;
    for (int r = 0; r < l.rowCount(); ++r) sum += l.number(r, column);
    if (ShowRefusal(w, RoundingRefusal(2, label, sum))) return false;
  }
  if (ShowRefusal(w, NumberRangeText(t_.kind().dueLabel, t_.headerNumber(u"YJS"_s), due))) return false;
  if (ShowRefusal(w, t_.header().numberRefusal(0))) {
    t_.ui().focus(Focus::Reduction);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- D: payment

bool SalesSave::Settle(bool exactPayment) {
  if (t_.VoiceOn) PlayAmountSound(u"总计"_s, t_.headerNumber(u"YJS"_s));
  SalesPayment pay(t_.header(), t_.settlement(), t_.paymentMethods(), t_.systemOptions(),
                   [this](int kind, double amount) { t_.ShowOnCustomerDisplay(kind, amount); }, &t_.ui());
  pay.IsMember = t_.IsMember;
  pay.NonDiscountAmount = t_.totals().nonDiscountAmount();
  if (t_.IsMember && !t_.customer().empty()) pay.RemainingPoints = t_.customer().number(0, u"SYJF"_s);
  pay.claimNumber = [this] { return ClaimNumber(); };
  pay.paymentTaken = [this] { HoldProgramPayment(); };
  pay.Show();
  if (exactPayment) pay.PayExactly();
  const bool ok = t_.ui().runPayment(pay) && pay.Confirmed;
  pay.Close();
  if (!ok) return false;
  t_.ShowOnCustomerDisplay(kDisplayChange, t_.headerNumber(u"ZL"_s));
  if (t_.VoiceOn) {
    PlayAmountSound(u"收款"_s, t_.headerNumber(u"SK"_s));
    PlayAmountSound(u"找零"_s, t_.headerNumber(u"ZL"_s));
  }
  return true;
}

// ---------------------------------------------------------------- E, F: hold and retrieve

void SalesSave::Hold() {
  if (!t_.isOpen() || t_.isAudited()) return;
  if (SaveTicket(false)) t_.NewTicket();
}

void SalesSave::Retrieve() {
  if (!t_.isOpen() || t_.isAudited()) return;
  QString number;
  // The shown ticket is left as Esc leaves it: asked about when unsaved, held first when the
  // payment program took money for it.
  if (t_.ui().retrieveHeldTicket(number) && !number.isEmpty() && t_.MayLeaveTicket()) t_.OpenNumber(number);
  // The cashier who retrieves a held ticket becomes its maker (stored by the next save).
  if (!t_.IdText.isEmpty() && t_.isOpen() && !t_.isAudited()) t_.setHeaderValue(u"ZDR"_s, app().login.StaffName);
}

// ---------------------------------------------------------------- G: finalize

bool SalesSave::CheckMemberCard() {
  db::Database& db = t_.database();
  QWidget* w = t_.ui().window();
  const db::Rows card =
      t_.CardNo.isEmpty()
          ? db.query(u"select YXQZ,STATE,MM from HY_CARD where\nKHBM=? and STATE=?"_s,
                     {t_.headerText(u"DWBM"_s), u"在用"_s})
          : db.query(u"select YXQZ,STATE,MM from HY_CARD where\nCARD=?"_s, {t_.CardNo});
  if (card.empty()) return true;
  const QDate until = card.dateTime(0, u"YXQZ"_s).date();
  if (until.isValid() && until < app().BusinessDate) {
    ui::warning(u"该会员卡号已过期！\r\r有效期至："_s + until.toString(u"yyyy-MM-dd"_s), u"提示："_s, w);
    return false;
  }
  const QString state = card.text(0, u"STATE"_s);
  if (state != u"在用") {
    ui::warning(u"该会员卡号已"_s + state + u"！"_s, u"提示："_s, w);
    return false;
  }
  const QString password = card.text(0, u"MM"_s);
  if (!password.isEmpty()) {
    QString typed;
    if (!t_.ui().inputQueryText(u"密码验证"_s, u"请输入会员卡密码："_s, 1, typed)) return false;
    if (typed != password) {
      ui::warning(u"密码错!"_s, u"提示："_s, w);
      return false;
    }
  }
  return true;
}

bool SalesSave::checkLinePrices(std::vector<std::pair<StockLine, double>>& belowCost) {
  // A price below the average cost is asked about with the setting: checked before the stock is
  // locked, so no till waits on this ticket's rows while the cashier answers (the average costs
  // of every line in one statement). Without the setting, such a price is refused without the
  // right, by the booking on the costs it reads under its locks; else it goes through.
  db::Database& db = t_.database();
  const db::RowSet& l = t_.lines();
  QWidget* w = t_.ui().window();
  const auto priced = [&l](int r) { return !IsFeeGoods(l.text(r, u"SXBM"_s)) && l.text(r, u"ZP"_s) != u"T"; };
  const auto stockOf = [&l](int r) {
    return StockLine{l.text(r, u"SPBM"_s), l.text(r, u"YSBM"_s), l.text(r, u"CHKH"_s), {}, {}};
  };
  const auto key = [](const QString& goods, const QString& colour, const QString& serial) {
    return goods + u'\n' + colour + u'\n' + serial;
  };
  const bool asks = app().settings.TS_Auto;
  belowCost.clear();
  QStringList where;
  QVariantList args{t_.StockDept};
  for (int r = 0; asks && r < l.rowCount(); ++r) {
    if (!priced(r)) continue;
    const StockLine s = stockOf(r);
    where << u"(SPBM=? and YSBM=? and CHKH=?)"_s;
    args << s.SPBM << s.YSBM << s.CHKH;
  }
  QHash<QString, double> costs;
  if (!where.isEmpty()) {
    const db::Rows stock = db.query(
        u"select SPBM,YSBM,CHKH,CBJJ from KC_KCDTB where BMBM=? and ("_s + where.join(u" or "_s) + u')', args);
    for (int i = 0; i < stock.size(); ++i)
      costs.insert(key(stock.text(i, u"SPBM"_s), stock.text(i, u"YSBM"_s), stock.text(i, u"CHKH"_s)),
                   stock.number(i, u"CBJJ"_s));
  }
  // The minimum price is a price list's value, kept on the shop's price basis: a shop that keeps
  // its prices with tax compares what the customer pays. The stock's cost is kept without tax.
  const QString basisPrice = TypedPriceColumn();
  for (int r = l.rowCount() - 1; r >= 0; --r) {
    if (!priced(r)) continue;
    const double dj = l.number(r, u"DJ"_s);
    const double zdj = l.number(r, u"DJ_ZDJ"_s);
    if (zdj > l.number(r, basisPrice)) {
      MsgBoxReason(w, u"落单失败！"_s, u"当前行商品的售价低于最低售价("_s + generalNumberText(zdj) + u")！"_s);
      return false;
    }
    if (!asks) {
      if (t_.rights.lacksLowPrice)
        belowCost.emplace_back(stockOf(r), dj);
      continue;
    }
    const StockLine s = stockOf(r);
    const auto cost = costs.constFind(key(s.SPBM, s.YSBM, s.CHKH));
    if (cost == costs.cend() || !(*cost > dj)) continue;
    if (t_.rights.lacksLowPrice) {
      MsgBoxReason(w, u"落单失败！"_s, belowCostText());
      return false;
    }
    if (!ui::askYesNo(u"当前行商品的售价低于成本均价，您确信要落单吗？"_s, u"提示"_s, false, w)) return false;
  }
  return true;
}

bool SalesSave::Finalize(bool exactPayment) {
  if (!t_.isOpen() || t_.isAudited()) return false;
  try {
    if (!book(exactPayment)) return false;
  } catch (const db::DbError& e) {
    // Before the booking (its own failures are told where it runs): nothing was booked.
    ShowFailure(e, u"落单失败！"_s, u"落单"_s);
    return false;
  }
  afterSale();
  return true;
}

bool SalesSave::book(bool exactPayment) {
  QWidget* w = t_.ui().window();
  if (LacksDocRight(u"XSD_POS"_s, u"OK"_s)) return false;
  if (!CheckHeader() || !CheckLines() || !Settle(exactPayment)) return false;
  // The display shows the change now: a booking refused after this shows the amount due again.
  struct DueAgain {
    SalesTicket& t;
    bool booked = false;
    ~DueAgain() {
      if (!booked) t.ShowOnCustomerDisplay(kDisplayTotal, t.headerNumber(u"YJS"_s));
    }
  } dueAgain{t_};
  if (!SaveTicket(true)) return false;
  if (t_.headerNumber(u"WJS"_s) > 0) {
    if (t_.rights.lacksArrears) {
      ui::warning(u"有欠款，不能销售！！"_s, u"提示："_s, w);
      return false;
    }
    if (!ui::askYesNo(u"有欠款，您确信要落单吗？"_s, u"提示"_s, false, w)) return false;
  }
  if ((t_.headerNumber(u"CZJE"_s) > 0 || !t_.CardNo.isEmpty()) && !CheckMemberCard()) return false;
  SaleBooking booking = Booking();
  if (!checkLinePrices(booking.refusedBelowCost)) return false;
  t_.ui().setBusy(true);
  try {
    BookSale(t_.database(), booking, bookingHook);
  } catch (const db::DbError& e) {
    t_.ui().setBusy(false);
    // A commit whose answer the broken line took is looked up after the reconnect: the cashier
    // is told what the database holds, and a booked sale goes on as booked.
    QString reason;
    if (!CommittedAfterAll(e, t_.kind().numberKind, t_.TicketId, true, u"落单"_s, reason, t_.database())) {
      MsgBoxReason(w, u"落单失败！"_s, reason);
      return false;
    }
    ui::info(u"与数据库的连接中断后已重新连接，本单已经落单成功！"_s, u"提示："_s, w);
  }
  t_.ui().setBusy(false);
  dueAgain.booked = true;
  return true;
}

void SalesSave::TakeAudit() {
  // The client copy takes what the audit stored.
  db::RowSet& h = t_.header();
  const bool hooks = h.hooksEnabled();
  h.setHooksEnabled(false);
  h.setValue(0, u"SHR"_s, app().login.StaffName);
  h.setValue(0, u"SH"_s, u"T"_s);
  h.setHooksEnabled(hooks);
  h.commitUpdates();
}

void SalesSave::afterSale() {
  TakeAudit();
  db::Database& db = t_.database();
  if (t_.IsMember) {
    try {
      const db::Rows customer = db.query(u"select * from BM_WLDW where BM=?"_s, {t_.headerText(u"DWBM"_s)});
      const db::Rows header = db.query(u"select * from XSD_ZB where ID=?"_s, {t_.TicketId});
      const members::NoticeMember member = members::NoticeMember::fromRow(customer);
      if (app().settings.msgXf)
        members::SendConsumeWxMessage(members::NoticeSale::fromRow(header), member);
      else
        members::SendConsumeSms(member, t_.CardNo, t_.headerNumber(u"BCJF"_s), t_.headerNumber(u"ZJE"_s));
    } catch (const db::DbError&) {
      // A notice never undoes the sale.
    }
  }
  if (t_.pos.QX) OpenCashDrawer();
  if (t_.pos.DY) t_.printer().printTicket(t_);
  t_.previous = {t_.headerNumber(u"YJS"_s), t_.headerNumber(u"SK"_s), t_.headerNumber(u"ZL"_s)};
  t_.ShowOnCustomerDisplay(kDisplayClear, 0);
  t_.StartNextTicket(u"本单已经落单成功"_s);
}

// ---------------------------------------------------------------- H, I: printing

void SalesSave::Print() {
  if (!t_.isOpen() || LacksDocRight(t_.kind().formKey, u"Print"_s)) return;
  if (!t_.isAudited()) {
    // Printing an unaudited return needs no right of its own.
    if ((t_.kind().sale && t_.LacksRightShown(u"POS_PrePrint"_s)) || !SaveTicket(false)) return;
  }
  if (t_.printer().printTicket(t_))
    ui::messages().show({u"打印完成！"_s, u"提示："_s, ui::Icon::Information, ui::Buttons::Ok, ui::Answer::Ok},
                        t_.ui().window());
}

std::optional<QVariant> SalesSave::ReportVariable(const QString& name) const {
  // The card entered for this ticket; without one the shared values give the customer's card.
  if (name == u"HYKH" && !t_.CardNo.isEmpty()) return t_.CardNo;
  if (!t_.kind().sale) return std::nullopt;  // the return's other variables are the shared ones
  if (name == u"AllRows") return RowsPerPage;
  if (name.startsWith(u"JSFS#")) {
    const QString code = name.mid(5, 2);
    const db::RowSet& js = t_.settlement();
    for (int r = 0; r < js.rowCount(); ++r)
      if (js.text(r, u"BM"_s) == code) return js.number(r, u"JSJE"_s);
    return 0.0;
  }
  return std::nullopt;
}

std::vector<double> SalesSave::PageSubtotals() const {
  std::vector<double> pages;
  const db::RowSet& l = t_.lines();
  const int per = RowsPerPage > 0 ? RowsPerPage : 7;
  double running = 0;
  for (int r = 0; r < l.rowCount(); ++r) {
    running += l.number(r, u"JE"_s);
    if ((r + 1) % per == 0 || r + 1 == l.rowCount()) {
      pages.push_back(RoundMoney(QString(), running));
      running = 0;
    }
  }
  return pages;
}

}  // namespace till::frontdesk
