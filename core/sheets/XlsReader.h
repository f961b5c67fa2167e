#pragma once
// Reading Excel workbooks: Excel 8.0 workbooks (".xls", the BIFF8 format) with FreeXL and the
// workbooks of current spreadsheet programs (".xlsx", Office Open XML) with libzip and Qt's XML
// reader (XlsxReader.h). A workbook is data only: its cells are read as values, and nothing in it
// (formulas' code, macros, links) is run or followed. A sheet is read whole: the first row's cells
// name the columns, each later row holds one value per column.
//
// What a file costs is bounded by what it holds, not by what it claims: a sheet is read to its
// last row and column that hold a value (a size recorded in the file is not trusted), and a file,
// a part of an .xlsx, a sheet, its table of shared texts or one cell's text beyond the limits below
// is refused with its reason. Reading a sheet reports how far it got and stops when told to.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QTemporaryFile;

namespace till {

// The largest workbook file read.
inline constexpr qint64 kMaxWorkbookBytes = qint64(64) << 20;
// The most cells a sheet may hold, each row counted from its first column to its last value (an
// .xlsx). An .xls is read by a library that makes room for every cell from A1 to the last row and
// column holding a value of each sheet, so there those rectangles count, over all its sheets.
inline constexpr qint64 kMaxWorkbookCells = 3'000'000;
// The most texts a workbook's table of shared texts may hold, and their characters all together.
inline constexpr qint64 kMaxSharedStrings = kMaxWorkbookCells;
inline constexpr qint64 kMaxSharedStringChars = qint64(32) << 20;
// The most characters in one cell, as spreadsheet programs allow.
inline constexpr int kMaxCellChars = 32767;

// How far a sheet is read: called now and then with the share done (0..1000); false stops the
// reading (XlsError::Kind::Cancelled). Called on the thread that reads.
using ReadProgress = std::function<bool(int permille)>;

class XlsError : public std::runtime_error {
 public:
  enum class Kind { Open, NoSheet, Cancelled };
  XlsError(Kind kind, const QString& text) : std::runtime_error(text.toStdString()), kind_(kind), text_(text) {}
  Kind kind() const { return kind_; }
  const QString& text() const { return text_; }

 private:
  Kind kind_;
  QString text_;
};

// One sheet: column names from the first row (an empty name cell gives "F" + its column number,
// from 1, up to the last column holding a value in any row), then the data rows. Values: null for
// an empty cell, qlonglong or double for numbers, QString for text, QDate, QDateTime or QTime for
// cells formatted as dates or times. A data row holds its cells up to its last value (read them
// with value()); rows without a value (empty cells, or cells that hold only formatting) are left
// out wherever they are.
struct XlsSheet {
  QStringList columns;
  std::vector<QVariantList> rows;

  // The column of that name (case ignored), or -1.
  int columnOf(const QString& name) const;
  // The cell of a data row: null beyond the row's last value.
  QVariant value(size_t row, int column) const { return rows[row].value(column); }
  // The sheet of these rows of cells, in order (the first names the columns; rows may be of any
  // width).
  static XlsSheet fromCells(std::vector<QVariantList> cells);
};

// The text of a cell's value: dates "yyyy-MM-dd", dates and times "yyyy-MM-dd hh:mm:ss", times
// "hh:mm:ss", numbers plainly (a whole number without ".0" or an exponent: a telephone typed as a
// number keeps its digits), an empty cell "".
QString xlsCellText(const QVariant& v);

// "不能读取[path]：" + the reason, the text of every XlsError(Open).
[[noreturn]] void failToRead(const QString& path, const QString& reason);
// The reasons given for a sheet of more than kMaxWorkbookCells cells, and for a cell of more than
// kMaxCellChars characters.
QString tooManyCellsReason();
QString cellTooLongReason();
// The reasons given for more shared texts than kMaxSharedStrings, or more of their characters than
// kMaxSharedStringChars.
QString tooManySharedStringsReason();
QString tooManySharedCharsReason();

class Workbook {
 public:
  virtual ~Workbook() = default;
  virtual QStringList sheetNames() const = 0;
  // The sheet of that name (case ignored); throws XlsError(NoSheet) when the workbook has none,
  // XlsError(Open) when its cells cannot be read, XlsError(Cancelled) when `progress` said stop.
  virtual XlsSheet sheet(const QString& name, const ReadProgress& progress = {}) const = 0;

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
  XlsSheet sheet(const QString& name, const ReadProgress& progress = {}) const override;

 private:
  const void* handle_ = nullptr;
  QString path_;
  QStringList names_;
  // The copy FreeXL reads when the file claimed a larger sheet than it holds.
  std::unique_ptr<QTemporaryFile> bounded_;
};

}  // namespace till
