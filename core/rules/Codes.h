#pragma once
// Codes of the master tables: the next free code under a category, the test whether a typed code
// exists, the reference check before a code is deleted, and the barcode library that fills a new
// goods item from its barcode.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace till {
namespace db {
class Database;
class RowSet;
}

// The next free code of `table` (column BM) after the largest one — of the whole table, or with
// kind "lb" of the rows whose category LB begins with `prefix` — and after the code passed in
// when that is greater or longer. With no code yet: `prefix` (unless "*") + `templ`. The numeric
// part grows by one and keeps its width ("01020009" → "01020010", "9" → "10"). Empty when the
// largest code is not a number or the result exists already (after the largest one was read
// again, as another till may have stored it meanwhile): the user types the code.
void NextCode(QString& code, const QString& prefix, const QString& templ, const QString& table,
              const QString& kind = {});

// A code NextCode drew for a new row of a list is a proposal, as a drawn document number is: the
// row's save claims it. The list keeps the drawn code in a client field of the row (added by
// AddDrawnCodeField, set by MarkDrawnCode); a code typed over it is the user's own and is not
// drawn again.
QString DrawnCodeField();
void AddDrawnCodeField(db::RowSet& rows);
void MarkDrawnCode(db::RowSet& rows, int row);
// Inside the save's transaction on `db`, before the rows are written: every new row whose code BM
// is still the one drawn for it, and which `table` holds by now (another till saved a row under it
// meanwhile), takes the next free code of its category LB, after the codes of the other rows of
// the list. The categories' rows of `categoryTable` are locked first, in code order, so tills
// claiming codes of one category take them one after the other. Returns what the user is told,
// one text per code drawn again ("编码[old]已被其他收银台使用，改为[new]！"); a row whose next code
// cannot be drawn keeps its code, and the save fails on it.
QStringList ClaimDrawnCodes(db::RowSet& rows, const QString& table, const QString& categoryTable, db::Database& db);

// True (after "该编码已存在!") when `table` has a row with code BM = `code`.
bool CodeExists(QWidget* window, const QString& table, const QString& code);

// True (after "该[<label>]在[<table's display name>]中已使用，不能删除！") when a table of the
// account set's catalogue with a column named `column` holds `code` there.
bool CheckCodeInUse(QWidget* window, const QString& column, const QString& code, const QString& label);
// The same test without a message: that message's text, or "" when no table holds the code.
QString CodeInUseText(const QString& column, const QString& code, const QString& label);

// A column of the catalogue that holds codes of a master table.
struct CodeColumn {
  QString table;
  QString column;
};
// Where other rows keep the codes of a master table — every column the table catalogue marks as
// holding them (`code=` in resources/catalogue.txt), in the order of their tables' names — and
// what the messages call such a code: the table's display name (商品, 往来单位, 颜色 ...).
struct CodeReferences {
  QList<CodeColumn> columns;
  QString label;
};
CodeReferences CodeReferencesOf(const QString& table);

// What would take a code away from the rows that keep it.
enum class CodeChange { Delete, Rename };
// CheckCodeInUse's message for the first table on `db` whose rows keep `code` of `table` —
// "该[<label>]在[<table's display name>]中已使用，不能删除！", or "...，不能修改编码！" for a
// rename — or "" when no row keeps it. The columns of CodeReferencesOf are looked at, and in
// tables the account set's catalogue (GG_TB_MX) lists beyond the program's own, the columns of
// those names. `label` replaces the table's own word when given.
QString TableCodeInUseText(const QString& table, const QString& code, db::Database& db, const QString& label = {},
                           CodeChange change = CodeChange::Delete);
// Inside the save's transaction on `db`: a code that saving would take away from the database (the
// code as read of a stored row whose code was changed, or of a deleted row) while a row still
// keeps it refuses the save (DbError Conflict with CheckCodeInUse's message).
void RefuseRemovedCodesInUse(const db::RowSet& rows, const QString& table, db::Database& db, const QString& label = {});

// A barcode typed into the goods row `row` (a row set over `table`, normally BM_SP). When the
// row has a code and another goods item carries the barcode, asks whether it is right: No gives
// true (the caller does not take the barcode). Then a 13-character barcode is looked up in the
// barcode library (Public/CodeBarStorage, default DATA/DB_Codebar.db, a SQLite file with table
// CodeBar keyed by TM): when found, its columns named like fields of the row are copied in and the
// result is true. Every library problem counts as "not found" (false).
bool CheckBarcode(db::RowSet& goods, int row, const QString& table, const QString& barcode, QWidget* window = nullptr);
// The library file the settings name ("" when none is configured).
QString barcodeLibraryPath();

}  // namespace till
