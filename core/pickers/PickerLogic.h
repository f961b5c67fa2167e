#pragma once
// What the pickers share without widgets: the filter of the small pickers over their loaded rows,
// the typed-code and typed-name rules of the master-data editors inside the pickers (a code in use
// is refused, the name fills the pinyin initials), the test of the required columns before a
// batch is saved, and the size of a paged list's page.

#include "core/db/RowSet.h"
#include "core/db/Search.h"
#include "core/lists/Paging.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace till {

// The filter box of the code, staff and colour pickers: an item names one column (or "全部", every
// column of the list), the text is searched in the loaded rows only, ignoring case. A column
// marked `prefix` matches when it begins with the text, the others when they contain it.
class RowFilter {
 public:
  struct Item {
    QString caption;
    QString column;
    bool prefix = false;
  };
  explicit RowFilter(QList<Item> items);

  // "全部" first, then one caption per column.
  QStringList captions() const;
  void setItem(int index);  // also empties the text
  int item() const { return item_; }
  void setText(const QString& text) { text_ = text; }
  const QString& text() const { return text_; }

  // Rows added in this session always show, so a new row does not vanish while it is typed.
  bool shows(const db::RowSet& rows, int row) const;

 private:
  bool matches(const db::RowSet& rows, int row, const Item& item) const;

  QList<Item> items_;
  int item_ = 0;
  QString text_;
};

// The small pickers (code tables, colours, staff): loaded rows, the filter over them and the
// choice; the editable ones add the editor's actions, which the others refuse.
class SmallPicker {
 public:
  explicit SmallPicker(RowFilter filter) : filter_(std::move(filter)) {}
  virtual ~SmallPicker() = default;
  SmallPicker(const SmallPicker&) = delete;
  SmallPicker& operator=(const SmallPicker&) = delete;

  // Where messages go (null in tests).
  void setWindow(QWidget* w) { window_ = w; }
  QWidget* window() const { return window_; }

  db::RowSet& rows() { return rows_; }
  const db::RowSet& rows() const { return rows_; }
  RowFilter& filter() { return filter_; }
  bool shows(int row) const { return filter_.shows(rows_, row); }
  int firstShownRow() const;

  // A shown row's code and name become the choice; true when the code is not empty.
  bool choose(int row);
  const QString& code() const { return code_; }
  const QString& name() const { return name_; }

  virtual bool editable() const { return false; }
  virtual int insertRow() { return -1; }
  virtual bool deleteRow(int) { return false; }
  virtual bool save() { return false; }
  virtual int failedRow() const { return -1; }
  virtual bool regenerateInitials() { return false; }
  virtual bool canClose() { return true; }

 protected:
  db::RowSet rows_;

 private:
  RowFilter filter_;
  QWidget* window_ = nullptr;
  QString code_, name_;
};

// The choice of a picker: the row's code BM and name MC, taken only when the code is not empty.
bool TakeChoice(const db::RowSet& rows, int row, QString& code, QString& name);

// The typed-code and typed-name rules of an editable list over `table`: empty code text is
// ignored; a stored row whose code other rows use keeps it (the message that it cannot be
// renamed, with `label` or the table's word, TableCodeInUseText); a code already in the table, or in another row
// of the batch, is refused with "该编码已存在!"; a name sets JP to its pinyin initials (cut to the
// column's width). The window is asked for when a message is shown.
void AttachCodeAndNameRules(db::RowSet& rows, const QString& table, std::function<QWidget*()> window,
                            const QString& label = {});

// The delete of a master-data editor's row: true (after CheckCodeInUse's message) when the row
// is stored and other rows use its code as read. A row never saved has no references yet.
bool RefuseDeleteOfCodeInUse(const db::RowSet& rows, int row, const QString& table, QWidget* window,
                             const QString& label = {});

// The first row (in order) where one of the required columns is empty: the message
// "当前行的[<label>]还没有填呢！" names the first empty one of the list. -1 when every row passes.
struct RequiredColumn {
  QString field;
  QString label;
};
int CheckRequiredColumns(const db::RowSet& rows, const QList<RequiredColumn>& required, QWidget* window);

// The page size of a paged list: `PageSize` in the Default.ini section of the form (default 0);
// with the database option ForcePage a stored 0 or a value above the list's limit becomes that
// limit. WritePageSize puts it back when the form closes.
int ReadPageSize(const QString& section, int limit);
void WritePageSize(const QString& section, int pageSize);

// A new row of a master-data editor needs a selected leaf category: refused (with the message,
// "提示：") while the root "%" is selected ("请先在左侧窗口中选择具体的[<node>]！") or the node has
// sub-categories ("请先在左侧窗口中选择[<node>]的最下一级类别！"). True when refused.
bool RefuseRowOutsideLeaf(const QString& category, const QString& nodeText, const std::function<bool()>& hasSubCategories,
                          QWidget* window);

// The rows under a category of a tree, its own code and every code below it: "<column> like
// <category>%"; for the root "%" (every row that has a category) written "<column> is not null",
// the same rows, so that the plan the server keeps for the statement knows it keeps nearly every
// row (for a bound pattern it guesses a few, and then sorts the matches of a short filter
// instead of reading the table in code order).
db::SqlCondition CategoryCondition(const QString& column, const QString& category);

// Runs a load with the hourglass cursor (also when it throws).
void RunWithWaitCursor(const std::function<void()>& work);

// One page of a master table in the order of its code: the condition, the page size and page,
// giving the pages and records. With `pieces` (a short search of the partners) the page is read
// through the partners' pieces.
void LoadCodePage(db::RowSet& rows, const QString& table, const db::SqlCondition& condition, int pageSize, int page,
                  int& pages, int& records, PageCursor* cursor, const std::optional<db::ShortSearch>& pieces = {});

}  // namespace till
