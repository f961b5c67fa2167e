#pragma once
// The member register "VIP会员管理": the members of the category chosen in the tree on the left,
// page by page, filtered by text, department, upcoming birthdays and a saved query condition;
// their batch edited in the grid and written at once; and, for the current member, the card
// issue, the card list, the top-up, the points redemption and the consumption record.
// The window's class TFormHY_POS keeps the form's code, the name the back office knows it by.

#include "members/MemberRegister.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace till {
class RecordNavigator;
namespace ui {
class DataGrid;
class LookupCombo;
}  // namespace ui
}  // namespace till

namespace till::members {

class TFormHY_POS : public QDialog {
  Q_OBJECT
 public:
  // Database errors while the window is built are thrown.
  explicit TFormHY_POS(QWidget* owner = nullptr);
  ~TFormHY_POS() override;

  MemberRegister& logic() { return logic_; }

  // Tool bar: 保存, 导入, 导出, 打印, 表栏, 条件, 汇总, 退出.
  enum ToolButton { btSave, btImport, btExport, btPrint, btColumns, btCondition, btLoad, btExit };
  QPushButton* toolButton(int i) const { return tools_[i]; }
  // Upper panel: 发卡, 充值, 兑分, 清单.
  enum MemberButton { btCard, btTopUp, btRedeem, btCardList };
  QPushButton* memberButton(int i) const { return memberButtons_[i]; }

  QTreeWidget* tree() const { return tv_lb; }
  ui::DataGrid* grid() const { return grid_; }
  QComboBox* filterItemBox() const { return filterItem_; }
  QLineEdit* filterEdit() const { return filterEdit_; }
  ui::LookupCombo* deptBox() const { return dept_; }
  RecordNavigator* navigator() const { return navigator_; }
  QLineEdit* pageSizeEdit() const { return pageSize_; }
  QLabel* pageLabel() const { return pageLabel_; }
  QPushButton* pageButton(int i) const { return pageButtons_[i]; }  // 首页, 上页, 下页, 尾页
  QCheckBox* totalsBox() const { return totals_; }
  QCheckBox* birthdayBox() const { return birthday_; }
  QLineEdit* birthdayDaysEdit() const { return birthdayDays_; }

  // Loads after `change` (see MemberRegister::reload) and shows the pager and the footer; false
  // when the list stayed.
  bool reload(const std::function<void()>& change = {});
  bool save();
  void insertRow();
  void deleteRow();

  // The actions of the buttons and the grid's double click.
  void issueCard();
  void topUp();
  void redeemPoints();
  void showCardList();
  void showConsumption();
  void editCondition();
  void importRows();
  void exportList();
  void printList();

  void done(int r) override;

 private:
  void treeNodeChanged(QTreeWidgetItem* node, QTreeWidgetItem* previous);
  void showPager();
  void applyFooter();
  void applyColumns();
  void showFailedRow();
  void filterEnter();
  // Opens a window for the current member (the card issue, the top-up, the redemption), then shows
  // what it changed of his row.
  void openForMember(const std::function<void(const QString&)>& open);

  MemberRegister logic_;
  QPushButton* tools_[8] = {};
  QPushButton* memberButtons_[4] = {};
  QTreeWidget* tv_lb = nullptr;
  ui::DataGrid* grid_ = nullptr;
  QComboBox* filterItem_ = nullptr;
  QLineEdit* filterEdit_ = nullptr;
  ui::LookupCombo* dept_ = nullptr;
  RecordNavigator* navigator_ = nullptr;
  QLineEdit* pageSize_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QPushButton* pageButtons_[4] = {};
  QCheckBox* totals_ = nullptr;
  QCheckBox* birthday_ = nullptr;
  QLineEdit* birthdayDays_ = nullptr;
  bool syncing_ = false;
};

// The main menu's "5.会员管理": the register shown modally and freed; database errors are shown.
void ShowMemberRegister(QWidget* owner);

}  // namespace till::members
