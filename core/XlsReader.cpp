/*
 * Reads Excel 8.0 workbooks through FreeXL. The constructor opens the file, refuses
 * password-protected ones and records the sheet names. sheet() selects one sheet, reads every cell
 * within its recorded dimensions into QVariants, and turns the first row into column names. FreeXL
 * result codes become XlsError exceptions whose text names the file and the reason. The workbook
 * owns the FreeXL handle and closes it in the destructor; since the active sheet is held in that
 * handle, each sheet() call selects its sheet again before reading.
 */
#include "core/XlsReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <freexl.h>

#include <cmath>

namespace till {
namespace {

// Any code not listed here gives the damaged-workbook reason.
QString reasonOf(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("文件不存在或不能读取");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("内存不足");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("不是Excel 8.0工作簿(.xls)");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return QStringLiteral("工作簿的字符集不能识别");
    default: return QStringLiteral("工作簿已损坏");
  }
}

[[noreturn]] void fail(XlsError::Kind kind, const QString& path, const QString& reason, int code) {
  QString text = QStringLiteral("不能读取[%1]：%2").arg(path, reason);
  // FREEXL_OK as the code marks a failure FreeXL did not report, so no number is appended.
  if (code != FREEXL_OK) text += QStringLiteral("(%1)").arg(code);
  throw XlsError(kind, text);
}

QVariant cellValue(const FreeXL_CellValue& v) {
  // Only text, date and time cells carry a string; it is decoded once here, and a null pointer
  // gives the empty text.
  const QString text = (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT || v.type == FREEXL_CELL_DATE ||
                        v.type == FREEXL_CELL_DATETIME || v.type == FREEXL_CELL_TIME) &&
                               v.value.text_value
                           ? QString::fromUtf8(v.value.text_value)
                           : QString();
  switch (v.type) {
    case FREEXL_CELL_INT: return qlonglong(v.value.int_value);
    case FREEXL_CELL_DOUBLE: return v.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return text;
    case FREEXL_CELL_DATE: {
      // A date, datetime or time whose text does not parse in the expected format is kept as that
      // text, not dropped.
      const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
      return d.isValid() ? QVariant(d) : QVariant(text);
    }
    case FREEXL_CELL_DATETIME: {
      const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      return dt.isValid() ? QVariant(dt) : QVariant(text);
    }
    case FREEXL_CELL_TIME: {
      const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
      return t.isValid() ? QVariant(t) : QVariant(text);
    }
    // Any other cell type, such as an empty cell, gives a null QVariant.
    default: return {};
  }
}

QString headerText(const QVariant& v, int column) {
  const QString name = xlsCellText(v);
  // An empty header cell is named by its 1-based position, so column index 2 gives "F3".
  return name.isEmpty() ? QStringLiteral("F%1").arg(column + 1) : name;
}

bool emptyRow(const QVariantList& row) {
  for (const QVariant& v : row)
    if (!v.isNull() && !(v.metaType().id() == QMetaType::QString && v.toString().isEmpty())) return false;
  return true;
}

}  // namespace

QString xlsCellText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double: {
      const double d = v.toDouble();
      // Whole finite numbers below 1e15 are written as integers, so 12345678901.0 gives
      // "12345678901". Other numbers use up to 15 significant digits, so 0.1 gives "0.1".
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qlonglong(d));
      return QString::number(d, 'g', 15);
    }
    default: return v.toString();
  }
}

int XlsSheet::columnOf(const QString& name) const {
  for (int c = 0; c < columns.size(); ++c)
    if (columns[c].compare(name, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

XlsWorkbook::XlsWorkbook(const QString& path) : path_(path) {
  const QByteArray native = QFile::encodeName(path);
  const int rc = freexl_open(native.constData(), &handle_);
  if (rc != FREEXL_OK) {
    // Closed and cleared before throwing, because the destructor does not run when a constructor
    // throws.
    freexl_close(handle_);
    handle_ = nullptr;
    fail(XlsError::Kind::Open, path, reasonOf(rc), rc);
  }
  unsigned int info = 0;
  // A workbook FreeXL reports as password-protected is refused; if this query itself fails,
  // opening goes on.
  if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
    freexl_close(handle_);
    handle_ = nullptr;
    fail(XlsError::Kind::Open, path, QStringLiteral("工作簿有密码保护"), FREEXL_OK);
  }
  unsigned int count = 0;
  // A failed count query leaves the workbook with no sheet names.
  if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
  for (unsigned int i = 0; i < count; ++i) {
    const char* name = nullptr;
    // A name that cannot be read stays as an empty entry, so each list position still equals the
    // FreeXL sheet index that sheet() selects.
    names_ << (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) == FREEXL_OK && name
                   ? QString::fromUtf8(name)
                   : QString());
  }
}

XlsWorkbook::~XlsWorkbook() {
  if (handle_) freexl_close(handle_);
}

XlsSheet XlsWorkbook::sheet(const QString& name) const {
  int index = -1;
  // The first name equal to the request, ignoring case, wins.
  for (int i = 0; i < names_.size(); ++i)
    if (names_[i].compare(name, Qt::CaseInsensitive) == 0) {
      index = i;
      break;
    }
  if (index < 0) throw XlsError(XlsError::Kind::NoSheet, QStringLiteral("工作表[%1]不存在").arg(name));
  int rc = freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index));
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(handle_, &rows, &columns);
  if (rc != FREEXL_OK) fail(XlsError::Kind::Open, path_, reasonOf(rc), rc);

  XlsSheet sheet;
  // A sheet with no rows or no columns gives no column names and no rows.
  if (rows == 0 || columns == 0) return sheet;
  const auto readRow = [&](unsigned int r) {
    QVariantList values;
    values.reserve(columns);
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue v;
      const int cellRc = freexl_get_cell_value(handle_, r, c, &v);
      // One unreadable cell fails the whole sheet; a partly read sheet is never returned.
      if (cellRc != FREEXL_OK) fail(XlsError::Kind::Open, path_, reasonOf(cellRc), cellRc);
      values << cellValue(v);
    }
    return values;
  };
  const QVariantList header = readRow(0);
  for (int c = 0; c < header.size(); ++c) sheet.columns << headerText(header[c], c);
  for (unsigned int r = 1; r < rows; ++r) sheet.rows.push_back(readRow(r));
  while (!sheet.rows.empty() && emptyRow(sheet.rows.back())) sheet.rows.pop_back();
  return sheet;
}

}  // namespace till
