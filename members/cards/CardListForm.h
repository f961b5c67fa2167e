#pragma once
// The card list "会员卡清单": every member card with its member's data, page by page, filtered by
// text and by the member register's query condition; it deletes cards, writes the current card,
// prints and exports the list.
// The window's class TFormHY_Card_List keeps the form's code, the name the back office knows it by.

#include "members/cards/CardList.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {
class RecordNavigator;
namespace ui {
class DataGrid;
}
}  // namespace till

namespace till::members {

class TFormHY_Card_List : public QDialog {
  Q_OBJECT
 public:
  // The condition is the member register's current query condition (may be empty). Database
  // errors are thrown.
  TFormHY_Card_List(QWidget* owner, const db::SqlCondition& condition);
  ~TFormHY_Card_List() override;
  static TFormHY_Card_List* CreateWithCondition(QWidget* owner, const db::SqlCondition& condition) {
    return new TFormHY_Card_List(owner, condition);
  }

  CardList& logic() { return logic_; }
  ui::DataGrid* grid() const { return grid_; }
  QComboBox* filterItemBox() const { return filterItem_; }
  QLineEdit* filterEdit() const { return filterEdit_; }
  QLineEdit* pageSizeEdit() const { return pageSize_; }
  QLabel* pageLabel() const { return pageLabel_; }
  QPushButton* pageButton(int i) const { return pageButtons_[i]; }  // 首页, 上页, 下页, 尾页
  QPushButton* button(int i) const { return buttons_[i]; }  // 保存, 写卡, 导出, 打印, 表栏, 退出
  RecordNavigator* navigator() const { return navigator_; }

  // Loads the current page and shows the pager.
  void ShowCardInfo();

  void done(int r) override;

 private:
  void goToPage(int page);
  void showPager();

  CardList logic_;
  ui::DataGrid* grid_ = nullptr;
  QComboBox* filterItem_ = nullptr;
  QLineEdit* filterEdit_ = nullptr;
  QLineEdit* pageSize_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QPushButton* pageButtons_[4] = {};
  QPushButton* buttons_[6] = {};
  RecordNavigator* navigator_ = nullptr;
};

// CreateWithCondition shown modally and freed; database errors are shown.
void ShowCardList(QWidget* owner, const db::SqlCondition& condition);

}  // namespace till::members
