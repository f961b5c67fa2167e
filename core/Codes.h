#pragma once
// Codes of the master tables: the next free code under a category, the test whether a typed code
// exists, the reference check before a code is deleted, and the barcode library that fills a new
// goods item from its barcode.

#include <QString>

class QWidget;

namespace till {
namespace db {
class RowSet;
}

// The next free code of `table` (column BM) after the largest one — of the whole table, or with
// kind "lb" of the rows whose category LB begins with `prefix` — and after the code passed in
// when that is greater or longer. With no code yet: `prefix` (unless "*") + `templ`. The numeric
// part grows by one and keeps its width ("01020009" → "01020010", "9" → "10"). Empty when the
// largest code is not a number or the result exists already: the user types the code.
void NextCode(QString& code, const QString& prefix, const QString& templ, const QString& table,
              const QString& kind = {});

// True (after "该编码已存在!") when `table` has a row with code BM = `code`.
bool CodeExists(QWidget* window, const QString& table, const QString& code);

// True (after "该[<label>]在[<table's display name>]中已使用，不能删除！") when a table of the
// account set's catalogue with a column named `column` holds `code` there.
bool CheckCodeInUse(QWidget* window, const QString& column, const QString& code, const QString& label);
// The same test without a message: that message's text, or "" when no table holds the code.
QString CodeInUseText(const QString& column, const QString& code, const QString& label);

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
