#pragma once
// Receipt-format files: small settings files (in GBK, as the shop's Windows programs read them)
// that say where the receipt printer hangs, how many blank lines to feed, whether to cut, and the
// text lines of the receipt's head, of each document line and of its foot:
//
//   [Public]  XPPort=LPT1|LPT2|LPT3|驱动  KH_BT=<blank lines before>  KH_BW=<after>  QZ_Auto=0|1
//             XPPrinter=<printer for 驱动; empty: the default printer>
//   [Title]   Count=n  T0=... T(n-1)=...
//   [Data]    Count=n  D0=...
//   [Footer]  Count=n  F0=...
//
// A line with blanks at either end is stored between double quotes (settings files drop such
// blanks; the quotes are taken off again on reading, as Windows does). The files are data only:
// nothing in one is ever run, and the port names only a port.

#include <QString>
#include <QStringList>

namespace till {

class IniFile;

// What a receipt printer takes, so that no receipt-format file costs more than a receipt does:
// the file's size, blank lines before and after, the lines of each area, the width of one
// placeholder and the bytes of one receipt.
inline constexpr qint64 kMaxReceiptFormatBytes = 256 * 1024;
inline constexpr int kMaxReceiptBlankLines = 100;
inline constexpr int kMaxReceiptAreaLines = 200;
inline constexpr int kMaxReceiptFieldWidth = 200;
inline constexpr qsizetype kMaxReceiptBytes = 1024 * 1024;

struct ReceiptFormat {
  QString XPPort = QStringLiteral("LPT1");
  QString KH_BT = QStringLiteral("0");  // as typed
  QString KH_BW = QStringLiteral("0");
  bool QZ_Auto = false;
  QString XPPrinter;  // read only: the editor does not keep it
  QStringList Title;
  QStringList Data;
  QStringList Footer;

  // What the file asked for beyond the bounds while it was read ("" when nothing).
  QString readProblem;

  // KH_BT / KH_BW as whole numbers (0 when they are none or below 0, as the shop's files have
  // them).
  int blankLinesBefore() const;
  int blankLinesAfter() const;
  // Why the format cannot be printed: an area of more than kMaxReceiptAreaLines lines, more blank
  // lines than kMaxReceiptBlankLines ("表尾空行超出范围(0～100)：2147483647"); "" when it can.
  QString problem() const;
  // The editor's check before saving: problem(), and blank lines that are no whole number
  // ("表头空行必须是0～100的整数") or below 0; "" when it may be saved.
  QString editProblem() const;

  // Reads the file with the defaults above; an area reads at most kMaxReceiptAreaLines lines.
  static ReceiptFormat read(const IniFile& file);
  // Erases Public and writes XPPort, KH_BT, KH_BW and QZ_Auto; erases and writes each of Title,
  // Data and Footer. False with the file's error when it could not be written.
  bool write(IniFile& file, QString* error = nullptr) const;
};

// "小票打印格式文件太大…" when the file is larger than a receipt format can be; "" otherwise.
QString ReceiptFormatFileProblem(const QString& path);

// A stored value and back (see above).
QString quoteReceiptLine(const QString& line);
QString unquoteReceiptLine(const QString& value);

// The lines of an editor's text area and back: the final line break of the text adds no line, so
// a list with a last empty line round-trips.
QStringList areaLines(const QString& text);
QString areaText(const QStringList& lines);

// The read-only help of the format editor: how to write a format, then every code that has a
// help name.
QStringList ReceiptFormatHelpLines();

}  // namespace till
