#pragma once
// Reading Excel workbooks: Excel 8.0 workbooks (".xls", the BIFF8 format) with FreeXL and the
// workbooks of current spreadsheet programs (".xlsx", Office Open XML) with libzip and Qt's XML
// reader (XlsxReader.h). A workbook is data only: its cells are read as values, and nothing in it
// (formulas' code, macros, links) is run or followed. A sheet is read whole: the first row's cells
// name the columns, each later row holds one value per column.
//
// What a file costs is bounded by what it holds, not by what it claims: a sheet is read to its
// last row and column that hold a value (a size recorded in the file is not trusted), and a file,
// a part of an .xlsx, or a sheet larger than the limits below is refused with its reason.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

class QTemporaryFile;

namespace till {

// The largest workbook file read.
inline constexpr qint64 kMaxWorkbookBytes = qint64(64) << 20;
// The most cells a workbook may span, counted from the first row and column to the last row and
// column that hold a value, over all its sheets (an .xlsx: of the sheet read).
inline constexpr qint64 kMaxWorkbookCells = 2'000'000;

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
  // The sheet of these cells, row by row (the first row names the columns; every row as wide).
  static XlsSheet fromCells(std::vector<QVariantList> cells);
};

// The text of a cell's value: dates "yyyy-MM-dd", dates and times "yyyy-MM-dd hh:mm:ss", times
// "hh:mm:ss", numbers plainly (a whole number without ".0" or an exponent: a telephone typed as a
// number keeps its digits), an empty cell "".
QString xlsCellText(const QVariant& v);

// "不能读取[path]：" + the reason, the text of every XlsError(Open).
[[noreturn]] void failToRead(const QString& path, const QString& reason);
// The reason given for a workbook spanning more than kMaxWorkbookCells cells.
QString tooManyCellsReason();

class Workbook {
 public:
  virtual ~Workbook() = default;
  virtual QStringList sheetNames() const = 0;
  // The sheet of that name (case ignored); throws XlsError(NoSheet) when the workbook has none,
  // XlsError(Open) when its cells cannot be read.
  virtual XlsSheet sheet(const QString& name) const = 0;

 protected:
  // The index of the sheet of that name (case ignored); throws XlsError(NoSheet) without one.
  int sheetIndex(const QString& name) const;
};

// Opens an .xls or an .xlsx workbook, told apart by the file's content (not its name); throws
// XlsError(Open) with the reason when the file is neither, is too large or cannot be read.
std::unique_ptr<Workbook> OpenWorkbook(const QString& path);

class XlsWorkbook : public Workbook {
 public:
  // Opens the workbook; throws XlsError(Open) with the reason when the file cannot be read as an
  // Excel 8.0 workbook.
  explicit XlsWorkbook(const QString& path);
  ~XlsWorkbook() override;
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  QStringList sheetNames() const override { return names_; }
  XlsSheet sheet(const QString& name) const override;

 private:
  const void* handle_ = nullptr;
  QString path_;
  QStringList names_;
  // The copy FreeXL reads when the file claimed a larger sheet than it holds.
  std::unique_ptr<QTemporaryFile> bounded_;
};

}  // namespace till
