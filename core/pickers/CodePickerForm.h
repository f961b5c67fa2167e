#pragma once
// The code-table picker "<<title>>选择": picks from, and edits, one simple code table
// (configurations, origins, brands, units, colours, phone-plan types).
// The window's class TFormChoiceCode keeps the form's code, the name the back office knows it by.

#include "core/pickers/CodePicker.h"
#include "core/pickers/PickerForm.h"

namespace till {

class TFormChoiceCode : public TSmallPickerForm {
  Q_OBJECT
 public:
  // CreateForTable: the caller's filter text is put into the filter box and applies at once.
  TFormChoiceCode(QWidget* owner, const QString& title, const QString& table, const QString& filterText);
  static TFormChoiceCode* CreateForTable(QWidget* owner, const QString& title, const QString& table,
                                         const QString& filterText) {
    return new TFormChoiceCode(owner, title, table, filterText);
  }
  CodeTablePicker& picker() { return static_cast<CodeTablePicker&>(logic()); }
};

// The grid columns of a code table (编码, 名称, 简拼, 启用) in the picker's widths.
QList<ui::GridColumn> CodeTableColumns(const CodeTablePicker& picker, const QWidget* form);

// Shows the picker modally: true with the chosen code and name on OK, false when cancelled (the
// outputs stay as they were).
bool ChooseCode(QString& code, QString& name, const QString& title, const QString& table, const QString& filterText);

}  // namespace till
