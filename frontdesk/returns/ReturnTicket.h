#pragma once
// The return ticket without its form (TFormXS_THD_POS, "前台退货"), the document kind XTD with
// XTD_ZB, XTD_MX and XTD_JS. It is the sales ticket's reduced twin and runs on the sales ticket's
// logic (frontdesk/sales/SalesTicket.h with TicketKind::Return()): the same header, line grid, price
// levels, line engine, totals, checks and save. What the return adds lives here: its own goods
// lookup (no stock), the free serial entry list, the copy of an audited sales ticket ("参考[&K]"),
// the settlement dialog, and the approval "审核通过(&T)", which in one transaction puts the goods
// back into stock, adds the unsettled amount to what the shop owes the customer (YINFYE) and
// reverses the member's account.

#include "core/rules/Balances.h"
#include "frontdesk/returns/ReturnReference.h"
#include "frontdesk/sales/SalesSave.h"
#include "frontdesk/sales/SalesTicket.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace till::frontdesk {

class ReturnSettlement;

// What the return asks of its form beyond the sales ticket's dialogs (SalesTicketUi). Every
// default answers "cancelled".
class ReturnDialogs {
 public:
  virtual ~ReturnDialogs() = default;
  // The goods picker (ChooseGoods with an empty list): the ticked codes in their order.
  virtual bool chooseGoods(QStringList& codes) {
    (void)codes;
    return false;
  }
  // The serial entry list TFormInputCHKH1 in its plain mode, starting with the line's serial.
  virtual bool enterSerials(const QString& firstSerial, QStringList& serials) {
    (void)firstSerial, (void)serials;
    return false;
  }
  // The settlement dialog TFormAssignJE1 over a settlement already shown: true on OK.
  virtual bool settle(ReturnSettlement& settlement) {
    (void)settlement;
    return false;
  }
  // The reference picker TFormCX_CKDJ on the audited sales tickets: the chosen number.
  virtual bool chooseReference(const QString& stockDept, const QString& customer, QString& number) {
    (void)stockDept, (void)customer, (void)number;
    return false;
  }
  // The customer's consumption record.
  virtual void showConsumption(const QString& customerCode) { (void)customerCode; }
};

// What the approval writes, taken from the saved return.
struct ReturnBooking {
  QString ticketId;
  QString customerCode;  // the header's own customer (DWBM)
  bool memberCustomer = false;  // the return was made for a member (IsMember)
  QString stockDept;
  QString auditor;       // SHR
  QDateTime date;        // RQ: the date of a stock row the approval creates
  double unsettled = 0;  // WJS, added to the customer's payable balance YINFYE
  MemberDocTotals member;
  bool refuseRepeatedSerials = true;  // unless ALLOW_Repeat
  std::vector<SaleBooking::Line> lines;  // from the last line to the first, fee goods left out
  std::vector<LineGoods> goods;          // every line's goods, held in the catalogue while it books
  ReferencedBySale referenced;  // the lines copied from sales tickets
  double reduction = 0;         // TJE
  double freePoints = 0;        // the points the lines not copied from a sales ticket earn
};

// The approval's transaction on `db`: against each sales ticket no line or serial taken back
// beyond what it has left, no more paid back than the lines' shares and no more points taken back
// than it has left to take back (its header locked first), the customer's row, every line's goods
// still in the catalogue (HoldLineGoods), every line back into stock (a serial still in stock
// anywhere refuses the approval), YINFYE,
// the member account reversed, the audit (a conditional update that must find the return not
// audited). `beforeCommit` runs last inside the transaction. Throws db::DbError after rolling
// everything back.
void BookReturn(db::Database& db, const ReturnBooking& booking,
                const std::function<void(db::Database&)>& beforeCommit = {});

class ReturnTicket {
 public:
  // `ui` and `dialogs` (kept by the caller) answer the questions; `printer` prints (by default
  // with the print format of "XTD_POS").
  ReturnTicket(SalesTicketUi* ui = nullptr, ReturnDialogs* dialogs = nullptr, TicketPrinter* printer = nullptr,
               db::Database& db = mainDb());

  SalesTicket& ticket() { return ticket_; }
  const SalesTicket& ticket() const { return ticket_; }

  // FormCreate and the first return: the given number (CreateForTicket), else a new return.
  void Create(const QString& number = {});
  // Closing: [XTD_POS] LX and PrintDJ are written, the print format released.
  void Close();

  // "审核通过后打印单据" ([XTD_POS] PrintDJ).
  bool PrintAfterApproval = false;

  // ---- editing
  // The entry box "商品条码：" (Enter with its text; the form empties the box afterwards).
  void EntryBoxEnter(const QString& text);
  // LookupGoods: mode 1 a code of the goods picker, 2 typed into the goods-code cell, 3 the
  // entry box. True when the current line was filled.
  bool LookupGoods(const QString& text, int mode);
  // The goods-code "..." button and hot key 402.
  void ChooseGoods();
  // EnterSerials: the serial "..." button and hot key 405.
  void EnterSerials();
  // "参考[&K]": a copy of what an audited sales ticket has left to return, each line marked with
  // the ticket's number and line (ID_XSD, XH_XSD). Such lines keep the ticket's prices and take
  // their shares of what was paid (frontdesk/returns/ReturnReference.h) whenever the totals are computed;
  // only their quantity, colour and goods can be changed, and a cash-off line goes with its goods.
  void Reference();
  // The reduction "调减" once typed (its box left): below the copied lines' share of their sales
  // tickets' reductions it is raised to that share, and the cashier is told so.
  void ReductionEntered();
  // Hot key 801: deletes a line; a copied cash-off line goes only with the last line of its goods.
  bool DeleteLine(int row);
  // "消费[&X]".
  void ShowConsumption();

  // ---- settlement, approval and printing
  // Settle ("结算(&J)" and the approval): true when the settlement dialog closed with OK.
  bool Settle();
  // btOKClick: true when the return was approved (the next return is then open).
  bool Approve();
  // btPrintClick.
  void Print();
  // The booking of the saved return as it stands.
  ReturnBooking Booking();
  // Runs inside the approval's transaction just before its commit (the tests hold it open there).
  std::function<void(db::Database&)> bookingHook;

  // ---- hot keys: runs an action of the return (false when it is not available now)
  bool RunAction(int xh);

 private:
  bool editing() const { return ticket_.isOpen() && !ticket_.isAudited(); }
  // The approval up to its booking: true when the return is audited.
  bool approve();
  bool departmentChosen();
  void installHooks();
  void quantityText(db::RowSet& rs, int row, int col, const QString& text);
  // True (after the refusal) when `row` was copied from a sales ticket, whose `label` stays.
  bool keptFromSale(int row, const QString& label);
  // A sales ticket the return copies from, as last read (`fresh`: read now).
  const SoldTicket& soldTicket(const QString& id, bool fresh = false);
  // Before the totals: the copied lines take the ticket's prices and their shares, the reduction
  // its share (with what the cashier typed on top of it).
  void applyShares();
  // The refusal of what the copied lines take back, against the tickets as last read.
  QString shareRefusal();
  // The copied lines' share of their sales tickets' reductions, against the tickets as last read.
  double reductionShare();
  // Of these serials, the ones the return may not take back: in stock somewhere already (returned
  // before, or never sold), unless repeats are allowed.
  QStringList serialsInStock(const QStringList& serials);
  // The points the return may take back: what its sales tickets have left to take back, and what
  // its other lines earn; no bound without copied lines.
  double pointsAtMost();
  // The points the lines not copied from a sales ticket earn.
  double freePoints();
  // The points the member holds now for the return to take back (his remaining points and what
  // the settlement gives back in points); no bound for another customer.
  double memberPointsHeld();
  // What the sales tickets were paid with, in the share of what comes back of each: amounts by
  // method, for the settlement to start with.
  std::vector<std::pair<QString, double>> salesSplit();
  // A goods item looked up on a return that copies from sales tickets: the line of one of them
  // with some of it left to take back becomes the current line at the ticket's price. False
  // (after the message) when none of them sold it or nothing of it is left.
  bool takeFromSale(int row, const QString& goods, const QString& name);
  // Fills `row` from line `i` of a sales ticket with `quantity` (prices, flags, serial, marks).
  void copySoldLine(int row, const SoldTicket& sold, size_t i, double quantity);

  ReturnDialogs defaultDialogs_;
  ReturnDialogs* dialogs_;
  SalesTicket ticket_;
  std::map<QString, SoldTicket> sold_;
  QString shareTicket_;   // the return `lastShare_` was computed for
  double lastShare_ = 0;  // the reduction share last put into TJE
  // Of the last points bound: the sales tickets' and lines' (ticketsPoints_) and the member's.
  double ticketsPoints_ = 0, memberPoints_ = 0;
};

}  // namespace till::frontdesk
