/*
 * Builds the colour form from the code-table columns plus a KCSL stock column, which is visible
 * only when a department was given. In stock mode the form hides the save and initials buttons and
 * makes the grid read-only. Without a stock column the columns are refitted to the grid's width
 * whenever the form is shown or resized.
 */
#include "core/pickers/ColourPickerForm.h"

#include "core/AppState.h"
#include "core/keys/GridLayouts.h"
#include "core/pickers/CodePickerForm.h"

#include <QPushButton>

namespace till {

TFormChoiceYS::TFormChoiceYS(QWidget* owner, const QString& goodsCode, const QString& deptCode, const QString& filterText)
    : TSmallPickerForm(owner, std::make_unique<ColourPicker>(goodsCode, deptCode), QStringLiteral("<<商品颜色>>选择"),
                       {true, false, {}}) {
  // Must come first: stockMode(), and the widths that CodeTableColumns reads, are set by open.
  picker().open();
  QList<ui::GridColumn> cols = CodeTableColumns(picker(), this);
  ui::GridColumn stock = ui::gridColumn("KCSL", "库存数量", CharsWide(this, 12));
  // KCSL is stored with 4 decimals but shown with the configured quantity decimals.
  stock.displayFormat = decimalsFormat(app().settings.QuantityDecimals);
  stock.visible = picker().showsStock();
  cols << stock;
  if (picker().stockMode()) {
    saveButton()->hide();
    initialsButton()->hide();
    grid()->setReadOnly(true);
  }
  start(cols, filterText);
}

void TFormChoiceYS::resizeEvent(QResizeEvent* e) {
  TSmallPickerForm::resizeEvent(e);
  // Runs after the base handler, so the fit uses the new width.
  if (!picker().showsStock()) FitColumnsToWidth(grid());
}

void TFormChoiceYS::showEvent(QShowEvent* e) {
  TSmallPickerForm::showEvent(e);
  if (!picker().showsStock()) FitColumnsToWidth(grid());
}

bool ChooseColor(QString& code, QString& name, const QString& goodsCode, const QString& deptCode,
                 const QString& filterText) {
  return RunPicker<TFormChoiceYS>(code, name, goodsCode, deptCode, filterText);
}

}  // namespace till
