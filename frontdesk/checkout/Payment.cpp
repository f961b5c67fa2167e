/*
 * Runs a sales ticket's payment over its settlement lines and writes the totals to the ticket
 * header. Show builds one line per active method, keeping amounts already on those lines, and
 * installs hooks on the SK and PH cells. It then computes the points and voucher hints. Typed
 * amounts and button actions store their amount in SK through setReceived, and Recompute spreads
 * change over the cash lines and writes the header's SK, ZL, XJS, EJS and WJS. Alipay and WeChat
 * payments go to an outside program: a request XML file is written, the program is run and its
 * answer file is read. Confirm drops empty lines and names the header's method; Close without
 * Confirm keeps only the lines that hold a program payment, then unhooks.
 */
#include "frontdesk/checkout/Payment.h"

#include "core/AppState.h"
#include "core/Process.h"
#include "core/db/Dialect.h"
#include "core/rules/LineCalc.h"
#include "core/rules/Numbers.h"
#include "core/ui/Messages.h"
#include "frontdesk/checkout/CustomerDisplay.h"
#include "frontdesk/sales/SalesTicketUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <map>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

// A zero gives a null value, so the ZL and JSJE cells of lines with nothing on them stay empty
// instead of showing 0.
QVariant moneyOrNull(double v) { return v == 0 ? QVariant() : QVariant(RoundMoney(v)); }
// Numbers in the hints and messages: the shortest decimal form.
QString shortText(double v) { return generalNumberText(RoundDecimals(4, QString(), v)); }

// The ini section read by PayProgram and PayTimeoutMs.
const QString kPaymentSection = u"Public"_s;

// Returns empty text when the method rows lack the column, so AppendMethodLine can copy account
// columns that a method table does not have.
QString methodText(const db::Rows& m, int row, const char* col) {
  const QString c = QString::fromLatin1(col);
  return m.hasColumn(c) ? m.text(row, c) : QString();
}

// Only the first options row is read; with no row or no such column the option counts as off.
bool optionFlag(const db::Rows& o, const char* col) {
  const QString c = QString::fromLatin1(col);
  return !o.empty() && o.hasColumn(c) && o.flag(0, c);
}
// Only the first options row is read; with no row or no such column the option counts as 0.
double optionNumber(const db::Rows& o, const char* col) {
  const QString c = QString::fromLatin1(col);
  return !o.empty() && o.hasColumn(c) ? o.number(0, c) : 0;
}

// Any kind other than Alipay gets the WeChat name; it is used only in prompts and warnings.
QString kindName(PayKind kind) { return kind == PayKind::Alipay ? u"支付宝支付"_s : u"微信支付"_s; }

}  // namespace

// ---------------------------------------------------------------- the payment program exchange

QString PayFolder() { return app().AppPath + u"Ali_Wx_Pay/"_s; }

// Backslashes become slashes before the absolute check, so a value like "bin\pay" is resolved to
// PayFolder() + "bin/pay". An empty or missing setting falls back to the default name in the pay
// folder.
QString PayProgram() {
  QString p = app().DefaultIni ? app().DefaultIni->readString(kPaymentSection, u"PayProgram"_s).trimmed() : QString();
  if (p.isEmpty()) p = u"Ali_Wx_Pay"_s;
  p.replace(u'\\', u'/');
  return QFileInfo(p).isAbsolute() ? p : PayFolder() + p;
}

// The timeout is clamped to between 1 and kMaxPayTimeoutSeconds, then turned into milliseconds: 0
// gives 1000 and 5000 gives 3600000. Without an ini the default is used.
int PayTimeoutMs() {
  const int s = app().DefaultIni ? app().DefaultIni->readInteger(kPaymentSection, u"PayTimeout"_s, kDefaultPayTimeoutSeconds)
                               : kDefaultPayTimeoutSeconds;
  return std::clamp(s, 1, kMaxPayTimeoutSeconds) * 1000;
}

// The WeChat names are the else branch of each of these three functions.
QString PayRequestFileName(PayKind kind) { return kind == PayKind::Alipay ? u"AliPayIn.xml"_s : u"WxPayIn.xml"_s; }
QString PayAnswerFileName(PayKind kind) { return kind == PayKind::Alipay ? u"AliPayOut.xml"_s : u"WxPayOut.xml"_s; }
QString PayArgument(PayKind kind) { return kind == PayKind::Alipay ? u"Ali"_s : u"Wx"_s; }

// Trailing zeros and the point are dropped only after a point exists: 88.5 gives "88.50" and then
// "88.5", and 100 gives "100.00", then "100.", then "100". A negative zero that prints as "-0" is
// written as "0".
QString PlainAmountText(double amount) {
  QString s = QString::number(RoundMoney(amount), 'f', 2);
  if (s.contains(u'.')) {
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
  }
  if (s == u"-0") s = u"0"_s;
  return s;
}

bool WritePayRequest(PayKind kind, const PayRequest& r, const QString& path) {
  // QSaveFile writes to a temporary file, and only commit replaces `path`, so the program never
  // reads a half-written request.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QXmlStreamWriter w(&file);
  w.setAutoFormatting(true);
  w.writeStartDocument(u"1.0"_s);
  // Alipay's request carries total_amount, subject, operator and store; WeChat's carries only
  // total_fee and body besides the number and code.
  if (kind == PayKind::Alipay) {
    w.writeStartElement(u"AliPayIn"_s);
    w.writeTextElement(u"out_trade_no"_s, r.out_trade_no);
    w.writeTextElement(u"auth_code"_s, r.auth_code);
    w.writeTextElement(u"total_amount"_s, PlainAmountText(r.amount));
    w.writeTextElement(u"subject"_s, u"条码支付"_s);
    w.writeTextElement(u"body"_s, r.body);
    w.writeTextElement(u"operator_id"_s, r.operator_id);
    w.writeTextElement(u"store_id"_s, r.store_id);
  } else {
    w.writeStartElement(u"WxPayIn"_s);
    w.writeTextElement(u"out_trade_no"_s, r.out_trade_no);
    w.writeTextElement(u"auth_code"_s, r.auth_code);
    w.writeTextElement(u"total_fee"_s, PlainAmountText(r.amount));
    w.writeTextElement(u"body"_s, r.body);
  }
  w.writeEndElement();
  w.writeEndDocument();
  // On a writer error commit is skipped, and the uncommitted QSaveFile discards its temporary
  // file, so any old file at `path` stays as it was.
  return !w.hasError() && file.commit();
}

PayAnswer ReadPayAnswer(const QString& path) {
  PayAnswer a;
  QFile file(path);
  // A missing or unreadable file returns with fileFound false and the default retCode "1", which
  // PayByProgram treats as refused.
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return a;
  a.fileFound = true;
  QXmlStreamReader x(&file);
  bool haveCode = false;
  if (x.readNextStartElement()) {
    // The children of the document element; anything else in the file is ignored.
    while (x.readNextStartElement()) {
      if (x.name() == u"retCode") {
        // IncludeChildElements keeps nested markup from ending the read. The code is trimmed, so "
        // 0 " counts as paid, while the message is kept as written.
        a.retCode = x.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        haveCode = true;
      } else if (x.name() == u"retMessage") {
        a.retMessage = x.readElementText(QXmlStreamReader::IncludeChildElements);
      } else {
        x.skipCurrentElement();
      }
    }
  }
  // A file that is no well-formed answer pays nothing.
  if (!haveCode || (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)) a.retCode = u"1"_s;
  return a;
}

// ---------------------------------------------------------------- the payment

SalesPayment::SalesPayment(db::RowSet& header, db::RowSet& settlement, const db::Rows& methods,
                           const db::Rows& options, std::function<void(int, double)> display, SalesTicketUi* ui)
    : header_(header), js_(settlement), methods_(methods), options_(options), display_(std::move(display)), ui_(ui) {}

// The hooks capture `this`, so they are cleared here when Close has not already done so.
SalesPayment::~SalesPayment() {
  if (hooked_) {
    js_.setTextHook(u"SK"_s, nullptr);
    js_.setTextHook(u"PH"_s, nullptr);
    js_.setChangeHook(u"SK"_s, nullptr);
  }
}

// The message box is parented to the UI's window when there is one.
void SalesPayment::warn(const QString& text) { ui::warning(text, u"提示："_s, ui_ ? ui_->window() : nullptr); }

// Returns the first line whose LX equals `kind`, or -1 when there is none.
int SalesPayment::lineOfKind(int kind) const {
  for (int r = 0; r < js_.rowCount(); ++r)
    if (js_.integer(r, u"LX"_s) == kind) return r;
  return -1;
}

bool IsKeptPayment(const db::RowSet& js, int row) {
  const qint64 lx = js.integer(row, u"LX"_s);
  // The hasField check keeps a row set without SK from ever counting a kept payment.
  return (lx == 5 || lx == 6) && js.hasField(u"SK"_s) && js.number(row, u"SK"_s) > 0;
}

double KeptPayments(const db::RowSet& js, QString* method) {
  double kept = 0;
  for (int r = 0; r < js.rowCount(); ++r) {
    if (!IsKeptPayment(js, r)) continue;
    // The `kept == 0` test picks the first kept line's MC, because every kept line has SK > 0.
    if (method && kept == 0) *method = js.text(r, u"MC"_s);
    kept += js.number(r, u"SK"_s);
  }
  return RoundMoney(kept);
}

QString KeptPaymentText(const QString& method, double amount) {
  return u"本单已通过["_s + method + u"]收款"_s + shortText(amount) + u"元"_s;
}

QString KeptPaymentRefusal(const QString& method, double amount) {
  return KeptPaymentText(method, amount) + u"，[应收金额]不能小于已收款！"_s;
}

// Each line is snapshotted, all columns and keyed by BM, when it holds a kept payment or when
// `keepAmounts` is set; every line is then deleted and rebuilt from the methods. Example: with
// cash (LX 0), Alipay (LX 5) and the multi method (LX 9) active, and Alipay holding 50, the result
// is XH 1 cash and XH 2 Alipay with 50.
void SalesPayment::buildLines(bool keepAmounts) {
  struct Kept {
    QVariantList values;
    bool placed = false;
  };
  std::map<QString, Kept> kept;
  // The walk goes from the last row down, so deleteRow never shifts a row still to be visited.
  // With duplicate BM codes the earliest row's snapshot wins.
  for (int r = js_.rowCount() - 1; r >= 0; --r) {
    if (IsKeptPayment(js_, r) || keepAmounts) {
      Kept k;
      for (int c = 0; c < js_.fieldCount(); ++c) k.values << js_.value(r, c);
      kept[js_.text(r, u"BM"_s)] = k;
    }
    js_.deleteRow(r);
  }
  const QString id = header_.text(0, u"ID"_s);
  // Only the amount columns come back from the snapshot; ID, names, accounts and LX come fresh
  // from the method. Columns missing from the row set are skipped.
  const auto restore = [this](int row, const Kept& k) {
    for (const char* c : {"SK", "ZL", "JSJE", "DXJF", "PH"}) {
      const int col = js_.fieldIndex(QString::fromLatin1(c));
      if (col >= 0) js_.setValue(row, col, k.values.at(col));
    }
  };
  int xh = 0;
  for (int i = 0; i < methods_.size(); ++i) {
    // The LX 9 method gets no line; Show takes its code and name only for the header of a ticket
    // paid over several methods.
    if (methods_.integer(i, u"LX"_s) == 9) continue;
    const int r = AppendMethodLine(js_, methods_, i, id, ++xh);
    const auto k = kept.find(methods_.text(i, u"BM"_s));
    if (k != kept.end()) {
      restore(r, k->second);
      k->second.placed = true;
    }
  }
  // A method no longer active keeps its completed payment on a line of its own.
  for (const auto& [code, k] : kept) {
    if (k.placed) continue;
    const int r = js_.appendRow();
    for (int c = 0; c < js_.fieldCount(); ++c) js_.setValue(r, c, k.values.at(c));
    js_.setValue(r, u"XH"_s, ++xh);
  }
}

// Appends the line only; the amount columns are left as appendRow gives them.
int AppendMethodLine(db::RowSet& js, const db::Rows& methods, int method, const QString& id, int xh) {
  const int r = js.appendRow();
  js.setValue(r, u"ID"_s, id);
  js.setValue(r, u"XH"_s, xh);
  for (const char* c : {"BM", "MC", "KM1BM", "KM2BM", "KM3BM", "KMBM", "KMQC"})
    js.setValue(r, QString::fromLatin1(c), methodText(methods, method, c));
  js.setValue(r, u"LX"_s, methods.integer(method, u"LX"_s));
  return r;
}

void KeepSettledLines(db::RowSet& js, const QString& amountField, const db::Rows& methods, const QString& multiCode,
                      const QString& multiName, db::RowSet& header) {
  // Rows are removed from the end so that the indices still to be visited stay valid.
  for (int r = js.rowCount() - 1; r >= 0; --r)
    if (js.number(r, amountField) == 0) js.deleteRow(r);
  for (int r = 0; r < js.rowCount(); ++r)
    if (js.integer(r, u"XH"_s) != r + 1) js.setValue(r, u"XH"_s, r + 1);
  QString code, name;
  if (js.rowCount() >= 2) {
    code = multiCode;
    name = multiName;
  } else if (js.rowCount() == 1) {
    code = js.text(0, u"BM"_s);
    name = js.text(0, u"MC"_s);
  } else {
    // There is no break, so the last method whose BM equals JSFS wins. When none matches, empty
    // code and name are written.
    for (int i = 0; i < methods.size(); ++i)
      if (methods.text(i, u"BM"_s) == app().settings.JSFS) {
        code = methods.text(i, u"BM"_s);
        name = methods.text(i, u"MC"_s);
      }
  }
  header.setValue(0, u"JSFSBM"_s, code);
  header.setValue(0, u"JSFSMC"_s, name);
}

void SalesPayment::placeCursor() {
  // Falls back to row 0 when the header's method has no line.
  int at = js_.find(u"BM"_s, HeaderMethod);
  js_.setCurrentRow(at < 0 ? 0 : at);
}

// The amount due, the header method and the audit flag are read from the header here, so Show must
// run before the other actions.
void SalesPayment::Show() {
  AmountDue = header_.number(0, u"YJS"_s);
  HeaderMethod = header_.text(0, u"JSFSBM"_s);
  Audited = header_.text(0, u"SH"_s) == u"T";
  Hints.clear();
  // An audited ticket only gets its totals computed: Recompute writes nothing for it, and no hooks
  // are installed.
  if (Audited) {
    Recompute();
    return;
  }
  // When several methods have LX 9, the last one wins.
  for (int i = 0; i < methods_.size(); ++i)
    if (methods_.integer(i, u"LX"_s) == 9) {
      MultiMethodCode = methods_.text(i, u"BM"_s);
      MultiMethodName = methods_.text(i, u"MC"_s);
    }
  // Every active method has its line, also after a confirmed payment whose finalize failed: the
  // amounts it left stay on their methods' lines.
  buildLines(true);
  // The multi method has no line, so the cursor goes to the default method's line instead.
  if (HeaderMethod == MultiMethodCode && !MultiMethodCode.isEmpty()) HeaderMethod = app().settings.JSFS;
  placeCursor();
  Recompute();

  // The hooks are installed only after the lines are built and computed, so the rebuild does not
  // run through TypeReceived or Recompute.
  js_.setTextHook(u"SK"_s, [this](db::RowSet&, int row, int, const QString& text) { TypeReceived(row, text); });
  js_.setTextHook(u"PH"_s, [this](db::RowSet&, int row, int, const QString& text) { TypeNumbers(row, text); });
  js_.setChangeHook(u"SK"_s, [this](db::RowSet&, int, int) { Recompute(); });
  hooked_ = true;

  // The points button is shown whenever points remain, but it is enabled only with a positive DX,
  // which PayWithPoints divides by, and a positive amount due.
  const double dx = app().settings.DX;
  if (RemainingPoints > 0) {
    PointsButtonShown = true;
    PointsButtonEnabled = dx > 0 && AmountDue > 0;
    pointsHint_ = u"剩余积分："_s + shortText(RemainingPoints);
    Hints = pointsHint_;
  }
  voucherHints();
  if (Hints.isEmpty()) Hints = u"无提示信息"_s;
}

// Vouchers apply only when DJQ_QY is set, and when DJQ_HY is set only to members; the spend must
// reach one step. Example: step 100, 10 per step and spend 250 give n = 2 and VoucherMax 20. The
// further hint then offers 30 for spending 50 more. In number mode the button stays off, and
// amounts are typed into SK and PH instead.
void SalesPayment::voucherHints() {
  if (!optionFlag(options_, "DJQ_QY")) return;
  VouchersOn = true;
  VoucherByNumber = optionFlag(options_, "DJQ_BH");
  // The spend is read on the shop's price basis, as the voucher's figures are.
  double spend = header_.number(0, PricesWithTax() ? u"ZHJ"_s : u"ZJE"_s);
  // With DJQ_DZ set, NonDiscountAmount is taken off the spend before the step test.
  if (optionFlag(options_, "DJQ_DZ")) spend -= NonDiscountAmount;
  spend = RoundMoney(spend);
  const bool allowed = !optionFlag(options_, "DJQ_HY") || IsMember;
  const double step = optionNumber(options_, "DJQ_MZJE");
  const double perStep = optionNumber(options_, "DJQ_DKJE");
  if (!allowed || spend < step) return;
  VoucherButtonEnabled = !VoucherByNumber;
  // The quotient is passed through RoundDecimals before truncation, so a float result just below a
  // whole number is not cut down a step.
  const double n = step != 0 ? std::trunc(RoundDecimals(6, QString(), spend / step)) : 0;
  // With no step or no amount per step, the whole spend may be paid with vouchers.
  VoucherMax = step != 0 && perStep != 0 ? RoundMoney(perStep * n) : spend;
  Hints += u" 消费已满"_s + shortText(spend) + u"元，可抵扣代金券"_s + shortText(VoucherMax) + u"元。"_s;
  const double next = RoundMoney(step * (n + 1) - spend);
  const double nextAmount = RoundMoney(perStep * (n + 1));
  // With a step of 0, `next` is minus the spend, so the second hint never shows.
  if (next > 0 && next < step)
    Hints += u"若再消费"_s + shortText(next) + u"元，即可抵扣代金券"_s + shortText(nextAmount) + u"元。"_s;
}

// Example: with 100 due, cash line A holding 50, then a card line holding 30, then cash line B
// holding 40, the total received is 120 and the excess is 20. Walking up from B, B gives 20 change
// and settles 20, the card settles 30 and A settles 50. That makes 100 settled with 20 change and
// WJS 0.
void SalesPayment::Recompute() {
  ReceivedTotal = 0;
  for (int r = 0; r < js_.rowCount(); ++r) ReceivedTotal += js_.number(r, u"SK"_s);
  ReceivedTotal = RoundMoney(ReceivedTotal);
  ChangeAmount = SettledTotal = NonCashTotal = 0;
  const bool editable = !Audited;
  // The excess is given back once: with several cash methods each cash line returns what the
  // lines after it have not, at most its own amount.
  double excess = ReceivedTotal > AmountDue ? RoundMoney(ReceivedTotal - AmountDue) : 0;
  for (int r = js_.rowCount() - 1; r >= 0; --r) {
    const double sk = js_.number(r, u"SK"_s);
    double s = sk;
    // Any LX other than 0 counts as non-cash and never gives change.
    if (js_.integer(r, u"LX"_s) != 0) {
      NonCashTotal += s;
    } else {
      const double change = excess > 0 ? std::min(excess, sk) : 0;
      excess = RoundMoney(excess - change);
      ChangeAmount = RoundMoney(ChangeAmount + change);
      s = RoundMoney(sk - change);
      if (editable) js_.setValue(r, u"ZL"_s, moneyOrNull(change));
    }
    SettledTotal += s;
    if (editable) js_.setValue(r, u"JSJE"_s, moneyOrNull(s));
  }
  SettledTotal = RoundMoney(SettledTotal);
  NonCashTotal = RoundMoney(NonCashTotal);
  // For an audited ticket the totals stay in the object's fields only; the lines and the header
  // are left as saved.
  if (editable) {
    header_.setValue(0, u"SK"_s, ReceivedTotal);
    header_.setValue(0, u"ZL"_s, ChangeAmount);
    header_.setValue(0, u"XJS"_s, SettledTotal);
    header_.setValue(0, u"EJS"_s, SettledTotal);
    header_.setValue(0, u"WJS"_s, RoundMoney(AmountDue - SettledTotal));
  }
  // An audited ticket's settlement is only looked at: the display keeps the ticket in hand.
  if (display_ && editable) display_(kDisplayReceived, ReceivedTotal);
}

// All amount entry goes through here, so SK is always stored rounded to money.
void SalesPayment::setReceived(int row, double value) { js_.setValue(row, u"SK"_s, RoundMoney(value)); }

void SalesPayment::TypeReceived(int row, const QString& text) {
  if (Audited || row < 0 || row >= js_.rowCount()) return;
  double v = 0;
  DecimalField f{u"收款"_s, 2, std::nullopt, js_.value(row, u"SK"_s)};
  f.range = js_.numberRange(row, js_.fieldIndex(u"SK"_s));
  // When ParseNumber returns true, the edit ends with SK unchanged.
  if (ParseNumber(f, text, u"收款"_s, v)) return;
  const qint64 lx = js_.integer(row, u"LX"_s);
  // A single non-cash line may not exceed the amount due; only cash may take more and give change.
  if (lx != 0 && v > AmountDue) {
    warn(u"当前结算方式的[收款]不能大于[应收金额]！"_s);
    return;
  }
  if (lx == 4 && VouchersOn) {
    if (!VoucherByNumber) {
      warn(u"当前结算方式不能直接输入[收款]！"_s);
      return;
    }
    if (v > VoucherMax) {
      warn(u"当前结算方式的[收款]不能大于可抵扣代金券金额("_s + shortText(VoucherMax) + u")！"_s);
      return;
    }
  }
  // The Alipay and WeChat lines are filled only by PayByProgram.
  if (lx == 5 || lx == 6) {
    warn(u"当前结算方式不能直接输入[收款]！"_s);
    return;
  }
  // A typed amount clears the points count that PayWithPoints left on the line.
  js_.setValue(row, u"DXJF"_s, QVariant());
  js_.setValue(row, u"JSJE"_s, moneyOrNull(v));
  setReceived(row, v);
}

void SalesPayment::TypeNumbers(int row, const QString& text) {
  if (Audited || row < 0 || row >= js_.rowCount()) return;
  // When vouchers come through the button, their numbers are written only by AddVoucher.
  if (js_.integer(row, u"LX"_s) == 4 && VouchersOn && !VoucherByNumber) {
    warn(u"不能在[票据号码]中直接填写代金券的号码！"_s);
    return;
  }
  js_.setValue(row, u"PH"_s, text);
}

bool SalesPayment::Confirm() {
  if (Audited) return true;
  // Example: with 100 due, a card at 80 and a voucher at 30 make 110 non-cash, so the payment is
  // refused. Surplus cash is let through because it becomes change.
  if (AmountDue > 0 && RoundMoney(NonCashTotal - AmountDue) > 0) {
    warn(u"所有非现金的[结算方式]，其[实收]合计不能大于[应收金额]！"_s);
    FocusRequest = Focus::Grid;
    return false;
  }
  // Lines are kept by SK, not by JSJE, so a cash line whose whole amount went to change is kept
  // too.
  KeepSettledLines(js_, u"SK"_s, methods_, MultiMethodCode, MultiMethodName, header_);
  Confirmed = true;
  return true;
}

void SalesPayment::Reset() {
  if (Audited) return;
  // Only the payment program's amounts survive the reset.
  buildLines(false);
  placeCursor();
  Recompute();
  FocusRequest = Focus::Grid;
}

// After the rebuild, ReceivedTotal holds only the kept payments. Example: with 100 due and 40
// already taken by Alipay, 60 goes on the default line. Nothing is placed when the default method
// has no line.
void SalesPayment::PayExactly() {
  if (Audited) return;
  buildLines(false);
  Recompute();
  const int r = js_.find(u"BM"_s, app().settings.JSFS);
  if (r < 0) return;
  js_.setCurrentRow(r);
  // Vouchers, points and the payment program's methods take no typed amount.
  const qint64 lx = js_.integer(r, u"LX"_s);
  const double rest = RoundMoney(AmountDue - ReceivedTotal);
  if (lx != 4 && lx != 5 && lx != 6 && lx != 8 && rest > 0) setReceived(r, rest);
}

// DX is the number of points per unit of cash. Example: 500 points at DX 100 are worth 5. With 8
// due, all 500 points go on the line with 5 received; with 3 due, 300 points go on with 3
// received. RemainingPoints itself is never lowered, so pressing again recomputes from the full
// balance.
void SalesPayment::PayWithPoints() {
  if (Audited || !PointsButtonEnabled) return;
  const int r = lineOfKind(8);
  if (r < 0) {
    warn(u"没有找到与[积分兑现金]相对应的结算方式！"_s);
    return;
  }
  const double dx = app().settings.DX;
  PointsCashMax = RoundMoney(RemainingPoints / dx);
  double points = 0;
  if (AmountDue > PointsCashMax) {
    points = RemainingPoints;
    js_.setValue(r, u"DXJF"_s, points);
    setReceived(r, PointsCashMax);
  } else {
    points = std::trunc(RoundDecimals(6, QString(), AmountDue * dx));
    js_.setValue(r, u"DXJF"_s, points);
    setReceived(r, AmountDue);
  }
  // The hint tells the points left once these are used.
  const QString hint = u"剩余积分："_s + shortText(RemainingPoints - points);
  // The points hint is replaced only while it still leads Hints, as Show placed it there.
  if (Hints.startsWith(pointsHint_)) Hints.replace(0, pointsHint_.size(), hint);
  pointsHint_ = hint;
  ui::messages().show({u"本次共消耗"_s + shortText(points) + u"点积分，剩余"_s + shortText(RemainingPoints - points) +
                           u"点积分。"_s,
                       u"提示："_s, ui::Icon::Information, ui::Buttons::Ok, ui::Answer::Ok},
                      ui_ ? ui_->window() : nullptr);
  FocusRequest = Focus::Grid;
}

void SalesPayment::AddVoucher() {
  if (Audited || !VoucherButtonEnabled) return;
  const int r = lineOfKind(4);
  if (r < 0) {
    warn(u"没有找到与[代金券]相对应的结算方式！"_s);
    return;
  }
  QString n;
  // Nothing happens when there is no UI or the input is cancelled.
  if (!ui_ || !ui_->inputQueryText(u"代金券输入"_s, u"请输入代金券编号："_s, 0, n)) return;
  n = n.trimmed();
  db::Database* db = header_.database();
  if (!db) return;
  // The number is matched against the voucher detail rows joined to their header by PH; only the
  // first matching row is checked.
  const db::Rows v = db->query(u"select * from DJQ_ZB Z,DJQ_MX M where Z.PH=M.PH and M.HM=?"_s, {n});
  const QString named = u"代金券编号("_s + n + u")"_s;
  const QDate today = app().BusinessDate;
  const QStringList onLine = js_.text(r, u"PH"_s).split(u',', Qt::SkipEmptyParts);
  if (v.empty()) {
    warn(named + u"不存在！"_s);
    return;
  }
  if (v.integer(0, u"ZT"_s) == 1) {
    warn(named + u"已使用！"_s);
    return;
  }
  const QDate from = v.dateTime(0, u"QQ"_s).date(), to = v.dateTime(0, u"ZQ"_s).date();
  // A missing or invalid start or end date is not checked.
  if (from.isValid() && from > today) {
    warn(named + u"尚未到使用期！"_s);
    return;
  }
  if (to.isValid() && to < today) {
    warn(named + u"已过期！"_s);
    return;
  }
  // A number already listed in this line's comma-separated PH is refused as used.
  for (const QString& used : onLine)
    if (used.trimmed() == n) {
      warn(named + u"已使用！"_s);
      return;
    }
  const double face = v.number(0, u"MZ"_s);
  // Example: with VoucherMax 20, SK 15 and a face value of 10, the 25 is capped at 20. With SK 20
  // the overshoot equals the face value, so the voucher would add nothing and is refused.
  double amount = RoundMoney(js_.number(r, u"SK"_s) + face);
  if (amount > VoucherMax) {
    if (RoundMoney(amount - VoucherMax) >= face) {
      warn(u"[代金券]用多了！"_s);
      return;
    }
    amount = VoucherMax;
  }
  const QString ph = js_.text(r, u"PH"_s);
  js_.setValue(r, u"PH"_s, ph.isEmpty() ? n : ph + u',' + n);
  setReceived(r, amount);
  FocusRequest = Focus::Grid;
}

// The checks run in order: line found, not yet paid, something unsettled, folder present, code
// entered, number claimed. Only then is the request written and the program run. Any failure
// leaves SK untouched.
void SalesPayment::PayByProgram(PayKind kind) {
  if (Audited) return;
  const QString name = kindName(kind);
  const int r = lineOfKind(kind == PayKind::Alipay ? 5 : 6);
  FocusRequest = Focus::Grid;
  if (r < 0) {
    warn(u"没有找到与["_s + name + u"]相对应的结算方式！"_s);
    return;
  }
  if (js_.number(r, u"SK"_s) > 0) {
    warn(u"已支付成功，不能重复支付！"_s);
    return;
  }
  // Nothing is left to pay: the program is never asked for an amount of 0.
  if (RoundMoney(header_.number(0, u"WJS"_s)) <= 0) {
    warn(u"本单已经没有需要支付的金额，不能使用["_s + name + u"]！"_s);
    return;
  }
  const QString folder = PayFolder();
  if (!QDir(folder).exists()) {
    warn(u"请先配置["_s + name + u"]的相关参数！"_s);
    return;
  }
  QString code;
  if (!ui_ || !ui_->inputQueryText(name, u"请输入付款码："_s, 0, code)) return;
  // The payment service takes a repeated order number for the same order: the ticket's number
  // is made its own first (it may move on when another till of the operator saved it meanwhile).
  if (claimNumber && !claimNumber()) return;
  PayRequest req;
  req.out_trade_no = header_.text(0, u"ID"_s);
  req.auth_code = code.trimmed();
  req.amount = header_.number(0, u"WJS"_s);
  req.body = header_.text(0, u"ZY"_s);
  req.operator_id = app().login.StaffCode;
  req.store_id = header_.text(0, u"BMBM"_s);
  if (!WritePayRequest(kind, req, folder + PayRequestFileName(kind))) {
    warn(u"["_s + folder + PayRequestFileName(kind) + u"]文件不能写入！"_s);
    return;
  }
  const QString program = PayProgram();
  if (!QFileInfo::exists(program)) {
    warn(u"["_s + QDir::toNativeSeparators(program) + u"]文件不存在！"_s);
    return;
  }
  const QString answerPath = folder + PayAnswerFileName(kind);
  // Any old answer is removed first, so an answer left by an earlier payment cannot be read as
  // this one's.
  QFile::remove(answerPath);
  if (ui_) ui_->setBusy(true);
  const RunResult run = RunAndWait(program, {PayArgument(kind)}, PayTimeoutMs(), folder);
  if (ui_) ui_->setBusy(false);
  if (run.status == RunResult::Status::TimedOut) {
    // RunAndWait ended the program, so it cannot finish a payment behind the cashier's back.
    warn(u"["_s + name + u"]等待支付结果超时，支付结果未知，请向顾客核实后再操作！"_s);
    return;
  }
  if (run.status == RunResult::Status::NotStarted) {
    warn(u"["_s + name + u"]程序不能启动："_s + run.error);
    return;
  }
  PayAnswer answer = ReadPayAnswer(answerPath);
  // With no answer file, retCode stays "1", so this message reaches the cashier through the
  // refused branch below.
  if (!answer.fileFound) answer.retMessage = u"支付失败,请安装.net Framework4.0及以上版本"_s;
  if (answer.paid()) {
    // The line takes the amount that was requested, and focus moves to OK.
    setReceived(r, header_.number(0, u"WJS"_s));
    warn(u"["_s + name + u"]成功！"_s);
    FocusRequest = Focus::Ok;
    if (paymentTaken) paymentTaken();
    return;
  }
  if (!answer.refused()) {
    // An answer that says neither paid nor refused is named, so the cashier can check with the customer.
    warn(u"["_s + name + u"]失败！支付程序的回答不是支付成功：retCode=“"_s + answer.retCode + u"”，retMessage=“"_s +
         answer.retMessage + u"”"_s);
    return;
  }
  warn(answer.retMessage.isEmpty() ? u"["_s + name + u"]失败！"_s : answer.retMessage);
}

// True only with the SK column selected and the settled total equal to the amount due, to the
// cent.
bool SalesPayment::EnterMovesToOk(bool receivedColumnSelected) const {
  return receivedColumnSelected && RoundMoney(SettledTotal - AmountDue) == 0;
}

void SalesPayment::Close() {
  // Without confirmation, every line is dropped except those holding a program payment. Recompute
  // then brings the header down to those payments.
  if (!Audited && !Confirmed) {
    for (int r = js_.rowCount() - 1; r >= 0; --r)
      if (!IsKeptPayment(js_, r)) js_.deleteRow(r);
    Recompute();
  }
  // Unhooking here lets the destructor skip it.
  if (hooked_) {
    js_.setTextHook(u"SK"_s, nullptr);
    js_.setTextHook(u"PH"_s, nullptr);
    js_.setChangeHook(u"SK"_s, nullptr);
    hooked_ = false;
  }
}

}  // namespace till::frontdesk
