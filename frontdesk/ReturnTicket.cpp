#include "frontdesk/ReturnTicket.h"

#include "core/AppState.h"
#include "core/DocNumbers.h"
#include "core/DocumentKeys.h"
#include "core/LineCalc.h"
#include "core/Numbers.h"
#include "core/Rights.h"
#include "core/db/Dialect.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "frontdesk/AssignJE1.h"
#include "frontdesk/SalesLineEntry.h"
#include "frontdesk/SalesTotals.h"
#include "frontdesk/StockMove.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

using Focus = SalesTicketUi::Focus;

namespace {

const QString kPrintDJ = u"PrintDJ"_s;

}  // namespace

// ---------------------------------------------------------------- what a sales ticket has left to return

std::map<QString, double> ReturnableQuantities(db::Database& db, const QString& saleId, const QString& returnId,
                                               bool lock) {
  std::map<QString, double> left;
  if (lock) db.query(u"select ID from XSD_ZB where ID=?"_s + db.dialect().forUpdate(), {saleId});
  const db::Rows sold = db.query(u"select SPBM,sum(SL) as SL from XSD_MX where ID=? group by SPBM"_s, {saleId});
  for (int r = 0; r < sold.size(); ++r) left[sold.text(r, u"SPBM"_s)] += sold.number(r, u"SL"_s);
  const db::Rows back = db.query(u"select M.SPBM,sum(M.SL) as SL from XTD_MX M,XTD_ZB Z where Z.ID=M.ID and "
                                 u"M.ID_XSD=? and Z.SH=? and Z.ID<>? group by M.SPBM"_s,
                                 {saleId, u"T"_s, returnId});
  for (int r = 0; r < back.size(); ++r) left[back.text(r, u"SPBM"_s)] -= back.number(r, u"SL"_s);
  for (auto& [goods, quantity] : left) quantity = RoundDecimals(4, QString(), quantity);
  return left;
}

std::vector<ReferencedReturn> ReferencedReturns(const db::RowSet& l) {
  std::vector<ReferencedReturn> out;
  for (int r = 0; r < l.rowCount(); ++r) {
    const QString sale = l.text(r, u"ID_XSD"_s);
    if (sale.isEmpty() || l.text(r, u"SPBM"_s).isEmpty()) continue;
    const auto same = [&](const ReferencedReturn& x) { return x.saleId == sale && x.goods == l.text(r, u"SPBM"_s); };
    auto it = std::find_if(out.begin(), out.end(), same);
    if (it == out.end()) it = out.insert(out.end(), {sale, l.text(r, u"SPBM"_s), l.text(r, u"SPMC"_s), 0});
    it->quantity += l.number(r, u"SL"_s);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.saleId < b.saleId; });
  return out;
}

QString ReferencedReturnRefusal(db::Database& db, const std::vector<ReferencedReturn>& referenced,
                                const QString& returnId, bool lock) {
  QString sale;
  std::map<QString, double> left;
  for (const ReferencedReturn& x : referenced) {
    if (x.saleId != sale) {
      sale = x.saleId;
      left = ReturnableQuantities(db, sale, returnId, lock);
    }
    const double most = std::max(0.0, left[x.goods]);
    if (RoundDecimals(4, QString(), x.quantity - most) > 0)
      return u"商品["_s + (x.name.isEmpty() ? x.goods : x.name) + u"]的退货数量("_s + generalNumberText(x.quantity) +
             u")不能大于销售单["_s + sale + u"]可退的数量("_s + generalNumberText(most) + u")！"_s;
  }
  return {};
}

// ---------------------------------------------------------------- the approval's transaction

namespace {

void bookReturnOnce(db::Database& db, const ReturnBooking& b, const std::function<void(db::Database&)>& beforeCommit) {
  db::Database::Transaction tx(db);
  // Against a sales ticket no more is taken back than it sold less what its returns took; its
  // header is locked first, so a second return of it waits and counts this one.
  if (const QString refusal = ReferencedReturnRefusal(db, b.referenced, b.ticketId, true); !refusal.isEmpty())
    throw db::DbError(db::DbError::Kind::Conflict, refusal);
  // No negative-stock test; a stock row the return creates is dated with the return.
  StockMoveOptions options;
  options.negative = NegativeStock::Allowed;
  options.newRowDate = b.date;
  options.writeColourName = true;
  // The stock rows first (with every row of a returned serial when repeats are refused: a serial
  // in stock anywhere is refused, and a second till returning it at the same moment waits and
  // finds it back in stock), in key order, then the customer, as the sale takes them: no deadlock
  // between the two.
  MoveStockLines(db, b.stockDept, b.lines, StockDirection::In, u"审核"_s, options, b.refuseRepeatedSerials);
  PartnerRow partner(b.customerCode);
  ReadCustomerAndAudit(db, partner, u"XTD_ZB"_s, b.ticketId, b.auditor);
  UpdatePartnerBalance(partner, u"YINFYE"_s, true, b.unsettled, true, db);
  UpdateMemberAccount(partner, b.member, MemberAccountMode::Reverse, db);
  partner.post(db);
  if (beforeCommit) beforeCommit(db);
  tx.commit();
}

}  // namespace

void BookReturn(db::Database& db, const ReturnBooking& b, const std::function<void(db::Database&)>& beforeCommit) {
  db.retryOnContention([&] { bookReturnOnce(db, b, beforeCommit); });
}

// ---------------------------------------------------------------- creation

ReturnTicket::ReturnTicket(SalesTicketUi* ui, ReturnDialogs* dialogs, TicketPrinter* printer, db::Database& db)
    : dialogs_(dialogs ? dialogs : &defaultDialogs_), ticket_(ui, printer, db, TicketKind::Return()) {}

void ReturnTicket::installHooks() {
  db::RowSet& l = ticket_.lines();
  l.setTextHook(u"SPBM"_s, [this](db::RowSet& rs, int row, int, const QString& text) {
    rs.setCurrentRow(row);
    if (!text.isEmpty()) LookupGoods(text, 2);
  });
  // A serial typed into the grid is taken as it is: the approval checks it against the stock.
  l.setTextHook(u"CHKH"_s, [](db::RowSet& rs, int row, int col, const QString& text) { rs.setValue(row, col, text); });
  // A line copied from a sales ticket takes back no more than the ticket has left.
  l.setTextHook(u"SL"_s, [this](db::RowSet& rs, int row, int col, const QString& text) { quantityText(rs, row, col, text); });
  // The line's cost stays what the goods or the copied sale gave it.
  l.setChangeHook(u"YSBM"_s, {});
}

void ReturnTicket::quantityText(db::RowSet& rs, int row, int col, const QString& text) {
  const QString sale = rs.text(row, u"ID_XSD"_s);
  const std::optional<double> typed = parsePlainDecimal(text);
  if (!sale.isEmpty() && typed) {
    // What the ticket has left, less what the other lines of this return take of the same goods.
    std::vector<ReferencedReturn> referenced = ReferencedReturns(rs);
    for (ReferencedReturn& x : referenced)
      if (x.saleId == sale && x.goods == rs.text(row, u"SPBM"_s)) x.quantity += *typed - rs.number(row, u"SL"_s);
    if (ShowRefusal(ticket_.ui().window(), ReferencedReturnRefusal(ticket_.database(), referenced, ticket_.TicketId)))
      return;
  }
  LineNumberText(rs, row, col, text);
}

void ReturnTicket::Create(const QString& number) {
  if (const IniFile* ini = app().DefaultIni.get()) PrintAfterApproval = ini->readBool(u"XTD_POS"_s, kPrintDJ, false);
  ticket_.Create(number);
  // The return's own lookups replace the sale's on the line columns (opening a return enters no
  // goods, so nothing ran through the sale's hooks yet).
  installHooks();
}

void ReturnTicket::Close() {
  if (IniFile* ini = app().DefaultIni.get()) ini->writeBool(u"XTD_POS"_s, kPrintDJ, PrintAfterApproval);
  ticket_.Close();
}

// ---------------------------------------------------------------- editing

bool ReturnTicket::departmentChosen() {
  if (CheckRequired(ticket_.ui().window(), ticket_.headerValue(u"BMBM"_s), u"部门"_s)) {
    ticket_.ui().focus(Focus::Department);
    return false;
  }
  return true;
}

void ReturnTicket::EntryBoxEnter(const QString& typed) {
  if (!editing()) return;
  const QString text = EntryBoxText(ticket_.kind(), typed);
  if (text.isEmpty()) {
    ticket_.ui().focus(ticket_.pos.BX ? Focus::Salesperson : Focus::FinalizeButton);
    return;
  }
  db::RowSet& l = ticket_.lines();
  if (l.currentRow() < 0) ticket_.entry().AppendLine();
  const int row = l.currentRow();
  if (IsPlusNumber(text)) {
    l.setText(row, u"SL"_s, text.mid(1));
  } else if (IsDecimalText(text) && !ticket_.rights.pricesReadOnly) {
    l.setText(row, TypedPriceColumn(), text);
  } else {
    const int rowsBefore = l.rowCount();
    if (!l.text(row, u"SPBM"_s).isEmpty()) ticket_.entry().AppendLine();
    LookupGoods(text, 3);
    ticket_.entry().TakeBackUnfilledLine(rowsBefore, row);
  }
}

bool ReturnTicket::LookupGoods(const QString& text, int mode) {
  if (!editing() || !departmentChosen()) return false;
  db::Database& db = ticket_.database();
  QString sql = u"select * from BM_SP where\n"_s;
  QVariantList args;
  if (mode == 1) {
    sql += u"BM=?"_s;
    args << text;
  } else {
    sql += u"(TM=? or BM=? or JP "_s + db.dialect().like() + u" ?)"_s;
    args << text << text << u'%' + text + u'%';
  }
  sql += u"\nand QY_FLAG=? order by LB,BM"_s;
  args << u"T"_s;
  const db::Rows found = db.query(sql, args);
  SalesTicketUi& ui = ticket_.ui();
  if (found.empty()) {
    ui::warning(u"无符合条件的商品！"_s, u"提示："_s, ui.window());
    if (mode == 2) ui.focus(Focus::StepBack);
    return false;
  }
  int pick = 0;
  if (found.size() >= 2 && !ui.chooseGoodsRow(found, ticket_.PriceField, pick)) {
    if (mode == 2) ui.focus(Focus::StepBack);
    return false;
  }
  pick = std::clamp(pick, 0, found.size() - 1);
  db::RowSet& l = ticket_.lines();
  if (l.currentRow() < 0) ticket_.entry().AppendLine();
  const int row = l.currentRow();
  {
    GuardOff off(ticket_.RecalcOn);
    const auto take = [&](const char* to, const char* from) {
      l.setValue(row, QString::fromLatin1(to), found.value(pick, QString::fromLatin1(from)));
    };
    take("SPBM", "BM");
    take("SPTM", "TM");
    take("SPMC", "MC");
    for (const char* c : {"PZMC", "CDMC", "SXBM", "SXMC", "JLDW", "JFGZ"}) take(c, c);
    // What a goods item takes from the line it replaces would belong to the other goods.
    for (const char* c : {"YSBM", "YSMC", "CHKH", "DWBM", "DWMC"}) l.setValue(row, QString::fromLatin1(c), QString());
    const auto flag = [&](const char* c) { return found.flag(pick, QString::fromLatin1(c)) ? u"T"_s : u"F"_s; };
    l.setValue(row, u"JF"_s, flag("JF_FLAG"));
    l.setValue(row, u"ZP"_s, flag("ZP_FLAG"));
    l.setValue(row, u"DZ"_s, flag("DZ_FLAG"));
    double rt = found.number(pick, u"RT"_s);
    if (rt == 0 && app().settings.RT > 0) rt = app().settings.RT;
    l.setValue(row, u"RT"_s, rt);
    l.setValue(row, u"SL"_s, 1);
    l.setValue(row, u"YJ"_s, QVariant());
    l.setValue(row, u"YJ_HS"_s, QVariant());
    l.setValue(row, u"CBJJ"_s, found.number(pick, u"JJ"_s));
    if (AllowColorInput(nullptr, l.text(row, u"SXBM"_s), false)) {
      const db::Rows colour =
          db.query(u"select BM,MC from BM_YS where QY_FLAG=? order by BM"_s + db.dialect().limit(1), {u"T"_s});
      if (!colour.empty()) {
        l.setValue(row, u"YSBM"_s, colour.text(0, u"BM"_s));
        l.setValue(row, u"YSMC"_s, colour.text(0, u"MC"_s));
      }
    }
    ticket_.LastGoodsName = found.text(pick, u"MC"_s);
  }
  ticket_.entry().PriceLine(row, true);
  return true;
}

void ReturnTicket::ChooseGoods() {
  if (!editing() || !departmentChosen()) return;
  QStringList codes;
  if (!dialogs_->chooseGoods(codes)) return;
  for (const QString& code : codes) {
    if (ticket_.entry().LineForPickedGoods() < 0) return;
    LookupGoods(code, 1);
  }
}

void ReturnTicket::EnterSerials() {
  if (!editing()) return;
  db::RowSet& l = ticket_.lines();
  const int row = l.currentRow();
  if (row < 0) return;
  if (CheckRequired(ticket_.ui().window(), l.value(row, u"SPBM"_s), u"商品编码"_s)) {
    ticket_.ui().focus(Focus::GridGoodsCode);
    return;
  }
  if (!AllowSerialInput(nullptr, l.text(row, u"SXBM"_s), false)) return;
  QStringList serials;
  if (!dialogs_->enterSerials(l.text(row, u"CHKH"_s), serials) || serials.isEmpty()) return;
  {
    GuardOff off(ticket_.RecalcOn);
    const QVariantList before = ticket_.entry().LineValues(row);
    for (int i = 0; i < serials.size(); ++i) {
      const int target = i == 0 ? row : ticket_.entry().AppendLineWith(before);
      if (target < 0) break;
      l.setValue(target, u"CHKH"_s, serials.at(i));
      l.setValue(target, u"SL"_s, 1);
      RowSetLine line(l, target);
      RecalcLineFrom(u"SJ"_s, line);
    }
  }
  ticket_.RecalcOn = true;
  ticket_.totals().RecalcTotals(false);
}

void ReturnTicket::Reference() {
  if (!editing() || !departmentChosen()) return;
  QString number;
  if (!dialogs_->chooseReference(ticket_.StockDept, ticket_.headerText(u"DWBM"_s), number) || number.isEmpty())
    return;
  db::Database& db = ticket_.database();
  const db::Rows sale = db.query(u"select DWBM,DWMC,BMBM,JBRBM,SH from XSD_ZB where ID=?"_s, {number});
  if (sale.empty()) return;
  QWidget* w = ticket_.ui().window();
  // Only goods that were sold come back: a held ticket is no reference, and a ticket gives back
  // what it sold less what its returns (this one's lines included) already take.
  if (WarnIf(w, sale.text(0, u"SH"_s) != u"T", u"销售单["_s + number + u"]还没有审核通过，不能作为参考单据！"_s))
    return;
  std::map<QString, double> left = ReturnableQuantities(db, number, ticket_.TicketId);
  for (const ReferencedReturn& x : ReferencedReturns(ticket_.lines()))
    if (x.saleId == number) left[x.goods] -= x.quantity;
  const bool anyLeft = std::any_of(left.begin(), left.end(), [](const auto& g) { return RoundDecimals(4, QString(), g.second) > 0; });
  if (WarnIf(w, !anyLeft, u"销售单["_s + number + u"]的商品已经全部退货！"_s)) return;
  // The department's rules empty the salesperson; the salesperson's give its name.
  ticket_.setHeaderValue(u"DWBM"_s, sale.value(0, u"DWBM"_s));
  ticket_.setHeaderValue(u"DWMC"_s, sale.value(0, u"DWMC"_s));
  ticket_.setHeaderValue(u"BMBM"_s, sale.value(0, u"BMBM"_s));
  ticket_.setHeaderValue(u"JBRBM"_s, sale.value(0, u"JBRBM"_s));
  ticket_.CardNo.clear();
  if (!ticket_.ReadCustomer(sale.text(0, u"DWBM"_s))) {
    ui::warning(u"参考单据中的客户不存在！"_s, u"提示："_s, w);
    return;
  }
  const db::Rows lines = db.query(u"select * from XSD_MX where ID=? order by XH"_s, {number});
  db::RowSet& l = ticket_.lines();
  {
    GuardOff off(ticket_.RecalcOn);
    for (int i = 0; i < lines.size(); ++i) {
      // A line whose goods came back already is left out; one that came back in part brings
      // the rest.
      double& rest = left[lines.text(i, u"SPBM"_s)];
      const double sold = lines.number(i, u"SL"_s);
      const double take = RoundDecimals(4, QString(), std::min(sold, rest));
      if (take <= 0 && sold > 0) continue;
      rest -= std::max(take, 0.0);
      int row = l.currentRow();
      if (row < 0 || !l.text(row, u"SPBM"_s).isEmpty()) row = ticket_.entry().AppendLine();
      if (row < 0) break;
      for (const char* c : {"SPBM", "SPTM", "SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "YSBM", "YSMC", "JLDW",
                            "CHKH", "JFGZ", "DWBM", "DWMC", "SL",   "YJ",   "YJ_HS", "ZK", "DJ", "DJ_HS",
                            "JE",   "RT",   "SE",   "HJ",   "CBJJ", "ZP",   "DZ",    "JF"}) {
        const QString name = QString::fromLatin1(c);
        l.setValue(row, name, lines.value(i, name));
      }
      l.setValue(row, u"ID_XSD"_s, number);
      if (take > 0 && take < sold) {
        l.setValue(row, u"SL"_s, take);
        RowSetLine line(l, row);
        bool on = true;
        RecalcLine(LineColumn::SL, line, on);
      }
    }
  }
  l.setCurrentRow(0);
  ticket_.RecalcOn = true;
  ticket_.totals().RecalcTotals(false);
}

void ReturnTicket::ShowConsumption() {
  if (ticket_.CanShowConsumption()) dialogs_->showConsumption(ticket_.headerText(u"DWBM"_s));
}

// ---------------------------------------------------------------- settlement, approval, printing

bool ReturnTicket::Settle() {
  if (!ticket_.isOpen()) return false;
  ReturnSettlement s(ticket_.header(), ticket_.settlement(), ticket_.paymentMethods(), u"XTD_POS"_s,
                     ticket_.ui().window());
  s.Show();
  const bool ok = dialogs_->settle(s) && s.Confirmed;
  s.Close();
  return ok;
}

ReturnBooking ReturnTicket::Booking() {
  ReturnBooking b;
  SalesTicket& t = ticket_;
  b.ticketId = t.TicketId;
  b.customerCode = t.headerText(u"DWBM"_s);
  b.stockDept = t.StockDept;
  b.auditor = app().login.StaffName;
  b.date = t.isOpen() ? t.header().dateTime(0, u"RQ"_s) : QDateTime();
  b.unsettled = t.headerNumber(u"WJS"_s);
  b.member.YJS = t.headerNumber(u"YJS"_s);
  b.member.BCJF = t.headerNumber(u"BCJF"_s);
  b.member.DXJF = t.headerNumber(u"DXJF"_s);
  b.member.CZJE = t.headerNumber(u"CZJE"_s);
  b.refuseRepeatedSerials = !app().settings.ALLOW_Repeat;
  b.lines = StockMoveLines(t.lines());
  b.referenced = ReferencedReturns(t.lines());
  return b;
}

bool ReturnTicket::Approve() {
  if (!editing()) return false;
  SalesSave& save = ticket_.saving();
  SalesTicketUi& ui = ticket_.ui();
  QWidget* w = ui.window();
  if (LacksDocRight(u"XTD_POS"_s, u"OK"_s)) return false;
  if (!save.CheckHeader() || !save.CheckLines()) return false;
  // Before the settlement: what the referenced sales tickets have left (the approval counts again).
  if (ShowRefusal(w, ReferencedReturnRefusal(ticket_.database(), ReferencedReturns(ticket_.lines()), ticket_.TicketId)))
    return false;
  if (!Settle() || !save.SaveTicket(true)) return false;
  // From here on a stop leaves the return saved and not audited.
  if (ticket_.headerNumber(u"XJS"_s) == 0 && !ui::askYesNo(u"您确信[本次现付]为零吗？"_s, u"提示"_s, false, w))
    return false;
  if ((ticket_.headerNumber(u"CZJE"_s) > 0 || !ticket_.CardNo.isEmpty()) && !save.CheckMemberCard()) return false;
  ui.setBusy(true);
  try {
    BookReturn(ticket_.database(), Booking(), bookingHook);
  } catch (const db::DbError& e) {
    ui.setBusy(false);
    // After a lost connection the approval may still have been committed: what the database
    // holds is what the cashier is told.
    QString reason;
    if (!CommittedAfterAll(e, u"XTD"_s, ticket_.TicketId, true, u"审核"_s, reason, ticket_.database())) {
      MsgBoxReason(w, u"审核失败！"_s, reason);
      return false;
    }
  }
  ui.setBusy(false);
  save.TakeAudit();
  ui::info(u"审核成功！"_s, u"提示："_s, w);
  if (PrintAfterApproval) ticket_.printer().printTicket(ticket_);
  ticket_.StartNextTicket(u"本单已经审核成功"_s);
  return true;
}

void ReturnTicket::Print() { ticket_.saving().Print(); }

// ---------------------------------------------------------------- hot keys

bool ReturnTicket::RunAction(int xh) {
  namespace a = action;
  if (editing()) {
    switch (xh) {
      case a::ChooseGoods:
        ticket_.ui().focus(Focus::GridGoodsCode);
        ChooseGoods();
        return true;
      case a::ChooseColor:
        ticket_.ui().focus(Focus::GridColour);
        ticket_.entry().ChooseColour();
        return true;
      case a::ChooseSerial:
        ticket_.ui().focus(Focus::GridSerial);
        EnterSerials();
        return true;
      default: break;
    }
  }
  // The sale's own actions do not belong to the return.
  switch (xh) {
    case a::PriceSignOff:
    case a::ScreenLock:
    case a::PayExact:
    case a::Finalize:
    case a::Hold:
    case a::Retrieve:
    case a::Print:
    case a::StockByDept: return false;
    default: return ticket_.RunAction(xh);
  }
}

}  // namespace till::frontdesk
