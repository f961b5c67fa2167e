#pragma once
// The screen lock: the till stays covered until the logged-in operator types the login password.
// Nothing else closes it (no close button; Esc and the window's close are ignored).

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

class TFormLockScreen : public QDialog {
  Q_OBJECT
 public:
  explicit TFormLockScreen(QWidget* owner = nullptr);
  ~TFormLockScreen() override;

  QLabel* Label1;
  QLineEdit* Edit_Password;
  QPushButton* btOK;

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void btOKClick();
};

// Shows the lock modally and frees it when the password was given.
void LockScreen(QWidget* owner);

}  // namespace till
