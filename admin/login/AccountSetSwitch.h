#pragma once
// What the account-set switch decides, without widgets. It repeats the login's connect and operator
// check (admin/login/Login.h) for a reconnect by hand or another account set, and tells the main menu
// what happened: 0 no login was tried, 1 a login was tried and not completed (the program ends),
// 2 logged in (the menu reloads the settings). The current operator stays logged in until a check
// succeeds; only then is the new login state taken over whole.

#include "admin/login/Login.h"

class QWidget;

namespace till::admin {

class AccountSetSwitch : public AccountSetSession {
  Q_OBJECT
 public:
  enum Result { NothingTried = 0, LoginTried = 1, LoggedIn = 2 };

  explicit AccountSetSwitch(QObject* parent = nullptr);

  int result() const { return result_; }
  // At the start of every login click.
  void loginClicked() {
    if (result_ == NothingTried) result_ = LoginTried;
  }

  enum class Outcome {
    LoggedIn,   // the new login state is in place: close with OK (result 2)
    Refused,    // a message was shown; the dialog stays open
    EmptyName,  // "请先填写[登录名称]！" was shown: focus the login name
    Ended,      // the fourth wrong password: close at once, the program ends (result 1)
  };
  // Checks the operator on the connected account set. Reads no server date, writes neither the
  // remembered logins nor Default.ini and runs no settings loader (the main menu does on result 2).
  Outcome checkOperator(const QString& loginName, const QString& password, QWidget* window = nullptr);

  // When the dialog closes. Unless the operator logged in anew, MainConnection is connected again
  // to the account set he is logged in to, as it was when the switch opened, whenever the switch
  // or the account-set editor opened or closed it since (another account set, another server
  // login, a closed file). False (after "数据库连接失败！原因：…") when that failed: the switch
  // then ends as a failed one (result 1, the program ends).
  bool restoreConnection(QWidget* window = nullptr);

 private:
  int result_ = NothingTried;
  // MainConnection as the switch found it.
  db::ConnectParams loggedIn_;
  bool wasOpen_ = false;
  quint64 generation_ = 0;
};

}  // namespace till::admin
