#pragma once
// The password change "登录密码修改" of the main menu's button 6: the old password once, the new
// one twice. It stays open after a change. The decisions live in admin/menu/PasswordChange.h.
// The window's class TFormChangePass keeps the form's code, the name the back office knows it by.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace till::admin {

class TFormChangePass : public QDialog {
  Q_OBJECT
 public:
  explicit TFormChangePass(QWidget* parent = nullptr);
  ~TFormChangePass() override;

 private:
  void btOkClick();

  QLineEdit* LabeledEdit_OLD;
  QLineEdit* LabeledEdit_NEW;
  QLineEdit* LabeledEdit_V;
  QPushButton* btOK;
  QPushButton* btExit;
};

// Shows the password change modally over `owner`.
void ChangePassword(QWidget* owner);

}  // namespace till::admin
