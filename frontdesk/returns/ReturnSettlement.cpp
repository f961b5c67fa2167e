/*
 * Runs a return's settlement over the caller's header row and settlement lines, editing both in
 * place. Show reads the header, builds one line per payment method whose LX is not 9 when there
 * are no lines yet, fills in the proposed amounts, and installs text and change hooks on the
 * amount column. After that, every amount change calls Recompute, which writes the sums back to
 * the header. Confirm refuses an over-settlement and then keeps the settled lines. Close removes
 * the hooks and, unless the return was confirmed or audited, deletes every line.
 */
#include "frontdesk/returns/ReturnSettlement.h"

#include "core/AppState.h"
#include "core/SmallServices.h"
#include "core/rules/Numbers.h"
#include "core/ui/Messages.h"
#include "frontdesk/checkout/Payment.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

ReturnSettlement::ReturnSettlement(db::RowSet& header, db::RowSet& lines, const db::Rows& methods, QString kind,
                                   QWidget* window)
    : header_(header), js_(lines), methods_(methods), kind_(std::move(kind)), window_(window) {}

ReturnSettlement::~ReturnSettlement() {
  // Only a shown and unclosed settlement is closed here, so the hooks capturing this object never
  // outlive it.
  if (shown_ && !closed_) Close();
}

void ReturnSettlement::makeLines() {
  // xh counts only the lines made, so numbering stays 1, 2, 3… when an LX 9 method is skipped.
  int xh = 0;
  for (int i = 0; i < methods_.size(); ++i)
    if (methods_.integer(i, u"LX"_s) != 9) AppendMethodLine(js_, methods_, i, Number, ++xh);
}

void ReturnSettlement::propose() {
  // Example with 100 due and proposals A 60 then B 70: A gets 60, and B gets min(70, 40) = 40. A
  // method without a line is skipped and leaves the room untouched.
  double room = AmountDue;
  for (const auto& [method, amount] : Proposed) {
    const int row = js_.find(u"BM"_s, method);
    const double take = RoundMoney(QString(), std::min(amount, room));
    if (row < 0 || take <= 0) continue;
    js_.setValue(row, u"JSJE"_s, take);
    room = RoundMoney(QString(), room - take);
  }
}

void ReturnSettlement::placeOn(const QString& method) {
  int at = method.isEmpty() ? -1 : js_.find(u"BM"_s, method);
  // An empty or unknown method falls back to the default method in the settings, and then to the
  // first line.
  if (at < 0) at = js_.find(u"BM"_s, app().settings.JSFS);
  js_.setCurrentRow(at < 0 ? 0 : at);
}

void ReturnSettlement::Show() {
  shown_ = true;
  closed_ = false;
  AmountDue = header_.number(0, u"YJS"_s);
  Number = header_.text(0, u"ID"_s);
  HeaderMethod = header_.text(0, u"JSFSBM"_s);
  Audited = header_.text(0, u"SH"_s) == u"T";
  // An audited return gets no hooks and keeps its lines, and Recompute leaves its header alone.
  if (Audited) {
    // The stored settlement as it is: the footers show what the header holds.
    Sum = header_.number(0, u"XJS"_s);
    Remainder = header_.number(0, u"WJS"_s);
    return;
  }
  // If several methods have LX 9, the last one wins.
  for (int i = 0; i < methods_.size(); ++i)
    if (methods_.integer(i, u"LX"_s) == 9) {
      MultiMethodCode = methods_.text(i, u"BM"_s);
      MultiMethodName = methods_.text(i, u"MC"_s);
    }
  // Lines already present keep their amounts; only an empty set is built and proposed.
  const bool made = js_.rowCount() == 0;
  if (made) {
    makeLines();
    propose();
  }
  Locked = true;
  // The multi-account method has no line, so when it is the header's method the cursor goes to the
  // default method instead.
  if (made) placeOn(HeaderMethod == MultiMethodCode && !MultiMethodCode.isEmpty() ? QString() : HeaderMethod);
  else js_.setCurrentRow(0);
  Recompute();
  // Text that fails the check leaves the stored amount unchanged.
  js_.setTextHook(u"JSJE"_s, [](db::RowSet& rs, int row, int col, const QString& text) {
    DecimalField f{u"JSJE"_s, rs.field(col).decimals, std::nullopt, rs.value(row, col)};
    f.range = rs.numberRange(row, col);  // a refund is never below 0
    if (InvalidNumber(f, text)) return;
    SetFieldNumber(f, text);
    rs.setValue(row, col, f.value);
  });
  js_.setChangeHook(u"JSJE"_s, [this](db::RowSet&, int, int) { Recompute(); });
}

void ReturnSettlement::Recompute() {
  if (Audited) return;
  double sum = 0;
  for (int r = 0; r < js_.rowCount(); ++r) sum += js_.number(r, u"JSJE"_s);
  Sum = RoundMoney(QString(), sum);
  // Example with 100 due and amounts summing to 120: Remainder is -20, which Confirm refuses.
  Remainder = RoundMoney(QString(), AmountDue - Sum);
  header_.setValue(0, u"XJS"_s, Sum);
  header_.setValue(0, u"EJS"_s, Sum);
  header_.setValue(0, u"WJS"_s, Remainder);
}

QString ReturnSettlement::SumText() const { return FormatAmount(12, 2, false, Sum); }
QString ReturnSettlement::RemainderText() const { return FormatAmount(12, 2, false, Remainder); }

int ReturnSettlement::NextRow(int row) const {
  // The row wraps around: with 3 lines, row 2 gives 0. With no lines the result is -1, and the
  // caller does not move.
  if (js_.rowCount() == 0) return -1;
  return row + 1 < js_.rowCount() ? row + 1 : 0;
}

bool ReturnSettlement::Confirm() {
  if (Audited) {
    Confirmed = true;
    return true;
  }
  Recompute();
  if (Remainder < 0) {
    ui::warning(u"[结算金额]合计不能大于[应付]！"_s, u"提示："_s, window_);
    return false;
  }
  // Locked is lifted before KeepSettledLines. The second Recompute makes the header follow
  // whatever lines remain.
  Locked = false;
  KeepSettledLines(js_, u"JSJE"_s, methods_, MultiMethodCode, MultiMethodName, header_);
  Recompute();
  Confirmed = true;
  return true;
}

void ReturnSettlement::Reset() {
  if (Audited) return;
  // Deleting from the end keeps the remaining row indices valid.
  for (int r = js_.rowCount() - 1; r >= 0; --r) js_.deleteRow(r);
  makeLines();
  // propose is not called, so the rebuilt lines start without amounts.
  placeOn(HeaderMethod == MultiMethodCode && !MultiMethodCode.isEmpty() ? QString() : HeaderMethod);
  Recompute();
}

void ReturnSettlement::Close() {
  closed_ = true;
  // Without a confirmation, an editable return keeps no settlement line, and its header sums drop
  // to match.
  if (!Confirmed && !Audited) {
    for (int r = js_.rowCount() - 1; r >= 0; --r) js_.deleteRow(r);
    Recompute();
  }
  Locked = false;
  js_.setTextHook(u"JSJE"_s, {});
  js_.setChangeHook(u"JSJE"_s, {});
}

}  // namespace till::frontdesk
