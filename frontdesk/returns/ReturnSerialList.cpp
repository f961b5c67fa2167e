/*
 * Keeps a client-side row set of XH and CHKH for the serials of one returned line. Text written to
 * CHKH passes a hook that warns about a repeated serial and stores nothing. Row insert and remove
 * signals keep XH numbered, and bulk_ holds back the renumbering while many rows are deleted at
 * once. FillRange adds a run of serials between two numbers that share their first 8 characters
 * and their last one.
 */
#include "frontdesk/returns/ReturnSerialList.h"

#include "core/ui/Messages.h"
#include "frontdesk/sales/SalesLineEntry.h"

#include <QScopedValueRollback>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

// Serial numbers a range is filled between: the first 8 characters, six digits, the last one.
constexpr int kRangeMinimum = 15;
constexpr int kPrefix = 8;
constexpr int kDigits = 6;

}  // namespace

QString SerialRepeatText(const QString& serial, int xh) {
  return u"您输入的串号卡号["_s + serial + u"]已在第["_s + QString::number(xh) + u"]行存在，请重输！"_s;
}

SerialEntryList::SerialEntryList(const QString& firstSerial, const QString& mode, QWidget* window)
    : batch_(mode == u"S"), window_(window) {
  db::FieldInfo xh;
  xh.name = u"XH"_s;
  xh.label = u"序号"_s;
  xh.type = db::FieldType::Integer;
  xh.readOnly = true;
  xh.displayWidth = 6;
  rows_.addClientField(xh);
  db::FieldInfo chkh;
  chkh.name = u"CHKH"_s;
  chkh.label = batch_ ? u"串号卡号(F3)"_s : u"串号卡号"_s;
  chkh.type = db::FieldType::Text;
  chkh.size = 50;
  chkh.displayWidth = 40;
  rows_.addClientField(chkh);
  rows_.setTextHook(u"CHKH"_s, [this](db::RowSet& rs, int row, int col, const QString& text) {
    const int repeat = RepeatRow(text);
    if (repeat >= 0) {
      // The warning shows the XH of the row that already holds the serial, not its index.
      ui::warning(SerialRepeatText(text, int(rs.integer(repeat, u"XH"_s))), u"提示："_s, window_);
      return;
    }
    rs.setValue(row, col, text);
  });
  // A row the grid adds (Down on the last row, Insert) is numbered like one added here.
  QObject::connect(&rows_, &db::RowSet::rowsInserted, &rows_, [this](int first, int last) {
    // Rows that arrive without an XH get the row count as their number.
    for (int r = first; r <= last; ++r)
      if (rows_.value(r, u"XH"_s).isNull()) rows_.setValue(r, u"XH"_s, rows_.rowCount());
  });
  // So is a row the grid deletes (Ctrl+Delete): the others are numbered again.
  QObject::connect(&rows_, &db::RowSet::rowsRemoved, &rows_, [this] {
    // Each single delete renumbers the remaining rows 1..n.
    if (!bulk_) renumber();
  });
  // The first row is added even when firstSerial is empty, so the grid always has a row to type
  // in.
  const int r = AppendRow();
  rows_.setValue(r, u"CHKH"_s, firstSerial);
}

int SerialEntryList::AppendRow() {
  const int r = rows_.appendRow();
  rows_.setValue(r, u"XH"_s, rows_.rowCount());
  rows_.setValue(r, u"CHKH"_s, QString());
  return r;
}

void SerialEntryList::renumber() {
  // XH runs from 1, while row indexes run from 0.
  for (int r = 0; r < rows_.rowCount(); ++r) rows_.setValue(r, u"XH"_s, r + 1);
}

void SerialEntryList::DeleteRow(int row) {
  // A row outside the list is ignored.
  if (row < 0 || row >= rows_.rowCount()) return;
  rows_.deleteRow(row);
}

void SerialEntryList::DeleteAll() {
  // bulk_ returns to its old value at the end of the scope. Deleting from the last row down keeps
  // the remaining indexes valid.
  const QScopedValueRollback<bool> bulk(bulk_, true);
  for (int r = rows_.rowCount() - 1; r >= 0; --r) rows_.deleteRow(r);
}

int SerialEntryList::RepeatRow(const QString& serial) const {
  // Blank rows never clash, so the list may hold several of them.
  if (serial.isEmpty()) return -1;
  for (int r = 0; r < rows_.rowCount(); ++r)
    if (rows_.text(r, u"CHKH"_s) == serial) return r;
  return -1;
}

bool SerialEntryList::Confirm() {
  const QScopedValueRollback<bool> bulk(bulk_, true);
  for (int r = rows_.rowCount() - 1; r >= 0; --r)
    if (rows_.text(r, u"CHKH"_s).isEmpty()) rows_.deleteRow(r);
  return true;
}

bool SerialEntryList::FillRange(const QString& start, const QString& end) {
  // Outside batch mode, or with either field empty, nothing happens and no message is shown.
  if (!batch_ || start.isEmpty() || end.isEmpty()) return false;
  QString refusal;
  // The checks run in this order and the first failing one is shown.
  if (start.size() < kRangeMinimum)
    refusal = u"[起始串号]不正确(少于15位)，请重新输入。"_s;
  else if (end.size() < kRangeMinimum)
    refusal = u"[截止串号]不正确(少于15位)，请重新输入。"_s;
  else if (start.left(kPrefix) != end.left(kPrefix))
    refusal = u"[起始串号]与[截止串号]的前8位不同，不能批量输入。"_s;
  else if (start.right(1) != end.right(1))
    refusal = u"[起始串号]与[截止串号]的最后一位不同，不能批量输入。"_s;
  // Characters 9 to 14 of each number are the running number.
  const auto number = [](const QString& serial, QString& failure) {
    // Example: a 15-character serial whose characters 9 to 14 are 000123 gives 123.
    const QString digits = serial.mid(kPrefix, kDigits);
    bool ok = false;
    const int value = digits.toInt(&ok);
    if (!ok && failure.isEmpty()) failure = u"'"_s + digits + u"'不是有效的整数值"_s;
    return value;
  };
  QString failure;
  const int from = refusal.isEmpty() ? number(start, failure) : 0;
  const int to = refusal.isEmpty() ? number(end, failure) : 0;
  int row = rows_.currentRow();
  // An empty current row is reused for the start serial; a filled one or no current row gets a new
  // row.
  const bool newRow = row < 0 || !rows_.text(row, u"CHKH"_s).isEmpty();
  // The list never holds more serials than one return can take back.
  const qint64 serials = qint64(rows_.rowCount()) + (newRow ? 1 : 0) + std::max(0, to - from);
  // With a failed running number the size check is skipped, because only the start serial will be
  // added.
  if (refusal.isEmpty() && failure.isEmpty() && serials > kTicketLinesAtMost)
    refusal = u"[起始串号]与[截止串号]之间的串号多于%1个，不能批量输入。"_s.arg(kTicketLinesAtMost);
  if (!refusal.isEmpty()) {
    ui::messages().show({refusal, u"提示："_s, ui::Icon::None, ui::Buttons::Ok, ui::Answer::Ok}, window_);
    return false;
  }
  if (newRow) row = AppendRow();
  rows_.setValue(row, u"CHKH"_s, start);
  // The start is kept, the failure is reported, and the result is still true.
  if (!failure.isEmpty()) {
    ui::warning(u"批量输入失败！原因："_s + failure, u"提示："_s, window_);
    return true;
  }
  const QString prefix = start.left(kPrefix), last = start.right(1);
  // Serials from+1 to the end are added with the running number padded to 6 digits, for example
  // 124 becoming 000124.
  for (int k = from + 1; k <= to; ++k) {
    const int r = AppendRow();
    rows_.setValue(r, u"CHKH"_s, prefix + QString::number(k).rightJustified(kDigits, u'0') + last);
  }
  return true;
}

QStringList SerialEntryList::serials() const {
  QStringList out;
  // Blank rows are included unless Confirm has already dropped them.
  for (int r = 0; r < rows_.rowCount(); ++r) out << rows_.text(r, u"CHKH"_s);
  return out;
}

}  // namespace till::frontdesk
