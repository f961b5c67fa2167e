#pragma once
// The payment of a sales ticket without its dialog (TFormAssignJE2, "结算金额分配"): the amount
// due spread over the payment methods, one settlement line per active method, the amount received
// on each, change on cash only, points paid as cash, cash vouchers, and Alipay and WeChat payments
// carried out by the outside payment program through request and answer files. It writes the
// ticket's settlement lines and the header's received, change, settled and unsettled amounts and
// payment method; the ticket saves them.
//
// A payment the outside program completed stays on its line: neither the reset nor closing the
// dialog without confirming takes it away, and the next payment dialog of the ticket shows it
// again, so the customer is never asked to pay it twice.

#include "core/db/RowSet.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace till::frontdesk {

class SalesTicketUi;

// ---------------------------------------------------------------- the payment program exchange

// The outside payment program's folder ("Ali_Wx_Pay" in the data root), the program (Default.ini
// Public/PayProgram; a relative name lies in that folder; default "Ali_Wx_Pay") and the time-out
// in seconds (Public/PayTimeout, default 120, at most 3600).
inline constexpr int kDefaultPayTimeoutSeconds = 120;
inline constexpr int kMaxPayTimeoutSeconds = 3600;
QString PayFolder();
QString PayProgram();
int PayTimeoutMs();

enum class PayKind { Alipay, WeChat };

// The request of one payment.
struct PayRequest {
  QString out_trade_no;  // the ticket number
  QString auth_code;     // the payment code the cashier scanned
  double amount = 0;     // the unsettled amount
  QString body;          // the ticket's summary
  QString operator_id;   // Alipay only
  QString store_id;      // Alipay only
};

// The answer: "0" is paid, "1" refused; a missing file or element counts as "1". Any other code,
// an empty one too, is no payment the till can count on.
struct PayAnswer {
  bool fileFound = false;
  QString retCode = QStringLiteral("1");
  QString retMessage;
  bool paid() const { return retCode == u"0"; }
  bool refused() const { return retCode == u"1"; }
};

// "AliPayIn.xml" / "WxPayIn.xml", "AliPayOut.xml" / "WxPayOut.xml" and the program's argument.
QString PayRequestFileName(PayKind kind);
QString PayAnswerFileName(PayKind kind);
QString PayArgument(PayKind kind);
// The amount as plain decimal text without fixed decimals ("88.5", "100").
QString PlainAmountText(double amount);
// Writes the request file (XML 1.0, UTF-8, indented). False when it cannot be written.
bool WritePayRequest(PayKind kind, const PayRequest& request, const QString& path);
// Reads the answer file as data.
PayAnswer ReadPayAnswer(const QString& path);

// ---------------------------------------------------------------- the payment

// What the payment program took for the ticket: the received amounts of its Alipay and WeChat
// lines (kinds 5 and 6), with the name of the first such method in `method`.
bool IsKeptPayment(const db::RowSet& js, int row);
double KeptPayments(const db::RowSet& js, QString* method = nullptr);
// "本单已通过[method]收款amount元", and the refusal of a change that would bring the amount due
// below such a payment.
QString KeptPaymentText(const QString& method, double amount);
QString KeptPaymentRefusal(const QString& method, double amount);

// Appends the settlement line of the payment method in row `method` of `methods` (active methods
// of BM_JSFS): ID, XH, BM, MC, the accounts KM1BM..KMQC and the kind LX. Returns its row.
int AppendMethodLine(db::RowSet& js, const db::Rows& methods, int method, const QString& id, int xh);
// The confirmation's end: lines whose `amountField` is 0 go, the others are numbered 1..n, and
// the header's JSFSBM/JSFSMC name the multi-account method (two or more lines), the one line's
// method, or the default method [Public] JSFS (empty when it is not among `methods`).
void KeepSettledLines(db::RowSet& js, const QString& amountField, const db::Rows& methods, const QString& multiCode,
                      const QString& multiName, db::RowSet& header);

class SalesPayment {
 public:
  // The ticket's own header and settlement lines, the active payment methods ordered by code, the
  // GG_XTBL row, the display callback (kind, amount) and the questions' dialogs.
  SalesPayment(db::RowSet& header, db::RowSet& settlement, const db::Rows& methods, const db::Rows& options,
               std::function<void(int, double)> display, SalesTicketUi* ui);
  ~SalesPayment();
  SalesPayment(const SalesPayment&) = delete;
  SalesPayment& operator=(const SalesPayment&) = delete;

  // Set by the ticket before Show().
  bool IsMember = false;
  double NonDiscountAmount = 0;
  double RemainingPoints = 0;
  // The ticket's part in a payment of the outside program: its number made its own before the
  // program is asked to take money under it (false: the payment does not start), and the ticket
  // stored with the payment once the program took it.
  std::function<bool()> claimNumber;
  std::function<void()> paymentTaken;

  // ---- working values
  double AmountDue = 0;
  double ReceivedTotal = 0;
  double ChangeAmount = 0;
  double SettledTotal = 0;
  double NonCashTotal = 0;
  double PointsCashMax = 0;
  double VoucherMax = 0;
  bool VouchersOn = false;
  bool VoucherByNumber = false;
  QString MultiMethodCode, MultiMethodName;
  QString HeaderMethod;
  bool Confirmed = false;
  bool Audited = false;

  // What the dialog shows.
  bool PointsButtonShown = false;
  bool PointsButtonEnabled = false;
  bool VoucherButtonEnabled = false;
  QString Hints;  // the message panel
  enum class Focus { None, Grid, Ok };
  Focus FocusRequest = Focus::None;  // where the last action put the focus

  db::RowSet& lines() { return js_; }

  // A: builds the lines (or shows an audited ticket's settlement as it is) and the hints.
  void Show();
  // B: received, change, settled and unsettled amounts.
  void Recompute();
  // C, D: typed into SK and PH of a line.
  void TypeReceived(int row, const QString& text);
  void TypeNumbers(int row, const QString& text);
  // E: F1, "+" or the OK button; true when the dialog closes with OK.
  bool Confirm();
  // F: F2.
  void Reset();
  // The exact payment (action 600): after Show, the amount due less what the payment program
  // already took goes on the default method's line ([Public] JSFS), every other line is empty.
  void PayExactly();
  // G: F3 (only while its button is enabled), H: F6 (likewise).
  void PayWithPoints();
  void AddVoucher();
  // I: F5 and F4.
  void PayByProgram(PayKind kind);
  // J: Enter in the grid with the SK column selected moves to OK when everything is settled.
  bool EnterMovesToOk(bool receivedColumnSelected) const;
  // K: closing (confirmed or not).
  void Close();

 private:
  int lineOfKind(int kind) const;
  // Every active method's line; what the payment program took stays on its line, and with
  // `keepAmounts` every amount already on the lines too.
  void buildLines(bool keepAmounts);
  void placeCursor();
  void voucherHints();
  void setReceived(int row, double value);
  void warn(const QString& text);

  db::RowSet& header_;
  db::RowSet& js_;
  const db::Rows& methods_;
  const db::Rows& options_;
  QString pointsHint_;  // the points part of Hints
  std::function<void(int, double)> display_;
  SalesTicketUi* ui_;
  bool hooked_ = false;
};

}  // namespace till::frontdesk
