#pragma once
// What the sales ticket asks of its form: the pickers, lists and dialogs that need widgets, where
// the focus goes, and the payment dialog. The ticket's logic (frontdesk/sales/SalesTicket.h and its
// parts) decides everything else and calls these only at the points where the shop's cashier has
// to choose or type something. Every default answers "cancelled" and does nothing, so the logic
// runs without a form; the form of the sales ticket overrides them with its dialogs.

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace till::db {
class Rows;
class RowSet;
}  // namespace till::db

namespace till::frontdesk {

class SalesPayment;
class SalesTicket;

// One serial chosen in the serial picker of a line.
struct SerialPick {
  QString YSBM, YSMC, CHKH, DWBM, DWMC;
  double CBJJ = 0;
};

// What the split-off of the current line hands back (all empty when nothing was split).
struct SplitOffResult {
  QString itemCode;         // the goods split
  QString componentCode;    // its first component
  QString componentSerial;  // that component's serial
};

class SalesTicketUi {
 public:
  virtual ~SalesTicketUi() = default;

  // The window the messages belong to (also the one the rights refusals need to be shown).
  virtual QWidget* window() { return nullptr; }

  enum class Focus {
    IdBox, Department, Customer, Salesperson, SaleType, EntryBox, Reduction, Remark, FinalizeButton,
    Grid,             // the grid, on the goods-code column
    GridGoodsCode, GridColour, GridSerial, GridQuantity,
    StepBack,         // Shift+Tab in the grid (the column before)
  };
  virtual void focus(Focus) {}

  // The hourglass while a long step runs.
  virtual void setBusy(bool) {}

  // ---- pickers and lists (shown only when needed)
  // The partner list for two or more matches: the partner taken is the current row of
  // `partners` when it closes (the list may leave out the rows the operator may not see); false
  // when it was cancelled.
  virtual bool choosePartnerRow(db::RowSet& partners) {
    (void)partners;
    return false;
  }
  // The customer picker of the button beside the customer box (partner kind "KH").
  virtual bool choosePartner(QString& code, QString& name) {
    (void)code, (void)name;
    return false;
  }
  // The overdue receivables of a customer (dealer, supplier or member). True when the sale may go
  // on: no records, or the cashier chose to continue.
  virtual bool overdueAllowsSale(const QString& code, const QString& name) {
    (void)code, (void)name;
    return true;
  }
  // The goods list for two or more matches, priced by `priceField`: the chosen row.
  virtual bool chooseGoodsRow(const db::Rows& rows, const QString& priceField, int& row) {
    (void)rows, (void)priceField, (void)row;
    return false;
  }
  // The stock goods picker: the chosen goods codes in the order they were ticked.
  virtual bool chooseStockGoods(const QString& stockDept, const QString& priceField, QStringList& codes) {
    (void)stockDept, (void)priceField, (void)codes;
    return false;
  }
  virtual bool chooseColor(const QString& goodsCode, const QString& filter, const QString& stockDept, QString& code,
                           QString& name) {
    (void)goodsCode, (void)filter, (void)stockDept, (void)code, (void)name;
    return false;
  }
  // A code table picker ("套餐类型" on BM_TCLX).
  virtual bool chooseCode(const QString& caption, const QString& table, const QString& filter, QString& code,
                          QString& name) {
    (void)caption, (void)table, (void)filter, (void)code, (void)name;
    return false;
  }
  // The serial picker of a line (mode 1 retail, 0 wholesale): the ticked serials in their order.
  virtual bool pickSerialNumbers(const db::RowSet& lines, const QString& stockDept, int mode,
                                 std::vector<SerialPick>& picks) {
    (void)lines, (void)stockDept, (void)mode, (void)picks;
    return false;
  }
  // The member card entry: the member's code and the card number.
  virtual bool inputCardNo(QString& memberCode, QString& cardNo) {
    (void)memberCode, (void)cardNo;
    return false;
  }
  // The one-line input dialog (mode 0 plain, 1 masked).
  virtual bool inputQueryText(const QString& caption, const QString& prompt, int mode, QString& text) {
    (void)caption, (void)prompt, (void)mode, (void)text;
    return false;
  }
  // The held-ticket list: the number chosen (empty when the list was empty).
  virtual bool retrieveHeldTicket(QString& number) {
    (void)number;
    return false;
  }
  // The split-off document of the current line.
  virtual bool splitOffLine(SplitOffResult& result) {
    (void)result;
    return false;
  }
  // The payment dialog over a payment that is already shown (SalesPayment::Show ran): true when
  // the cashier confirmed the distribution.
  virtual bool runPayment(SalesPayment& payment) {
    (void)payment;
    return false;
  }
  // The print-format setup of "XSD_POS" (hot key 421) and the screen lock (490).
  virtual void setupPrintFormat() {}
  virtual void lockScreen() {}
  // The manager's price sign-off of the saved ticket.
  virtual void signOffPrices(const QString& ticketId) { (void)ticketId; }
};

// The printing of a ticket: the print format of kind "XSD_POS" found for this computer, and the
// report or receipt printed from it.
class TicketPrinter {
 public:
  virtual ~TicketPrinter() = default;
  // Finds and loads the format (at creation and after the print-format setup) and gives the
  // ticket its lines per page and copies.
  virtual void loadPrintFormat(SalesTicket& ticket) { (void)ticket; }
  // Prints the ticket; false when nothing was printed (no format, incomplete company data, a
  // printer failure that was shown).
  virtual bool printTicket(SalesTicket& ticket) {
    (void)ticket;
    return false;
  }
  // Releases the loaded format (the form closes).
  virtual void release() {}
};

}  // namespace till::frontdesk
