#pragma once
// The common rules of the grids and forms: display decimals from GG_TB_XS, dates as
// year-month-day, each operator's own column layout (GG_TB_GS) and frozen columns (GG_TB_LS),
// cost columns hidden from operators who may not see costs, footer sums, the audit locking of
// editable columns and controls, and the price columns a form shows.
//
// Field lists ("DJ,SL") are matched name by name: "DJ" is not in "DJ_HS", "YJ" not in "HYJ".

#include "core/db/RowSet.h"
#include "core/rules/Numbers.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QWidget;

namespace till {

namespace ui {
class DataGrid;
struct GridColumn;
}

// Layout names of the document forms.
namespace layout {
inline constexpr const char* SalesTicket = "XSD_POS";
inline constexpr const char* ReturnTicket = "XTD_POS";
inline constexpr const char* Replenishment = "BHD";
inline constexpr const char* SplitOff = "CLD";
inline constexpr const char* PriceSignOff = "XS_QDYH";
}  // namespace layout

// Column and control tags.
inline constexpr int kTagNoLayoutRow = 1;
inline constexpr int kTagOwnFormat = 2;
inline constexpr int kTagAuditLocked = 5;  // controls with this tag or more lock when audited
inline constexpr int kTagNeverLocked = 99;

// True when the comma-separated list holds the name as one of its entries.
bool FieldListHolds(const QString& list, const QString& name);
// The fixed cost fields ("[JJ][GZJ][CBJJ][KCJE][XSCB][XSML][XSMLL]") and the caller's extra ones,
// each written between square brackets.
bool IsCostField(const QString& field, const QString& extraCostFields = {});

// The rows of GG_TB_XS: a field's decimals come from the first row whose `FW` holds the field
// between commas.
class DisplayDecimals {
 public:
  static DisplayDecimals load();  // through the data module's SQL_DM_1
  // The decimals of a field, or -1 when no row names it.
  int decimalsOf(const QString& field) const;
  // "0." followed by the decimals' zeros; "0.00" for a field without a row.
  QString formatOf(const QString& field) const;

 private:
  std::vector<std::pair<QString, int>> rows_;
};
QString decimalsFormat(int decimals);

// Every decimal or float field of the row set shows and edits with its display decimals.
void ApplyDecimals(db::RowSet& rows);
void ApplyDecimals(db::RowSet& rows, const DisplayDecimals& decimals);

// Applies decimals, the date format, the operator's layout of that name (none without a name)
// and the cost hiding to a grid; see the layout tables above.
void SetupGridColumns(ui::DataGrid* grid, const QString& layoutName, const QString& extraCostFields = {});

// The column and its field are shown or hidden; a cost column (the fixed ones and the extra
// ones) stays hidden while costs are hidden, whatever asks for it.
void ShowGridColumn(ui::DataGrid* grid, int column, bool visible, const QString& extraCostFields = {});

// The layout editor for the grid (TFormSetDisplayStyle), shown modally.
void ShowColumnSetup(ui::DataGrid* grid, const QString& layoutName, const QString& extraCostFields = {});

// Columns whose field the list names take the read-only flag and the title colour.
void SetColumnsReadOnly(ui::DataGrid* grid, const QString& fieldList, bool readOnly, const QColor& titleColor);
// Columns with blue titles and a tag other than 99 take the read-only flag.
void SetBlueColumnsReadOnly(ui::DataGrid* grid, bool readOnly);
// Edit boxes, combo boxes (lookup combos too), memos, push buttons, check boxes and date and
// number boxes of the form whose tag is at least the minimum are enabled or disabled.
void SetControlsEnabled(QWidget* form, bool enabled, int minimumTag);

// Among the price columns (PFJ, LSJ, HYJ, P1..P5, JJ): JJ is hidden while costs are hidden;
// the others show when the list names them and hide when it does not; no list leaves them.
void ShowPriceColumns(ui::DataGrid* grid, const QString& list);
void ShowPriceFields(db::RowSet& rows, const QString& list);

// The form's number-entry handler on every decimal field whose tag is below 2.
void SetBCDSetText(db::RowSet& rows, const db::RowSet::TextHook& handler);
// The number entry of a typed decimal as such a handler: an empty text is null, a number that
// does not fit the field, or that its number range refuses, is refused with the message of the
// number entry (SetFieldNumber).
void FieldNumberEntry(db::RowSet& rows, int row, int col, const QString& text);
// A decimal field of the row set as the number entry checks it: its title, decimals, value and
// number range; a tax rate (a column RT) above kLowestTaxRate.
DecimalField NumberEntryField(const db::RowSet& rows, int row, int col);

// One footer row: sums under the number columns the list names, under the caption field
// "合计" (plain) or "合计(记录:" with the number of rows and ")"; the count follows the rows.
void SetupGridFooter(ui::DataGrid* grid, const QString& captionField, const QString& sumFields, bool plain);

// The up and down buttons of a discount column (`ZK`): a percent a click, never down to 0, on the
// rows `rowAllows` lets through (every row without it).
void SetDiscountUpDown(QList<ui::GridColumn>& columns, std::function<bool(int row)> rowAllows = {});

// Writes every change of the row sets in one transaction: "保存成功！" (not when silent); on a
// failure it rolls back, shows "保存失败！原因：" with the reason and keeps the changes. `checks`
// runs first inside that transaction (row locks, tests that throw a DbError to refuse the save).
bool SaveRowSets(QWidget* window, std::initializer_list<db::RowSet*> sets, bool silent = false,
                 const std::function<void(db::Database&)>& checks = {});

}  // namespace till
