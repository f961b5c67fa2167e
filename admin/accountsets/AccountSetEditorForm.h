#pragma once
// The account-set editor "账套管理": the list of account sets with a navigator, the page of the
// current row's database (a SQLite file or a PostgreSQL database), the creation, maintenance and
// upgrade buttons and the server's login upkeep. Opened by "账套[&A]" of the login and of the
// account-set switch, which reload their lists when it closes. The decisions live in
// admin/accountsets/AccountSetEditor.h.
// The window's class TFormZT_Setup keeps the form's code, the name the back office knows it by.

#include "admin/accountsets/AccountSetEditor.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace till::ui {
class DataGrid;
}

namespace till::admin {

class TFormZT_Setup : public QDialog {
  Q_OBJECT
 public:
  explicit TFormZT_Setup(QWidget* owner = nullptr);
  ~TFormZT_Setup() override;

  ZTSetup& logic() { return logic_; }
  ui::DataGrid* grid() const { return grid_; }

  // Shows the page of the current row's database and moves the buttons onto it.
  void ShowDatabase();
  void done(int r) override;

 private:
  friend class ZTSetupKeys;
  void currentRowChanged();
  void fillEdits();
  void btBrowseClick();
  void btCreateClick(bool demo);
  void btMaintainClick();
  void btUpgradeClick();
  void btUserManagerClick();

  ZTSetup logic_;
  bool filling_ = false;
  bool posting_ = false;

  ui::DataGrid* grid_ = nullptr;
  QToolButton* nvFirst;
  QToolButton* nvPrior;
  QToolButton* nvNext;
  QToolButton* nvLast;
  QToolButton* nvInsert;
  QToolButton* nvDelete;
  QTabWidget* PageControl1;
  QWidget* TabSheet_Access;
  QWidget* TabSheet_SQL;
  QWidget* TabSheet_Help;
  QVBoxLayout* accessButtons_;
  QVBoxLayout* sqlButtons_;
  QWidget* Panel_Buttons;
  QLineEdit* Edit_DBName1;
  QPushButton* btBrowse;
  QLabel* Label_Path;
  QLineEdit* Edit_ServerName;
  QLineEdit* Edit_DBName2;
  QLineEdit* Edit_UserID;
  QLineEdit* Edit_UserPass;
  QGroupBox* GroupBox_Host;
  QPushButton* btUserManager;
  QPushButton* btCreateFormal;
  QPushButton* btCreateDemo;
  QPushButton* btMaintain;
  QPushButton* btUpgrade;
};

// Creates the editor with the application as owner, shows it modally and frees it.
void ShowZT_Setup(QWidget* owner = nullptr);

}  // namespace till::admin
