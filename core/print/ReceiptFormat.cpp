/*
 * Reads, checks and writes receipt-format settings files through IniFile. The kAreas table ties
 * each of the three areas to its section, key prefix, message name and ReceiptFormat member, so
 * read, write and problem walk Title, Data and Footer the same way and in that order. read caps
 * each area's line count and keeps the first overflow in readProblem. problem() reports that
 * before its own checks, and editProblem adds the editor's stricter blank-line checks before
 * falling back to problem(). Lines pass through quoteReceiptLine on writing and unquoteReceiptLine
 * on reading.
 */
#include "core/print/ReceiptFormat.h"

#include "core/IniFile.h"
#include "core/print/TextReceipt.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace till {
namespace {

const QString kPublicSection = QStringLiteral("Public");

struct Area {
  const char* section;
  const char* prefix;
  const char* name;
  // Pointer to the member list the area fills or writes, applied as f.*a.lines or this->*a.lines.
  QStringList ReceiptFormat::*lines;
};
const Area kAreas[] = {
    {"Title", "T", "表头区", &ReceiptFormat::Title},
    {"Data", "D", "表体区", &ReceiptFormat::Data},
    {"Footer", "F", "表尾区", &ReceiptFormat::Footer},
};

// Text that does not parse gives 0, and so does a number too large for int: "99999999999" feeds no
// blank line, though problem() still reports it as out of range.
int wholeNumber(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

// A whole number as it is written, however many digits it has (beyond the largest number it
// reads as the largest); nullopt for text that is no whole number.
std::optional<qlonglong> writtenWholeNumber(const QString& text) {
  // The sign is captured so that an overflow keeps its direction: "99999999999999999999" fails
  // toLongLong and reads as the largest qlonglong, "-9999…" as the smallest.
  static const QRegularExpression digits(QStringLiteral("^([+-]?)\\d+$"));
  const QString t = text.trimmed();
  const QRegularExpressionMatch m = digits.match(t);
  if (!m.hasMatch()) return std::nullopt;
  bool ok = false;
  const qlonglong n = t.toLongLong(&ok);
  if (ok) return n;
  return m.captured(1) == u"-" ? std::numeric_limits<qlonglong>::min() : std::numeric_limits<qlonglong>::max();
}

// The blank-line boxes of a format by the names the editor gives them.
struct BlankLines {
  const char* name;
  // A reference into the format: a BlankLines must not outlive the ReceiptFormat it was built
  // from.
  const QString& value;
};
std::array<BlankLines, 2> blankLines(const ReceiptFormat& f) { return {{{"表头空行", f.KH_BT}, {"表尾空行", f.KH_BW}}}; }

// For example "表头空行超出范围(0～100)：150", with the value trimmed as typed.
QString blankLinesOutOfRange(const BlankLines& b) {
  return QString::fromUtf8(b.name) + QStringLiteral("超出范围(0～%1)：").arg(kMaxReceiptBlankLines) + b.value.trimmed();
}

bool isQuote(QChar c) { return c == u'"' || c == u'\''; }

}  // namespace

// A count below 0 feeds no blank line: such files have always printed.
int ReceiptFormat::blankLinesBefore() const { return std::max(0, wholeNumber(KH_BT)); }
int ReceiptFormat::blankLinesAfter() const { return std::max(0, wholeNumber(KH_BW)); }

// The area sizes are checked here as well as in read, because lists built by the editor through
// areaLines have no cap.
QString ReceiptFormat::problem() const {
  if (!readProblem.isEmpty()) return readProblem;
  for (const Area& a : kAreas)
    if ((this->*a.lines).size() > kMaxReceiptAreaLines)
      return QString::fromUtf8(a.name) + QStringLiteral("行数超出范围(最多%1行)：").arg(kMaxReceiptAreaLines) +
             QString::number((this->*a.lines).size());
  // Only counts above the maximum are refused here; text that is no number, or a count below 0,
  // prints as 0 and passes.
  for (const BlankLines& b : blankLines(*this))
    if (const auto n = writtenWholeNumber(b.value); n && *n > kMaxReceiptBlankLines) return blankLinesOutOfRange(b);
  return {};
}

QString ReceiptFormat::editProblem() const {
  for (const BlankLines& b : blankLines(*this)) {
    // An empty box is accepted and prints as 0 blank lines.
    if (!b.value.trimmed().isEmpty() && !writtenWholeNumber(b.value))
      return QString::fromUtf8(b.name) + QStringLiteral("必须是0～%1的整数").arg(kMaxReceiptBlankLines);
    // A file may hold a count below 0 (it prints as 0); the editor writes none.
    if (const auto n = writtenWholeNumber(b.value); n && *n < 0) return blankLinesOutOfRange(b);
  }
  return problem();
}

QString ReceiptFormatFileProblem(const QString& path) {
  // A file that does not exist has size 0 and passes, so a new format can be created.
  if (QFileInfo(path).size() <= kMaxReceiptFormatBytes) return {};
  return QStringLiteral("小票打印格式文件太大(最多%1KB)").arg(kMaxReceiptFormatBytes / 1024);
}

QString quoteReceiptLine(const QString& line) {
  // A line that already starts and ends with the same quote is quoted again, so that reading does
  // not strip its own quotes: 'a' is stored as "'a'" and reads back as 'a'.
  const bool blanksAtEnds = !line.isEmpty() && (line.front().isSpace() || line.back().isSpace());
  const bool quoted = line.size() >= 2 && isQuote(line.front()) && line.back() == line.front();
  return blanksAtEnds || quoted ? u'"' + line + u'"' : line;
}

QString unquoteReceiptLine(const QString& value) {
  // Only a matching pair is removed; "a' stays as it is.
  if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()) return value.mid(1, value.size() - 2);
  return value;
}

// "a\nb\n" gives ["a","b"], and "a\n\n" gives ["a",""]; a trailing \r from CRLF text is dropped.
QStringList areaLines(const QString& text) {
  if (text.isEmpty()) return {};
  QStringList lines = text.split(u'\n');
  if (lines.back().isEmpty()) lines.removeLast();
  for (QString& l : lines)
    if (l.endsWith(u'\r')) l.chop(1);
  return lines;
}

QString areaText(const QStringList& lines) {
  QString text = lines.join(u'\n');
  // ["a",""] joins to "a\n" and gets one more break, giving "a\n\n", which areaLines turns back
  // into ["a",""].
  if (!lines.isEmpty() && lines.back().isEmpty()) text += u'\n';
  return text;
}

QStringList ReceiptFormatHelpLines() {
  QStringList lines{
      QStringLiteral("一、操作说明"),
      QStringLiteral("  1、小票打印格式分三个区域：表头区、表体区、表尾区。"),
      QStringLiteral("  2、一般的小票打印机可打印的宽度是32个字符。"),
      QStringLiteral("  3、打印变量用[]标识。[]中逗号后面的数字代表字符长度。"),
      QStringLiteral("     (A)一个数字占一个字符。如[DJ,10]表示取单价的前10个数字，不足10个数字的,以空格补足。"),
      QStringLiteral("     (B)一个汉字占两个字符，如[SPMC,10]表示取商品名称的前5个汉字，不足5个汉字的,以空格补足。"),
      QStringLiteral("  4、USB接口的打印机或网络上其它计算机的打印机，端口须选择“驱动”，并正确安装打印机驱动程序；"
                     "本机LPT端口上的打印机只需选择相应的端口。"),
      QString(),
      QStringLiteral("二、打印变量"),
  };
  // Codes whose help text is empty are left out of the list.
  for (const ReceiptCode& c : receiptCodes())
    if (*c.help) lines << QStringLiteral("  ") + QString::fromUtf8(c.help) + QStringLiteral("：[") + QString::fromLatin1(c.code) + u']';
  return lines;
}

ReceiptFormat ReceiptFormat::read(const IniFile& file) {
  ReceiptFormat f;
  // The current field values are passed as defaults, so a missing key keeps "LPT1" or "0".
  f.XPPort = file.readString(kPublicSection, QStringLiteral("XPPort"), f.XPPort);
  f.KH_BT = file.readString(kPublicSection, QStringLiteral("KH_BT"), f.KH_BT);
  f.KH_BW = file.readString(kPublicSection, QStringLiteral("KH_BW"), f.KH_BW);
  f.QZ_Auto = file.readBool(kPublicSection, QStringLiteral("QZ_Auto"), false);
  f.XPPrinter = file.readString(kPublicSection, QStringLiteral("XPPrinter"));
  for (const Area& a : kAreas) {
    const QString section = QString::fromLatin1(a.section);
    const QString declared = file.readString(section, QStringLiteral("Count")).trimmed();
    // The Count as written comes first, so an overflowing "99999999999" is reported as too many
    // lines; when the text is no whole number, readInteger with 0 is used instead.
    const qlonglong n = writtenWholeNumber(declared).value_or(file.readInteger(section, QStringLiteral("Count"), 0));
    // Only the first area that overflows is recorded.
    if (n > kMaxReceiptAreaLines && f.readProblem.isEmpty())
      f.readProblem = QString::fromUtf8(a.name) + QStringLiteral("行数超出范围(最多%1行)：").arg(kMaxReceiptAreaLines) + declared;
    // A negative count reads no lines, and a count above the maximum reads only the first 200.
    const int count = int(std::clamp<qlonglong>(n, 0, kMaxReceiptAreaLines));
    QStringList& lines = f.*a.lines;
    for (int i = 0; i < count; ++i)
      lines << unquoteReceiptLine(file.readString(section, QString::fromLatin1(a.prefix) + QString::number(i)));
  }
  return f;
}

bool ReceiptFormat::write(IniFile& file, QString* error) const {
  QString firstError;
  // Every step still runs after a failure; the first failure's message is kept, or the file name
  // when IniFile gives no error text.
  auto step = [&](bool ok) {
    if (!ok && firstError.isEmpty()) firstError = file.lastError().isEmpty() ? file.fileName() : file.lastError();
  };
  // Each section is erased before it is written, so keys no longer written go away, such as T5
  // after the head shrinks to three lines.
  step(file.eraseSection(kPublicSection));
  step(file.writeString(kPublicSection, QStringLiteral("XPPort"), XPPort));
  step(file.writeString(kPublicSection, QStringLiteral("KH_BT"), KH_BT));
  step(file.writeString(kPublicSection, QStringLiteral("KH_BW"), KH_BW));
  step(file.writeBool(kPublicSection, QStringLiteral("QZ_Auto"), QZ_Auto));
  for (const Area& a : kAreas) {
    const QString section = QString::fromLatin1(a.section);
    const QStringList& lines = this->*a.lines;
    step(file.eraseSection(section));
    step(file.writeInteger(section, QStringLiteral("Count"), int(lines.size())));
    for (int i = 0; i < lines.size(); ++i)
      step(file.writeString(section, QString::fromLatin1(a.prefix) + QString::number(i), quoteReceiptLine(lines[i])));
  }
  // On success *error is left untouched.
  if (!firstError.isEmpty() && error) *error = firstError;
  return firstError.isEmpty();
}

}  // namespace till
