#pragma once
// The list of held sales tickets (XSD_ZB with SH "F") the cashier retrieves one from: the tickets
// of a day range, of the operator and of his department when so chosen, newest number first
// within a moment, narrowed by a typed filter. The filter is a condition with bound values: the
// typed text never becomes SQL ("%" and "_" keep working as wildcards, quotes are plain text).

#include "core/db/Condition.h"
#include "core/db/RowSet.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace till::frontdesk {

// What "汇总[&H]" lists: the days from `from` to `to` (both whole days), only the tickets made by
// the logged-in operator (ZDR = StaffName) and only those of his department (BMBM = DeptCode).
struct HeldTicketRange {
  QDate from;
  QDate to;
  bool onlyMine = true;
  bool onlyMyDept = true;
};

// The filter kinds, "全部" first: "全部", "单号", "客户", "经办人", "总数量", "总金额".
const QStringList& HeldTicketFilterKinds();

// The condition typed text makes for a kind: the text anywhere in the number, the customer's
// name or the handler's name (ignoring case), and for a text that is a number the total quantity
// or total amount equal to it. Empty — every row — for an empty text, and for "总数量" and
// "总金额" with a text that is no number.
db::SqlCondition BuildHeldTicketFilter(const QString& kind, const QString& text);

class HeldTicketList {
 public:
  HeldTicketList() = default;

  // Reads the held tickets of the range with the filter in force. Throws db::DbError.
  void load(const HeldTicketRange& range);
  // Sets the filter; an open list is read again with it (the range of its last load).
  void setFilter(const QString& kind, const QString& text);
  void close() { rows_.close(); }

  // RQ, ID, ZY, DWMC, ZSL, ZJE, ZSE, ZHJ, ZZK, BMMC, JBRMC, BZ of each ticket.
  db::RowSet& rows() { return rows_; }
  // The number of the current row; empty when the list is empty.
  QString currentNumber() const;

 private:
  void read();

  db::RowSet rows_;
  HeldTicketRange range_;
  db::SqlCondition filter_;
};

}  // namespace till::frontdesk
