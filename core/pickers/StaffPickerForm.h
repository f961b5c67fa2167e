#pragma once
// The staff picker "<<title>>选择": the active staff, of the given department when the database
// option LIMIT_YG is on; read-only. Double click, Enter or "+" choose.
// The window's class TFormChoiceYG keeps the form's code, the name the back office knows it by.

#include "core/pickers/PickerForm.h"
#include "core/pickers/StaffPicker.h"

namespace till {

class TFormChoiceYG : public TSmallPickerForm {
  Q_OBJECT
 public:
  TFormChoiceYG(QWidget* owner, const QString& title, const QString& deptCode, const QString& filterText);
  static TFormChoiceYG* CreateForDept(QWidget* owner, const QString& title, const QString& deptCode,
                                      const QString& filterText) {
    return new TFormChoiceYG(owner, title, deptCode, filterText);
  }
  StaffPicker& picker() { return static_cast<StaffPicker&>(logic()); }
};

// Shows the picker modally: true with the chosen staff member's code and name on OK.
bool ChooseStaff(QString& code, QString& name, const QString& title, const QString& deptCode, const QString& filterText);

}  // namespace till
