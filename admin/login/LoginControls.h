#pragma once
// The controls the login form and the account-set switch share: the account-set list
// `ComboBox_ZT`, the progress label `lbMsg` and the buttons `btLogin` "登录[&L]", `btExit`
// "退出[&E]" and `btAccount` "账套[&A]", made on the form. A login click connects first when the chosen account set is not
// connected yet (hourglass cursor and the button disabled while the connect runs) and checks the
// operator once connected; choosing another account set needs a new connect. A member of its
// form (the controls are the form's children and outlive it).

#include <QObject>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace till::admin {

class AccountSetSession;

class LoginControls : public QObject {
  Q_OBJECT
 public:
  LoginControls(AccountSetSession& session, QWidget* form, std::function<void()> check);
  ~LoginControls() override;

  QComboBox* accountSets() const { return accountSets_; }
  QLabel* progressLabel() const { return progress_; }
  QPushButton* loginButton() const { return button_; }
  QPushButton* exitButton() const { return exit_; }
  QPushButton* accountButton() const { return account_; }

  // The session's account sets into the list, the default one chosen; the progress text cleared.
  void fillAccountSets();
  void click();
  // No check follows a connect still running (another account set, the editor, the form closes).
  void reset();

 private:
  void connectFinished(bool ok);
  void endWait();

  AccountSetSession& session_;
  QComboBox* accountSets_;
  QLabel* progress_;
  QPushButton* button_;
  QPushButton* exit_;
  QPushButton* account_;
  std::function<void()> check_;
  bool filling_ = false;
  bool checkAfterConnect_ = false;
  bool waiting_ = false;
};

}  // namespace till::admin
