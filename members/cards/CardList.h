#pragma once
// The card list without widgets: every member card with its member's data, page by page in card
// order, narrowed by the filter (the partner items with 卡号 and 状态) and by the member register's
// query condition. Deleted cards leave HY_CARD when the list is saved.

#include "core/db/Condition.h"
#include "core/db/RowSet.h"
#include "core/lists/Paging.h"

#include <QString>

class QWidget;

namespace till::members {

class CardList : public ListPages {
 public:
  static constexpr const char* kLayoutName = "FormHY_Card_List";  // grid layout and Default.ini section

  // The register's condition: a condition over the member columns (may be empty).
  explicit CardList(db::SqlCondition registerCondition = {});
  CardList(const CardList&) = delete;
  CardList& operator=(const CardList&) = delete;

  void setWindow(QWidget* w) { window_ = w; }

  // The columns of the list without rows, for laying out the grid before the first page.
  void prepareFields();

  void setFilter(const QString& item, const QString& text) {
    filterItem_ = item;
    filterText_ = text;
  }
  // The filter's condition, then the register's, each in parentheses; values bound.
  db::SqlCondition condition() const;

  // FormHY_Card_List/PageSize, cut to PageSize6 with ForcePage.
  static int readPageSize();
  void writePageSize() const;

  // ShowCardInfo: the current page (pending deletions are dropped), with the hourglass.
  void loadPage();
  db::RowSet& rows() { return rows_; }

  // With HY_Delete the row leaves the list; HY_CARD loses it with the next save.
  bool deleteRow(int row);
  // One transaction; "保存成功！", or "保存失败！原因：" with the deletions kept.
  bool save();
  // WriteMemberCard(CARD, BM) of the row.
  bool writeCard(int row);

 private:
  db::RowSet rows_;
  db::SqlCondition register_;
  QWidget* window_ = nullptr;
  QString filterItem_ = QStringLiteral("全部");
  QString filterText_;
};

}  // namespace till::members
