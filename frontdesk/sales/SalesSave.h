#pragma once
// How the sales ticket is written: the save of header, lines and settlement lines in one
// transaction (also holding a ticket), retrieving a held one, printing, and finalizing ("落单"):
// the payment, the arrears question, the member card, then a second transaction that moves stock
// line by line, books the unsettled amount and the member's account, marks the ticket audited and
// the vouchers used; afterwards the notice, the drawer, the receipt, the display and the next
// ticket. A finalize that fails in its second transaction leaves the ticket saved and not audited,
// with nothing of that transaction written.

#include "core/db/RowSet.h"
#include "core/rules/Balances.h"
#include "frontdesk/stock/StockMove.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace till::frontdesk {

class SalesTicket;

// What transaction 2 of a sale writes, taken from the saved ticket.
struct SaleBooking {
  QString ticketId;
  QString customerCode;  // the header's own customer (DWBM)
  bool memberCustomer = false;  // the ticket was made for a member (IsMember)
  QString stockDept;
  QString auditor;       // SHR
  double unsettled = 0;  // WJS, added to the customer's receivable
  MemberDocTotals member;
  QStringList vouchers;  // voucher numbers marked used with this ticket
  using Line = StockMoveLine;  // quantity SL, amount XSCB
  std::vector<Line> lines;  // from the last line to the first, fee goods left out
  std::vector<LineGoods> goods;  // every line's goods, held in the catalogue while it books
  // Lines refused when their price is below the average cost of their stock row as locked
  // ("当前行商品的售价低于成本均价！"): the stock key and the price DJ.
  std::vector<std::pair<StockLine, double>> refusedBelowCost;
};

// The stock moves of a ticket's lines: from the last line to the first, fee goods and lines of
// quantity 0 left out.
std::vector<SaleBooking::Line> StockMoveLines(const db::RowSet& lines);

// What a booking moves on the ticket's customer.
struct CustomerBooking {
  QString code;               // the header's own customer (DWBM)
  bool member = false;        // the ticket was made for a member
  QString balanceColumn;      // where the unsettled amount goes: YINSYE for a sale, YINFYE for a return
  double unsettled = 0;       // WJS
  MemberDocTotals totals;
  MemberAccountMode mode = MemberAccountMode::Sale;
};

// In a booking's transaction: the ticket (`ticketId` in `headerTable`) audited by `auditor`, its
// customer read in the same statement on the server and locked, then `whileHeld` (the booking's
// goods and stock), then the unsettled amount and the member account booked on the customer's
// row. Every booking takes its customer before any stock, so one that waits for a customer
// another till holds (a member's card sale frozen before its commit) holds no stock meanwhile. A
// customer who is no member and is left nothing unsettled (the walk-in customer of a cash sale)
// has nothing to change: that row, which every till's cash sales share, is read without a lock
// and not written, so a till frozen in its booking never stops the others' cash sales. Throws
// DbError(Conflict) when the ticket is no longer unaudited.
void AuditAndBookCustomer(db::Database& db, const QString& headerTable, const QString& ticketId, const QString& auditor,
                          const CustomerBooking& customer, const std::function<void()>& whileHeld = {});

// Transaction 2 on `db`: every stock move, the receivable, the member account, the audit (a
// conditional update that must find the ticket not audited), the vouchers. The customer's row is
// taken first (AuditAndBookCustomer), then every line's goods (HoldLineGoods: one deleted or
// renamed meanwhile refuses the sale) and the stock rows in key order (MoveStockLines); a
// transaction the server rolled back for a deadlock runs again (Database::retryOnContention). `beforeCommit`
// runs last inside the transaction, on every run. Throws db::DbError after rolling everything
// back.
void BookSale(db::Database& db, const SaleBooking& booking,
              const std::function<void(db::Database&)>& beforeCommit = {});

class SalesSave {
 public:
  explicit SalesSave(SalesTicket& ticket) : t_(ticket) {}

  // SaveTicket: true when header, lines and settlement lines were written. `skipChecks` leaves
  // out the header and line checks (the settlement check always runs).
  bool SaveTicket(bool skipChecks);
  bool CheckHeader();
  bool CheckLines();
  // The payment step: false when the payment dialog was not confirmed. An exact payment opens it
  // with the amount due on the default method's line.
  bool Settle(bool exactPayment = false);
  // "挂单(&G)" / 602, "提单(&T)" / 603, "落单(&L)" / 601 (600: exact payment), "打印(&P)" / 604.
  void Hold();
  void Retrieve();
  bool Finalize(bool exactPayment);
  void Print();
  // The member card of the ticket (a card payment or a card entered): false after the refusal of
  // an expired card, a card not in use, or a wrong or cancelled password.
  bool CheckMemberCard();
  // After a committed audit: the header's client copy holds SHR and SH "T" as stored.
  void TakeAudit();

  // A new ticket's drawn number made its own before the outside payment program takes money under
  // it (stored as used, moving on to the next free one when another till of the operator took it
  // meanwhile), as its first save would before writing it; that save then claims nothing more.
  // False after the message.
  bool ClaimNumber();
  // Once the outside program took a payment in the payment dialog: the ticket held with it, the
  // settlement lines stored being those the program's payments are on (what closing the dialog
  // would leave); the dialog goes on with the other lines as they were. False after the save's
  // message, everything as it was.
  bool HoldProgramPayment();

  // The booking of the saved ticket as it stands.
  SaleBooking Booking() const;
  // After a database error stopped a save, a finalize or an approval: the cashier is told in the
  // program's words what became of the ticket (`failed` + DocFailureReason of `action`), and a
  // ticket that is still new whose number is not claimed draws it again (DrawNumberAgain; not one
  // the payment program was paid under): the claim that failed may have stored it, or another
  // till taken it meanwhile.
  void ShowFailure(const db::DbError& e, const QString& failed, const QString& action);

  // Print values of the loaded format (the printer sets them): rows per page (7 when 0) and copies.
  int RowsPerPage = 7;
  int Copies = 1;
  // The report variables the ticket answers itself ("AllRows", "HYKH" when a card was entered,
  // "JSFS#xx"); none for the others, which the shared report values answer.
  std::optional<QVariant> ReportVariable(const QString& name) const;
  // "CurrentXJ": the sum of JE of each page of RowsPerPage lines, page by page.
  std::vector<double> PageSubtotals() const;

  // Run inside transaction 2, and inside the save's transaction, just before their commits (the
  // tests hold the transactions open there).
  std::function<void(db::Database&)> bookingHook;
  std::function<void(db::Database&)> savingHook;

 private:
  // The price checks before the booking; a refusal below the average cost that asks nothing is
  // left to the booking (`belowCost`), which reads the costs under its locks anyway.
  bool checkLinePrices(std::vector<std::pair<StockLine, double>>& belowCost);
  bool checkAmounts();
  bool saveTicket(bool skipChecks);
  // Finalize up to the booking: true when the sale is booked.
  bool book(bool exactPayment);
  void afterSale();
  void reopenTicket();
  // The ticket's rows take `number` (the header, the lines, the settlement lines).
  void takeNumber(const QString& number);
  // ClaimDocumentNumber for the new ticket; throws its DbError.
  void claimNumber();

  SalesTicket& t_;
};

}  // namespace till::frontdesk
