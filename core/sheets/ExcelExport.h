#pragma once
// Export of a list to a new Excel workbook that the user names: row 1 holds the title, merged over
// every column and centred, in the caller's font; row 2 the column labels; then one row per
// record, each column with the number format of its field type ("@" text before the value, so a
// code keeps its leading zeros); thin borders round the label and data cells; every column as
// wide as its widest text. The workbook is written with libxlsxwriter as ".xlsx" into a temporary
// file beside the chosen name and renamed over it only when complete, so a failed write leaves
// no half-written workbook under that name.
//
//   ExportToExcel(grid, QStringLiteral("会员清单"), QStringLiteral("黑体"), 18, this);

#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

class QTableView;
class QWidget;

namespace till {

namespace db {
class RowSet;
struct FieldInfo;
}  // namespace db
namespace ui {
class DataGrid;
}

// How a column's data cells are formatted.
enum class ExcelKind { Text, Integer, Number, Date, DateTime, Time };

// The number format of a kind: "@", "0_ ", "0.00", "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss".
QString excelNumberFormat(ExcelKind kind);
// The kind of a field: a date and time shows its time only when the field's tag is not 0.
ExcelKind excelKindOf(const db::FieldInfo& field);

// The rows an export writes: its columns (label and kind) and each cell's value.
class ExcelRows {
 public:
  virtual ~ExcelRows() = default;
  virtual int columnCount() const = 0;
  virtual QString label(int column) const = 0;
  virtual ExcelKind kind(int column) const = 0;
  virtual int rowCount() const = 0;
  virtual QVariant value(int row, int column) const = 0;
};

// The columns an export writes leave out the cost columns (IsCostField) while costs are hidden.
// The visible fields of a row set in field order, with their labels and types.
std::unique_ptr<ExcelRows> excelRowsOf(const db::RowSet& rows);
// The visible columns of a grid in column order, with their captions and their fields' types.
std::unique_ptr<ExcelRows> excelRowsOf(const ui::DataGrid& grid);
// The visible columns of a grid over other rows with the same fields (a part of what it shows).
std::unique_ptr<ExcelRows> excelRowsOf(const ui::DataGrid& grid, const db::RowSet& rows);
// The columns a view shows, with their header texts; a column's kind follows its first value.
std::unique_ptr<ExcelRows> excelRowsOf(const QTableView& view);

class ExcelError : public std::runtime_error {
 public:
  explicit ExcelError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
  const QString& text() const { return text_; }

 private:
  QString text_;
};

// The exporter: `SaveToExcel` writes `DataSet` to `FileName` (replacing a file of that name only
// once the new workbook is complete); throws ExcelError with the reason when it cannot.
struct ExcelTitleFont {
  QString Name;
  int Size = 11;
};
class TCovExcel {
 public:
  const ExcelRows* DataSet = nullptr;
  QString FileName;
  QString Title;
  ExcelTitleFont TitleFont;

  void SaveToExcel() const;
};

// The name a workbook gets: a path without the ".xlsx" ending gets it (".xls" becomes ".xlsx").
QString xlsxFileName(const QString& path);

// Asks for the workbook's name ("另存为", proposing the title) and writes the rows there with the
// wait cursor; a cancel does nothing, a failure shows "导出失败！原因：" with the reason. The
// row set is opened first when it is closed, and goes back to its first row afterwards.
void ExportToExcel(db::RowSet& rows, const QString& title, const QString& fontName, int fontSize,
                   QWidget* parent = nullptr);
void ExportToExcel(ui::DataGrid* grid, const QString& title, const QString& fontName, int fontSize,
                   QWidget* parent = nullptr);
// The grid's visible columns over `rows` (rows with the grid's fields, e.g. those a filter shows).
void ExportToExcel(const ui::DataGrid& grid, db::RowSet& rows, const QString& title, const QString& fontName, int fontSize,
                   QWidget* parent = nullptr);
void ExportToExcel(QTableView* view, const QString& title, const QString& fontName, int fontSize,
                   QWidget* parent = nullptr);

}  // namespace till
