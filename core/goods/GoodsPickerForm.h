#pragma once
// The goods pickers "<<商品资料>>选择": the category tree on the left, the filter, the goods grid
// with the tick column, the record navigator, the tool buttons, the pager and the popup menu
// (purchase history, sales history, stock distribution of the current goods item).
//
// TFormChoiceSP is at the same time the editor of the goods master table; TFormChoiceSP_KC
// (core/goods/StockGoodsPickerForm.h) is read-only with the stock of one department.
// The window's class TFormChoiceSP keeps the form's code, the name the back office knows it by.

#include "core/goods/GoodsPicker.h"
#include "core/pickers/PickerForm.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QHBoxLayout;

namespace till {

namespace ui {
class DataGrid;
}

// What both goods pickers show and how they move through pages.
class TGoodsPickerForm : public QDialog {
  Q_OBJECT
 public:
  ~TGoodsPickerForm() override;
  ui::DataGrid* grid() const { return grid_; }
  QTreeWidget* tree() const { return tv_lb; }
  QComboBox* filterItemBox() const { return filterItem_; }
  QLineEdit* filterEdit() const { return filterEdit_; }
  QLineEdit* pageSizeEdit() const { return pageSize_; }
  QLabel* pageLabel() const { return pageLabel_; }
  QPushButton* pageButton(int i) const { return pageButtons_[i]; }  // 首页, 上页, 下页, 尾页
  QPushButton* chooseButton() const { return btChoose_; }
  QPushButton* tickAllButton() const { return btTickAll_; }
  QPushButton* untickAllButton() const { return btUntickAll_; }
  RecordNavigator* navigator() const { return navigator_; }
  QMenu* popupMenu() const { return popup_; }

  // "选中[&O]", "+", a double click, Enter in the filter text without paging.
  void chooseCurrent();
  // The popup menu's items on the current row: 0 采购记录, 1 销售记录, 2 库存分布.
  void openGoodsInfo(int item);
  void done(int r) override;

 protected:
  TGoodsPickerForm(QWidget* owner, GoodsPickerBase& picker, bool editor);
  // Builds the grid over the picker's rows with these columns, the tree and the first page.
  void start(const QList<ui::GridColumn>& columns, const QString& hiddenColumns);
  // Asks about pending changes (the editor), then applies the change and loads; false when the
  // list stayed.
  bool reload(const std::function<void()>& change);
  virtual bool leavePage() { return true; }
  virtual bool mayClose() { return true; }
  virtual void afterLoad() {}
  // The picker keys; `formKey` gets the keys first (the editor's Insert and Ctrl+Delete).
  void installKeys(std::function<bool(QKeyEvent*)> formKey = {});
  // The tick column hidden again in single-choice mode.
  void applySingleChoice();
  void load();

  QHBoxLayout* editRow_ = nullptr;   // the row of 全选 and 全撤
  QHBoxLayout* pagerRow_ = nullptr;
  QPushButton* btSave_ = nullptr;
  QPushButton* btInitials_ = nullptr;
  QCheckBox* doubleClick_ = nullptr;

 private:
  void treeNodeChanged(QTreeWidgetItem* node, QTreeWidgetItem* previous);
  void showPager();

  GoodsPickerBase& picker_;
  bool editor_;
  QString hidden_;
  QTreeWidget* tv_lb = nullptr;
  QComboBox* filterItem_ = nullptr;
  QLineEdit* filterEdit_ = nullptr;
  ui::DataGrid* grid_ = nullptr;
  RecordNavigator* navigator_ = nullptr;
  QPushButton* btChoose_ = nullptr;
  QPushButton* btTickAll_ = nullptr;
  QPushButton* btUntickAll_ = nullptr;
  QPushButton* pageButtons_[4] = {};
  QLabel* pageLabel_ = nullptr;
  QLineEdit* pageSize_ = nullptr;
  QMenu* popup_ = nullptr;
  bool syncing_ = false;
};

class TFormChoiceSP : public TGoodsPickerForm {
  Q_OBJECT
 public:
  // CreateWithList: the caller's list carries the arguments (supplier, "0" single choice) and
  // receives the ticked codes.
  TFormChoiceSP(QWidget* owner, QStringList& list);
  ~TFormChoiceSP() override;
  static TFormChoiceSP* CreateWithList(QWidget* owner, QStringList& list) { return new TFormChoiceSP(owner, list); }

  GoodsPicker& picker() { return picker_; }
  // Loads the current page (asks to save pending changes first); false when the list stayed.
  bool LoadGoodsPage();
  bool save();
  void insertRow();
  void deleteRow();

  QPushButton* saveButton() const { return btSave_; }
  QPushButton* initialsButton() const { return btInitials_; }
  QPushButton* copyButton() const { return btCopy_; }
  QPushButton* pasteButton() const { return btPaste_; }
  QCheckBox* doubleClickBox() const { return doubleClick_; }

 protected:
  bool leavePage() override;
  bool mayClose() override;

 private:
  void showFailedRow();

  GoodsPicker picker_;
  QPushButton* btCopy_ = nullptr;
  QPushButton* btPaste_ = nullptr;
};

// The grid columns of the goods editor and of the stock picker, in grid order.
QList<ui::GridColumn> GoodsEditorColumns(const QWidget* form);
QList<ui::GridColumn> StockGoodsColumns(const QWidget* form);

// Shows the goods picker modally. The list carries the arguments; on true it holds the chosen
// codes in the order ticked.
bool ChooseGoods(QStringList& list);

}  // namespace till
