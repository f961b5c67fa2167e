#pragma once
// The serial-number entry list of the return ticket without its dialog (TFormInputCHKH1,
// "[串号.卡号]输入窗口"): the serial or card numbers of one returned goods line, typed or scanned
// one per row, each refused when it is already in the list; in batch mode ("S") also a range
// filled from a start and an end number of 15 characters or more. Unlike the sale's serial
// picker it knows nothing of the stock.

#include "core/db/RowSet.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace till::frontdesk {

class SerialEntryList {
 public:
  // `mode` "S" is the batch mode with the range fill; any other mode is the plain list. The first
  // row takes `firstSerial` (it may be empty).
  SerialEntryList(const QString& firstSerial, const QString& mode, QWidget* window = nullptr);

  bool batchMode() const { return batch_; }
  // ClientDataSet_CHKH: XH "序号", CHKH "串号卡号" (batch mode "串号卡号(F3)"), in entry order.
  db::RowSet& rows() { return rows_; }

  // A new row at the end, numbered rows + 1.
  int AppendRow();
  // Deletes a row and numbers the others 1..n again.
  void DeleteRow(int row);
  // "全部删除(&D)" (batch mode).
  void DeleteAll();
  // CheckRepeat: the row of the list (0-based) already holding the serial, -1 when none. An
  // empty serial never counts as a repeat.
  int RepeatRow(const QString& serial) const;
  // "确定(&O)": rows without a serial are dropped (from the last to the first); true (OK).
  bool Confirm();
  // "批量输入(&I)" with the two range fields (batch mode). False when nothing was added after a
  // refusal, among them a range that would leave the list more serials than the lines one ticket
  // holds (kTicketLinesAtMost); after a running number that is no number only the start is added.
  bool FillRange(const QString& start, const QString& end);
  // The serials of the rows in their order.
  QStringList serials() const;

 private:
  void renumber();

  db::RowSet rows_;
  bool batch_;
  bool bulk_ = false;  // deleting many rows: no numbering in between
  QWidget* window_;
};

// The refusal of a repeated serial: "您输入的串号卡号[...]已在第[n]行存在，请重输！".
QString SerialRepeatText(const QString& serial, int xh);

}  // namespace till::frontdesk
