#pragma once
// The serial picker without its dialog (TFormInputCHKH2, "[串号.卡号]选择窗口"): the stock rows
// of one goods item in one stock department with a quantity above zero, ordered by colour and
// serial, in a table of the picker's own; a filter on the serial, the current row put on the
// line's colour, the rows ticked, and the rows handed back. Mode 0 lets the user tick several
// rows (a lone row starts ticked), mode 1 takes the row under the cursor.

#include "core/DataModule.h"
#include "core/db/RowSet.h"
#include "frontdesk/sales/SalesTicketUi.h"

#include <QString>

#include <vector>

namespace till::frontdesk {

class SerialPicker {
 public:
  // CreateForLine: the goods code SPBM and colour YSBM of the line's current row, the stock
  // department of the document and the mode.
  SerialPicker(const db::RowSet& line, const QString& stockDept, int mode, db::Database& db = mainDb());
  SerialPicker(const QString& goodsCode, const QString& colour, const QString& stockDept, int mode,
               db::Database& db = mainDb());

  // Reads the stock rows and fills the table (a throw is a database error).
  void Load();

  db::RowSet& rows() { return rows_; }
  const db::RowSet& rows() const { return rows_; }
  int mode() const { return mode_; }
  bool severalRows() const { return mode_ == 0; }
  const QString& goodsCode() const { return goods_; }

  // The row the cursor starts on: the first of the line's colour (ignoring case), else the first.
  int startRow() const { return start_; }

  // "串号卡号过滤(F1)：": rows whose serial contains the text; empty shows every row.
  void setFilter(const QString& text) { filter_ = text; }
  const QString& filter() const { return filter_; }
  bool shows(int row) const;
  int firstShownRow() const;

  // Confirming with the cursor on `current` (-1: none): `tickCurrent` for "+", a double click and
  // Enter in the filter box; mode 1 always ticks it. False when no row is shown (nothing
  // happens). On true the result is positioned: the first row in mode 0, the current one in mode 1.
  bool Confirm(int current, bool tickCurrent);
  // After a confirmation: the ticked rows from the position to the end that the filter shows, in
  // the order of the table.
  std::vector<SerialPick> Result() const;

  // The footer under the stock quantity: the sum of every row, quantity decimals, empty when 0.
  QString QuantityFooter() const;

 private:
  db::Database& db_;
  QString goods_, colour_, dept_;
  int mode_;
  db::RowSet rows_;
  QString filter_;
  int start_ = -1;
  int position_ = -1;
};

}  // namespace till::frontdesk
