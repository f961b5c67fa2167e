#pragma once
// The partner picker "<<往来单位>>选择": business partners of one kind (the four kind buttons),
// one category (the tree on the left) and department, page by page, narrowed by the filter; the
// editor of those partners; and the choice.
// The window's class TFormChoiceWldw keeps the form's code, the name the back office knows it by.

#include "core/db/RowSet.h"
#include "core/pickers/PartnerPicker.h"
#include "core/pickers/PickerForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace till {

namespace ui {
class DataGrid;
class LookupCombo;
}  // namespace ui

class TFormChoiceWldw : public QDialog {
  Q_OBJECT
 public:
  // CreateForKind: "GHS" suppliers, "JXS" dealers, "KH" customers (members, or ordinary customers
  // for an operator who may not see members).
  TFormChoiceWldw(QWidget* owner, const QString& kind);
  ~TFormChoiceWldw() override;
  static TFormChoiceWldw* CreateForKind(QWidget* owner, const QString& kind) { return new TFormChoiceWldw(owner, kind); }

  PartnerPicker& picker() { return picker_; }
  // Loads the current page (asks to save pending changes first); false when the list stayed.
  bool LoadPartnerPage();
  // Saves the batch; silent leaves out "保存成功！". True only after a commit.
  bool SavePartners(bool silent);

  ui::DataGrid* grid() const { return grid_; }
  QTreeWidget* tree() const { return tv_lb; }
  QRadioButton* kindButton(int kind) const { return kinds_[kind - 1]; }
  ui::LookupCombo* deptBox() const { return dept_; }
  QComboBox* filterItemBox() const { return filterItem_; }
  QLineEdit* filterEdit() const { return filterEdit_; }
  QLineEdit* pageSizeEdit() const { return pageSize_; }
  QLabel* pageLabel() const { return pageLabel_; }
  QPushButton* pageButton(int i) const { return pageButtons_[i]; }  // 首页, 上页, 下页, 尾页
  QCheckBox* doubleClickBox() const { return doubleClick_; }
  RecordNavigator* navigator() const { return navigator_; }

  void chooseCurrent();
  void insertRow();
  void deleteRow();
  void done(int r) override;

 private:
  // Asks to save pending changes, then applies the change and loads; false (nothing changed)
  // when the save failed.
  bool reload(const std::function<void()>& change);
  void load();
  void showPager();
  void selectKind(int kind);
  void rebuildTree();
  void treeNodeChanged(QTreeWidgetItem* node, QTreeWidgetItem* previous);
  void applyGenderAndBirthday();
  void showFailedRow();
  void syncKindButtons();

  PartnerPicker picker_;
  db::RowSet deptRows_;
  QTreeWidget* tv_lb = nullptr;
  QRadioButton* kinds_[4] = {};
  ui::LookupCombo* dept_ = nullptr;
  QComboBox* filterItem_ = nullptr;
  QLineEdit* filterEdit_ = nullptr;
  ui::DataGrid* grid_ = nullptr;
  RecordNavigator* navigator_ = nullptr;
  QPushButton* pageButtons_[4] = {};
  QLabel* pageLabel_ = nullptr;
  QLineEdit* pageSize_ = nullptr;
  QCheckBox* doubleClick_ = nullptr;
  bool syncing_ = false;
};

// Shows the picker modally: true with the chosen partner's code and name on OK.
bool ChoosePartner(QString& code, QString& name, const QString& kind);

}  // namespace till
