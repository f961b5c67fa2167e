#pragma once
// The head-office connection of Default.ini section JK: server, login, password (masked, stored
// protected) and database, opened from the exchange dialog's "数据库配置[&S]".
// The window's class TFormZT_JK_Database keeps the form's code, the name the back office knows it by.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace till::admin {

class TFormZT_JK_Database : public QDialog {
  Q_OBJECT
 public:
  explicit TFormZT_JK_Database(QWidget* owner = nullptr);
  ~TFormZT_JK_Database() override;

 private:
  void btSaveClick();

  QLineEdit* Edit_Server;
  QLineEdit* Edit_User;
  QLineEdit* Edit_Password;
  QLineEdit* Edit_Dbname;
  QPushButton* btSave;
};

}  // namespace till::admin
