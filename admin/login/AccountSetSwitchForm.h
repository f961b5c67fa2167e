#pragma once
// The account-set switch "账套切换(断网重连)" of the main menu's button 8: reconnect by hand after
// the network was lost, or log in to another account set without leaving the program. The main
// menu reads resultCode() after it closes. The decisions live in admin/login/AccountSetSwitch.h.
// The window's class TFormChangeZT keeps the form's code, the name the back office knows it by.

#include "admin/login/AccountSetSwitch.h"
#include "admin/login/LoginControls.h"

#include <QDialog>

#include <memory>

class QLineEdit;

namespace till::admin {

class TFormChangeZT : public QDialog {
  Q_OBJECT
 public:
  explicit TFormChangeZT(QWidget* parent = nullptr);
  ~TFormChangeZT() override;

  // 0 no login was tried, 1 a login was tried and not completed, 2 logged in.
  int resultCode() const { return session_.result(); }
  AccountSetSwitch& session() { return session_; }

  void done(int r) override;

 private:
  void btLoginClick();
  void btExitClick();
  void btAccountClick();
  void runCheck();

  AccountSetSwitch session_;
  std::unique_ptr<LoginControls> controls_;

  QLineEdit* Edit_LoginName;
  QLineEdit* Edit_Password;
};

// Shows the switch modally over `owner` and returns its result code.
int ChangeAccountSet(QWidget* owner);

}  // namespace till::admin
