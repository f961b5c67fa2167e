#pragma once
// The line recalculation engine: a goods line of a front-desk document (sales ticket, return
// ticket, price sign-off) keeps its list prices, discount, prices after discount (each without and
// with tax), tax rate, quantity, amount, tax and total consistent after any one of them changed.
// Every document form and the tests go through these routines, so lines typed by hand, priced
// from a price list or repriced after a discount change agree to the cent.
//
// The engine reads and writes the columns through LineFields; each write is an ordinary field
// write that fires the column's change hook, which the form's recalculation guard turns into a
// no-op while the engine runs. Decimals come from app().settings (PriceDecimals,
// DiscountDecimals, JD) and the price basis of "SJ" from app().settings.SJ_GZFS.

#include <QString>

#include <functional>
#include <optional>

namespace till {

enum class LineColumn { YJ, YJ_HS, ZK, DJ, DJ_HS, RT, SL, JE, SE, HJ };

// The column of a name ("YJ", "DJ_HS" ...; case ignored), or none.
std::optional<LineColumn> lineColumnByName(const QString& name);
QString lineColumnName(LineColumn column);
// The label that names the column in the out-of-range message ("原价", "含税单价" ...; "税率" and
// "数量" for RT and SL, which the engine never computes).
QString lineColumnLabel(LineColumn column);

// What a line keeps of the discounts given to it since it was last priced otherwise, each a price
// on the shop's basis (DJ_HS when prices are kept with tax, else DJ): its own price before any
// discount; the price its own discount (typed on the line) left it, from which the whole-ticket
// discount is measured; and the price the discounts left it, which the line has as long as the
// memo holds. A line whose price is no longer the one the discounts left it was priced otherwise
// (a typed price or amount, another customer's price) and starts a new memo from that price.
struct DiscountMemo {
  double own = 0;
  double line = 0;
  double given = 0;
};

// The current row of a line dataset as the engine sees it. A Null value reads as 0.
class LineFields {
 public:
  virtual ~LineFields() = default;
  virtual double value(LineColumn column) const = 0;
  virtual void setValue(LineColumn column, double value) = 0;
  virtual bool gift() const = 0;  // ZP: a free gift line
  // The line's DiscountMemo, when it keeps one (a line that keeps none measures a discount against
  // the price it has).
  virtual std::optional<DiscountMemo> discountMemo() const { return std::nullopt; }
  virtual void setDiscountMemo(const std::optional<DiscountMemo>& memo) { (void)memo; }
};

// A widget-free line: the columns as plain values, with the change hook every write fires.
class LineRecord : public LineFields {
 public:
  LineRecord() = default;
  // A copy of the line's columns, gift flag and memo (no change hook).
  explicit LineRecord(const LineFields& line);

  double YJ = 0, YJ_HS = 0, ZK = 100, DJ = 0, DJ_HS = 0, RT = 0, SL = 0, JE = 0, SE = 0, HJ = 0;
  bool ZP = false;
  std::optional<DiscountMemo> memo;
  // Fired after every write through setValue (by the user's edit or by the engine).
  std::function<void(LineColumn)> changed;

  double value(LineColumn column) const override;
  void setValue(LineColumn column, double value) override;
  bool gift() const override { return ZP; }
  std::optional<DiscountMemo> discountMemo() const override { return memo; }
  void setDiscountMemo(const std::optional<DiscountMemo>& m) override { memo = m; }

 private:
  double& slot(LineColumn column);
};

// Recomputes the line after `changed` changed. Does nothing while the guard is false; otherwise
// holds it false for the duration and sets it true again at the end.
//
// A discount is given to the line when ZK changes (the line's own discount) and by RecalcLineFrom
// "ZK_XS" (the whole ticket's): its prices follow from the list price and the discount, but never
// above the price the discount is measured from (see DiscountMemo): the line's own price for its
// own discount, the price its own discount left for the whole ticket's. A discount of 100 gives
// the line that price back; a discount of 0 is a price of 0. Where the price is kept, its ZK
// follows from it.
//
// A typed amount (JE, or HJ with tax) keeps the line's list price and its tax at the line's rate:
// the price follows from the amount and the quantity, the discount from the price, and the other
// amount and the tax from the amount at the rate.
void RecalcLine(LineColumn changed, LineFields& line, bool& guard);

// Recomputes the whole line from the price basis SJ_GZFS (mode "SJ") or from YJ and ZK (mode
// "ZK_XS", the whole ticket's discount given as above). Ignores the guard: callers hold it false
// around the call (LineRecalcPause) and recompute the totals themselves.
void RecalcLineFrom(const QString& mode, LineFields& line);

// The refusal of a change of `changed` to `value` on the line: the out-of-range message of the
// first figure the engine would then compute that the rounding cannot hold (a quantity of
// 5,000,000 at 2399 gives an amount of 11995000000), "" when there is none. The line is not
// touched: the entry refuses the value where it is typed instead of letting the figure become 0.
QString LineChangeRefusal(LineColumn changed, double value, const LineFields& line);

// True when the shop keeps its prices with tax: the sales price basis SJ_GZFS is "YJ_HS" or
// "DJ_HS". The price lists' values (LSJ, ZDJ, the price levels) are then prices with tax, and a
// line is compared with them by its DJ_HS and HJ; otherwise by its DJ and JE.
bool PricesWithTax();
// The price column a cashier's typed price goes into, and that the price lists' values compare
// with: "DJ_HS" when prices are kept with tax, so a shop that keeps prices with tax types what the
// customer pays; "DJ" otherwise.
QString TypedPriceColumn();
// The line amount that compares with the price lists' values on the same basis: "HJ" (with tax)
// when prices are kept with tax, "JE" otherwise.
QString BasisAmountColumn();

// The change hook of a line column: RecalcLine, then the totals when the guard is free again, so a
// user's change recomputes the totals once and the engine's own writes not at all.
void LineColumnChanged(LineColumn changed, LineFields& line, bool& guard, const std::function<void()>& recomputeTotals);

// Holds a form's recalculation guard false for a scope (around RecalcLineFrom over one line or
// all lines), true again at its end.
class LineRecalcPause {
 public:
  explicit LineRecalcPause(bool& guard) : guard_(guard) { guard_ = false; }
  ~LineRecalcPause() { guard_ = true; }
  LineRecalcPause(const LineRecalcPause&) = delete;
  LineRecalcPause& operator=(const LineRecalcPause&) = delete;

 private:
  bool& guard_;
};

}  // namespace till
