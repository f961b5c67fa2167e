#pragma once
// The login form, the first window of a run: pick the account set, type the login name and the
// password, watch the connection progress, reach the main menu (OK) or end the program (Cancel).
// The decisions live in admin/login/Login.h.

#include "admin/login/Login.h"
#include "admin/login/LoginControls.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QToolButton;

namespace till::admin {

class TFormLogin : public QDialog {
  Q_OBJECT
 public:
  explicit TFormLogin(QWidget* parent = nullptr);
  ~TFormLogin() override;

  LoginSession& session() { return session_; }
  QLabel* progressLabel() const { return lbMsg; }

  void done(int r) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fillRemembered();
  void loginNameChosen(int row);
  void btLoginClick();
  void btExitClick();
  void btAccountClick();
  void btHelpClick();
  void spClearListClick();
  void runCheck();
  void showHelp(bool show);

  LoginSession session_;
  std::unique_ptr<LoginControls> controls_;
  bool leavingLoginName_ = false;

  QLabel* Image1;
  QComboBox* ComboBox_ZT;
  QComboBox* DBLookupComboboxEh_LoginName;
  QStandardItemModel* loginNames_;
  QLineEdit* Edit_Password;
  QCheckBox* CheckBox_Password;
  QToolButton* spClearList;
  QLabel* lbMsg;
  QPushButton* btLogin;
  QPushButton* btExit;
  QPushButton* btAccount;
  QPushButton* btHelp;
  QFrame* Panel_Bottom;
};

}  // namespace till::admin
