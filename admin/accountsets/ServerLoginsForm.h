#pragma once
// The server's login upkeep "PostgreSQL数据库登录用户维护": a new login, a new password for a login,
// and the list of logins with their removal, all on the connection it was created for (the account
// set's database, opened as "sa" or "admin"). The decisions live in admin/accountsets/ServerLogins.h.
// The window's class TFormUserManager keeps the form's code, the name the back office knows it by.

#include "admin/accountsets/ServerLogins.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace till::admin {

class TFormUserManager : public QDialog {
  Q_OBJECT
 public:
  ~TFormUserManager() override;
  static std::unique_ptr<TFormUserManager> CreateForConnection(QWidget* owner, db::Database& conn);

  ServerLogins& logins() { return logins_; }
  void btNewClick();
  void btModifyClick();
  void btDeleteClick();
  void refreshList();

 private:
  TFormUserManager(QWidget* owner, db::Database& conn);

  ServerLogins logins_;
  QTabWidget* PageControl1;
  QLineEdit* LabeledEdit_N1;
  QLineEdit* LabeledEdit_P1;
  QLineEdit* LabeledEdit_V1;
  QLineEdit* LabeledEdit_N2;
  QLineEdit* LabeledEdit_O;
  QLineEdit* LabeledEdit_N;
  QLineEdit* LabeledEdit_V2;
  QListWidget* ListBox_Users;
  QPushButton* btNew;
  QPushButton* btModify;
  QPushButton* btDelete;
};

}  // namespace till::admin
