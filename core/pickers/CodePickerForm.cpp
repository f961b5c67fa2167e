/*
 * Builds the grid columns and the modal form of a code-table picker. The form creates its
 * CodeTablePicker from the table name alone, so the code template "01" and activeOnly false apply;
 * it then opens the picker and starts the grid with the caller's filter text. ChooseCode runs that
 * form through RunPicker.
 */
#include "core/pickers/CodePickerForm.h"


namespace till {

QList<ui::GridColumn> CodeTableColumns(const CodeTablePicker& picker, const QWidget* form) {
  using ui::gridColumn;
  const auto w = [&](const char* column) { return CharsWide(form, picker.widthOf(QString::fromLatin1(column))); };
  return {gridColumn("BM", "编码", w("BM"), true), gridColumn("MC", "名称", w("MC"), true),
          gridColumn("JP", "简拼", w("JP"), true),
          gridColumn("QY_FLAG", "启用", std::max(w("QY_FLAG"), 40), true, ui::CellEditor::Check)};
}

TFormChoiceCode::TFormChoiceCode(QWidget* owner, const QString& title, const QString& table, const QString& filterText)
    : TSmallPickerForm(owner, std::make_unique<CodeTablePicker>(CodeTablePicker::Options{table}),
                       QStringLiteral("<<") + title + QStringLiteral(">>选择"), {true, false, {}}) {
  // Must come before CodeTableColumns, because widthOf reads widths_, which only readRows fills.
  picker().open();
  start(CodeTableColumns(picker(), this), filterText);
}

bool ChooseCode(QString& code, QString& name, const QString& title, const QString& table, const QString& filterText) {
  return RunPicker<TFormChoiceCode>(code, name, title, table, filterText);
}

}  // namespace till
