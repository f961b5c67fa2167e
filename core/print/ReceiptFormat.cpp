#include "core/print/ReceiptFormat.h"

#include "core/IniFile.h"
#include "core/print/TextReceipt.h"

namespace till {
namespace {

const QString kPublicSection = QStringLiteral("Public");

struct Area {
  const char* section;
  const char* prefix;
  QStringList ReceiptFormat::*lines;
};
const Area kAreas[] = {
    {"Title", "T", &ReceiptFormat::Title},
    {"Data", "D", &ReceiptFormat::Data},
    {"Footer", "F", &ReceiptFormat::Footer},
};

int wholeNumber(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

bool isQuote(QChar c) { return c == u'"' || c == u'\''; }

}  // namespace

int ReceiptFormat::blankLinesBefore() const { return wholeNumber(KH_BT); }
int ReceiptFormat::blankLinesAfter() const { return wholeNumber(KH_BW); }

QString quoteReceiptLine(const QString& line) {
  const bool blanksAtEnds = !line.isEmpty() && (line.front().isSpace() || line.back().isSpace());
  const bool quoted = line.size() >= 2 && isQuote(line.front()) && line.back() == line.front();
  return blanksAtEnds || quoted ? u'"' + line + u'"' : line;
}

QString unquoteReceiptLine(const QString& value) {
  if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()) return value.mid(1, value.size() - 2);
  return value;
}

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
  for (const ReceiptCode& c : receiptCodes())
    if (*c.help) lines << QStringLiteral("  ") + QString::fromUtf8(c.help) + QStringLiteral("：[") + QString::fromLatin1(c.code) + u']';
  return lines;
}

ReceiptFormat ReceiptFormat::read(const IniFile& file) {
  ReceiptFormat f;
  f.XPPort = file.readString(kPublicSection, QStringLiteral("XPPort"), f.XPPort);
  f.KH_BT = file.readString(kPublicSection, QStringLiteral("KH_BT"), f.KH_BT);
  f.KH_BW = file.readString(kPublicSection, QStringLiteral("KH_BW"), f.KH_BW);
  f.QZ_Auto = file.readBool(kPublicSection, QStringLiteral("QZ_Auto"), false);
  f.XPPrinter = file.readString(kPublicSection, QStringLiteral("XPPrinter"));
  for (const Area& a : kAreas) {
    const QString section = QString::fromLatin1(a.section);
    const int count = file.readInteger(section, QStringLiteral("Count"), 0);
    QStringList& lines = f.*a.lines;
    for (int i = 0; i < count; ++i)
      lines << unquoteReceiptLine(file.readString(section, QString::fromLatin1(a.prefix) + QString::number(i)));
  }
  return f;
}

bool ReceiptFormat::write(IniFile& file, QString* error) const {
  QString firstError;
  auto step = [&](bool ok) {
    if (!ok && firstError.isEmpty()) firstError = file.lastError().isEmpty() ? file.fileName() : file.lastError();
  };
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
  if (!firstError.isEmpty() && error) *error = firstError;
  return firstError.isEmpty();
}

}  // namespace till
