#include "core/sheets/XlsReader.h"

#include "core/sheets/XlsxReader.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTime>

#include <freexl.h>

#include <algorithm>
#include <cmath>

namespace till {
namespace {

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

[[noreturn]] void fail(const QString& path, const QString& reason, int code) {
  failToRead(path, code != FREEXL_OK ? reason + QStringLiteral("(%1)").arg(code) : reason);
}

// ---------------------------------------------------------------- the extent a sheet holds
//
// FreeXL makes room for every cell a sheet's DIMENSIONS record claims before it reads one, so a
// file of a few kilobytes claiming 65536 x 256 cells costs a gigabyte. The workbook stream is
// therefore read here first, record by record: each sheet's last row and column holding a value
// (cells that only carry formatting do not count) is where its DIMENSIONS record is made to end.

quint16 u16(const QByteArray& b, qint64 at) {
  return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}
quint32 u32(const QByteArray& b, qint64 at) { return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16; }

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
// The first bytes of a compound file, the container of an .xls workbook.
const QByteArray kCompoundSignature = QByteArray::fromHex("D0CF11E0A1B11AE1");

struct Broken {};  // the compound file's structure does not hold together

// The compound file (OLE2) around the workbook stream: the stream's bytes are found through its
// sectors, so a record can be changed where it lies in the file.
class CompoundFile {
 public:
  explicit CompoundFile(const QByteArray& file) : f_(file) {
    if (f_.size() < 512) throw Broken{};
    const quint16 shift = u16(f_, 0x1E);
    if (shift != 9 && shift != 12) throw Broken{};
    sector_ = 1 << shift;
    // The sectors of the allocation table: 109 in the header, more in a chain of its own.
    const quint32 fatSectors = u32(f_, 0x2C);
    if (fatSectors > f_.size() / sector_) throw Broken{};
    std::vector<quint32> fatIds;
    for (int i = 0; i < 109 && fatIds.size() < fatSectors; ++i) fatIds.push_back(u32(f_, 0x4C + 4 * i));
    quint32 difat = u32(f_, 0x44);
    for (quint32 n = u32(f_, 0x48); n > 0 && fatIds.size() < fatSectors; --n) {
      const qint64 at = offsetOf(difat);
      for (int i = 0; i < sector_ / 4 - 1 && fatIds.size() < fatSectors; ++i) fatIds.push_back(u32(f_, at + 4 * i));
      difat = u32(f_, at + sector_ - 4);
    }
    if (fatIds.size() < fatSectors) throw Broken{};
    for (quint32 id : fatIds) {
      const qint64 at = offsetOf(id);
      for (int i = 0; i < sector_ / 4; ++i) fat_.push_back(u32(f_, at + 4 * i));
    }
    // The directory: the root entry first, then the storages and streams.
    const std::vector<quint32> dir = chain(fat_, u32(f_, 0x30));
    for (quint32 id : dir)
      for (qint64 at = offsetOf(id), end = at + sector_; at + 128 <= end; at += 128) entries_.push_back(at);
    if (entries_.empty()) throw Broken{};
    cutoff_ = u32(f_, 0x38);
  }

  // Finds the stream of one of the names and maps its bytes to their places in the file (a
  // sector, or a 64-byte unit of the mini stream, at a time); false when there is none.
  bool findStream(const QStringList& names) {
    for (qint64 e : entries_) {
      if (quint8(f_[e + 0x42]) != 2) continue;  // a stream
      const int nameBytes = std::clamp<int>(u16(f_, e + 0x40), 2, 64);
      const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(f_.constData() + e), nameBytes / 2 - 1);
      if (!names.contains(name, Qt::CaseInsensitive)) continue;
      size_ = u32(f_, e + 0x78);
      const quint32 start = u32(f_, e + 0x74);
      if (size_ < cutoff_) {
        // A small stream lives in the mini stream, in 64-byte units chained by the mini table.
        std::vector<quint32> miniFat;
        for (quint32 id : chain(fat_, u32(f_, 0x3C))) {
          const qint64 at = offsetOf(id);
          for (int i = 0; i < sector_ / 4; ++i) miniFat.push_back(u32(f_, at + 4 * i));
        }
        const std::vector<quint32> container = chain(fat_, u32(f_, entries_[0] + 0x74));
        unit_ = 64;
        for (quint32 m : chain(miniFat, start)) {
          const qint64 pos = qint64(m) * 64;
          if (pos / sector_ >= qint64(container.size())) throw Broken{};
          units_.push_back(offsetOf(container[size_t(pos / sector_)]) + pos % sector_);
        }
      } else {
        unit_ = sector_;
        for (quint32 id : chain(fat_, start)) units_.push_back(offsetOf(id));
      }
      if (qint64(units_.size()) * unit_ < size_) throw Broken{};
      return true;
    }
    return false;
  }
  qint64 size() const { return size_; }
  // The file offset of a byte of the stream.
  qint64 at(qint64 pos) const { return units_[size_t(pos / unit_)] + pos % unit_; }

 private:
  qint64 offsetOf(quint32 id) const {
    const qint64 at = (qint64(id) + 1) * sector_;
    if (at + sector_ > f_.size()) throw Broken{};
    return at;
  }
  // A chain of a table; a chain longer than the table (a loop) or leaving it is broken.
  static std::vector<quint32> chain(const std::vector<quint32>& table, quint32 start) {
    std::vector<quint32> ids;
    for (quint32 id = start; id != kEndOfChain; id = table[id]) {
      if (id >= table.size() || ids.size() >= table.size()) throw Broken{};
      ids.push_back(id);
    }
    return ids;
  }

  const QByteArray& f_;
  int sector_ = 512;
  quint32 cutoff_ = 4096;
  std::vector<quint32> fat_;
  std::vector<qint64> entries_;
  qint64 size_ = 0;
  int unit_ = 512;
  std::vector<qint64> units_;
};

// The records of the workbook stream that matter here.
enum : quint16 {
  kFormula = 0x0006, kEof = 0x000A, kMulRk = 0x00BD, kRString = 0x00D6, kLabelSst = 0x00FD, kDimensions = 0x0200,
  kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kRk = 0x027E, kBof = 0x0809, kBof5 = 0x0409,
  kSst = 0x00FC, kContinue = 0x003C
};

// The table of shared texts (an SST record and the CONTINUE records after it, their bodies one
// after another, `ends` where each body ends): the count it claims and its texts are walked
// through, so a table that the library would give up on, or one beyond the bounds, is named
// for what it is. A text's characters may go on in the next body, which then starts with a byte
// of flags of its own.
void checkSharedStrings(const QString& path, const QByteArray& t, const std::vector<qint64>& ends) {
  const QString broken = QStringLiteral("工作簿已损坏(共享文字表不完整)");
  if (t.size() < 8) failToRead(path, broken);
  const quint32 claimed = u32(t, 4);
  if (claimed > kMaxSharedStrings) failToRead(path, tooManySharedStringsReason());
  size_t segment = 0;
  const auto segmentEnd = [&](qint64 pos) {
    while (segment < ends.size() && ends[segment] <= pos) ++segment;
    return segment < ends.size() ? ends[segment] : qint64(t.size());
  };
  qint64 pos = 8, chars = 0;
  for (quint32 i = 0; i < claimed && pos < t.size(); ++i) {
    if (pos + 3 > segmentEnd(pos)) failToRead(path, broken);
    const quint16 count = u16(t, pos);
    const quint8 flags = quint8(t[pos + 2]);
    pos += 3;
    qint64 extra = 0;
    if (flags & 0x08) {  // rich text: its runs after the characters
      if (pos + 2 > t.size()) failToRead(path, broken);
      extra += 4 * qint64(u16(t, pos));
      pos += 2;
    }
    if (flags & 0x04) {  // phonetic data after the characters
      if (pos + 4 > t.size()) failToRead(path, broken);
      extra += u32(t, pos);
      pos += 4;
    }
    if (count > kMaxCellChars) failToRead(path, cellTooLongReason());
    chars += count;
    if (chars > kMaxSharedStringChars) failToRead(path, tooManySharedCharsReason());
    bool wide = flags & 0x01;
    for (qint64 left = count; left > 0;) {
      qint64 end = segmentEnd(pos);
      if (pos == end) {  // the characters go on in the next body, after its flags
        if (pos >= t.size()) failToRead(path, broken);
        wide = quint8(t[pos]) & 0x01;
        end = segmentEnd(++pos);
      }
      const qint64 take = std::min(left, (end - pos) / (wide ? 2 : 1));
      if (take == 0) failToRead(path, broken);
      pos += take * (wide ? 2 : 1);
      left -= take;
    }
    pos += extra;
    if (pos > t.size()) failToRead(path, broken);
  }
}

// Reads the file, bounds each sheet's DIMENSIONS record to the cells it holds and gives the bytes
// FreeXL is to read (the file itself when nothing needed bounding). Throws XlsError when the file
// is too large, spans too many cells or is no workbook.
QByteArray boundedWorkbook(const QString& path, bool* changed) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) failToRead(path, reasonOf(FREEXL_FILE_NOT_FOUND));
  if (file.size() > kMaxWorkbookBytes)
    failToRead(path, QStringLiteral("文件太大(超过%1 MB)").arg(kMaxWorkbookBytes >> 20));
  QByteArray bytes = file.readAll();
  *changed = false;
  if (!bytes.startsWith(kCompoundSignature)) failToRead(path, reasonOf(FREEXL_INVALID_CFBF_HEADER));
  const QByteArray original = bytes;
  try {
    CompoundFile cf(original);
    if (!cf.findStream({QStringLiteral("Workbook"), QStringLiteral("Book")}))
      failToRead(path, reasonOf(FREEXL_BIFF_WORKBOOK_NOT_FOUND));
    const auto byte16 = [&](qint64 pos) { return quint16(quint8(original[cf.at(pos)]) | quint8(original[cf.at(pos + 1)]) << 8); };
    struct Sheet {
      qint64 dimensions = -1;  // stream position of the record's body
      int dimensionsLength = 0;
      qint64 lastRow = -1, lastColumn = -1;
    };
    Sheet sheet;
    int depth = 0;
    qint64 cells = 0;
    QByteArray strings;         // the table of shared texts, when the workbook has one
    std::vector<qint64> stringEnds;
    bool inStrings = false;     // the record before belongs to the table
    const auto hold = [&sheet](qint64 row, qint64 column) {
      sheet.lastRow = std::max(sheet.lastRow, row);
      sheet.lastColumn = std::max(sheet.lastColumn, column);
    };
    const auto bound = [&] {
      const qint64 rows = sheet.lastRow + 1, columns = sheet.lastRow < 0 ? 0 : sheet.lastColumn + 1;
      cells += rows * columns;
      if (cells > kMaxWorkbookCells) failToRead(path, tooManyCellsReason());
      if (sheet.dimensions < 0) return;
      // BIFF8: first row, row after the last (4 bytes each), first column, column after the
      // last (2 bytes each); BIFF5 has rows of 2 bytes.
      const bool wide = sheet.dimensionsLength >= 14;
      const qint64 rowEnd = sheet.dimensions + (wide ? 4 : 2), colEnd = sheet.dimensions + (wide ? 10 : 6);
      const qint64 claimedRows = wide ? (qint64(byte16(rowEnd)) | qint64(byte16(rowEnd + 2)) << 16) : byte16(rowEnd);
      const qint64 claimedColumns = byte16(colEnd);
      if (claimedRows <= rows && claimedColumns <= columns) return;
      const auto write16 = [&](qint64 pos, quint16 v) {
        bytes[cf.at(pos)] = char(v & 0xFF);
        bytes[cf.at(pos + 1)] = char(v >> 8);
      };
      if (claimedRows > rows) {
        write16(rowEnd, quint16(rows & 0xFFFF));
        if (wide) write16(rowEnd + 2, quint16(rows >> 16));
        write16(sheet.dimensions, std::min<quint16>(byte16(sheet.dimensions), quint16(rows)));
        if (wide) write16(sheet.dimensions + 2, 0);
      }
      if (claimedColumns > columns) {
        write16(colEnd, quint16(columns));
        write16(colEnd - 2, std::min<quint16>(byte16(colEnd - 2), quint16(columns)));
      }
      *changed = true;
    };
    for (qint64 pos = 0; pos + 4 <= cf.size();) {
      const quint16 id = byte16(pos), length = byte16(pos + 2);
      const qint64 body = pos + 4;
      if (body + length > cf.size()) break;
      pos = body + length;
      if (id == kSst) {
        strings.clear();
        stringEnds.clear();
      }
      inStrings = id == kSst || (id == kContinue && inStrings);
      if (inStrings) {
        for (qint64 b = body; b < body + length; ++b) strings += original[cf.at(b)];
        stringEnds.push_back(strings.size());
      }
      if (id == kBof || id == kBof5) {
        if (++depth == 1) sheet = Sheet{};
        continue;
      }
      if (depth != 1) {
        if (id == kEof && depth > 0) --depth;
        continue;
      }
      switch (id) {
        case kEof:
          bound();
          --depth;
          break;
        case kDimensions:
          if (length >= 10) {
            sheet.dimensions = body;
            sheet.dimensionsLength = length;
          }
          break;
        case kFormula: case kRString: case kLabelSst: case kNumber: case kLabel: case kBoolErr: case kRk:
          if (length >= 4) hold(byte16(body), byte16(body + 2));
          break;
        case kMulRk:
          if (length >= 6) hold(byte16(body), byte16(body + length - 2));
          break;
        default:
          break;
      }
    }
    if (!stringEnds.empty()) checkSharedStrings(path, strings, stringEnds);
  } catch (const Broken&) {
    failToRead(path, reasonOf(FREEXL_CFBF_ILLEGAL_FAT_ENTRY));
  }
  return bytes;
}

QVariant cellValue(const FreeXL_CellValue& v) {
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
    default: return {};
  }
}

QString headerText(const QVariant& v, int column) {
  const QString name = xlsCellText(v);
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

XlsSheet XlsSheet::fromCells(std::vector<QVariantList> cells) {
  XlsSheet sheet;
  if (cells.empty()) return sheet;
  qsizetype width = 0;
  for (const QVariantList& row : cells) width = std::max(width, row.size());
  const QVariantList& header = cells.front();
  for (int c = 0; c < width; ++c) sheet.columns << headerText(header.value(c), c);
  for (auto row = cells.begin() + 1; row != cells.end(); ++row)
    if (!emptyRow(*row)) sheet.rows.push_back(std::move(*row));
  return sheet;
}

void failToRead(const QString& path, const QString& reason) {
  throw XlsError(XlsError::Kind::Open, QStringLiteral("不能读取[%1]：%2").arg(path, reason));
}

QString tooManyCellsReason() { return QStringLiteral("工作簿太大(超过%1个单元格)").arg(kMaxWorkbookCells); }
QString cellTooLongReason() { return QStringLiteral("单元格的文字太长(超过%1个字符)").arg(kMaxCellChars); }
QString tooManySharedStringsReason() { return QStringLiteral("工作簿太大(共享文字超过%1条)").arg(kMaxSharedStrings); }
QString tooManySharedCharsReason() {
  return QStringLiteral("工作簿太大(共享文字超过%1个字符)").arg(kMaxSharedStringChars);
}

XlsWorkbook::XlsWorkbook(const QString& path) : path_(path) {
  bool changed = false;
  const QByteArray bytes = boundedWorkbook(path, &changed);
  QString readPath = path;
  if (changed) {
    bounded_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/till-workbook-XXXXXX.xls"));
    if (!bounded_->open() || bounded_->write(bytes) != bytes.size() || !bounded_->flush())
      failToRead(path, bounded_->errorString());
    readPath = bounded_->fileName();
  }
  const QByteArray native = QFile::encodeName(readPath);
  const int rc = freexl_open(native.constData(), &handle_);
  if (rc != FREEXL_OK) {
    freexl_close(handle_);
    handle_ = nullptr;
    fail(path, reasonOf(rc), rc);
  }
  unsigned int info = 0;
  if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
    freexl_close(handle_);
    handle_ = nullptr;
    fail(path, QStringLiteral("工作簿有密码保护"), FREEXL_OK);
  }
  // A workbook the library opened but could not make sense of (its records end too early, a
  // table does not hold together) answers no question about itself.
  unsigned int count = 0;
  if (const int info = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count); info != FREEXL_OK) {
    freexl_close(handle_);
    handle_ = nullptr;
    fail(path, reasonOf(info), info);
  }
  for (unsigned int i = 0; i < count; ++i) {
    const char* name = nullptr;
    names_ << (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) == FREEXL_OK && name
                   ? QString::fromUtf8(name)
                   : QString());
  }
}

XlsWorkbook::~XlsWorkbook() {
  if (handle_) freexl_close(handle_);
}

int Workbook::sheetIndex(const QString& name) const {
  const QStringList names = sheetNames();
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  throw XlsError(XlsError::Kind::NoSheet, QStringLiteral("工作表[%1]不存在").arg(name));
}

XlsSheet XlsWorkbook::sheet(const QString& name, const ReadProgress& progress) const {
  const int index = sheetIndex(name);
  int rc = freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index));
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (rc == FREEXL_OK) rc = freexl_worksheet_dimensions(handle_, &rows, &columns);
  if (rc != FREEXL_OK) fail(path_, reasonOf(rc), rc);
  if (rows == 0 || columns == 0) return {};
  // Each row up to its last value; rows without one are left out (the first names the columns).
  std::vector<QVariantList> cells;
  for (unsigned int r = 0; r < rows; ++r) {
    if (progress && r % 256 == 0 && !progress(int(qint64(r) * 1000 / rows)))
      throw XlsError(XlsError::Kind::Cancelled, QStringLiteral("已取消"));
    QVariantList row;
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue v;
      const int cellRc = freexl_get_cell_value(handle_, r, c, &v);
      if (cellRc != FREEXL_OK) fail(path_, reasonOf(cellRc), cellRc);
      QVariant value = cellValue(v);
      if (value.isNull()) continue;
      if (value.metaType().id() == QMetaType::QString && value.toString().size() > kMaxCellChars)
        failToRead(path_, cellTooLongReason());
      row.resize(c);
      row << std::move(value);
    }
    if (r == 0 || !row.isEmpty()) cells.push_back(std::move(row));
  }
  return XlsSheet::fromCells(std::move(cells));
}

std::unique_ptr<Workbook> OpenWorkbook(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) failToRead(path, reasonOf(FREEXL_FILE_NOT_FOUND));
  const QByteArray magic = file.read(8);
  file.close();
  if (magic.startsWith("PK\x03\x04")) return std::make_unique<XlsxWorkbook>(path);
  if (magic == kCompoundSignature) return std::make_unique<XlsWorkbook>(path);
  failToRead(path, QStringLiteral("不是Excel工作簿(.xls或.xlsx)"));
}

}  // namespace till
