#include "core/sheets/XlsxReader.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace till {
namespace {

const QString kBroken = QStringLiteral("工作簿已损坏");

// The longest stretch of a part without a "<": the text of a cell of kMaxCellChars characters,
// each written as a character reference at most. The XML reader hands a text over whole, so a
// longer one is refused before it is gathered.
constexpr qint64 kMaxTextBytes = qint64(kMaxCellChars) * 10 + 1024;

// One part of the archive as a device QXmlStreamReader reads from, a piece at a time; it fails
// once more than kMaxXlsxPartBytes came out of it, whatever its entry claims, once a stretch
// without markup is longer than kMaxTextBytes, or once `progress` (told the bytes read so far)
// says stop.
class ZipPart : public QIODevice {
 public:
  ZipPart(zip_file_t* file, const std::function<bool(qint64)>& progress) : file_(file), progress_(progress) {
    open(QIODevice::ReadOnly);
  }
  ~ZipPart() override { zip_fclose(file_); }
  bool isSequential() const override { return true; }
  bool tooLarge() const { return tooLarge_; }
  bool textTooLong() const { return textTooLong_; }
  bool cancelled() const { return cancelled_; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    if (tooLarge_ || textTooLong_ || cancelled_) return -1;
    const zip_int64_t n = zip_fread(file_, data, zip_uint64_t(max));
    if (n < 0) return -1;
    read_ += n;
    if (read_ > kMaxXlsxPartBytes) {
      tooLarge_ = true;
      return -1;
    }
    for (const char *p = data, *end = data + n;;) {
      const char* tag = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
      sinceTag_ += (tag ? tag : end) - p;
      if (sinceTag_ > kMaxTextBytes) {
        textTooLong_ = true;
        return -1;
      }
      if (!tag) break;
      sinceTag_ = 0;
      p = tag + 1;
    }
    if (progress_ && !progress_(read_)) {
      cancelled_ = true;
      return -1;
    }
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  zip_file_t* file_;
  const std::function<bool(qint64)>& progress_;
  qint64 read_ = 0;
  qint64 sinceTag_ = 0;  // bytes after the last "<"
  bool tooLarge_ = false;
  bool textTooLong_ = false;
  bool cancelled_ = false;
};

// How a number cell is shown, by its number format.
enum class NumberKind { Number, Date, Time, DateTime };

NumberKind kindOfFormatCode(QString code) {
  if (code.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0) return NumberKind::Number;
  // The first section only, without quoted texts, escaped characters and [colour] or [$-locale]
  // marks; elapsed times ([h], [mm], [ss]) stay times.
  static const QRegularExpression noise(QStringLiteral("\"[^\"]*\"|\\\\.|_.|\\*.|\\[(?![hms]+\\])[^\\]]*\\]"),
                                        QRegularExpression::CaseInsensitiveOption);
  code = code.section(u';', 0, 0).remove(noise).toLower();
  const bool date = code.contains(u'y') || code.contains(u'd');
  const bool time = code.contains(u'h') || code.contains(u's');
  if (date && time) return NumberKind::DateTime;
  if (date) return NumberKind::Date;
  if (time) return NumberKind::Time;
  return NumberKind::Number;
}

// The built-in number formats that are dates or times (the Chinese ones among them).
NumberKind kindOfBuiltInFormat(int id) {
  if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57 || id == 58)
    return NumberKind::Date;
  if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
    return NumberKind::Time;
  if (id == 22) return NumberKind::DateTime;
  return NumberKind::Number;
}

// A date serial number as the date, time or both it stands for (days since the workbook's epoch).
QVariant serialValue(double serial, NumberKind kind, bool date1904) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return serial;  // beyond 9999-12-31
  qint64 days = qint64(std::floor(serial));
  qint64 seconds = std::llround((serial - double(days)) * 86400);
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  // The 1900 system counts a 29 February 1900 that never was: serials before it start a day later.
  const QDate epoch = date1904 ? QDate(1904, 1, 1) : days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
  const QDate date = epoch.addDays(days);
  const QTime time = QTime(0, 0).addSecs(int(seconds));
  switch (kind) {
    case NumberKind::Date: return date;
    case NumberKind::Time: return time;
    case NumberKind::DateTime: return QDateTime(date, time);
    case NumberKind::Number: break;
  }
  return serial;
}

QVariant numberValue(const QString& text) {
  static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,15}$"));
  if (whole.match(text).hasMatch()) return text.toLongLong();
  bool ok = false;
  const double d = text.toDouble(&ok);
  return ok ? QVariant(d) : QVariant(text);
}

// "B12" → column 1, row 11 (from 0); false for anything else or beyond the largest sheet.
bool parseReference(QStringView ref, int* row, int* column) {
  int c = 0, i = 0;
  for (; i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z' && i < 3; ++i) c = c * 26 + (ref[i].unicode() - 'A' + 1);
  if (c == 0 || c > 16384 || i == ref.size()) return false;
  bool ok = false;
  const int r = ref.mid(i).toInt(&ok);
  if (!ok || r < 1 || r > 1048576) return false;
  *row = r - 1;
  *column = c - 1;
  return true;
}

struct Relationship {
  QString id;
  QString type;
  QString target;  // the part it names
};

// The folder of a part ("xl/workbook.xml" → "xl/").
QString folderOf(const QString& part) { return part.left(part.lastIndexOf(u'/') + 1); }

// A relationship's target as a part name: absolute ("/xl/…") or relative to the source's folder.
QString partName(const QString& source, const QString& target) {
  const QString name = target.startsWith(u'/') ? target.mid(1) : folderOf(source) + target;
  return QDir::cleanPath(name);
}

class Reader {
 public:
  Reader(zip_t* zip, const QString& path) : zip_(zip), path_(path) {}

  // Reads a part with `read` called on each start element; false when the archive has no such
  // part. A part that is no well-formed XML or is too large is refused; `progress` hears the
  // bytes read so far and may stop the reading.
  template <class OnElement>
  bool read(const QString& part, OnElement&& onElement, const std::function<bool(qint64)>& progress = {}) const {
    zip_file_t* f = zip_fopen(zip_, part.toUtf8().constData(), ZIP_FL_NOCASE);
    if (!f) return false;
    ZipPart device(f, progress);
    QXmlStreamReader xml(&device);
    while (!xml.atEnd()) {
      if (xml.readNext() == QXmlStreamReader::StartElement) onElement(xml);
    }
    if (device.cancelled()) throw XlsError(XlsError::Kind::Cancelled, QStringLiteral("已取消"));
    if (device.textTooLong()) failToRead(path_, cellTooLongReason());
    if (device.tooLarge())
      failToRead(path_, QStringLiteral("工作簿太大([%1]超过%2 MB)").arg(part).arg(kMaxXlsxPartBytes >> 20));
    if (xml.hasError()) failToRead(path_, kBroken);
    return true;
  }

  // The unpacked size of a part as its entry gives it (0 when unknown or missing).
  qint64 size(const QString& part) const {
    zip_stat_t st;
    if (part.isEmpty() || zip_stat(zip_, part.toUtf8().constData(), ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      return 0;
    return qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(kMaxXlsxPartBytes)));
  }

  [[noreturn]] void fail(const QString& reason) const { failToRead(path_, reason); }

  // The relationships of a part ("" for the package's own), from its ".rels" part beside it.
  std::vector<Relationship> relationships(const QString& part) const {
    std::vector<Relationship> rels;
    const QString folder = folderOf(part);
    read(folder + QStringLiteral("_rels/") + part.mid(folder.size()) + QStringLiteral(".rels"), [&](QXmlStreamReader& xml) {
      if (xml.name() != u"Relationship") return;
      const QXmlStreamAttributes a = xml.attributes();
      if (a.value(QStringLiteral("TargetMode")) == u"External") return;
      rels.push_back({a.value(QStringLiteral("Id")).toString(), a.value(QStringLiteral("Type")).toString(),
                      partName(part, a.value(QStringLiteral("Target")).toString())});
    });
    return rels;
  }

 private:
  zip_t* zip_;
  const QString& path_;
};

// The text of the element at hand (<t>, <v>), refused as soon as it grows past kMaxCellChars.
QString boundedText(QXmlStreamReader& xml, const Reader& reader) {
  QString text;
  int depth = 0;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::Characters || t == QXmlStreamReader::EntityReference) {
      if (depth == 0) text += xml.text();
      if (text.size() > kMaxCellChars) reader.fail(cellTooLongReason());
    } else if (t == QXmlStreamReader::StartElement) {
      ++depth;
    } else if (t == QXmlStreamReader::EndElement) {
      if (depth-- == 0) break;
    }
  }
  return text;
}

// The text of an <si> or <is> element: its <t> texts, without those of phonetic runs (<rPh>).
QString richText(QXmlStreamReader& xml, const Reader& reader) {
  QString text;
  const QString endName = xml.name().toString();
  int phonetic = 0;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::StartElement) {
      if (xml.name() == u"rPh") ++phonetic;
      else if (xml.name() == u"t" && phonetic == 0) text += boundedText(xml, reader);
      if (text.size() > kMaxCellChars) reader.fail(cellTooLongReason());
    } else if (t == QXmlStreamReader::EndElement) {
      if (xml.name() == u"rPh") --phonetic;
      else if (xml.name() == endName) break;
    }
  }
  return text;
}

}  // namespace

XlsxWorkbook::XlsxWorkbook(const QString& path) : path_(path) {
  int error = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!zip) failToRead(path, error == ZIP_ER_NOENT || error == ZIP_ER_OPEN ? QStringLiteral("文件不存在或不能读取") : kBroken);
  zip_ = zip;
  const Reader reader(zip, path_);
  QString workbook = QStringLiteral("xl/workbook.xml");
  for (const Relationship& r : reader.relationships(QString()))
    if (r.type.endsWith(QStringLiteral("/officeDocument"))) workbook = r.target;
  std::vector<QString> ids;
  const bool found = reader.read(workbook, [&](QXmlStreamReader& xml) {
    const QXmlStreamAttributes a = xml.attributes();
    if (xml.name() == u"workbookPr") {
      const QStringView v = a.value(QStringLiteral("date1904"));
      date1904_ = v == u"1" || v == u"true";
    } else if (xml.name() == u"sheet") {
      QString id;
      for (const QXmlStreamAttribute& attr : a)
        if (attr.name() == u"id") id = attr.value().toString();
      names_ << a.value(QStringLiteral("name")).toString();
      ids.push_back(id);
    }
  });
  if (!found) failToRead(path, QStringLiteral("不是Excel工作簿(.xls或.xlsx)"));
  QHash<QString, QString> sheetParts;
  for (const Relationship& r : reader.relationships(workbook)) {
    if (r.type.endsWith(QStringLiteral("/worksheet"))) sheetParts.insert(r.id, r.target);
    if (r.type.endsWith(QStringLiteral("/sharedStrings"))) sharedStrings_ = r.target;
    if (r.type.endsWith(QStringLiteral("/styles"))) styles_ = r.target;
  }
  for (const QString& id : ids) parts_ << sheetParts.value(id);
}

XlsxWorkbook::~XlsxWorkbook() {
  if (zip_) zip_discard(static_cast<zip_t*>(zip_));
}

XlsSheet XlsxWorkbook::sheet(const QString& name, const ReadProgress& progress) const {
  const int index = sheetIndex(name);
  const Reader reader(static_cast<zip_t*>(zip_), path_);
  const QString sheetPart = parts_.value(index);

  // How far: the bytes of the shared texts and of the sheet read, of both parts' sizes.
  const qint64 total = std::max<qint64>(1, reader.size(sharedStrings_) + reader.size(sheetPart));
  qint64 before = 0;  // the bytes of the parts read before the one at hand
  const std::function<bool(qint64)> reported = [&](qint64 read) {
    return !progress || progress(int(std::min<qint64>(1000, (before + read) * 1000 / total)));
  };

  // The number format of each cell style: which numbers are dates or times.
  std::vector<NumberKind> styleKinds;
  if (!styles_.isEmpty()) {
    QHash<int, NumberKind> custom;
    bool inCellXfs = false;
    reader.read(styles_, [&](QXmlStreamReader& xml) {
      const QXmlStreamAttributes a = xml.attributes();
      if (xml.name() == u"numFmt") {
        custom.insert(a.value(QStringLiteral("numFmtId")).toInt(), kindOfFormatCode(a.value(QStringLiteral("formatCode")).toString()));
      } else if (xml.name() == u"cellXfs") {
        inCellXfs = true;
      } else if (xml.name() == u"cellStyleXfs" || xml.name() == u"cellStyles") {
        inCellXfs = false;
      } else if (xml.name() == u"xf" && inCellXfs) {
        const int id = a.value(QStringLiteral("numFmtId")).toInt();
        styleKinds.push_back(custom.contains(id) ? custom.value(id) : kindOfBuiltInFormat(id));
      }
    });
  }
  // The shared texts, within their bounds (the count the table claims is refused at once).
  QStringList shared;
  if (!sharedStrings_.isEmpty()) {
    qint64 chars = 0;
    reader.read(sharedStrings_, [&](QXmlStreamReader& xml) {
      if (xml.name() == u"sst") {
        if (xml.attributes().value(QStringLiteral("uniqueCount")).toLongLong() > kMaxSharedStrings) reader.fail(tooManySharedStringsReason());
        return;
      }
      if (xml.name() != u"si") return;
      if (shared.size() >= kMaxSharedStrings) reader.fail(tooManySharedStringsReason());
      shared << richText(xml, reader);
      chars += shared.back().size();
      if (chars > kMaxSharedStringChars)
        reader.fail(tooManySharedCharsReason());
    }, reported);
    before = reader.size(sharedStrings_);
  }

  // The rows that hold a value, each up to its last one; what they hold is counted as it comes.
  std::map<int, QVariantList> rows;
  qint64 held = 0;
  int row = -1, column = -1;
  const bool found = reader.read(sheetPart, [&](QXmlStreamReader& xml) {
    const QXmlStreamAttributes a = xml.attributes();
    if (xml.name() == u"row") {
      bool ok = false;
      const int r = a.value(QStringLiteral("r")).toInt(&ok);
      if (ok && (r < 1 || r > 1048576)) reader.fail(kBroken);
      row = ok ? r - 1 : row + 1;
      column = -1;
      return;
    }
    if (xml.name() != u"c") return;
    const QStringView ref = a.value(QStringLiteral("r"));
    if (ref.isEmpty()) {
      ++column;
      if (row < 0 || column >= 16384) reader.fail(kBroken);
    } else if (!parseReference(ref, &row, &column)) {
      reader.fail(kBroken);
    }
    const QString type = a.value(QStringLiteral("t")).toString();
    const int style = a.value(QStringLiteral("s")).toInt();
    std::optional<QString> v, inline_;
    while (!xml.atEnd()) {
      const QXmlStreamReader::TokenType t = xml.readNext();
      if (t == QXmlStreamReader::StartElement) {
        if (xml.name() == u"v") v = boundedText(xml, reader);
        else if (xml.name() == u"is") inline_ = richText(xml, reader);
      } else if (t == QXmlStreamReader::EndElement && xml.name() == u"c") {
        break;
      }
    }
    QVariant value;
    if (type == u"inlineStr") {
      if (!inline_) return;
      value = *inline_;
    } else {
      if (!v) return;  // a cell with formatting only
      if (type == u"s") {
        bool ok = false;
        const int i = v->toInt(&ok);
        if (!ok || i < 0 || i >= shared.size()) reader.fail(kBroken);
        value = shared[i];
      } else if (type == u"str") {
        value = *v;
      } else if (type == u"b") {
        value = qlonglong(*v == u"1" ? 1 : 0);
      } else if (type == u"e") {
        return;  // an error value (#N/A …) reads as an empty cell
      } else if (type == u"d") {
        const QDateTime dt = QDateTime::fromString(*v, Qt::ISODate);
        value = dt.isValid() ? (dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt)) : QVariant(*v);
      } else {
        value = numberValue(*v);
        const NumberKind kind = style >= 0 && style < int(styleKinds.size()) ? styleKinds[size_t(style)] : NumberKind::Number;
        if (kind != NumberKind::Number && value.metaType().id() != QMetaType::QString)
          value = serialValue(value.toDouble(), kind, date1904_);
      }
    }
    QVariantList& cells = rows[row];
    if (column >= cells.size()) {
      held += column + 1 - cells.size();
      if (held > kMaxWorkbookCells) reader.fail(tooManyCellsReason());
      cells.resize(column + 1);
    }
    cells[column] = std::move(value);
  }, reported);
  if (!found) reader.fail(kBroken);
  // The first row of the sheet names the columns, even when it holds nothing.
  std::vector<QVariantList> cells;
  cells.reserve(rows.size() + 1);
  if (rows.empty() || rows.begin()->first != 0) cells.emplace_back();
  for (auto& [r, values] : rows) cells.push_back(std::move(values));
  return XlsSheet::fromCells(std::move(cells));
}

}  // namespace till
