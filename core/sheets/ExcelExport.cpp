/*
 * Exports tabular data to an .xlsx workbook through libxlsxwriter. Three ExcelRows adapters wrap a
 * row set, a data grid with its row set, or a table view; each picks the exported columns and
 * gives each one a kind that chooses its number format. writeWorkbook puts a merged title in row
 * 1, labels in row 2 and the data below, and widens each column to its longest shown text.
 * SaveToExcel writes into a temporary file beside the target and renames it over the target. The
 * ExportToExcel overloads reopen a closed row set, ask for a file name, export under a wait cursor
 * and move the row set back to its first row.
 */
#include "core/sheets/ExcelExport.h"

#include "core/AppState.h"
#include "core/db/Database.h"
#include "core/db/RowSet.h"
#include "core/keys/GridLayouts.h"
#include "core/ui/DataGrid.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitCursor.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryFile>
#include <QTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace till {
namespace {

// Both an invalid and a null variant count as empty.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// An operator without the right to see costs exports none, whatever the list shows.
bool exported(const QString& field, bool visible) {
  // Hidden columns are never exported; with HideCost set, cost fields are dropped even when they
  // are visible.
  return visible && !(app().login.HideCost && IsCostField(field));
}

bool isNumber(const QVariant& v) {
  const db::FieldType t = db::typeOfValue(v);
  return t == db::FieldType::Integer || t == db::FieldType::Float;
}

// A QTime is caught first because excelKindOf has no time case. Tag 1 makes a date-and-time value
// map to DateTime rather than Date.
ExcelKind kindOfValue(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QTime) return ExcelKind::Time;
  db::FieldInfo f;
  f.type = db::typeOfValue(v);
  f.tag = 1;  // a date and time value keeps its time
  return excelKindOf(f);
}

// The text of a value as a list shows it (dates in the program's own formats).
QString textOf(const QVariant& v) {
  if (isNull(v)) return {};
  switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    // Binary values export as empty text.
    case QMetaType::QByteArray: return {};
    default: return v.toString();
  }
}

// ---------------------------------------------------------------- sources

class RowSetRows final : public ExcelRows {
 public:
  // cols_ maps each exported column to its row-set field index. rows_ is a reference, so the row
  // set must outlive the adapter.
  explicit RowSetRows(const db::RowSet& rows) : rows_(rows) {
    for (int c = 0; c < rows.fieldCount(); ++c)
      if (exported(rows.field(c).name, rows.field(c).visible)) cols_.push_back(c);
  }
  int columnCount() const override { return int(cols_.size()); }
  QString label(int c) const override { return rows_.field(cols_[size_t(c)]).title(); }
  ExcelKind kind(int c) const override { return excelKindOf(rows_.field(cols_[size_t(c)])); }
  int rowCount() const override { return rows_.rowCount(); }
  QVariant value(int r, int c) const override { return rows_.value(r, cols_[size_t(c)]); }

 private:
  const db::RowSet& rows_;
  std::vector<int> cols_;
};

class GridRows final : public ExcelRows {
 public:
  // Each entry pairs a grid column with its field in the row set. The field is -1 when there is no
  // row set or the field is missing, and such columns export as empty Text cells.
  GridRows(const ui::DataGrid& grid, const db::RowSet* rows) : grid_(grid), rows_(rows) {
    for (int c = 0; c < grid.columnCount(); ++c)
      if (exported(grid.column(c).fieldName, grid.column(c).visible))
        cols_.push_back({c, rows ? rows->fieldIndex(grid.column(c).fieldName) : -1});
  }
  int columnCount() const override { return int(cols_.size()); }
  QString label(int c) const override { return grid_.column(cols_[size_t(c)].column).caption; }
  ExcelKind kind(int c) const override {
    const int f = cols_[size_t(c)].field;
    return f < 0 ? ExcelKind::Text : excelKindOf(rows_->field(f));
  }
  // A grid without a row set exports only its labels.
  int rowCount() const override { return rows_ ? rows_->rowCount() : 0; }
  QVariant value(int r, int c) const override {
    const int f = cols_[size_t(c)].field;
    return f < 0 ? QVariant() : rows_->value(r, f);
  }

 private:
  struct Col {
    int column;
    int field;
  };
  const ui::DataGrid& grid_;
  const db::RowSet* rows_;
  std::vector<Col> cols_;
};

class ViewRows final : public ExcelRows {
 public:
  // Columns follow the header's visual order, and hidden ones are skipped. Each column's kind
  // comes from its first non-empty value, or Text when all are empty, so one column may be scanned
  // to its end.
  explicit ViewRows(const QTableView& view) : model_(view.model()) {
    if (!model_) return;
    const QHeaderView* header = view.horizontalHeader();
    for (int visual = 0; visual < model_->columnCount(); ++visual) {
      const int c = header->logicalIndex(visual);
      if (c < 0 || view.isColumnHidden(c)) continue;
      ExcelKind kind = ExcelKind::Text;
      for (int r = 0; r < model_->rowCount(); ++r) {
        const QVariant v = cell(r, c);
        if (!isNull(v)) {
          kind = kindOfValue(v);
          break;
        }
      }
      cols_.push_back({c, kind});
    }
  }
  int columnCount() const override { return int(cols_.size()); }
  QString label(int c) const override {
    return model_->headerData(cols_[size_t(c)].column, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  ExcelKind kind(int c) const override { return cols_[size_t(c)].kind; }
  int rowCount() const override { return model_ ? model_->rowCount() : 0; }
  QVariant value(int r, int c) const override { return cell(r, cols_[size_t(c)].column); }

 private:
  QVariant cell(int r, int c) const {
    const QModelIndex i = model_->index(r, c);
    const QVariant v = model_->data(i, Qt::EditRole);
    // The edit role usually carries the typed value; display text is used when it gives nothing.
    return v.isValid() ? v : model_->data(i, Qt::DisplayRole);
  }
  struct Col {
    int column;
    ExcelKind kind;
  };
  const QAbstractItemModel* model_;
  std::vector<Col> cols_;
};

// ---------------------------------------------------------------- writing

// Width of a text in Excel's character units: East Asian characters take two.
int textWidth(const QString& s) {
  int w = 0;
  // Characters from U+2E80 up count double: "中文" gives 4, "ab" gives 2.
  for (const QChar ch : s) w += ch.unicode() >= 0x2E80 ? 2 : 1;
  return w;
}

// Every libxlsxwriter result passes through here; the first failure throws, and XlsxBook's
// destructor then frees the unfinished workbook.
void check(lxw_error rc) {
  if (rc != LXW_NO_ERROR) throw ExcelError(QStringLiteral("写入工作簿失败：") + QString::fromUtf8(lxw_strerror(rc)));
}

// The workbook while it is built; closed (and freed) once, also on errors.
class XlsxBook {
 public:
  explicit XlsxBook(const QByteArray& path) : wb_(workbook_new(path.constData())) {
    if (!wb_) throw ExcelError(QStringLiteral("写入工作簿失败：内存不足"));
  }
  ~XlsxBook() {
    if (wb_) lxw_workbook_free(wb_);  // abandoned: nothing more is written
  }
  lxw_workbook* get() const { return wb_; }
  // The pointer is handed over before closing, so the destructor never frees it a second time,
  // whether or not the close succeeds.
  lxw_error close() {
    lxw_workbook* wb = wb_;
    wb_ = nullptr;
    return workbook_close(wb);
  }

 private:
  lxw_workbook* wb_;
};

lxw_datetime excelDateTime(const QDateTime& dt) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  // Milliseconds go into fractional seconds: 12:30:05.250 gives 5.25.
  return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

// One cell of data: written by its column's kind, its format (border and number format) kept
// also on empty cells. Returns the text the cell shows, for the column width.
QString writeCell(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, ExcelKind kind, const QVariant& v, lxw_format* fmt) {
  // Null values and empty strings become blank cells that still carry the column format, so the
  // borders continue.
  if (isNull(v) || (v.metaType().id() == QMetaType::QString && v.toString().isEmpty())) {
    check(worksheet_write_blank(ws, r, c, fmt));
    return {};
  }
  switch (kind) {
    case ExcelKind::Integer:
    case ExcelKind::Number:
      if (isNumber(v)) {
        const double d = v.toDouble();
        check(worksheet_write_number(ws, r, c, d, fmt));
        // The returned text only sizes the column. Number shows two decimals (3.14159 gives
        // "3.14"), and Integer rounds and adds the space that the "0_ " format pads with.
        return kind == ExcelKind::Number ? QString::number(d, 'f', 2) : QString::number(std::llround(d)) + u' ';
      }
      // A non-numeric value in a numeric column falls through to text.
      break;
    case ExcelKind::Date:
    case ExcelKind::DateTime: {
      const QDateTime dt = v.metaType().id() == QMetaType::QDate ? v.toDate().startOfDay() : db::toDateTime(v);
      // Dates before 1900 are written as text, since Excel's serial dates begin there.
      if (dt.isValid() && dt.date().year() >= 1900) {
        const lxw_datetime x = excelDateTime(dt);
        check(worksheet_write_datetime(ws, r, c, const_cast<lxw_datetime*>(&x), fmt));
        return dt.toString(kind == ExcelKind::Date ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      }
      break;
    }
    case ExcelKind::Time: {
      const QTime t = v.metaType().id() == QMetaType::QTime ? v.toTime() : db::toDateTime(v).time();
      if (t.isValid()) {
        // A time is written as a fraction of a day: 12:00:00 gives 0.5.
        check(worksheet_write_number(ws, r, c, t.msecsSinceStartOfDay() / 86400000.0, fmt));
        return t.toString(QStringLiteral("HH:mm:ss"));
      }
      break;
    }
    case ExcelKind::Text:
      break;
  }
  const QString text = textOf(v);
  check(worksheet_write_string(ws, r, c, text.toUtf8().constData(), fmt));
  return text;
}

void writeWorkbook(const QString& path, const ExcelRows& rows, const QString& title, const ExcelTitleFont& font) {
  const int n = rows.columnCount();
  const int m = rows.rowCount();
  if (n > LXW_COL_MAX) throw ExcelError(QStringLiteral("列数超过了Excel工作表的上限%1").arg(LXW_COL_MAX));
  // The two extra rows are the title and the labels; the 64-bit sum keeps a huge count from
  // wrapping.
  if (qint64(m) + 2 > qint64(LXW_ROW_MAX)) throw ExcelError(QStringLiteral("行数超过了Excel工作表的上限%1").arg(LXW_ROW_MAX));

  XlsxBook book(QFile::encodeName(path));
  lxw_workbook* wb = book.get();
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
  if (!ws) throw ExcelError(QStringLiteral("写入工作簿失败：内存不足"));

  // Row 1: the title, merged over the columns and centred both ways, in the title font.
  lxw_format* titleFmt = workbook_add_format(wb);
  format_set_align(titleFmt, LXW_ALIGN_CENTER);
  format_set_align(titleFmt, LXW_ALIGN_VERTICAL_CENTER);
  const QByteArray fontName = font.Name.toUtf8();
  if (!fontName.isEmpty()) format_set_font_name(titleFmt, fontName.constData());
  if (font.Size > 0) format_set_font_size(titleFmt, font.Size);
  // Sizes above 11 set the height to 1.35 times the size, rounded to quarters: 18 pt gives
  // round(97.2)/4 = 24.25. Sizes of 11 or less keep the default.
  const double titleHeight = font.Size > 11 ? std::round(font.Size * 1.35 * 4) / 4 : LXW_DEF_ROW_HEIGHT;
  check(worksheet_set_row(ws, 0, titleHeight, titleFmt));
  const QByteArray titleText = title.toUtf8();
  // A merge needs at least two cells, so one column (or none) gets the title written directly into
  // A1.
  if (n > 1) check(worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(n - 1), titleText.constData(), titleFmt));
  else check(worksheet_write_string(ws, 0, 0, titleText.constData(), titleFmt));

  // Row 2: the labels; then the data, each column with its number format; thin borders on both.
  lxw_format* labelFmt = workbook_add_format(wb);
  format_set_border(labelFmt, LXW_BORDER_THIN);
  std::vector<lxw_format*> dataFmt;
  std::vector<ExcelKind> kinds;
  std::vector<int> widths;
  for (int c = 0; c < n; ++c) {
    kinds.push_back(rows.kind(c));
    lxw_format* f = workbook_add_format(wb);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_num_format(f, excelNumberFormat(kinds.back()).toUtf8().constData());
    dataFmt.push_back(f);
    const QString label = rows.label(c);
    check(worksheet_write_string(ws, 1, lxw_col_t(c), label.toUtf8().constData(), labelFmt));
    widths.push_back(textWidth(label));
  }
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) {
      const QString shown = writeCell(ws, lxw_row_t(r + 2), lxw_col_t(c), kinds[size_t(c)], rows.value(r, c), dataFmt[size_t(c)]);
      widths[size_t(c)] = std::max(widths[size_t(c)], textWidth(shown));
    }
  // Every column as wide as its widest label or value (the merged title does not count).
  for (int c = 0; c < n; ++c)
    if (widths[size_t(c)] > 0)
      check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(255.0, widths[size_t(c)] + 1.5), nullptr));
  // The file is actually written on close, so write errors can surface here too.
  check(book.close());
}

// The title as a proposed file name: one name in the chosen folder.
QString proposedName(const QString& title) {
  // Slashes, backslashes and control characters become underscores, and "." or ".." give no
  // proposed name.
  QString name = title;
  for (QChar& ch : name)
    if (ch == u'/' || ch == u'\\' || ch.unicode() < 0x20) ch = u'_';
  name = name.trimmed();
  return name == u"." || name == u".." ? QString() : name;
}

// While a list's rows are written its grid does not repaint.
class FrozenDisplay {
 public:
  // Only a widget that is repainting is frozen, so the destructor never re-enables one that
  // someone else froze.
  explicit FrozenDisplay(QWidget* w) : w_(w && w->updatesEnabled() ? w : nullptr) {
    if (w_) w_->setUpdatesEnabled(false);
  }
  ~FrozenDisplay() {
    if (w_) w_->setUpdatesEnabled(true);
  }
  FrozenDisplay(const FrozenDisplay&) = delete;
  FrozenDisplay& operator=(const FrozenDisplay&) = delete;

 private:
  QWidget* w_;
};

void exportRows(const ExcelRows& rows, const QString& title, const QString& fontName, int fontSize, QWidget* parent,
                QWidget* display = nullptr) {
  ui::FileDialog d;
  d.save = true;
  d.title = QStringLiteral("另存为");
  d.filter = QStringLiteral("Excel files (*.xlsx)");
  d.defaultSuffix = QStringLiteral("xlsx");
  d.fileName = proposedName(title);
  const QString chosen = ui::messages().chooseFile(d, parent);
  // An empty choice means the dialog was cancelled.
  if (chosen.isEmpty()) return;
  TCovExcel x;
  x.DataSet = &rows;
  // The extension is normalised: "report" becomes "report.xlsx" and "a.xls" becomes "a.xlsx".
  x.FileName = xlsxFileName(chosen);
  x.Title = title;
  x.TitleFont = {fontName, fontSize};
  try {
    // The cursor and the freeze live inside the try block, so both are undone before the failure
    // warning appears.
    ui::WaitCursor wait;
    FrozenDisplay frozen(display);
    x.SaveToExcel();
  } catch (const ExcelError& e) {
    ui::warning(QStringLiteral("导出失败！原因：") + e.text(), QStringLiteral("提示："), parent);
  }
}

// A closed row set that was opened before is opened again; false (with the message) when that fails.
bool openRows(db::RowSet* rows, QWidget* parent) {
  // A null, already open or database-less row set needs nothing, and the export goes ahead.
  if (!rows || rows->active() || !rows->database()) return true;
  try {
    rows->refresh();
    return true;
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("导出失败！原因：") + e.text(), QStringLiteral("提示："), parent);
    return false;
  }
}

void backToFirst(db::RowSet* rows) {
  if (rows && rows->rowCount() > 0) rows->setCurrentRow(0);
}

}  // namespace

// "@" is Excel's text format; "0_ " leaves a space's width after integers.
QString excelNumberFormat(ExcelKind kind) {
  switch (kind) {
    case ExcelKind::Date: return QStringLiteral("yyyy-mm-dd");
    case ExcelKind::DateTime: return QStringLiteral("yyyy-mm-dd hh:mm:ss");
    case ExcelKind::Time: return QStringLiteral("hh:mm:ss");
    case ExcelKind::Number: return QStringLiteral("0.00");
    case ExcelKind::Integer: return QStringLiteral("0_ ");
    case ExcelKind::Text: break;
  }
  return QStringLiteral("@");
}

ExcelKind excelKindOf(const db::FieldInfo& field) {
  switch (field.type) {
    case db::FieldType::Date: return ExcelKind::Date;
    // A zero tag treats a date-and-time field as a date and drops its time.
    case db::FieldType::DateTime: return field.tag != 0 ? ExcelKind::DateTime : ExcelKind::Date;
    case db::FieldType::Decimal:
    case db::FieldType::Float: return ExcelKind::Number;
    case db::FieldType::Integer: return ExcelKind::Integer;
    case db::FieldType::Text:
    case db::FieldType::Blob: break;
  }
  return ExcelKind::Text;
}

std::unique_ptr<ExcelRows> excelRowsOf(const db::RowSet& rows) { return std::make_unique<RowSetRows>(rows); }
// The grid's own row set is used and may be null, which yields no rows.
std::unique_ptr<ExcelRows> excelRowsOf(const ui::DataGrid& grid) { return std::make_unique<GridRows>(grid, grid.rowSet()); }
std::unique_ptr<ExcelRows> excelRowsOf(const ui::DataGrid& grid, const db::RowSet& rows) {
  return std::make_unique<GridRows>(grid, &rows);
}
std::unique_ptr<ExcelRows> excelRowsOf(const QTableView& view) { return std::make_unique<ViewRows>(view); }

QString xlsxFileName(const QString& path) {
  if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) return path;
  if (path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) return path + u'x';
  return path + QStringLiteral(".xlsx");
}

void TCovExcel::SaveToExcel() const {
  if (!DataSet) throw ExcelError(QStringLiteral("没有要导出的数据"));
  const QFileInfo target(FileName);
  const QString folder = target.absolutePath();
  // The folder must exist and the target must not be a folder before anything is written.
  if (!QFileInfo(folder).isDir()) throw ExcelError(QStringLiteral("文件夹[%1]不存在").arg(QDir::toNativeSeparators(folder)));
  if (target.isDir()) throw ExcelError(QStringLiteral("[%1]是一个文件夹").arg(QDir::toNativeSeparators(FileName)));

  // The new workbook goes to a temporary file beside the target and replaces it only when whole.
  QTemporaryFile tmp(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
  // The hidden temporary name sits in the same folder, so the final rename replaces the target in
  // one step, and a failed export leaves any existing file untouched.
  if (!tmp.open())
    throw ExcelError(QStringLiteral("不能在文件夹[%1]中写入文件：%2").arg(QDir::toNativeSeparators(folder), tmp.errorString()));
  writeWorkbook(tmp.fileName(), *DataSet, Title, TitleFont);
  // The data is forced to disk before the rename, so the renamed file is never half written.
  if (::fsync(tmp.handle()) != 0)
    throw ExcelError(QStringLiteral("写入工作簿失败：") + QString::fromLocal8Bit(std::strerror(errno)));
  // An existing target's permissions carry over; a new file gets owner read-write and read for
  // group and others.
  tmp.setPermissions(target.exists() ? QFile::permissions(FileName)
                                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(FileName).constData()) != 0)
    throw ExcelError(QStringLiteral("不能保存[%1]：%2")
                         .arg(QDir::toNativeSeparators(FileName), QString::fromLocal8Bit(std::strerror(errno))));
  // After the rename the temporary name no longer exists, so auto-removal is turned off. On any
  // earlier throw, QTemporaryFile deletes the partial file.
  tmp.setAutoRemove(false);
}

void ExportToExcel(db::RowSet& rows, const QString& title, const QString& fontName, int fontSize, QWidget* parent) {
  // The export is abandoned when a closed row set cannot be reopened.
  if (!openRows(&rows, parent)) return;
  exportRows(*excelRowsOf(rows), title, fontName, fontSize, parent);
  backToFirst(&rows);
}

void ExportToExcel(ui::DataGrid* grid, const QString& title, const QString& fontName, int fontSize, QWidget* parent) {
  if (!grid || !openRows(grid->rowSet(), parent)) return;
  // Only this overload passes its grid as the display to freeze while the rows are written.
  exportRows(*excelRowsOf(*grid), title, fontName, fontSize, parent, grid);
  backToFirst(grid->rowSet());
}

void ExportToExcel(const ui::DataGrid& grid, db::RowSet& rows, const QString& title, const QString& fontName, int fontSize,
                   QWidget* parent) {
  // This overload does not reopen the given row set; it must already be open.
  exportRows(*excelRowsOf(grid, rows), title, fontName, fontSize, parent);
  backToFirst(&rows);
}

void ExportToExcel(QTableView* view, const QString& title, const QString& fontName, int fontSize, QWidget* parent) {
  if (!view) return;
  // A table view has no row set, so no current row is reset afterwards.
  exportRows(*excelRowsOf(*view), title, fontName, fontSize, parent);
}

}  // namespace till
