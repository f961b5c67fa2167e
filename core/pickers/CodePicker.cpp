/*
 * Implements the code-table picker. A fixed list of table names guards every name that is
 * concatenated into SQL, and CodeTablePicker loads, edits and saves the rows of one such table.
 * The constructor replaces the given name with the list's spelling before the row set and the code
 * and name rules are attached, so all later steps use that spelling. open fills rows_ from
 * readRows. save and regenerateInitials both pass mayWrite before writing and run checkWriting
 * inside their transaction.
 */
#include "core/pickers/CodePicker.h"

#include "core/DataModule.h"
#include "core/keys/GridLayouts.h"
#include "core/rules/Codes.h"
#include "core/text/Pinyin.h"
#include "core/ui/Messages.h"

namespace till {

const QStringList& CodeTables() {
  static const QStringList tables{QStringLiteral("BM_PZ"),   QStringLiteral("BM_CD"), QStringLiteral("BM_PP"),
                                  QStringLiteral("BM_JLDW"), QStringLiteral("BM_YS"), QStringLiteral("BM_TCLX")};
  return tables;
}

bool IsCodeTable(const QString& table) { return CodeTables().contains(table, Qt::CaseInsensitive); }

namespace {

// Returns the list's spelling, so "bm_pp" gives "BM_PP". Any name not in the list throws before a
// query is built.
QString checkedTable(const QString& table) {
  for (const QString& t : CodeTables())
    if (t.compare(table, Qt::CaseInsensitive) == 0) return t;
  throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("[%1]不是代码表").arg(table));
}

}  // namespace

CodeTablePicker::CodeTablePicker(Options options)
    : SmallPicker(RowFilter({{QStringLiteral("编码"), QStringLiteral("BM"), true},
                             {QStringLiteral("名称"), QStringLiteral("MC"), false},
                             {QStringLiteral("简拼"), QStringLiteral("JP"), false}})),
      options_(std::move(options)) {
  options_.table = checkedTable(options_.table);
  rows_.setTable(options_.table);
  AttachCodeAndNameRules(rows_, options_.table, [this] { return window(); });
}

db::Rows CodeTablePicker::readRows() {
  db::Database& db = mainDb();
  // The defaults are reset on every read so that widths from an earlier read never linger. A
  // catalogue row keeps its default when its column is not one of these four or its KD is 0 or
  // less; names are upper-cased, so "mc" matches "MC".
  widths_ = {{QStringLiteral("BM"), 10}, {QStringLiteral("MC"), 50}, {QStringLiteral("JP"), 10}, {QStringLiteral("QY_FLAG"), 1}};
  // The catalogue's widths are taken for the picker's own columns only; its names never reach SQL.
  const db::Rows w = db.query(QStringLiteral("select MC,KD from GG_TB_MX where TableName=?"), {options_.table});
  for (int r = 0; r < w.size(); ++r) {
    const QString column = w.text(r, QStringLiteral("MC")).toUpper();
    const int kd = int(w.integer(r, QStringLiteral("KD")));
    if (widths_.contains(column) && kd > 0) widths_[column] = kd;
  }
  // options_.table can only be one of CodeTables() here, because the constructor passed it through
  // checkedTable.
  QString sql = QStringLiteral("select * from ") + options_.table;
  QVariantList args;
  if (options_.activeOnly) {
    sql += QStringLiteral(" where QY_FLAG=?");
    args << QStringLiteral("T");
  }
  return db.query(sql + QStringLiteral(" order by BM"), args);
}

void CodeTablePicker::open() { rows_.load(readRows()); }

int CodeTablePicker::insertRow() {
  if (!editable()) return -1;
  // The last row's code is the seed for NextCode. With no rows the seed is empty, and the template
  // (default "01") gives the code.
  QString code = rows_.isEmpty() ? QString() : rows_.text(rows_.rowCount() - 1, QStringLiteral("BM"));
  NextCode(code, QString(), options_.codeTemplate, options_.table);
  // A cleared code leaves the operator to type one, and mayWrite later refuses a row whose BM is
  // empty.
  if (rows_.find(QStringLiteral("BM"), code) >= 0) code.clear();  // taken by a row not saved yet
  const int row = rows_.appendRow();
  rows_.setValue(row, QStringLiteral("BM"), code);
  rows_.setValue(row, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
  rows_.setCurrentRow(row);
  return row;
}

bool CodeTablePicker::deleteRow(int row) {
  // An out-of-range row is refused before the in-use check reads it.
  if (!editable() || row < 0 || row >= rows_.rowCount()) return false;
  if (RefuseDeleteOfCodeInUse(rows_, row, options_.table, window())) return false;
  rows_.deleteRow(row);
  return true;
}

bool CodeTablePicker::mayWrite() {
  // Reset first, so that a refusal by editable() never reports a row from an earlier check.
  failedRow_ = -1;
  if (!editable()) return false;
  failedRow_ = CheckRequiredColumns(rows_, {{QStringLiteral("BM"), QStringLiteral("编码")}, {QStringLiteral("MC"), QStringLiteral("名称")}},
                                    window());
  return failedRow_ < 0;
}

void CodeTablePicker::checkWriting(db::Database& db) const { RefuseRemovedCodesInUse(rows_, options_.table, db); }

bool CodeTablePicker::save() {
  // Short-circuit: nothing is written when a required code or name is missing.
  return mayWrite() && SaveRowSets(window(), {&rows_}, false, [this](db::Database& db) { checkWriting(db); });
}

bool CodeTablePicker::regenerateInitials() {
  return mayWrite() && RegenerateInitials(QStringLiteral("MC"), QStringLiteral("JP"), rows_, window(),
                                          [this](db::Database& db) { checkWriting(db); });
}

bool CodeTablePicker::canClose() {
  // A read-only picker, or one with no pending edits, closes without asking.
  if (!editable() || !rows_.hasPendingChanges()) return true;
  return ui::askYesNo(QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), false, window());
}

}  // namespace till
