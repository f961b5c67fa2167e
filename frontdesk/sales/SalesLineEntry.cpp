/*
 * Handles how sales ticket lines are entered and priced. InstallHooks binds line-column text and
 * change hooks to this class's methods, so typing in the grid and writing values both end up here.
 * Entry-box text is sent to a quantity, a price, a goods lookup or a serial lookup. A lookup fills
 * the current or a new line through fillFromGoods and then PriceLine. While a line is being filled
 * the ticket's RecalcOn is kept off, so hooks do not recompute half-written lines, and the line
 * and totals are recomputed once at the end. Every editing method first requires an open,
 * unaudited ticket. InstallHooks must have run before any of them.
 */
#include "frontdesk/sales/SalesLineEntry.h"
#include "frontdesk/sales/SalesLookups.h"

#include "core/AppState.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Search.h"
#include "core/keys/GridLayouts.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/LineCalc.h"
#include "core/rules/Numbers.h"
#include "core/rules/Prices.h"
#include "core/text/TypedText.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "frontdesk/stock/GoodsDocument.h"
#include "frontdesk/sales/SalesTicket.h"
#include "frontdesk/sales/SalesTotals.h"

#include <set>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

using Focus = SalesTicketUi::Focus;

// ---------------------------------------------------------------- RowSetLine

double RowSetLine::value(LineColumn column) const { return rows_.number(row_, lineColumnName(column)); }
void RowSetLine::setValue(LineColumn column, double value) { rows_.setValue(row_, lineColumnName(column), value); }
bool RowSetLine::gift() const { return rows_.text(row_, u"ZP"_s) == u"T"; }

namespace {
// The line's DiscountMemo: the price before the discounts, the price the line's own discount left,
// the price the discounts left.
const QString kDiscountOwn = u"DJ_ZKQ"_s;
// The three memo columns, in DiscountMemo's order own, line, given, which AddDiscountMemoFields
// and DiscountMemoColumns both walk.
const QString kDiscountLine = u"DJ_ZDQ"_s;
const QString kDiscountGiven = u"DJ_ZKH"_s;
const QString kDiscountMemo[] = {kDiscountOwn, kDiscountLine, kDiscountGiven};
}  // namespace

// No memo when the line set lacks the columns or the first one is null. The other two are read
// only when the first has a value.
std::optional<DiscountMemo> RowSetLine::discountMemo() const {
  if (!rows_.hasField(kDiscountOwn) || rows_.value(row_, kDiscountOwn).isNull()) return std::nullopt;
  return DiscountMemo{rows_.number(row_, kDiscountOwn), rows_.number(row_, kDiscountLine),
                      rows_.number(row_, kDiscountGiven)};
}

// Does nothing on a line set without the memo columns. A nullopt memo writes null into all three,
// which is how PriceLine marks a line as not yet discounted.
void RowSetLine::setDiscountMemo(const std::optional<DiscountMemo>& memo) {
  if (!rows_.hasField(kDiscountOwn)) return;
  rows_.setValue(row_, kDiscountOwn, memo ? QVariant(memo->own) : QVariant());
  rows_.setValue(row_, kDiscountLine, memo ? QVariant(memo->line) : QVariant());
  rows_.setValue(row_, kDiscountGiven, memo ? QVariant(memo->given) : QVariant());
}

// Adds Float client fields only for memo columns that are neither already on the row set nor in
// the built-in catalogue's definition of its table.
void AddDiscountMemoFields(db::RowSet& lines) {
  const db::TableDef* table = db::Catalogue::builtIn().table(lines.table());
  for (const QString& name : kDiscountMemo) {
    // A line table that keeps the memo holds it in its own columns, written with the line.
    if (lines.hasField(name) || (table && table->column(name))) continue;
    db::FieldInfo f;
    f.name = name;
    f.type = db::FieldType::Float;
    lines.addClientField(f);
  }
}

const QStringList& DiscountMemoColumns() {
  static const QStringList names(std::begin(kDiscountMemo), std::end(kDiscountMemo));
  return names;
}

// ---------------------------------------------------------------- hooks

const std::vector<std::pair<const char*, LineColumn>>& LineRecalcColumns() {
  // ZP maps to SL, so flipping a line's gift flag recomputes it the way a quantity change does.
  static const std::vector<std::pair<const char*, LineColumn>> c = {
      {"SL", LineColumn::SL}, {"ZP", LineColumn::SL},       {"YJ", LineColumn::YJ}, {"YJ_HS", LineColumn::YJ_HS},
      {"ZK", LineColumn::ZK}, {"DJ", LineColumn::DJ},       {"DJ_HS", LineColumn::DJ_HS}, {"JE", LineColumn::JE},
      {"RT", LineColumn::RT}, {"SE", LineColumn::SE},       {"HJ", LineColumn::HJ}};
  return c;
}

namespace {

// The number-entry field of a decimal line column, named as the engine names it.
DecimalField decimalFieldOf(const db::RowSet& rs, int row, int col) {
  // Starts from the engine's number-entry field and replaces its label with the line column's
  // label when the field name is a known line column.
  DecimalField d = NumberEntryField(rs, row, col);
  if (const std::optional<LineColumn> lc = lineColumnByName(rs.field(col).name)) d.displayLabel = lineColumnLabel(*lc);
  return d;
}

}  // namespace

void SetLineNumberRanges(db::RowSet& lines) {
  // A line sells (or takes back) a quantity above 0; its prices, amounts, tax and discount are
  // never negative (a discount of 0 is a price of 0). A gift line may hand out nothing. Only a
  // promotion's own cash-off line (a gift of quantity 0) carries a negative amount, and it is
  // never typed.
  for (const auto& [name, column] : LineRecalcColumns()) {
    // ZP is skipped because it is a flag, and its SL mapping would set a second quantity range.
    if (QLatin1String(name) == u"ZP") continue;
    const NumberSign sign = column == LineColumn::SL ? NumberSign::Positive : NumberSign::NotNegative;
    NumberRange range{sign, std::nullopt, {}, {}, lineColumnLabel(column)};
    if (column == LineColumn::SL)
      range.zeroAllowed = [](const db::RowSet& rs, int row) { return rs.text(row, u"ZP"_s) == u"T"; };
    lines.setNumberRange(QString::fromLatin1(name), range);
  }
}

// Otherwise SerialQuantityRefusal decides from the line's SXBM whether this quantity is allowed.
QString LineQuantityRefusal(const db::RowSet& lines, int row, double quantity) {
  // A gift line of quantity 0 hands nothing out, serial or not.
  if (quantity == 0 && lines.text(row, u"ZP"_s) == u"T") return {};
  return SerialQuantityRefusal(lines.text(row, u"SXBM"_s), quantity);
}

// Takes the declared width of the line table's CHKH column, or kWidestBoxText when the table or
// column is unknown or has no positive width.
int EntryBoxWidth(const TicketKind& kind) {
  const db::TableDef* t = db::Catalogue::builtIn().table(kind.lineTable);
  const db::ColumnDef* c = t ? t->column(u"CHKH"_s) : nullptr;
  return c && c->width > 0 ? c->width : kWidestBoxText;
}

// Cuts the typed text to the box width and then trims it, so a scanned serial longer than CHKH can
// hold is shortened before it is looked up.
QString EntryBoxText(const TicketKind& kind, const QString& typed) {
  return TypedText(typed, EntryBoxWidth(kind)).trimmed();
}

// A promotion's cash-off line is recognised purely as a gift line with quantity 0.
bool IsCashOffLine(const db::RowSet& lines, int row) {
  return lines.text(row, u"ZP"_s) == u"T" && lines.number(row, u"SL"_s) == 0;
}

// Returns true when the change is refused, after the refusal text has been shown. Callers then
// leave the value unwritten.
bool RefuseLineChange(db::RowSet& rs, int row, LineColumn column, double value) {
  const QString refusal = LineChangeRefusal(column, value, RowSetLine(rs, row));
  if (refusal.isEmpty()) return false;
  ShowNumberMessage(refusal);
  return true;
}

// Checks whether SL×DJ, and then SL×DJ_HS, fits the JD rounding setting. For example, with SL 3
// and DJ 0.333 the product 0.999 is checked for JE. The first refusal found is returned, and empty
// means both pass.
QString LineAmountRefusal(const db::RowSet& lines, int row) {
  if (lines.text(row, u"ZP"_s) == u"T") return {};  // a gift line's amounts are 0
  const double sl = lines.number(row, u"SL"_s);
  const int jd = app().settings.JD;
  QString refusal = RoundingRefusal(jd, lineColumnLabel(LineColumn::JE), sl * lines.number(row, u"DJ"_s));
  if (refusal.isEmpty())
    refusal = RoundingRefusal(jd, lineColumnLabel(LineColumn::HJ), sl * lines.number(row, u"DJ_HS"_s));
  return refusal;
}

// Steps run in this order: reject malformed text, parse it into d, refuse a quantity the serial or
// gift rules forbid, refuse a change LineChangeRefusal forbids, and only then write. Any refusal
// leaves the cell unchanged.
void LineNumberText(db::RowSet& rs, int row, int col, const QString& text) {
  DecimalField d = decimalFieldOf(rs, row, col);
  if (InvalidNumber(d, text)) return;
  SetFieldNumber(d, text);
  const std::optional<LineColumn> column = lineColumnByName(rs.field(col).name);
  if (column == LineColumn::SL && !d.value.isNull() &&
      ShowRefusal(nullptr, LineQuantityRefusal(rs, row, d.value.toDouble())))
    return;
  if (column && RefuseLineChange(rs, row, *column, d.value.toDouble())) return;
  rs.setValue(row, col, d.value);  // also the same number again: the line is recomputed
}

void SalesLineEntry::InstallHooks() {
  db::RowSet& l = t_.lines();
  // Memo fields are added before the lines may be opened below, so a newly opened line set carries
  // them.
  AddDiscountMemoFields(l);
  // The fields of the lines (the hooks stay with their names when the lines are opened again).
  if (!l.active()) l.open(t_.database(), u"select * from "_s + t_.kind().lineTable + u" where ID=?"_s, {QString()});
  // Every decimal line column but ZK takes typed numbers through the number entry.
  SetLineNumberRanges(l);
  // LineNumberText handles typed text for every decimal column that has no text hook of its own.
  SetBCDSetText(l, LineNumberText);
  // Wraps a member function so it first makes the edited row current, because the entry methods
  // all work on the current row.
  const auto onRow = [this](void (SalesLineEntry::*fn)(const QString&)) {
    return [this, fn](db::RowSet& rs, int row, int, const QString& text) {
      rs.setCurrentRow(row);
      (this->*fn)(text);
    };
  };
  l.setTextHook(u"SPBM"_s, onRow(&SalesLineEntry::GoodsCodeText));
  l.setTextHook(u"YSBM"_s, onRow(&SalesLineEntry::ColourText));
  l.setTextHook(u"ZK"_s, onRow(&SalesLineEntry::DiscountText));
  l.setTextHook(u"TCBM"_s, onRow(&SalesLineEntry::PlanText));
  // typed is true here, so a serial not in stock sends focus back to StepBack, which entry from
  // the box does not do.
  l.setTextHook(u"CHKH"_s, [this](db::RowSet& rs, int row, int, const QString& text) {
    rs.setCurrentRow(row);
    SerialText(text, true);
  });

  for (const auto& [name, column] : LineRecalcColumns()) {
    const LineColumn c = column;
    // Each recalc column's change recomputes its line. The callback recomputes the totals.
    // RecalcOn is passed along so that writes made during fills do not trigger either.
    l.setChangeHook(QString::fromLatin1(name), [this, c](db::RowSet& rs, int row, int) {
      RowSetLine line(rs, row);
      LineColumnChanged(c, line, t_.RecalcOn, [this] { t_.totals().RecalcTotals(true); });
    });
  }
  // JF changes no line amount, so only the totals are recomputed.
  l.setChangeHook(u"JF"_s, [this](db::RowSet&, int, int) {
    if (t_.RecalcOn) t_.totals().RecalcTotals(true);
  });
  // A new colour gives the line the stock cost of that colour.
  l.setChangeHook(u"YSBM"_s, [this](db::RowSet& rs, int row, int) {
    // A new colour looks up the stock cost for the department, goods, colour and serial, and
    // totals are recomputed without the true flag that line-value changes pass.
    if (!t_.RecalcOn || !IsStockGoods(rs.text(row, u"SXBM"_s))) return;
    rs.setValue(row, u"CBJJ"_s,
                GetStockCost(t_.StockDept, rs.text(row, u"SPBM"_s), rs.text(row, u"YSBM"_s), rs.text(row, u"CHKH"_s),
                             t_.database()));
    t_.totals().RecalcTotals(false);
  });
}

// ---------------------------------------------------------------- small rules

bool SalesLineEntry::departmentChosen() {
  // CheckRequired reporting true means the department is empty. Focus then goes to the department
  // box, and the caller gives up.
  if (CheckRequired(t_.ui().window(), t_.headerValue(u"BMBM"_s), u"部门"_s)) {
    t_.ui().focus(Focus::Department);
    return false;
  }
  return true;
}

// False for an out-of-range row as well as for a row with an empty SPBM.
bool SalesLineEntry::lineHasGoods(int row) const {
  const db::RowSet& l = t_.lines();
  return row >= 0 && row < l.rowCount() && !l.text(row, u"SPBM"_s).isEmpty();
}

// Returns -1 on a closed or audited ticket. XH is the row count after appending, so with 3 lines
// the new one gets XH 4.
int SalesLineEntry::AppendLine() {
  if (!t_.isOpen() || t_.isAudited()) return -1;
  db::RowSet& l = t_.lines();
  const int r = l.appendRow();
  l.setValue(r, u"XH"_s, l.rowCount());
  return r;
}

// Undoes the append made by newLineIfFilled when the lookup left the new line empty. This happens
// only when exactly one row was added and it still has no SPBM, and the previous current row is
// then restored.
void SalesLineEntry::TakeBackUnfilledLine(int rowsBefore, int currentBefore) {
  db::RowSet& l = t_.lines();
  const int added = l.rowCount() - 1;
  if (l.rowCount() != rowsBefore + 1 || lineHasGoods(added)) return;
  l.deleteRow(added);
  l.setCurrentRow(currentBefore);
}

// Reuses the current line when it has no goods yet. Otherwise it appends a line, which returns -1
// on a closed or audited ticket.
int SalesLineEntry::LineForPickedGoods() {
  const int row = t_.lines().currentRow();
  return row >= 0 && !lineHasGoods(row) ? row : AppendLine();
}

// A snapshot of every field in field order, so AppendLineWith can copy it by index.
QVariantList SalesLineEntry::LineValues(int row) const {
  const db::RowSet& l = t_.lines();
  QVariantList values;
  for (int c = 0; c < l.fieldCount(); ++c) values << l.value(row, c);
  return values;
}

// ID and XH are skipped case-insensitively, so the copy keeps the number AppendLine gave it.
// Values beyond the field count are ignored.
int SalesLineEntry::AppendLineWith(const QVariantList& values) {
  const int r = AppendLine();
  if (r < 0) return r;
  db::RowSet& l = t_.lines();
  for (int c = 0; c < l.fieldCount() && c < values.size(); ++c) {
    const QString& name = l.field(c).name;
    if (name.compare(u"ID"_s, Qt::CaseInsensitive) == 0 || name.compare(u"XH"_s, Qt::CaseInsensitive) == 0) continue;
    l.setValue(r, c, values.at(c));
  }
  return r;
}

// With no current row, or a current line that already holds goods, a new line is appended. An
// empty current line is reused.
int SalesLineEntry::newLineIfFilled() {
  db::RowSet& l = t_.lines();
  const int cur = l.currentRow();
  if (cur < 0 || lineHasGoods(cur)) return AppendLine();
  return cur;
}

// A goods tax rate of 0 is replaced by the RT setting when that setting is positive. For example,
// goods RT 0 with setting 13 gives 13, while goods RT 6 stays 6.
double SalesLineEntry::taxRate(const db::Rows& goods) const {
  const double rt = goods.number(0, u"RT"_s);
  if (rt == 0 && app().settings.RT > 0) return app().settings.RT;
  return rt;
}

// Writes the goods' fields into the line with RecalcOn guarded, so no change hook recomputes the
// line halfway through. Colour, serial and supplier are cleared for the caller to set, and SL is
// set to 1.
void SalesLineEntry::fillFromGoods(int row, const db::Rows& g, bool bySerial) {
  db::RowSet& l = t_.lines();
  GuardOff off(t_.RecalcOn);
  l.setValue(row, u"SPBM"_s, g.value(0, u"BM"_s));
  l.setValue(row, u"SPTM"_s, g.value(0, u"TM"_s));
  for (const char* c : {"SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "JLDW", "BXQX"}) {
    const QString to = QString::fromLatin1(c);
    // Only SPMC takes a differently named goods column, MC. The others are read under their own
    // names.
    l.setValue(row, to, g.value(0, to == u"SPMC" ? u"MC"_s : to));
  }
  const int months = int(g.integer(0, u"BXQX"_s));
  QVariant until;
  if (months > 0)
    until = QDateTime(bySerial ? t_.DateBox.addDays(30 * months) : t_.DateBox.addMonths(months), QTime(0, 0));
  l.setValue(row, u"BXQZ"_s, until);
  l.setValue(row, u"JFGZ"_s, g.value(0, u"JFGZ"_s));
  l.setValue(row, u"ZPCX"_s, g.value(0, u"ZPCX"_s));
  for (const char* c : {"YSBM", "YSMC", "CHKH", "DWBM", "DWMC"}) l.setValue(row, QString::fromLatin1(c), QString());
  l.setValue(row, u"JF"_s, g.flag(0, u"JF_FLAG"_s) ? u"T"_s : u"F"_s);
  l.setValue(row, u"ZP"_s, g.flag(0, u"ZP_FLAG"_s) ? u"T"_s : u"F"_s);
  l.setValue(row, u"DZ"_s, g.flag(0, u"DZ_FLAG"_s) ? u"T"_s : u"F"_s);
  l.setValue(row, u"RT"_s, taxRate(g));
  l.setValue(row, u"SL"_s, 1);
  l.setValue(row, u"YJ"_s, QVariant());
  l.setValue(row, u"YJ_HS"_s, QVariant());
  l.setValue(row, u"DJ_LSJ"_s, g.number(0, u"LSJ"_s));
  l.setValue(row, u"DJ_ZDJ"_s, g.number(0, u"ZDJ"_s));
  t_.LastGoodsName = g.text(0, u"MC"_s);
}

// ---------------------------------------------------------------- price order

void SalesLineEntry::PriceLine(int row, bool entering) {
  // Price sources are tried in order: the customer's last sale price when LastPrice is set, then
  // the special price, the department price and the goods' PriceField column. The first one above
  // 0 wins. With entering set, the line and totals recompute through the hooks. Without it, only
  // the line is recomputed, and RecalcOn is left off for RepriceAll.
  db::RowSet& l = t_.lines();
  const QString code = l.text(row, u"SPBM"_s);
  if (code.isEmpty()) return;
  db::Database& db = t_.database();
  const Settings& s = app().settings;
  // Off so that the price writes below do not fire the change hooks one by one.
  t_.RecalcOn = false;
  // A line priced afresh has had no discount given on its new price yet.
  RowSetLine(l, row).setDiscountMemo(std::nullopt);
  // GetLastSalePrice writes the last sale's fields into the line through the callback. A price
  // above 0 then recomputes the line from SL, along with the totals only when entering.
  if (t_.LastPrice) {
    const double last = GetLastSalePrice(
        t_.headerText(u"DWBM"_s), code, [&](const QString& f, const QVariant& v) { l.setValue(row, f, v); }, db);
    if (last > 0) {
      RowSetLine line(l, row);
      t_.RecalcOn = true;
      if (entering) {
        LineColumnChanged(LineColumn::SL, line, t_.RecalcOn, [this] { t_.totals().RecalcTotals(true); });
      } else {
        RecalcLine(LineColumn::SL, line, t_.RecalcOn);
        t_.RecalcOn = false;
      }
      return;
    }
  }
  double p = GetSpecialPrice(t_.StockDept, code, t_.PriceField, app().BusinessDate, db);
  // Any special price above 0 clears DZ and JF before the fallbacks are tried, so its line later
  // gets ZK 100.
  if (p > 0) {
    // A special price takes no whole-ticket discount and earns no points.
    l.setValue(row, u"DZ"_s, u"F"_s);
    l.setValue(row, u"JF"_s, u"F"_s);
  }
  // A price of 0 moves on to the next source, so goods without any price end up priced at 0.
  if (p == 0) p = GetDepartmentPrice(t_.StockDept, code, t_.PriceField, db);
  if (p == 0) p = GetGoodsField(t_.PriceField, code, db);
  // The ticket discount applies only to lines whose DZ is T. Others get 100.
  const double zk = l.text(row, u"DZ"_s) == u"T" ? t_.TicketDiscount : 100;
  l.setValue(row, u"ZK"_s, zk);
  // The undiscounted price is the one of this customer's price: a re-priced line comes out as the
  // line entered for the new customer would, never with the list price the previous one had.
  l.setValue(row, u"YJ"_s, QVariant());
  l.setValue(row, u"YJ_HS"_s, QVariant());
  // On an undiscounted sale, the list price DJ_LSJ becomes the undiscounted price in whichever
  // column, YJ or YJ_HS, the SJ_GZFS setting names.
  if (zk == 100 && t_.kind().sale) {
    if (s.SJ_GZFS == u"DJ") l.setValue(row, u"YJ"_s, l.number(row, u"DJ_LSJ"_s));
    if (s.SJ_GZFS == u"DJ_HS") l.setValue(row, u"YJ_HS"_s, l.number(row, u"DJ_LSJ"_s));
  }
  if (entering) {
    t_.RecalcOn = true;  // the basis column's change recomputes the line, then the totals
    l.setValue(row, s.SJ_GZFS, p);
  } else {
    l.setValue(row, s.SJ_GZFS, p);
    RowSetLine line(l, row);
    RecalcLineFrom(u"SJ"_s, line);
  }
}

// Lists the same lookups PriceLine makes, in the same order, for read-ahead. A lookup that throws
// db::DbError ends the list with what was built so far.
std::vector<db::SqlCondition> SalesLineEntry::PriceLineStatements(const QString& goodsCode) const {
  db::Database& db = t_.database();
  std::vector<db::SqlCondition> s;
  try {
    if (t_.LastPrice) s.push_back(LastSalePriceStatement(t_.headerText(u"DWBM"_s), goodsCode, db));
    s.push_back(SpecialPriceStatement(t_.StockDept, goodsCode, t_.PriceField, app().BusinessDate, db));
    s.push_back(DepartmentPriceStatement(t_.StockDept, goodsCode, t_.PriceField));
    s.push_back(GoodsFieldStatement(t_.PriceField, goodsCode));
  } catch (const db::DbError&) {
    // A price column the lookups refuse: PriceLine tells it where it asks.
  }
  return s;
}

// ---------------------------------------------------------------- A: the entry box

void SalesLineEntry::EntryBoxEnter(const QString& typed) {
  // Empty text moves focus to the salesperson box when pos.BX is set, otherwise to the finalize
  // button.
  if (!t_.isOpen() || t_.isAudited()) return;
  const QString text = EntryBoxText(t_.kind(), typed);
  if (text.isEmpty()) {
    t_.ui().focus(t_.pos.BX ? Focus::Salesperson : Focus::FinalizeButton);
    return;
  }
  db::RowSet& l = t_.lines();
  // Creates a line when none is current, so every path below has a row.
  if (l.currentRow() < 0) AppendLine();
  const int row = l.currentRow();
  // "+3" sets the current line's SL to "3". A plain decimal goes to the typed-price column unless
  // prices are read-only. Any other text of under 14 characters is a goods lookup in mode 3, and
  // anything longer is treated as a serial.
  if (IsPlusNumber(text)) {
    l.setText(row, u"SL"_s, text.mid(1));
  } else if (IsDecimalText(text) && !t_.rights.pricesReadOnly) {
    l.setText(row, TypedPriceColumn(), text);
  } else {
    const int rowsBefore = l.rowCount();
    newLineIfFilled();
    if (text.size() < 14) FindGoods(text, 3);
    else SerialText(text, false);
    // When the lookup found nothing, the line newLineIfFilled appended is taken back.
    TakeBackUnfilledLine(rowsBefore, row);
  }
}

// ---------------------------------------------------------------- B: goods lookup

db::Rows LookupGoods(db::Database& db, const QString& stockDept, const QString& text, int mode, bool fastSearch,
                     bool negativeStock) {
  // The goods that match, each with the department's stock summed for it alone (SPBM and SL
  // stay empty without a stock row), as the goods joined to the department's summed stock.
  const QString stock = u" from KC_KCDTB K where K.BMBM=? and K.SPBM=S.BM"_s + (negativeStock ? QString() : u" and K.KCSL>0"_s);
  // Each goods row gets two correlated subqueries on the department's stock: max(K.SPBM), which is
  // null without a stock row, and sum(K.KCSL) as SL. That is why stockDept is bound twice.
  QString sql = u"select * from (select S.*,(select max(K.SPBM)"_s + stock + u") as SPBM,(select sum(K.KCSL)"_s + stock +
                u") as SL\nfrom BM_SP S where\n"_s;
  QVariantList args{stockDept, stockDept};
  // Mode 1 matches the code exactly. Fast search matches barcode or code. Otherwise the JP column
  // is also searched for the text as a substring.
  if (mode == 1) {
    sql += u"S.BM=?"_s;
    args << text;
  } else if (fastSearch) {
    sql += u"(S.TM=? or S.BM=?)"_s;
    args << text << text;
  } else {
    const db::SqlCondition initials = db::substringTest(db, u"BM_SP"_s, u"S"_s, {u"JP"_s}, db::ContainsPattern(text));
    sql += u"(S.TM=? or S.BM=? or ("_s + initials.sql + u"))"_s;
    args << text << text << initials.args;
  }
  sql += u"\nand S.QY_FLAG=?) G"_s;
  args << u"T"_s;
  if (!negativeStock) {
    // Only goods in stock in the department, and fee goods.
    sql += u" where (G.SL>0 or G.SXBM=?)"_s;
    // Without negative stock, both subqueries count only rows with KCSL>0, and the outer filter
    // drops goods whose summed SL is not above 0 unless their SXBM is F.
    args << u"F"_s;
  }
  // The chooser lists the matches in LB, BM order, and a single match is taken directly.
  sql += u" order by G.LB,G.BM"_s;
  return db.query(sql, args);
}

bool SalesLineEntry::FindGoods(const QString& text, int mode) {
  // mode 2, text typed in the grid's goods-code cell, returns focus to StepBack on failure. The
  // other modes leave focus where it is.
  if (!t_.isOpen() || t_.isAudited() || !departmentChosen()) return false;
  db::Database& db = t_.database();
  const Settings& s = app().settings;
  const db::Rows found = LookupGoods(db, t_.StockDept, text, mode, t_.FastSearch, s.ALLOW_FKC);
  QWidget* w = t_.ui().window();
  if (found.empty()) {
    ui::warning(u"无符合条件的商品！"_s, u"提示："_s, w);
    if (mode == 2) t_.ui().focus(Focus::StepBack);
    return false;
  }
  int pick = 0;
  // Two or more matches open the chooser, and cancelling it aborts. The chosen index is clamped
  // below as a guard.
  if (found.size() >= 2 && !t_.ui().chooseGoodsRow(found, t_.PriceField, pick)) {
    if (mode == 2) t_.ui().focus(Focus::StepBack);
    return false;
  }
  pick = std::clamp(pick, 0, found.size() - 1);
  // A one-row Rows with the same columns, so fillFromGoods and later reads use row 0.
  const db::Rows goods(found.columns(), {found.data().at(size_t(pick))});
  db::RowSet& l = t_.lines();
  if (l.currentRow() < 0) AppendLine();
  const int row = l.currentRow();
  const QString code = goods.text(0, u"BM"_s);
  // The goods' stock rows and its prices, asked for one by one below, read in one round trip.
  const db::SqlCondition stockRows{u"select * from KC_KCDTB where BMBM=?\nand SPBM=?"_s, {t_.StockDept, code}};
  std::vector<db::SqlCondition> ahead{stockRows};
  for (db::SqlCondition& p : PriceLineStatements(code)) ahead.push_back(std::move(p));
  // readAhead stays alive until the function returns, covering the stock query below and
  // PriceLine's price lookups.
  const db::Database::ReadAhead readAhead(db, ahead);
  {
    GuardOff off(t_.RecalcOn);
    fillFromGoods(row, goods, false);
    // One stock row in the department gives the line its colour, supplier and serial at once.
    const db::Rows stock = db.query(stockRows.sql, stockRows.args);
    // Only a department holding exactly one stock row of the goods fixes colour, supplier, serial
    // and cost. With several rows they stay empty for picking, and cost stays 0.
    double cost = 0;
    if (stock.size() == 1) {
      for (const char* c : {"YSBM", "YSMC", "DWBM", "DWMC", "CHKH"})
        l.setValue(row, QString::fromLatin1(c), stock.text(0, QString::fromLatin1(c)));
      cost = stock.number(0, u"CBJJ"_s);
    }
    // With negative stock allowed, goods with no stock cost fall back to their JJ.
    if (s.ALLOW_FKC && cost == 0) cost = goods.number(0, u"JJ"_s);
    l.setValue(row, u"CBJJ"_s, cost);
  }
  // entering is true, so the price write recomputes the line and then the totals.
  PriceLine(row, true);
  // With Input_Auto set, a line that has no colour and no serial yet opens the serial picker
  // straight away.
  if (s.Input_Auto && l.text(row, u"YSBM"_s).isEmpty() && l.text(row, u"CHKH"_s).isEmpty()) PickSerialNumbers();
  return true;
}

void SalesLineEntry::GoodsCodeText(const QString& text) { FindGoods(text, 2); }

// ---------------------------------------------------------------- C: serial numbers

void SalesLineEntry::SerialText(const QString& text, bool typed) {
  // There are two paths. A line already holding goods takes the serial after it is checked against
  // stock. An empty line is filled from the goods that hold the serial.
  if (!t_.isOpen() || t_.isAudited() || !departmentChosen()) return;
  db::RowSet& l = t_.lines();
  if (l.currentRow() < 0) AppendLine();
  const int row = l.currentRow();
  db::Database& db = t_.database();
  QWidget* w = t_.ui().window();
  const QString notInStock = u"该[串号卡号]在库存中不存在！"_s;
  if (lineHasGoods(row)) {
    const QString kind = l.text(row, u"SXBM"_s);
    if (!AllowSerialInput(w, kind, true)) return;
    if (!CheckColorInput(w, kind, l.text(row, u"YSBM"_s))) {
      t_.ui().focus(Focus::GridColour);
      return;
    }
    double cost = 0;
    // The serial must exist in stock for this department, goods and colour. typed decides whether
    // focus returns to StepBack.
    if (!TryGetStockCost(t_.StockDept, l.text(row, u"SPBM"_s), l.text(row, u"YSBM"_s), text, cost, db)) {
      ui::warning(notInStock, u"提示："_s, w);
      if (typed) t_.ui().focus(Focus::StepBack);
      return;
    }
    l.setValue(row, u"CBJJ"_s, cost);
    l.setValue(row, u"CHKH"_s, text);
    // The cost changed: the line's sales cost must follow before the ticket is saved.
    t_.totals().RecalcTotals(false);
    return;
  }
  // Only positive stock in this department is searched. When several goods or colours hold the
  // serial, the first by SPBM and then YSBM is used.
  const db::Rows stock =
      db.query(u"select * from KC_KCDTB where CHKH=? and KCSL>0 and BMBM=? order by SPBM,YSBM"_s, {text, t_.StockDept});
  // The goods and its prices, asked for one by one below, read in one round trip.
  const db::SqlCondition goodsRow{u"select * from BM_SP where BM=?"_s, {stock.text(0, u"SPBM"_s)}};
  // With no stock row, nothing is read ahead and goods stays empty, which leads to the
  // not-in-stock warning below.
  std::vector<db::SqlCondition> ahead{goodsRow};
  if (!stock.empty())
    for (db::SqlCondition& p : PriceLineStatements(stock.text(0, u"SPBM"_s))) ahead.push_back(std::move(p));
  const db::Database::ReadAhead readAhead(db, stock.empty() ? std::vector<db::SqlCondition>() : ahead);
  const db::Rows goods = stock.empty() ? db::Rows() : db.query(goodsRow.sql, goodsRow.args);
  if (goods.empty()) {
    ui::warning(notInStock, u"提示："_s, w);
    t_.ui().focus(Focus::StepBack);
    return;
  }
  {
    GuardOff off(t_.RecalcOn);
    // bySerial is true, so the warranty date counts 30 days per month.
    fillFromGoods(row, goods, true);
    for (const char* c : {"YSBM", "YSMC", "DWBM", "DWMC"})
      l.setValue(row, QString::fromLatin1(c), stock.text(0, QString::fromLatin1(c)));
    l.setValue(row, u"CHKH"_s, text);
    double cost = stock.number(0, u"CBJJ"_s);
    if (app().settings.ALLOW_FKC && cost == 0) cost = goods.number(0, u"JJ"_s);
    l.setValue(row, u"CBJJ"_s, cost);
  }
  PriceLine(row, true);
}

// ---------------------------------------------------------------- D: colour

int SalesLineEntry::lineTakingColour() {
  // Returns the current row when it can take a colour, or -1. The line needs a goods code, and
  // AllowColorInput must accept its SXBM.
  if (!t_.isOpen() || t_.isAudited()) return -1;
  db::RowSet& l = t_.lines();
  const int row = l.currentRow();
  if (row < 0) return -1;
  QWidget* w = t_.ui().window();
  if (CheckRequired(w, l.value(row, u"SPBM"_s), u"商品编码"_s)) {
    t_.ui().focus(Focus::GridGoodsCode);
    return -1;
  }
  return AllowColorInput(w, l.text(row, u"SXBM"_s), true) ? row : -1;
}

// Writing YSBM fires its change hook, which re-reads the stock cost when RecalcOn is on. On a sale
// with Input_Auto, the serial picker follows.
void SalesLineEntry::takeColour(int row, const QString& code, const QString& name) {
  db::RowSet& l = t_.lines();
  l.setValue(row, u"YSMC"_s, name);
  l.setValue(row, u"YSBM"_s, code);
  if (app().settings.Input_Auto && t_.kind().sale) PickSerialNumbers();
}

void SalesLineEntry::ColourText(const QString& text) {
  const int row = lineTakingColour();
  if (row < 0) return;
  db::RowSet& l = t_.lines();
  // Empty text clears the colour. Nothing is looked up, and the serial picker is not opened.
  if (text.isEmpty()) {
    l.setValue(row, u"YSMC"_s, QString());
    l.setValue(row, u"YSBM"_s, QString());
    return;
  }
  QString code, name;
  // When the text does not settle on one colour, the callback lets the cashier choose among this
  // goods' colours in the department's stock, and cancelling leaves the line unchanged.
  if (!FindColour(t_.database(), text, code, name, [&](QString& c, QString& n) {
        return t_.ui().chooseColor(l.text(row, u"SPBM"_s), text, t_.StockDept, c, n);
      }))
    return;
  takeColour(row, code, name);
}

void SalesLineEntry::ChooseColour() {
  const int row = lineTakingColour();
  if (row < 0) return;
  QString code, name;
  // The sale picks among the colours in stock, the return among all colours.
  const bool chosen = t_.kind().sale
                          ? t_.ui().chooseColor(t_.lines().text(row, u"SPBM"_s), QString(), t_.StockDept, code, name)
                          : t_.ui().chooseCode(u"商品颜色"_s, u"BM_YS"_s, QString(), code, name);
  // Only a colour actually chosen is written.
  if (chosen) takeColour(row, code, name);
}

// ---------------------------------------------------------------- E, F: discount and plan type

void SalesLineEntry::DiscountText(const QString& text) {
  // Typed discounts are capped at kTypedDiscountAtMost on top of the ZK field's usual range.
  if (!t_.isOpen() || t_.isAudited()) return;
  db::RowSet& l = t_.lines();
  const int row = l.currentRow();
  if (row < 0) return;
  DecimalField d = decimalFieldOf(l, row, l.fieldIndex(u"ZK"_s));
  d.range.atMost = kTypedDiscountAtMost;
  if (InvalidNumber(d, text)) return;
  // Checked after the number is validated, so malformed text gets the number message rather than
  // this one.
  if (l.text(row, u"DZ"_s) != u"T") {
    ui::warning(u"该商品不允许打折！"_s, u"提示："_s, t_.ui().window());
    return;
  }
  // An emptied discount keeps the line as it is.
  if (text.trimmed().isEmpty()) return;
  // Text that does not parse as a plain decimal is taken as 100.
  const double zk = parsePlainDecimal(QStringView(text).trimmed()).value_or(100);
  if (RefuseLineChange(l, row, LineColumn::ZK, zk)) return;
  l.setValue(row, u"ZK"_s, zk);
}

// Looks for a plan by exact BM or by JP containing the text. A single match is taken, and no match
// or several open the chooser with the text.
void SalesLineEntry::PlanText(const QString& text) {
  if (!t_.isOpen() || t_.isAudited() || text.isEmpty()) return;
  db::RowSet& l = t_.lines();
  const int row = l.currentRow();
  if (row < 0) return;
  db::Database& db = t_.database();
  const db::Rows c = db.query(u"select BM,MC from BM_TCLX where BM=? or JP "_s + db.dialect().like() + u" ?"_s,
                              {text, db::ContainsPattern(text)});
  QString code, name;
  if (c.size() == 1) {
    code = c.text(0, u"BM"_s);
    name = c.text(0, u"MC"_s);
  } else if (!t_.ui().chooseCode(u"套餐类型"_s, u"BM_TCLX"_s, text, code, name)) {
    return;
  }
  l.setValue(row, u"TCBM"_s, code);
  l.setValue(row, u"TCMC"_s, name);
}

void SalesLineEntry::ChoosePlan() {
  // Without a current row nothing is chosen, and a cancelled chooser writes nothing.
  if (!t_.isOpen() || t_.isAudited()) return;
  db::RowSet& l = t_.lines();
  const int row = l.currentRow();
  QString code, name;
  if (row < 0 || !t_.ui().chooseCode(u"套餐类型"_s, u"BM_TCLX"_s, QString(), code, name)) return;
  l.setValue(row, u"TCBM"_s, code);
  l.setValue(row, u"TCMC"_s, name);
}

// ---------------------------------------------------------------- G: serial picker

void SalesLineEntry::PickSerialNumbers() {
  // Requires a goods code and a serial-taking SXBM. The picker's mode is 1 when the header LX
  // equals kRetail and 0 otherwise.
  if (!t_.isOpen() || t_.isAudited()) return;
  db::RowSet& l = t_.lines();
  const int row = l.currentRow();
  if (row < 0) return;
  if (CheckRequired(t_.ui().window(), l.value(row, u"SPBM"_s), u"商品编码"_s)) {
    t_.ui().focus(Focus::GridGoodsCode);
    return;
  }
  if (!AllowSerialInput(nullptr, l.text(row, u"SXBM"_s), false)) return;
  std::vector<SerialPick> picks;
  const int mode = t_.headerText(u"LX"_s) == QString::fromUtf16(kRetail) ? 1 : 0;
  if (!t_.ui().pickSerialNumbers(l, t_.StockDept, mode, picks) || picks.empty()) return;
  {
    GuardOff off(t_.RecalcOn);
    // The line's values are taken before any pick is written, so each extra line copies the
    // original line and not an earlier pick.
    const QVariantList before = LineValues(row);
    int target = row;
    // Three picks fill the current line and append two copies. Each line gets its own serial,
    // colour, supplier and cost, with SL 1, and is recomputed from SJ.
    for (size_t i = 0; i < picks.size(); ++i) {
      if (i > 0) {
        target = AppendLineWith(before);
        // A refused append ends the loop, and the picks already written stay.
        if (target < 0) break;
      }
      const SerialPick& p = picks[i];
      l.setValue(target, u"YSBM"_s, p.YSBM);
      l.setValue(target, u"YSMC"_s, p.YSMC);
      l.setValue(target, u"CHKH"_s, p.CHKH);
      l.setValue(target, u"DWBM"_s, p.DWBM);
      l.setValue(target, u"DWMC"_s, p.DWMC);
      l.setValue(target, u"CBJJ"_s, p.CBJJ);
      l.setValue(target, u"SL"_s, 1);
      RowSetLine line(l, target);
      RecalcLineFrom(u"SJ"_s, line);
    }
  }
  // The totals are recomputed once for all the picked lines.
  t_.RecalcOn = true;
  t_.totals().RecalcTotals(true);
}

// ---------------------------------------------------------------- H: goods picker

void SalesLineEntry::ChooseGoods() {
  // Each chosen code gets a line of its own, either the current empty line or a new one, and is
  // then looked up by exact code. A refused line stops the rest.
  if (!t_.isOpen() || t_.isAudited() || !departmentChosen()) return;
  QStringList codes;
  if (!t_.ui().chooseStockGoods(t_.StockDept, t_.PriceField, codes)) return;
  for (const QString& code : codes) {
    if (LineForPickedGoods() < 0) return;
    FindGoods(code, 1);
  }
}

// ---------------------------------------------------------------- I: split-off of the current line

void SalesLineEntry::SplitOffLine() {
  // Nothing happens unless the split-off returns an item code.
  if (!t_.isOpen() || t_.isAudited() || !departmentChosen()) return;
  SplitOffResult r;
  if (!t_.ui().splitOffLine(r) || r.itemCode.isEmpty()) return;
  db::RowSet& l = t_.lines();
  const int cur = l.currentRow();
  // The current line is reused when it is empty or already holds the split item. Otherwise the
  // component goes onto a new line.
  if (cur < 0 || (lineHasGoods(cur) && l.text(cur, u"SPBM"_s) != r.itemCode)) AppendLine();
  if (!FindGoods(r.componentCode, 1)) return;
  // When the line found for the component does not carry its serial, SerialText checks and sets it
  // on that line, since the line now has goods.
  if (l.text(l.currentRow(), u"CHKH"_s) != r.componentSerial) SerialText(r.componentSerial, false);
  t_.ui().focus(Focus::GridQuantity);
}

// ---------------------------------------------------------------- J: re-pricing

void SalesLineEntry::RepriceAll() {
  // Each line is re-priced with entering false, and RecalcOn is kept off between lines. On a sale,
  // gift promotions are then applied once per goods code. Finally the current row is restored and
  // the totals are recomputed once.
  db::RowSet& l = t_.lines();
  if (!t_.isOpen() || l.rowCount() == 0) return;
  const int current = l.currentRow();
  {
    GuardOff off(t_.RecalcOn);
    for (int r = 0; r < l.rowCount(); ++r) {
      PriceLine(r, false);
      t_.RecalcOn = false;
    }
    // The gift promotions once every line has its new price: a promotion's own lines are set
    // from the amounts now on the ticket, and re-pricing never undoes a cash-off line.
    std::set<QString> done;
    for (int r = 0; r < l.rowCount() && t_.kind().sale; ++r) {
      const QString goods = l.text(r, u"SPBM"_s);
      // Gift lines are skipped, and each goods code is handled only once, so a goods spread over
      // several lines triggers its promotion a single time.
      if (goods.isEmpty() || l.text(r, u"ZP"_s) == u"T" || done.count(goods)) continue;
      done.insert(goods);
      t_.totals().ApplyGiftPromotion(r);
    }
  }
  l.setCurrentRow(current);
  t_.RecalcOn = true;
  t_.totals().RecalcTotals(false);
}

// ---------------------------------------------------------------- L: deleting lines

bool SalesLineEntry::DeleteLine(int row) {
  // Out-of-range rows are refused. The delete right is checked only for lines holding goods, so an
  // empty line can always be removed.
  db::RowSet& l = t_.lines();
  if (!t_.isOpen() || t_.isAudited() || row < 0 || row >= l.rowCount()) return false;
  // Refused with the right's name, so the cashier knows why the line stays.
  if (t_.rights.lacksDeleteLine && lineHasGoods(row) && t_.LacksRightShown(u"POS_DeleteSP"_s)) return false;
  // Made current first so that RemoveGiftLines works on it. That call can move the current row, so
  // the row to delete is read back afterwards.
  l.setCurrentRow(row);
  if (t_.RecalcOn && t_.kind().sale) {
    t_.totals().RemoveGiftLines(row);
    row = l.currentRow();
  }
  l.deleteRow(row);
  // The totals are recomputed after every deletion, whether or not gift lines went with it.
  t_.totals().RecalcTotals(false);
  return true;
}

}  // namespace till::frontdesk
