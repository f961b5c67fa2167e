#pragma once
// Text receipts: the lines of a receipt-format file (ReceiptFormat.h) filled with a document's
// values and sent to the receipt printer as GBK bytes with the printer's command bytes.
//
// A placeholder is SeparatorL + code [+ "," + width in bytes] + SeparatorR (program settings, "["
// and "]" by default), e.g. "[spmc,10]" or "{dj,8}". Codes are looked up in lower case; text is
// aligned left and numbers right in the width; a code the table does not know prints as itself.
// The document's values come from the caller: the header and its lines as plain records (from a
// query with ReceiptRecord::fromRow, or set by hand); a few codes read the customer's, the goods'
// and the stock's rows from the account set.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace till {

class IniFile;
struct ReceiptFormat;
namespace db { class Rows; }

// One record of a document: its header, or one of its lines. Field names ignore case; a field the
// record does not hold reads as null (an empty text, a number 0).
class ReceiptRecord {
 public:
  ReceiptRecord() = default;
  ReceiptRecord(std::initializer_list<std::pair<QString, QVariant>> values);
  static ReceiptRecord fromRow(const db::Rows& rows, int row);

  void set(const QString& field, const QVariant& value);
  QVariant value(const QString& field) const;
  bool contains(const QString& field) const;
  bool isEmpty() const { return values_.isEmpty(); }

 private:
  QHash<QString, QVariant> values_;  // by upper-case name
};

// The lines of a document and the line the caller stands on.
struct ReceiptLines {
  std::vector<ReceiptRecord> rows;
  int current = 0;

  static ReceiptLines fromRows(const db::Rows& rows);
  // The current line, or an empty record when there are no lines.
  const ReceiptRecord& currentLine() const;
};

// The program's long date format ("yyyy-mm-dd hh:nn:ss" of the shop's programs): the current time
// on a receipt ([now], [NOW]) and a stored date with its time.
inline constexpr const char* kLongDateFormat = "yyyy-MM-dd HH:mm:ss";
QString LongDateText(const QDateTime& t);

// A stored value as the documents print it: a number in the general format ("12.5"), a date
// and time (also SQLite's "yyyy-MM-dd HH:mm:ss" text) as the short date followed by the long
// time unless it is midnight, anything else as its text; null gives "".
QString FieldText(const QVariant& value);

// One code of the placeholder language, with the name the format editor's help gives it (empty
// when the help leaves it out).
struct ReceiptCode {
  const char* code;
  const char* help;
};
// Every code, in the order of the editor's help.
const std::vector<ReceiptCode>& receiptCodes();

// A receipt format that asks for more than a receipt printer takes (ReceiptFormat.h): the reason.
struct ReceiptFormatError {
  QString text;
};

// Width 0: the text unchanged. Alignment "L": blanks appended, the first `width` bytes kept; any
// other: blanks put in front, the last `width` bytes kept. Widths count bytes (a Chinese character
// takes two in GBK), so a cut may split a character.
QByteArray PadText(const QByteArray& text, int width, const QString& alignment);

// The template line with every placeholder replaced, as GBK bytes; `line` is the document line the
// line codes read. A number is never cut: one longer than its width prints whole. Database errors
// of the few codes that read the account set are thrown (db::DbError), a width above
// kMaxReceiptFieldWidth as a ReceiptFormatError.
QByteArray FillReceiptLine(const ReceiptRecord& header, const ReceiptRecord& line, const QString& templateLine);

// The whole byte stream of a receipt: FS & (double-byte mode on), KH_BT + 1 line breaks (CR LF),
// the head lines, the data lines once per document line, the foot lines, KH_BW + 1 line breaks,
// ESC i (cut) when QZ_Auto is set and FS . (double-byte mode off). The head is filled against the
// current line, the foot against the first. A format beyond the bounds (ReceiptFormat::problem, a
// placeholder's width) or a receipt longer than kMaxReceiptBytes throws a ReceiptFormatError
// before that much is built.
QByteArray BuildTextReceipt(const ReceiptRecord& header, const ReceiptLines& lines, const ReceiptFormat& format);

// Prints the receipt of the opened receipt-format file on its port (a device port, or for "驱动"
// the printer XPPrinter, the default printer when that is empty or not installed). A failure is
// shown as "打印失败！原因：" + the reason (title "提示"; also for a format beyond the bounds),
// nothing is printed and false is returned; the document is never touched. The lines are left
// standing on their first line.
bool PrintTextReceipt(const ReceiptRecord& header, ReceiptLines& lines, const IniFile& format);

// The member card a slip or text receipt names: the card the document was paid with when its
// header carries one (HYKH), else the customer's card in use (STATE "在用"), one still valid on
// the business date before an expired one and the latest issued first; "" when he has none in
// use. A lost or stopped card is never printed. nullopt with the reason when the lookup fails,
// which spoils no transaction.
std::optional<QString> MemberCardOf(const ReceiptRecord& header, QString* error = nullptr);

// True for a receipt-format file: any extension but the report templates' ".frf", ".rmf" and
// ".rtpl" (case ignored).
bool IsReceiptFormatFile(const QString& path);

}  // namespace till
