#include "core/rules/LineCalc.h"

#include "core/AppState.h"
#include "core/rules/Numbers.h"

#include <array>

namespace till {
namespace {

struct ColumnInfo {
  LineColumn column;
  const char* name;
  const char* label;
};

const std::array<ColumnInfo, 10> kColumns = {{
    {LineColumn::YJ, "YJ", "原价"},
    {LineColumn::YJ_HS, "YJ_HS", "含税原价"},
    {LineColumn::ZK, "ZK", "折扣"},
    {LineColumn::DJ, "DJ", "单价"},
    {LineColumn::DJ_HS, "DJ_HS", "含税单价"},
    {LineColumn::RT, "RT", "税率"},
    {LineColumn::SL, "SL", "数量"},
    {LineColumn::JE, "JE", "金额"},
    {LineColumn::SE, "SE", "税额"},
    {LineColumn::HJ, "HJ", "价税合计"},
}};

const ColumnInfo& info(LineColumn column) { return kColumns[static_cast<std::size_t>(column)]; }

using C = LineColumn;

// 1 + RT / 100. A rate of -100 or below (which no box takes, but a goods row may hold) would
// divide the prices by zero or turn them negative: it is refused like any value out of range, the
// rate becomes 0 and the line goes on without tax (`quiet`: without the message).
double taxFactor(LineFields& line, bool quiet) {
  const double rt = line.value(C::RT);
  if (rt > kLowestTaxRate) return 1 + rt / 100;
  if (!quiet) ShowOutOfRange(lineColumnLabel(C::RT), rt);
  line.setValue(C::RT, 0);
  return 1;
}

// Two rounded prices differ (by more than the binary noise of their rounding).
double difference(double a, double b) { return RoundDecimals(6, QString(), a - b); }

// One run of the engine over a line: the discount z and the tax factor e are read once at the
// start; every other operand is read from the line when it is used, so a later step sees what an
// earlier step wrote. A trial run (`refusal` given) shows no message: the first figure out of
// the rounding's range leaves its message in `refusal`.
class Run {
 public:
  explicit Run(LineFields& line, QString* refusal = nullptr)
      : line_(line), refusal_(refusal), z_(line.value(C::ZK)), e_(taxFactor(line, refusal)), s_(app().settings) {}

  double operator[](C column) const { return line_.value(column); }
  double z() const { return z_; }
  double e() const { return e_; }

  // P, D, A and M: rounded to the price, discount, line-amount decimals or to 2 decimals, under
  // the label of the column that receives the value.
  void price(C column, double x) { put(column, s_.PriceDecimals, x); }
  void discount(C column, double x) { put(column, s_.DiscountDecimals, x); }
  void amount(C column, double x) { put(column, s_.JD, x); }
  void money(C column, double x) { put(column, 2, x); }

  // The price steps, one per changed column (or price basis).
  void fromYJ() {
    const Run& r = *this;
    price(C::YJ_HS, r[C::YJ] * e_);
    price(C::DJ, r[C::YJ] * z_ / 100);
    price(C::DJ_HS, r[C::DJ] * e_);
  }
  void fromDJ() {
    const Run& r = *this;
    price(C::DJ_HS, r[C::DJ] * e_);
    if (r[C::YJ] != 0)
      discount(C::ZK, r[C::DJ] / r[C::YJ] * 100);
    else if (z_ > 0)
      price(C::YJ, r[C::DJ] / z_ * 100);
    price(C::YJ_HS, r[C::YJ] * e_);
  }
  void fromYJ_HS() {
    const Run& r = *this;
    price(C::YJ, r[C::YJ_HS] / e_);
    price(C::DJ_HS, r[C::YJ_HS] * z_ / 100);
    price(C::DJ, r[C::DJ_HS] / e_);
  }
  // The discount goes to the discount decimals after a change of DJ_HS, to 2 decimals when the
  // price basis DJ_HS reprices the line.
  void fromDJ_HS(bool discountToMoneyDecimals) {
    const Run& r = *this;
    price(C::DJ, r[C::DJ_HS] / e_);
    if (r[C::YJ_HS] != 0) {
      const double zk = r[C::DJ_HS] / r[C::YJ_HS] * 100;
      discountToMoneyDecimals ? money(C::ZK, zk) : discount(C::ZK, zk);
    } else if (z_ > 0) {
      price(C::YJ_HS, r[C::DJ_HS] / z_ * 100);
    }
    price(C::YJ, r[C::YJ_HS] / e_);
  }
  void fromZK() {
    const Run& r = *this;
    price(C::DJ, r[C::YJ] * z_ / 100);
    price(C::DJ_HS, r[C::DJ] * e_);
  }
  // A discount given, the line's own or (`wholeTicket`) the whole ticket's: the prices from YJ
  // and z, never above the price the discount is measured from, which a discount of 100 gives
  // back; where that price is kept, ZK follows from it.
  void discounted(bool wholeTicket) {
    const Run& r = *this;
    const C basis = PricesWithTax() ? C::DJ_HS : C::DJ;
    const double price = r[basis];
    DiscountMemo memo{price, price, price};
    if (const std::optional<DiscountMemo> kept = line_.discountMemo(); kept && difference(kept->given, price) == 0)
      memo = *kept;
    const double from = wholeTicket ? memo.line : memo.own;
    fromZK();
    const double above = difference(r[basis], from);
    if (above > 0 || (above != 0 && difference(z_, 100) == 0)) {
      line_.setValue(basis, from);
      basis == C::DJ ? fromDJ() : fromDJ_HS(false);
    }
    if (!wholeTicket) memo.line = r[basis];
    memo.given = r[basis];
    line_.setDiscountMemo(memo);
  }
  void fromRT() {
    const Run& r = *this;
    price(C::YJ_HS, r[C::YJ] * e_);
    price(C::DJ_HS, r[C::DJ] * e_);
  }
  // A typed amount or total: the price from it (when there is a quantity) and the discount
  // against the list price, which stays; the other amount and the tax at the line's rate.
  void fromJE() {
    const Run& r = *this;
    if (r[C::SL] != 0) price(C::DJ, r[C::JE] / r[C::SL]);
    fromDJ();
    amount(C::HJ, r[C::JE] * e_);
    money(C::SE, r[C::HJ] - r[C::JE]);
  }
  void fromHJ() {
    const Run& r = *this;
    if (r[C::SL] != 0) price(C::DJ_HS, r[C::HJ] / r[C::SL]);
    fromDJ_HS(false);
    amount(C::JE, r[C::HJ] / e_);
    money(C::SE, r[C::HJ] - r[C::JE]);
  }

  // Amount, total and tax from quantity and prices; all 0 on a gift line.
  void amounts() {
    const Run& r = *this;
    if (line_.gift()) {
      giftAmounts();
      return;
    }
    amount(C::JE, r[C::SL] * r[C::DJ]);
    amount(C::HJ, r[C::SL] * r[C::DJ_HS]);
    money(C::SE, r[C::HJ] - r[C::JE]);
  }
  void giftAmounts() {
    line_.setValue(C::JE, 0);
    line_.setValue(C::SE, 0);
    line_.setValue(C::HJ, 0);
  }

 private:
  void put(C column, int decimals, double x) {
    const QString label = QString::fromUtf8(info(column).label);
    if (refusal_) {
      if (refusal_->isEmpty()) *refusal_ = RoundingRefusal(decimals, label, x);
      line_.setValue(column, RoundDecimals(decimals, QString(), x));
      return;
    }
    line_.setValue(column, RoundDecimals(decimals, label, x));
  }

  LineFields& line_;
  QString* refusal_;
  const double z_;
  const double e_;
  const Settings& s_;
};

}  // namespace

std::optional<LineColumn> lineColumnByName(const QString& name) {
  for (const ColumnInfo& c : kColumns)
    if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return c.column;
  return std::nullopt;
}

QString lineColumnName(LineColumn column) { return QString::fromLatin1(info(column).name); }

QString lineColumnLabel(LineColumn column) { return QString::fromUtf8(info(column).label); }

double& LineRecord::slot(LineColumn column) {
  switch (column) {
    case C::YJ: return YJ;
    case C::YJ_HS: return YJ_HS;
    case C::ZK: return ZK;
    case C::DJ: return DJ;
    case C::DJ_HS: return DJ_HS;
    case C::RT: return RT;
    case C::SL: return SL;
    case C::JE: return JE;
    case C::SE: return SE;
    case C::HJ: break;
  }
  return HJ;
}

LineRecord::LineRecord(const LineFields& line) : ZP(line.gift()), memo(line.discountMemo()) {
  for (const ColumnInfo& c : kColumns) slot(c.column) = line.value(c.column);
}

double LineRecord::value(LineColumn column) const { return const_cast<LineRecord*>(this)->slot(column); }

void LineRecord::setValue(LineColumn column, double value) {
  slot(column) = value;
  if (changed) changed(column);
}

namespace {

void recalc(LineColumn changed, LineFields& line, QString* refusal) {
  Run run(line, refusal);
  const bool amountChanged = changed == C::JE || changed == C::SE || changed == C::HJ;
  if (amountChanged && line.gift()) {
    // A gift line's amount, tax and total stay 0 whatever was typed; its prices stay.
    run.giftAmounts();
    return;
  }
  switch (changed) {
    case C::YJ: run.fromYJ(); break;
    case C::DJ: run.fromDJ(); break;
    case C::YJ_HS: run.fromYJ_HS(); break;
    case C::DJ_HS: run.fromDJ_HS(false); break;
    case C::ZK: run.discounted(false); break;
    case C::RT: run.fromRT(); break;
    case C::HJ: run.fromHJ(); return;  // amount and tax are set from the total
    case C::JE: run.fromJE(); return;  // and from the amount
    case C::SE: run.money(C::HJ, run[C::JE] + run[C::SE]); return;
    case C::SL: break;
  }
  run.amounts();
}

}  // namespace

void RecalcLine(LineColumn changed, LineFields& line, bool& guard) {
  if (!guard) return;
  LineRecalcPause pause(guard);
  recalc(changed, line, nullptr);
}

QString LineChangeRefusal(LineColumn changed, double value, const LineFields& line) {
  LineRecord trial(line);
  trial.setValue(changed, value);
  QString refusal;
  recalc(changed, trial, &refusal);
  return refusal;
}

bool PricesWithTax() { return app().settings.SJ_GZFS.endsWith(QLatin1String("_HS")); }

QString TypedPriceColumn() { return PricesWithTax() ? QStringLiteral("DJ_HS") : QStringLiteral("DJ"); }

QString BasisAmountColumn() { return PricesWithTax() ? QStringLiteral("HJ") : QStringLiteral("JE"); }

void RecalcLineFrom(const QString& mode, LineFields& line) {
  const QString basis = mode == QLatin1String("SJ") ? app().settings.SJ_GZFS : QString();
  Run run(line);
  if (basis == QLatin1String("YJ"))
    run.fromYJ();
  else if (basis == QLatin1String("DJ"))
    run.fromDJ();
  else if (basis == QLatin1String("YJ_HS"))
    run.fromYJ_HS();
  else if (basis == QLatin1String("DJ_HS"))
    run.fromDJ_HS(true);
  else if (run.z() != 0 && mode == QLatin1String("ZK_XS"))
    run.discounted(true);  // the whole ticket's discount given: YJ_HS stays
  else if (run.z() != 0)
    run.fromZK();  // a basis the engine does not know: priced from YJ and ZK, YJ_HS stays
  run.amounts();
}

void LineColumnChanged(LineColumn changed, LineFields& line, bool& guard, const std::function<void()>& recomputeTotals) {
  RecalcLine(changed, line, guard);
  if (guard && recomputeTotals) recomputeTotals();
}

}  // namespace till
