/*
 * Builds the modal staff picker window: the constructor opens the staff query for the department
 * first, then start() lays out the code, name and login-name columns with the initial filter text,
 * and ChooseStaff runs the window through RunPicker.
 */
#include "core/pickers/StaffPickerForm.h"


namespace till {

TFormChoiceYG::TFormChoiceYG(QWidget* owner, const QString& title, const QString& deptCode, const QString& filterText)
    : TSmallPickerForm(owner, std::make_unique<StaffPicker>(), QStringLiteral("<<") + title + QStringLiteral(">>选择"),
                       {false, true, QStringLiteral("双击.回车或+ => 选中")}) {
  picker().open(deptCode);
  start({ui::gridColumn("BM", "编码", CharsWide(this, 10)), ui::gridColumn("MC", "名称", CharsWide(this, 20)),
         ui::gridColumn("DLMC", "登录名称", CharsWide(this, 20))},
        filterText);
}

bool ChooseStaff(QString& code, QString& name, const QString& title, const QString& deptCode, const QString& filterText) {
  return RunPicker<TFormChoiceYG>(code, name, title, deptCode, filterText);
}

}  // namespace till
