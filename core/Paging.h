#pragma once
// Paged lists (the goods and partner pickers, the member register, the card list): one page of a
// table in the order of a unique key, with the number of pages and records, and the four page
// buttons with their label.
//
// Pages are read by key set: a page starts after the last key of the page before it (or ends
// before the first key of the page after it), so page 500 costs what page 1 costs. A PageCursor
// kept by the list remembers those keys for the pages it has shown, and the record count; without
// one, or for a page far from every page it knows, the start is found from the keys of all
// earlier pages. The first and the last page never need the cursor.

#include "core/db/Condition.h"
#include "core/db/Database.h"

#include <QString>
#include <QVariant>

#include <map>

class QAbstractButton;
class QLabel;

namespace till {
namespace db {
class RowSet;
}

struct PagedQuery {
  QString table;        // from the program
  QString key;          // a unique column: the order of the pages (with `from`: may be "alias.column")
  QString columns = QStringLiteral("*");  // the column list, from the program
  db::SqlCondition condition;             // may be empty; always used in parentheses
  int pageSize = 0;     // 0: everything on one page, not counted
  // Tables joined instead of `table` (from the program, never typed: "HY_CARD C join BM_WLDW B
  // on C.KHBM=B.BM"); the key's column must be among the columns read.
  QString from{};
};

// The first and last key of each page a list has shown, and the number of its records, for the
// query it was shown with. The count is taken again when the query changes, not for every page;
// a list clears its cursor when it changed the rows it shows (a save, a delete).
class PageCursor {
 public:
  void clear() {
    signature_.clear();
    bounds_.clear();
    records_ = -1;
  }

 private:
  friend db::Rows ReadPage(db::Database&, const PagedQuery&, int, int&, int&, PageCursor*);
  struct Bounds {
    QVariant first, last;
  };
  QString signature_;
  std::map<int, Bounds> bounds_;
  int records_ = -1;  // -1: not counted
};

// Reads page `page` (from 1). With a page size above 0, `records` is the number of rows of the
// condition and `pages` the number of pages; an empty page gives 0 and 0; with page size 0 and
// rows present both keep the caller's values.
db::Rows ReadPage(db::Database& db, const PagedQuery& q, int page, int& pages, int& records,
                  PageCursor* cursor = nullptr);
// The same into a row set (on `db`); the row set's table stays as the caller set it.
void OpenPagedQuery(db::RowSet& rs, db::Database& db, const PagedQuery& q, int page, int& pages, int& records,
                    PageCursor* cursor = nullptr);

// The label "第<page>页 共<pages>页 记录总数：<records>" and the first, prior, next and last buttons.
void UpdatePager(QAbstractButton* first, QAbstractButton* prior, QAbstractButton* next, QAbstractButton* last,
                 QLabel* label, int pageSize, int page, int pages, int records);

// The pages of a list as its window keeps them: the page size (0 = no paging), the current page
// and, after a load, the page count and the record count.
class ListPages {
 public:
  int pageSize() const { return pageSize_; }
  void setPageSize(int n) { pageSize_ = n < 0 ? 0 : n; }
  int page() const { return page_; }
  void setPage(int p) { page_ = p < 1 ? 1 : p; }
  int pages() const { return pages_; }
  int records() const { return records_; }

 protected:
  int pageSize_ = 0;
  int page_ = 1;
  int pages_ = 0;
  int records_ = 0;
};

}  // namespace till
