#pragma once
// The quick table print of the lists: the rows of a row set as a table with the title (黑体, bold)
// on the first page, the page header text and the column titles (宋体) on top of every page and
// the footer "第[PAGE#]页" (after the footer text and four blanks when there is one) at the bottom,
// printed on the computer's default printer.

#include "core/print/ReportEngine.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace till {

namespace db { class RowSet; }
namespace ui { class DataGrid; }

struct TableColumn {
  QString field;
  QString caption;
  int width = 0;        // in characters (a Chinese character counts two); 0: from the caption and the values
  bool number = false;  // aligned right
  // The text of a row as a grid shows it (a key's name for its code, "√" for a ticked box, a
  // number in the grid's format); empty: the row set's text.
  std::function<QString(int row)> shown = {};
};

// The visible fields of a row set (their labels and display widths); the shown columns of a grid,
// with their texts as the grid shows them (the grid must outlive the print).
std::vector<TableColumn> TableColumnsOf(const db::RowSet& rows);
std::vector<TableColumn> TableColumnsOf(const ui::DataGrid& grid);

struct TablePrintOptions {
  QString title;
  QString header;  // the page header text; empty: none
  QString footer;  // shown before the page number
  int paperSize = 9;  // 9 A4, 8 A3, 11 A5, 13 B5, 1 Letter; others A4
  bool landscape = false;
  int titleAlign = 0;   // 0 left, 1 centre, other right
  int headerAlign = 0;
};

// The table laid out in pages. Every figure prints whole: columns wider than the page give up
// the room their texts can wrap in (the rows grow), then the font shrinks from 9 to 7 points,
// then an upright page is turned on its side, and when the columns still do not fit they go on
// over further sheets, the first column again on each, all pages numbered in turn. The row set is
// set to its first row before and after.
report::ReportDocument LayoutTable(const TablePrintOptions& options, db::RowSet& rows, std::vector<TableColumn> columns = {});

// Lays the table out and prints it on the default printer (report::NewPrinter). False after
// "打印失败！原因：…" when it could not be printed.
bool PrintDataSet(const QString& title, const QString& header, const QString& footer, db::RowSet& rows, int paperSize,
                  bool landscape, int titleAlign, int headerAlign, QWidget* parent = nullptr,
                  const std::vector<TableColumn>& columns = {});

}  // namespace till
