/*
 * Implements the widget-free picker rules: RowFilter decides which loaded rows a small picker
 * shows, and SmallPicker with TakeChoice turns a shown row's BM and MC into the choice. The
 * editing helpers hook the code and name columns of a RowSet, refuse deletes of codes in use and
 * find the first row missing a required column. The page-size helpers go through app().DefaultIni,
 * and LoadCodePage builds a PagedQuery keyed on BM and runs it under the wait cursor. Since
 * setItem empties the filter text, a caller sets the item before the text.
 */
#include "core/pickers/PickerLogic.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/RowSet.h"
#include "core/rules/Codes.h"
#include "core/text/Pinyin.h"
#include "core/ui/Messages.h"

#include <QApplication>

#include <algorithm>

namespace till {

// ---------------------------------------------------------------- RowFilter

RowFilter::RowFilter(QList<Item> items) : items_(std::move(items)) {}

QStringList RowFilter::captions() const {
  // "全部" takes index 0, so item_ 0 means every column and item_ n means items_[n-1].
  QStringList c{QStringLiteral("全部")};
  for (const Item& i : items_) c << i.caption;
  return c;
}

void RowFilter::setItem(int index) {
  // Clamped to 0..size: with three items, 5 becomes 3 (the last column) and -1 becomes 0 (全部).
  item_ = std::clamp(index, 0, int(items_.size()));
  text_.clear();
}

bool RowFilter::matches(const db::RowSet& rows, int row, const Item& item) const {
  // A column the row set lacks never matches, so an item naming it hides every stored row while
  // there is text.
  if (!rows.hasField(item.column)) return false;
  const QString v = rows.text(row, item.column);
  return item.prefix ? v.startsWith(text_, Qt::CaseInsensitive) : v.contains(text_, Qt::CaseInsensitive);
}

bool RowFilter::shows(const db::RowSet& rows, int row) const {
  if (row < 0 || row >= rows.rowCount()) return false;
  // Empty text shows every row; an inserted row shows whatever the text is.
  if (text_.isEmpty() || rows.state(row) == db::RowState::Inserted) return true;
  if (item_ > 0) return matches(rows, row, items_[item_ - 1]);
  // With 全部, one matching column is enough to show the row.
  for (const Item& i : items_)
    if (matches(rows, row, i)) return true;
  return false;
}

// ---------------------------------------------------------------- SmallPicker

int SmallPicker::firstShownRow() const {
  // Scans in row order; -1 when there are no rows or the filter hides them all.
  for (int r = 0; r < rows_.rowCount(); ++r)
    if (shows(r)) return r;
  return -1;
}

// A hidden row is never chosen, even when it has a code.
bool SmallPicker::choose(int row) { return shows(row) && TakeChoice(rows_, row, code_, name_); }

// ---------------------------------------------------------------- choice and editing rules

bool TakeChoice(const db::RowSet& rows, int row, QString& code, QString& name) {
  if (row < 0 || row >= rows.rowCount()) return false;
  const QString c = rows.text(row, QStringLiteral("BM"));
  // An empty code leaves code and name as they were, so the earlier choice stays.
  if (c.isEmpty()) return false;
  code = c;
  name = rows.text(row, QStringLiteral("MC"));
  return true;
}

namespace {

// CheckCodeInUse over the columns that keep the codes of `table`: true after its message.
bool warnCodeInUse(const QString& table, const QString& code, const QString& label, QWidget* window, CodeChange change) {
  const QString used = TableCodeInUseText(table, code, mainDb(), label, change);
  if (used.isEmpty()) return false;
  ui::warning(used, QStringLiteral("提示："), window);
  return true;
}

}  // namespace

void AttachCodeAndNameRules(db::RowSet& rows, const QString& table, std::function<QWidget*()> window,
                            const QString& label) {
  rows.setTextHook(QStringLiteral("BM"), [table, window, label](db::RowSet& rs, int row, int col, const QString& text) {
    // Empty text, or the code the row already has, changes nothing.
    if (text.isEmpty() || text == rs.text(row, QStringLiteral("BM"))) return;
    // A stored row keeps its code while other rows use it; going back to it is always allowed.
    const QString was = rs.state(row) == db::RowState::Inserted ? QString() : rs.originalValue(row, col).toString();
    const bool back = text == was;
    // Leaving the stored code asks for references to it; a refusal returns before the value is
    // set.
    if (!back && warnCodeInUse(table, was, label, window ? window() : nullptr, CodeChange::Rename)) return;
    // Another row of the batch counts as the table: two new rows never share a code.
    for (int r = 0; r < rs.rowCount(); ++r) {
      if (r != row && rs.text(r, QStringLiteral("BM")) == text) {
        ui::warning(QStringLiteral("该编码已存在!"), QStringLiteral("提示："), window ? window() : nullptr);
        return;
      }
    }
    // Going back skips the table lookup, because the row's own stored code is in the table.
    if (!back && CodeExists(window ? window() : nullptr, table, text)) return;
    // Only here does the text become the value; every refusal above keeps the cell's previous
    // code.
    rs.setValue(row, col, text);
  });
  rows.setChangeHook(QStringLiteral("MC"), [](db::RowSet& rs, int row, int) {
    // Without a JP column a name change sets nothing.
    if (!rs.hasField(QStringLiteral("JP"))) return;
    QString jp = GetPinyinInitials(rs.text(row, QStringLiteral("MC")));
    const int width = rs.field(QStringLiteral("JP")).size;
    // A width of 0 or less leaves the initials whole; width 4 cuts "ABCDE" to "ABCD".
    if (width > 0) jp.truncate(width);
    rs.setValue(row, QStringLiteral("JP"), jp);
  });
}

bool RefuseDeleteOfCodeInUse(const db::RowSet& rows, int row, const QString& table, QWidget* window,
                             const QString& label) {
  // The stored BM is tested, so a code edited but not yet saved is checked under its old value.
  return rows.state(row) != db::RowState::Inserted &&
         warnCodeInUse(table, rows.originalValue(row, rows.fieldIndex(QStringLiteral("BM"))).toString(), label, window,
                       CodeChange::Delete);
}

int CheckRequiredColumns(const db::RowSet& rows, const QList<RequiredColumn>& required, QWidget* window) {
  for (int r = 0; r < rows.rowCount(); ++r) {
    // Client rows are skipped.
    if (rows.isClientRow(r)) continue;
    for (const RequiredColumn& c : required) {
      // Text of only spaces counts as empty.
      if (!rows.text(r, c.field).trimmed().isEmpty()) continue;
      ui::warning(QStringLiteral("当前行的[") + c.label + QStringLiteral("]还没有填呢！"), QStringLiteral("提示："), window);
      // Stops at the first empty column of the first failing row, so one message at most.
      return r;
    }
  }
  return -1;
}

// ---------------------------------------------------------------- page size

int ReadPageSize(const QString& section, int limit) {
  // Without DefaultIni the size is 0, no paging.
  int n = app().DefaultIni ? app().DefaultIni->readInteger(section, QStringLiteral("PageSize"), 0) : 0;
  // With limit 500 under ForcePage, a stored 0 or 800 becomes 500 and 200 stays.
  if (app().settings.ForcePage && (n == 0 || n > limit)) n = limit;
  return n;
}

void WritePageSize(const QString& section, int pageSize) {
  if (app().DefaultIni) app().DefaultIni->writeInteger(section, QStringLiteral("PageSize"), pageSize);
}

bool RefuseRowOutsideLeaf(const QString& category, const QString& nodeText, const std::function<bool()>& hasSubCategories,
                          QWidget* window) {
  if (category == u"%") {
    ui::warning(QStringLiteral("请先在左侧窗口中选择具体的[") + nodeText + QStringLiteral("]！"), QStringLiteral("提示："), window);
    return true;
  }
  if (hasSubCategories()) {
    ui::warning(QStringLiteral("请先在左侧窗口中选择[") + nodeText + QStringLiteral("]的最下一级类别！"), QStringLiteral("提示："),
                window);
    return true;
  }
  return false;
}

void RunWithWaitCursor(const std::function<void()>& work) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The cursor is restored on both paths, exactly once, and the exception goes on to the caller.
    work();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}

db::SqlCondition CategoryCondition(const QString& column, const QString& category) {
  if (category == u"%") return db::SqlCondition(column + QStringLiteral(" is not null"), {});
  // Category "01" gives "column like ?" bound to "01%".
  return db::SqlCondition(column + QStringLiteral(" like ?"), {category + QStringLiteral("%")});
}

void LoadCodePage(db::RowSet& rows, const QString& table, const db::SqlCondition& condition, int pageSize, int page,
                  int& pages, int& records, PageCursor* cursor, const std::optional<db::ShortSearch>& pieces) {
  RunWithWaitCursor([&] {
    PagedQuery q;
    q.table = table;
    q.key = QStringLiteral("BM");
    q.condition = condition;
    q.pageSize = pageSize;
    // The pieces replace the source, columns and key, and the given condition is joined with
    // theirs.
    if (pieces) {
      q.from = pieces->from;
      q.columns = pieces->columns;
      q.key = pieces->key;
      q.keyColumn = pieces->keyColumn;
      q.condition = pieces->pieces && condition;
    }
    OpenPagedQuery(rows, mainDb(), q, page, pages, records, cursor);
  });
}

}  // namespace till
