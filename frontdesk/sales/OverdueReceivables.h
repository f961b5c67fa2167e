#pragma once
// What a customer owes and should already have paid, read before the sales ticket takes the
// customer: the unsettled receivables ("应收账款") of the audited opening partner balances
// (QCWLD_ZB / QCWLD_MX, kept by the back office) and the audited sales tickets with an
// unsettled amount. An item is overdue when its due date lies before the end of the business
// day, so an item due today is listed. Opening balances count from the first day itself, sales
// tickets only from after its first moment. The first day is 1 January of the business year when
// that year has an audited opening-balance document, else 1899-01-01. Nothing is written.
//
// The list is an in-memory table in the order opening balances first, then sales tickets, each
// by date and number (the lines of one opening document in line order): SORT (0 opening
// balance, 1 sales ticket, hidden), RQ, LX ("期初往来余额单" or "销售出库单"), ID, ZY, YJS, EJS,
// WJS, JSQZ (the due date), BMMC, JBRMC, BZ.

#include "core/db/RowSet.h"

#include <QDate>
#include <QString>

namespace till::frontdesk {

struct OverdueTotals {
  int count = 0;
  double due = 0;        // YJS
  double settled = 0;    // EJS
  double unsettled = 0;  // WJS
};

class OverdueReceivables {
 public:
  OverdueReceivables();

  // Reads the customer's overdue items from the account set in use (replacing what was read).
  // Throws db::DbError when a query fails.
  void load(const QString& customerCode);
  void close() { items_.close(); }

  db::RowSet& items() { return items_; }
  const db::RowSet& items() const { return items_; }
  bool hasRecords() const { return !items_.isEmpty(); }
  OverdueTotals totals() const;

  // The first day items count from, for the business date.
  static QDate firstDay(const QDate& businessDate);

 private:
  db::RowSet items_;
};

}  // namespace till::frontdesk
