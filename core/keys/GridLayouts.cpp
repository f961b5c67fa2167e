/*
 * Applies the shared display and editing rules to grids, row sets and form controls.
 * FieldListHolds matches comma lists entry by entry, and IsCostField matches bracketed tags; both
 * decide which columns are shown, priced or locked. Each call to DisplayDecimals::load reads the
 * decimals afresh through scratchQuery, and ApplyDecimals and SetupGridColumns then look fields up
 * in that snapshot. SetupGridColumns also reads the operator's frozen count and layout rows, then
 * passes every column's final visibility through ShowGridColumn, so cost hiding is applied last.
 * SaveRowSets commits the database first and only then tells the row sets their updates are done.
 */
#include "core/keys/GridLayouts.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/keys/KeyFilter.h"
#include "core/rules/Numbers.h"
#include "core/ui/DataGrid.h"
#include "core/ui/Messages.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace till {

namespace {

// The fields priceVisibility decides on; JJ among them follows the cost rule, not the caller's
// list.
const char* const kPriceFields = "PFJ,LSJ,HYJ,P1,P2,P3,P4,P5,JJ";

// The scratch query of the data module (or the database itself when there is no data module).
db::Rows scratchQuery(const QString& sql, const QVariantList& args) {
  // Without a data module the query runs straight on the main database.
  if (!FormDM) return mainDb().query(sql, args);
  // The module's query object is shared, so it is closed on the failing path as well as the normal
  // one and the next caller finds it closed.
  Query& q = FormDM->SQL_DM_1;
  try {
    q.open(sql, args);
  } catch (...) {
    q.close();
    throw;
  }
  // The result is taken into a value before the query is closed.
  db::Rows rows = q.rows();
  q.close();
  return rows;
}

}  // namespace

// Both sides are trimmed and compared without case, whole entry against whole name: "DJ, sl" holds
// "SL", while "DJ_HS" does not hold "DJ". An empty or blank name never matches, even against an
// empty entry such as the middle of "A,,B".
bool FieldListHolds(const QString& list, const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty()) return false;
  for (const QString& entry : list.split(u','))
    if (entry.trimmed().compare(n, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Bracketing the name stops partial matches: "JJ" becomes "[JJ]" and is found, but "BJJ" becomes
// "[BJJ]", which is not inside "[CBJJ]".
bool IsCostField(const QString& field, const QString& extraCostFields) {
  if (field.isEmpty()) return false;
  const QString tag = u'[' + field + u']';
  return QStringLiteral("[JJ][GZJ][CBJJ][KCJE][XSCB][XSML][XSMLL]").contains(tag, Qt::CaseInsensitive) ||
         extraCostFields.contains(tag, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------- decimals

QString decimalsFormat(int decimals) { return QStringLiteral("0.") + QString(std::max(decimals, 0), u'0'); }

// Rows keep their query order, and decimalsOf scans them in that order, so the first row naming a
// field wins.
DisplayDecimals DisplayDecimals::load() {
  DisplayDecimals d;
  const db::Rows rows = scratchQuery(QStringLiteral("select FW,XSW from GG_TB_XS"), {});
  for (int r = 0; r < rows.size(); ++r)
    d.rows_.emplace_back(rows.text(r, QStringLiteral("FW")), int(rows.integer(r, QStringLiteral("XSW"))));
  return d;
}

int DisplayDecimals::decimalsOf(const QString& field) const {
  // FW has to carry a comma on both sides of each name: ",DJ,SL," yields SL's decimals for "SL".
  const QString tag = u',' + field + u',';
  for (const auto& [fw, xsw] : rows_)
    if (fw.contains(tag, Qt::CaseInsensitive)) return xsw;
  return -1;
}

QString DisplayDecimals::formatOf(const QString& field) const {
  const int n = decimalsOf(field);
  // A field that no row names falls back to two decimals; a row with 3 gives "0.000".
  return n < 0 ? QStringLiteral("0.00") : decimalsFormat(n);
}

void ApplyDecimals(db::RowSet& rows) { ApplyDecimals(rows, DisplayDecimals::load()); }

void ApplyDecimals(db::RowSet& rows, const DisplayDecimals& d) {
  for (int c = 0; c < rows.fieldCount(); ++c) {
    db::FieldInfo f = rows.field(c);
    // Only decimal and float fields change; integer, date and text fields keep their formats.
    if (f.type != db::FieldType::Decimal && f.type != db::FieldType::Float) continue;
    f.displayFormat = d.formatOf(f.name);
    // The field info is copied, changed and written back, because the row set only changes through
    // setFieldDisplay.
    rows.setFieldDisplay(c, f);
  }
}

// ---------------------------------------------------------------- layouts

void ShowGridColumn(ui::DataGrid* grid, int c, bool visible, const QString& extraCostFields) {
  // Whatever a layout says, costs stay hidden from an operator who may not see them.
  if (app().login.HideCost && IsCostField(grid->column(c).fieldName, extraCostFields)) visible = false;
  grid->setColumnVisible(c, visible);
  db::RowSet* rs = grid->rowSet();
  // A grid with no row set, or a column whose field the row set lacks, gives -1 and changes only
  // the grid.
  const int f = rs ? rs->fieldIndex(grid->column(c).fieldName) : -1;
  // The row set's own flag is written only when it differs, which keeps the field's visibility
  // equal to the column's.
  if (f >= 0 && rs->field(f).visible != visible) {
    db::FieldInfo info = rs->field(f);
    info.visible = visible;
    rs->setFieldDisplay(f, info);
  }
}

// Order matters: formats first, then the layout row's width, visibility and caption, then
// ShowGridColumn, so cost hiding overrides what the layout shows.
void SetupGridColumns(ui::DataGrid* grid, const QString& layoutName, const QString& extraCostFields) {
  const DisplayDecimals decimals = DisplayDecimals::load();
  const QString staff = app().login.StaffCode;
  db::Rows layoutRows;
  if (!layoutName.isEmpty()) {
    const db::Rows ls = scratchQuery(QStringLiteral("select LS from GG_TB_LS where CZYBM=? and BBName=?"), {staff, layoutName});
    // With no LS row nothing is frozen.
    const int frozen = ls.empty() ? 0 : int(ls.integer(0, QStringLiteral("LS")));
    // A count that would freeze every column is ignored.
    if (frozen > 0 && frozen < grid->columnCount()) grid->setFrozenColumns(frozen);
    // The layout rows are keyed by XH, which is compared with the column index below.
    layoutRows = scratchQuery(QStringLiteral("select * from GG_TB_GS where CZYBM=? and BBName=? order by XH"),
                              {staff, layoutName});
  }
  for (int c = 0; c < grid->columnCount(); ++c) {
    const ui::GridColumn& col = grid->column(c);
    const db::FieldInfo* field = grid->fieldOf(c);
    // Columns tagged kTagOwnFormat keep their own format; every other number column takes its
    // display decimals and a right-aligned title.
    if (grid->isNumberColumn(c) && col.tag != kTagOwnFormat) {
      grid->setColumnDisplayFormat(c, decimals.formatOf(col.fieldName));
      // The column is copied, changed and set back whole.
      ui::GridColumn right = grid->column(c);
      right.titleAlignment = Qt::AlignRight | Qt::AlignVCenter;
      grid->setColumn(c, right);
    } else if (field && field->type == db::FieldType::Date) {
      grid->setColumnDisplayFormat(c, QStringLiteral("yyyy-MM-dd"));
    }
    // Read after the format changes; a column without a layout row keeps its current visibility.
    bool visible = grid->column(c).visible;
    for (int r = 0; r < layoutRows.size(); ++r) {
      // Only the first layout row whose XH equals the column index applies.
      if (layoutRows.integer(r, QStringLiteral("XH")) != c) continue;
      grid->setColumnWidth(c, int(layoutRows.integer(r, QStringLiteral("DisplayWidth"))));
      // Only "T" shows the column; any other value, including empty, hides it.
      visible = layoutRows.text(r, QStringLiteral("AllowDisplay")) == u"T";
      const QString caption = layoutRows.text(r, QStringLiteral("DisplayName_New"));
      // An empty DisplayName_New keeps the existing caption.
      if (!caption.isEmpty()) grid->setColumnCaption(c, caption);
      break;
    }
    ShowGridColumn(grid, c, visible, extraCostFields);
  }
}

void SetColumnsReadOnly(ui::DataGrid* grid, const QString& fieldList, bool readOnly, const QColor& titleColor) {
  for (int c = 0; c < grid->columnCount(); ++c) {
    if (!FieldListHolds(fieldList, grid->column(c).fieldName)) continue;
    // Each named column takes both the flag and the colour. The colour matters later, because
    // SetBlueColumnsReadOnly picks columns by it.
    grid->setColumnReadOnly(c, readOnly);
    grid->setColumnTitleColor(c, titleColor);
  }
}

void SetBlueColumnsReadOnly(ui::DataGrid* grid, bool readOnly) {
  for (int c = 0; c < grid->columnCount(); ++c) {
    const ui::GridColumn& col = grid->column(c);
    // Columns are found by their title colour rather than by name; kTagNeverLocked exempts a
    // column whatever its colour.
    if (col.titleColor == ui::editableTitleColor() && col.tag != kTagNeverLocked) grid->setColumnReadOnly(c, readOnly);
  }
}

void SetControlsEnabled(QWidget* form, bool enabled, int minimumTag) {
  for (QWidget* w : form->findChildren<QWidget*>()) {
    // Tags below the minimum are skipped. With kTagAuditLocked (5) as the minimum, a control
    // tagged 4 keeps its state.
    if (ui::tagOf(w) < minimumTag) continue;
    // Only these widget kinds change; labels, grids and containers are left as they are.
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QPushButton*>(w) || qobject_cast<QCheckBox*>(w) ||
        qobject_cast<QAbstractSpinBox*>(w))
      w->setEnabled(enabled);
  }
}

namespace {

// The visibility a price column or field takes, or -1 to leave it.
int priceVisibility(const QString& field, const QString& list) {
  // Returns -1 to leave, 0 to hide and 1 to show. Fields outside kPriceFields are always left.
  if (!FieldListHolds(QLatin1String(kPriceFields), field)) return -1;
  // JJ is never shown by the list; it is only hidden, and only while costs are hidden.
  if (field.compare(u"JJ", Qt::CaseInsensitive) == 0) return app().login.HideCost ? 0 : -1;
  // With list "PFJ,P1": P1 gives 1, LSJ gives 0; an empty list leaves every column except JJ.
  if (list.isEmpty()) return -1;
  return FieldListHolds(list, field) ? 1 : 0;
}

}  // namespace

void ShowPriceColumns(ui::DataGrid* grid, const QString& list) {
  for (int c = 0; c < grid->columnCount(); ++c) {
    const int v = priceVisibility(grid->column(c).fieldName, list);
    // Only the grid column changes; the row set field keeps its flag.
    if (v >= 0) grid->setColumnVisible(c, v == 1);
  }
}

void ShowPriceFields(db::RowSet& rows, const QString& list) {
  for (int c = 0; c < rows.fieldCount(); ++c) {
    const int v = priceVisibility(rows.field(c).name, list);
    if (v < 0) continue;
    db::FieldInfo f = rows.field(c);
    f.visible = v == 1;
    rows.setFieldDisplay(c, f);
  }
}

void SetBCDSetText(db::RowSet& rows, const db::RowSet::TextHook& handler) {
  for (int c = 0; c < rows.fieldCount(); ++c) {
    const db::FieldInfo& f = rows.field(c);
    // Tags below kTagOwnFormat (0 and kTagNoLayoutRow) receive the hook; tag 2 and above keep
    // their own entry.
    if (f.type == db::FieldType::Decimal && f.tag < kTagOwnFormat) rows.setTextHook(f.name, handler);
  }
}

DecimalField NumberEntryField(const db::RowSet& rows, int row, int col) {
  const db::FieldInfo& f = rows.field(col);
  DecimalField d;
  d.displayLabel = f.title();
  d.size = f.decimals;
  // Only a column named RT gets the tax-rate bound.
  if (f.name.compare(u"RT", Qt::CaseInsensitive) == 0) d.above = kLowestTaxRate;
  d.value = rows.value(row, col);
  d.range = rows.numberRange(row, col);
  return d;
}

void FieldNumberEntry(db::RowSet& rows, int row, int col, const QString& text) {
  DecimalField d = NumberEntryField(rows, row, col);
  // The cell receives d.value as SetFieldNumber leaves it.
  SetFieldNumber(d, text);
  rows.setValue(row, col, d.value);
}

void SetupGridFooter(ui::DataGrid* grid, const QString& captionField, const QString& sumFields, bool plain) {
  grid->setFooterFont(QFont(QStringLiteral("宋体"), 9));
  grid->setFooterVisible(true);
  for (int c = 0; c < grid->columnCount(); ++c) {
    const QString& name = grid->column(c).fieldName;
    ui::FooterCell cell;
    // A named column that is not a number column gets no sum.
    if (FieldListHolds(sumFields, name) && grid->isNumberColumn(c)) {
      cell.kind = ui::FooterKind::Sum;
    } else if (!captionField.isEmpty() && name.compare(captionField, Qt::CaseInsensitive) == 0) {
      // The count follows the rows: a reload or a new line shows the number it has now.
      cell = plain ? ui::FooterCell{ui::FooterKind::Text, QStringLiteral("合计"), {}}
                   : ui::FooterCell{ui::FooterKind::Count, QStringLiteral("合计(记录:"), QStringLiteral(")")};
    }
    // Every column is set, and ordinary columns get an empty default cell, so earlier footers are
    // replaced.
    grid->setColumnFooter(c, cell);
  }
}

bool SaveRowSets(QWidget* window, std::initializer_list<db::RowSet*> sets, bool silent,
                 const std::function<void(db::Database&)>& checks) {
  db::Database& db = mainDb();
  try {
    // Leaving this block by an exception before commit() ends the transaction without committing.
    db::Database::Transaction tx(db);
    // The checks run inside the transaction before any write; a DbError thrown from them refuses
    // the whole save.
    if (checks) checks(db);
    for (db::RowSet* rs : sets) rs->applyUpdates(db);
    tx.commit();
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("保存失败！原因：") + db::FailedActionText(e), QStringLiteral("提示："), window);
    return false;
  }
  // The row sets mark their changes as done only after the database commit, so a failed save keeps
  // them pending for another try.
  for (db::RowSet* rs : sets) rs->commitUpdates();
  if (!silent) ui::info(QStringLiteral("保存成功！"), QStringLiteral("提示："), window);
  return true;
}

void SetDiscountUpDown(QList<ui::GridColumn>& columns, std::function<bool(int row)> rowAllows) {
  for (ui::GridColumn& c : columns) {
    if (c.fieldName.compare(u"ZK", Qt::CaseInsensitive) != 0) continue;
    c.upDownStep = 1;
    // Each lambda holds its own copy of rowAllows. A click is allowed only while the value is
    // above 0, on rows that rowAllows passes or on every row when it is empty.
    c.upDownAllowed = [rowAllows](int row, double value) { return value > 0 && (!rowAllows || rowAllows(row)); };
  }
}

}  // namespace till
