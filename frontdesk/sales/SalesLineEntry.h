#pragma once
// How goods lines get onto the sales ticket and how each line is priced: the entry box under the
// grid, the text typed into the grid's goods, colour, serial, discount and plan columns, the
// pickers behind SalesTicketUi, the goods lookup with the department's stock, the serial lookup in
// stock, the price order (last price, special price, department price, price level), re-pricing
// of every line, deleting lines and the split-off of the current line.

#include "core/db/RowSet.h"
#include "core/rules/LineCalc.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace till::frontdesk {

class SalesTicket;
struct TicketKind;

// One line of a row set as the line engine sees it; every write goes through the row set and
// fires the column's change hook. A row set with the fields of AddDiscountMemoFields keeps the
// line's DiscountMemo in them.
class RowSetLine : public LineFields {
 public:
  RowSetLine(db::RowSet& rows, int row) : rows_(rows), row_(row) {}
  double value(LineColumn column) const override;
  void setValue(LineColumn column, double value) override;
  bool gift() const override;
  std::optional<DiscountMemo> discountMemo() const override;
  void setDiscountMemo(const std::optional<DiscountMemo>& memo) override;

 private:
  db::RowSet& rows_;
  int row_;
};

// Holds a recalculation guard false for a scope and gives it back its earlier value.
class GuardOff {
 public:
  explicit GuardOff(bool& guard) : guard_(guard), old_(guard) { guard_ = false; }
  ~GuardOff() { guard_ = old_; }
  GuardOff(const GuardOff&) = delete;
  GuardOff& operator=(const GuardOff&) = delete;

 private:
  bool& guard_;
  bool old_;
};

// The fields in which a document's lines keep their DiscountMemo: the columns DJ_ZKQ, DJ_ZDQ and
// DJ_ZKH of the sales lines, stored with the line (held, saved, signed off, opened on another
// till); client-only fields of a line table without them.
void AddDiscountMemoFields(db::RowSet& lines);
const QStringList& DiscountMemoColumns();

// The line columns whose change recomputes the line, with the engine's column (ZP counts as a
// quantity change).
const std::vector<std::pair<const char*, LineColumn>>& LineRecalcColumns();
// The number entry of a decimal line column: typed text checked and rounded to the field's
// decimals, or refused with the number-entry message or the column's range.
void LineNumberText(db::RowSet& rs, int row, int col, const QString& text);
// True (after the rounding's message) when changing the line's `column` to `value` would make a
// price or an amount of the line leave the rounding's range (LineChangeRefusal).
bool RefuseLineChange(db::RowSet& rs, int row, LineColumn column, double value);
// The refusal of a line whose amounts the rounding cannot hold ("" when it can): its quantity
// times its prices, which the range guard would have made 0.
QString LineAmountRefusal(const db::RowSet& lines, int row);
// The ranges of the line columns of a sale or a return (and of the sign-off's lines).
void SetLineNumberRanges(db::RowSet& lines);
// The refusal of a line's quantity beyond its range ("" when allowed): goods that take a serial
// or card number go one unit to a line, unless it is a gift line handing out none.
QString LineQuantityRefusal(const db::RowSet& lines, int row, double quantity);
// A typed discount is at most 100 (a line's of 0 is a price of 0, the whole ticket's is above 0);
// a price above the list price may still give a line more than 100.
inline constexpr double kTypedDiscountAtMost = 100;
// The lines one ticket holds at most: its approval reads and locks the stock rows of all its
// lines in one statement, five values a serial line, and SQLite takes at most 32,766 values a
// statement; 999 lines stay well inside on both engines.
inline constexpr int kTicketLinesAtMost = 999;
// A promotion's cash-off line: a gift of quantity 0 that hands nothing out (no serial, no colour)
// and carries the negative amount taken off.
bool IsCashOffLine(const db::RowSet& lines, int row);
// The entry box holds the widest code it may be given, a serial number (CHKH of the lines), and
// the ticket takes its text without control characters.
int EntryBoxWidth(const TicketKind& kind);
QString EntryBoxText(const TicketKind& kind, const QString& typed);

class SalesLineEntry {
 public:
  explicit SalesLineEntry(SalesTicket& ticket) : t_(ticket) {}

  // The change and text hooks of the line columns (installed when the form is created).
  void InstallHooks();

  // The entry box "商品条码：": Enter with its text. The form empties the box after a text that
  // was not empty.
  void EntryBoxEnter(const QString& text);
  // FindGoods: mode 1 an exact goods code, 2 typed into the grid's goods-code column, 3 the
  // entry box. True when the current line was filled.
  bool FindGoods(const QString& text, int mode);
  // The serial column's text (typed by the cashier, or handed over by the program).
  void SerialText(const QString& text, bool typed);
  // The colour column's text, button (and hot key 403).
  void ColourText(const QString& text);
  void ChooseColour();
  // The discount column's text.
  void DiscountText(const QString& text);
  // The plan-type column's text and button.
  void PlanText(const QString& text);
  void ChoosePlan();
  // PickSerialNumbers: the serial column's button, hot key 405 and Input_Auto.
  void PickSerialNumbers();
  // The goods column's button and hot key 402; a code typed into the goods column.
  void ChooseGoods();
  void GoodsCodeText(const QString& text);
  // "拆零[&C]".
  void SplitOffLine();
  // Re-pricing every line (customer chosen, sale type changed, last-price box clicked).
  void RepriceAll();
  // Hot key 801 / the grid's delete: false when refused (silently).
  bool DeleteLine(int row);
  // A new line at the end (refused on an audited ticket: -1).
  int AppendLine();
  // The line a picked goods item goes on: the current line while it holds no goods yet, else a
  // new line at the end (-1 when refused).
  int LineForPickedGoods();
  // After a scan of the entry box: the line it added at the end for the goods (the ticket had
  // `rowsBefore` lines, `currentBefore` current) goes again when nothing was put on it, so a
  // refused scan leaves the ticket as it was.
  void TakeBackUnfilledLine(int rowsBefore, int currentBefore);
  // The values of a line, field by field; a new line at the end that takes them all but ID and XH
  // (-1 when refused).
  QVariantList LineValues(int row) const;
  int AppendLineWith(const QVariantList& values);

  // The price order on one line: `entering` for the lookups (with the retail price taken as the
  // undiscounted price and the totals recomputed with promotions), false for the re-pricing
  // (the caller holds the recalculation guard off and recomputes the totals).
  void PriceLine(int row, bool entering);
  // What PriceLine may read for the goods, to be read ahead together with what comes before it.
  std::vector<db::SqlCondition> PriceLineStatements(const QString& goodsCode) const;

 private:
  bool departmentChosen();
  // The current line when it has goods that take a colour (else -1, after the refusal).
  int lineTakingColour();
  void takeColour(int row, const QString& code, const QString& name);
  bool lineHasGoods(int row) const;
  int newLineIfFilled();
  void fillFromGoods(int row, const db::Rows& goods, bool bySerial);
  double taxRate(const db::Rows& goods) const;

  SalesTicket& t_;
};

}  // namespace till::frontdesk
