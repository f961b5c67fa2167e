/*
 * Builds the account-set switch dialog around a LoginControls that shares session_: the controls
 * supply the account-set list, progress label and three buttons, and the form adds the login-name
 * and password edits. A login click marks the session as tried, then hands over to the controls,
 * which call runCheck back; runCheck turns the session's outcome into accept, reject or a focus
 * change. Every way of closing passes through done, which resets the controls, restores
 * MainConnection and closes the local file before the dialog ends. ChangeAccountSet runs the
 * dialog modally and returns the session's result code.
 */
#include "admin/login/AccountSetSwitchForm.h"

#include "admin/login/LoginForm.h"
#include "core/AppState.h"
#include "core/FormLinks.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/FormTeardown.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till::admin {

TFormChangeZT::TFormChangeZT(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormChangeZT"));
  setWindowTitle(QStringLiteral("账套切换(断网重连)"));

  // The account-set list ComboBox_ZT, the progress label lbMsg and the buttons btLogin, btExit
  // and btAccount, as the login has them.
  controls_ = std::make_unique<LoginControls>(session_, this, [this] { runCheck(); });
  QPushButton* const btLogin = controls_->loginButton();
  QPushButton* const btExit = controls_->exitButton();
  QPushButton* const btAccount = controls_->accountButton();
  Edit_LoginName = new QLineEdit(this);
  Edit_LoginName->setObjectName(QStringLiteral("Edit_LoginName"));
  Edit_Password = new QLineEdit(this);
  Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
  Edit_Password->setEchoMode(QLineEdit::Password);
  // Auto-default is off on all three buttons, so that Enter inside the dialog does not press one
  // of them as the default.
  for (QPushButton* b : {btLogin, btExit, btAccount}) b->setAutoDefault(false);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("账套名称"), controls_->accountSets());
  form->addRow(QStringLiteral("登录名称"), Edit_LoginName);
  form->addRow(QStringLiteral("登录密码"), Edit_Password);
  form->addRow(QString(), controls_->progressLabel());
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btLogin, btExit, btAccount}) buttons->addWidget(b);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);

  setTabOrder(controls_->accountSets(), Edit_LoginName);
  setTabOrder(Edit_LoginName, Edit_Password);
  setTabOrder(Edit_Password, btLogin);
  setTabOrder(btLogin, btExit);
  setTabOrder(btExit, btAccount);
  ui::installEnterToNext(this);

  connect(btLogin, &QPushButton::clicked, this, &TFormChangeZT::btLoginClick);
  connect(btExit, &QPushButton::clicked, this, &TFormChangeZT::btExitClick);
  connect(btAccount, &QPushButton::clicked, this, &TFormChangeZT::btAccountClick);

  // The fields start with the current login's name and password and focus goes to the password;
  // the local file is opened before the list is filled, since filling reads the sets loaded by
  // openLocal.
  const LoginState& login = app().login;
  Edit_LoginName->setText(login.LoginName);
  Edit_Password->setText(login.LoginPassword);
  session_.openLocal();
  controls_->fillAccountSets();
  Edit_Password->setFocus();
}

TFormChangeZT::~TFormChangeZT() { ui::DropChildWidgets(this); }

void TFormChangeZT::btLoginClick() {
  // Marking the attempt before the controls run means that even a connect that fails counts as
  // result 1.
  session_.loginClicked();
  controls_->click();
}

void TFormChangeZT::runCheck() {
  switch (session_.checkOperator(Edit_LoginName->text(), Edit_Password->text(), this)) {
    case AccountSetSwitch::Outcome::LoggedIn:
      accept();
      break;
    case AccountSetSwitch::Outcome::Ended:
      reject();  // result 1: the main menu closes and the program ends
      break;
    case AccountSetSwitch::Outcome::EmptyName:
      Edit_LoginName->setFocus();
      break;
    // A message was already shown; the dialog stays open for another try.
    case AccountSetSwitch::Outcome::Refused:
      break;
  }
}

void TFormChangeZT::btExitClick() { reject(); }

// The editor, when one is registered, may add, change or remove sets, so afterwards the controls
// are reset and the list is reloaded and refilled, which also clears the session's connected
// state.
void TFormChangeZT::btAccountClick() {
  if (const auto& open = formLinks().accountSetEditor) open(this);
  controls_->reset();
  session_.reloadAccountSets();
  controls_->fillAccountSets();
}

// Runs however the dialog closes, so a connection the editor or a refused try left open is always
// replaced by the menu's own before the local file closes.
void TFormChangeZT::done(int r) {
  controls_->reset();
  // Whatever the editor or a refused attempt left connected, the menu goes on with its own login.
  session_.restoreConnection(this);
  session_.closeLocal();
  QDialog::done(r);
}

int ChangeAccountSet(QWidget* owner) {
  TFormChangeZT form(owner);
  form.exec();
  return form.resultCode();
}

}  // namespace till::admin
