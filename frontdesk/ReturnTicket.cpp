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

using namespace Qt::StringLiterals;

namespace till::frontdesk {

using Focus = SalesTicketUi::Focus;

namespace {

const QString kPrintDJ = u"PrintDJ"_s;

}  // namespace

// ---------------------------------------------------------------- the approval's transaction

namespace {

void bookReturnOnce(db::Database& db, const ReturnBooking& b, const std::function<void(db::Database&)>& beforeCommit) {
  db::Database::Transaction tx(db);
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
  // The return's own customer, read once under its row lock.
  PartnerRow partner(b.customerCode);
  partner.openHeld(db);
  UpdatePartnerBalance(partner, u"YINFYE"_s, true, b.unsettled, true, db);
  UpdateMemberAccount(partner, b.member, MemberAccountMode::Reverse, db);
  db.execOne(u"update XTD_ZB set SHR=?,SH=? where ID=? and SH=?"_s, {b.auditor, u"T"_s, b.ticketId, u"F"_s},
             u"当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！"_s);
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
  // The line's cost stays what the goods or the copied sale gave it.
  l.setChangeHook(u"YSBM"_s, {});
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

void ReturnTicket::EntryBoxEnter(const QString& text) {
  if (!editing()) return;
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
    if (!l.text(row, u"SPBM"_s).isEmpty()) ticket_.entry().AppendLine();
    LookupGoods(text, 3);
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
  const db::Rows sale = db.query(u"select DWBM,DWMC,BMBM,JBRBM from XSD_ZB where ID=?"_s, {number});
  if (sale.empty()) return;
  // The department's rules empty the salesperson; the salesperson's give its name.
  ticket_.setHeaderValue(u"DWBM"_s, sale.value(0, u"DWBM"_s));
  ticket_.setHeaderValue(u"DWMC"_s, sale.value(0, u"DWMC"_s));
  ticket_.setHeaderValue(u"BMBM"_s, sale.value(0, u"BMBM"_s));
  ticket_.setHeaderValue(u"JBRBM"_s, sale.value(0, u"JBRBM"_s));
  ticket_.CardNo.clear();
  if (!ticket_.ReadCustomer(sale.text(0, u"DWBM"_s))) {
    ui::warning(u"参考单据中的客户不存在！"_s, u"提示："_s, ticket_.ui().window());
    return;
  }
  const db::Rows lines = db.query(u"select * from XSD_MX where ID=? order by XH"_s, {number});
  db::RowSet& l = ticket_.lines();
  {
    GuardOff off(ticket_.RecalcOn);
    for (int i = 0; i < lines.size(); ++i) {
      int row = l.currentRow();
      if (row < 0 || !l.text(row, u"SPBM"_s).isEmpty()) row = ticket_.entry().AppendLine();
      if (row < 0) break;
      for (const char* c : {"SPBM", "SPTM", "SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "YSBM", "YSMC", "JLDW",
                            "CHKH", "JFGZ", "DWBM", "DWMC", "SL",   "YJ",   "YJ_HS", "ZK", "DJ", "DJ_HS",
                            "JE",   "RT",   "SE",   "HJ",   "CBJJ", "ZP",   "DZ",    "JF"}) {
        const QString name = QString::fromLatin1(c);
        l.setValue(row, name, lines.value(i, name));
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
  return b;
}

bool ReturnTicket::Approve() {
  if (!editing()) return false;
  SalesSave& save = ticket_.saving();
  SalesTicketUi& ui = ticket_.ui();
  QWidget* w = ui.window();
  if (LacksDocRight(u"XTD_POS"_s, u"OK"_s)) return false;
  if (!save.CheckHeader() || !save.CheckLines() || !Settle() || !save.SaveTicket(true)) return false;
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
