#pragma once
// Reading Excel 8.0 workbooks (".xls", the BIFF8 format) with FreeXL. A workbook is data only:
// its cells are read as values, and nothing in it (formulas' code, macros, links) is run or
// followed. A sheet is read whole: the first row's cells name the columns, each later row holds
// one value per column.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>
#include <vector>

namespace till {

class XlsError : public std::runtime_error {
 public:
  enum class Kind { Open, NoSheet };
  XlsError(Kind kind, const QString& text) : std::runtime_error(text.toStdString()), kind_(kind), text_(text) {}
  Kind kind() const { return kind_; }
  const QString& text() const { return text_; }

 private:
  Kind kind_;
  QString text_;
};

// One sheet: column names from the first row (an empty name cell gives "F" + its column number,
// from 1), then the data rows. Values: null for an empty cell, qlonglong or double for numbers,
// QString for text, QDate, QDateTime or QTime for cells formatted as dates or times. Empty rows at
// the end of the sheet (cells that hold only formatting) are left out; empty rows between data
// rows stay, as all-null rows.
struct XlsSheet {
  QStringList columns;
  std::vector<QVariantList> rows;

  // The column of that name (case ignored), or -1.
  int columnOf(const QString& name) const;
};

// The text of a cell's value: dates "yyyy-MM-dd", dates and times "yyyy-MM-dd hh:mm:ss", times
// "hh:mm:ss", numbers plainly (a whole number without ".0" or an exponent: a telephone typed as a
// number keeps its digits), an empty cell "".
QString xlsCellText(const QVariant& v);

class XlsWorkbook {
 public:
  // Opens the workbook; throws XlsError(Open) with the reason when the file cannot be read as an
  // Excel 8.0 workbook.
  explicit XlsWorkbook(const QString& path);
  ~XlsWorkbook();
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  QStringList sheetNames() const { return names_; }
  // The sheet of that name (case ignored); throws XlsError(NoSheet) when the workbook has none,
  // XlsError(Open) when its cells cannot be read.
  XlsSheet sheet(const QString& name) const;

 private:
  const void* handle_ = nullptr;
  QString path_;
  QStringList names_;
};

}  // namespace till
