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

#include <functional>
#include <map>
#include <memory>
#include <optional>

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
  // The column of the rows read that holds the key's value, where the key is a column of another
  // table equal to it (empty: the key's own column).
  QString keyColumn{};
};

// The first and last key of each page a list has shown, and the number of its records, for the
// query it was shown with. The count is taken again when the query changes, when page 1 or the
// page shown last is read again, not for a move to another page; a list clears its cursor when it
// changed the rows it shows (a save, a delete). Only another query forgets the pages' keys: a page
// read again starts where the page before it ended (or where it began itself), so no page but
// one of a new query far from page 1 reads the rows of the pages before it.
class PageCursor {
 public:
  PageCursor() = default;
  ~PageCursor();
  PageCursor(const PageCursor&) = delete;
  PageCursor& operator=(const PageCursor&) = delete;

  // The rows changed: the next page counts them again.
  void clear();

  // Counting in the background: a page whose query is not counted yet is returned at once with
  // pages and records -1 ("not known yet"), and its rows are counted on a connection of its own
  // to the same database; `counted` then runs on this thread with records() known. Page 1 with no
  // more rows than a page holds needs no count. Where the other connection cannot count, the
  // count is taken on the list's own connection when that answer comes, and from then on always
  // there, before the page. The list's connection must outlive the cursor.
  void countInBackground(std::function<void()> counted);
  int records() const { return records_; }  // -1: not known
  int pages() const;                        // -1: not known
  bool counting() const { return pending_ != nullptr; }
  struct Pending;  // a count on its way, while the cursor keeps it

 private:
  friend db::Rows ReadPage(db::Database&, const PagedQuery&, int, int&, int&, PageCursor*);
  struct Bounds {
    QVariant first, last;
  };
  void reset();  // another query: nothing of the last one is kept
  void startCount(db::Database& db, const QString& sql, const QVariantList& args);
  void arrived(std::optional<int> records);
  void letCountGo(bool fromItsAnswer);

  QString signature_;
  std::map<int, Bounds> bounds_;
  int records_ = -1;  // -1: not counted
  int lastPage_ = 0;  // the page read last, 0: none
  int pageSize_ = 0;
  // The count in the background.
  bool background_ = false;
  std::function<void()> counted_;
  std::shared_ptr<Pending> pending_;  // the count asked for and not come yet
  db::Database* db_ = nullptr;        // the list's connection
  QString countSql_;
  QVariantList countArgs_;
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
// Counts not known yet (-1) show as "…"; the last page is then not offered until they are.
void UpdatePager(QAbstractButton* first, QAbstractButton* prior, QAbstractButton* next, QAbstractButton* last,
                 QLabel* label, int pageSize, int page, int pages, int records);

// The pages of a list as its window keeps them: the page size (0 = no paging), the current page
// and, after a load, the page count and the record count (-1 while they are counted in the
// background).
class ListPages {
 public:
  // The record count of a new query taken in the background (PageCursor::countInBackground):
  // `counted` runs when pages() and records() are known.
  void countInBackground(std::function<void()> counted);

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
  PageCursor cursor_;
};

}  // namespace till
