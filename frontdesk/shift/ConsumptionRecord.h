#pragma once
// A customer's consumption record without widgets (TFormCX_XFJL in frontdesk/shift/ConsumptionRecordForm.h shows
// it): the customer's audited top-ups, sales tickets, return tickets and points redemptions since
// the first day (1 January of the business year when that year has an audited opening-balance
// document, else 1899-01-01), one row each, with a totals row; the lines of a sales or return
// ticket; and the three summaries that add the period to the values carried over from the audited
// opening-balance documents (QCWLD_ZB / QCWLD_MX, kinds "累计消费", "会员积分", "会员充值").
// Nothing is written.
//
// The list (an in-memory table in the order RQ, SORT, ID; the totals row has no date and comes
// first): SORT (1 top-up, 2 sales, 3 return, 4 redemption; 0 the totals row; hidden), RQ, LX, ID,
// ZSL, YJS, EJS, WJS, BCJF, DXJF, CZJE, CZXF, BMMC, JBRMC, BZ. A return counts negative.

#include "core/db/RowSet.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace till::frontdesk {

// What the opening-balance documents carry over: cumulative consumption (WJS of "累计消费"),
// points (YJS, EJS, WJS of "会员积分") and stored value (the same of "会员充值"); 0 for none.
struct CarriedValues {
  double consumption = 0;
  double points[3] = {0, 0, 0};
  double stored[3] = {0, 0, 0};
};

class ConsumptionRecord {
 public:
  static constexpr const char* kTotalsKind = "合  计";

  ConsumptionRecord();

  // Reads the customer's record from the account set in use (replacing what was read); the first
  // row is made current and its lines read. Throws db::DbError when a query fails.
  void load(const QString& customerCode);

  db::RowSet& documents() { return documents_; }
  const db::RowSet& documents() const { return documents_; }
  db::RowSet& lines() { return lines_; }

  // The lines of a sales or return row ("select * from XSD_MX/XTD_MX where ID=… order by XH");
  // any other row empties them.
  void showLines(int row);

  bool isTotalsRow(int row) const;
  // A document row whose WJS is not zero: drawn in red (never the totals row).
  bool isUnsettled(int row) const;

  const QDate& firstDay() const { return firstDay_; }
  const CarriedValues& carried() const { return carried_; }
  // The period sum of a column over the document rows (0 for none).
  double periodSum(const QString& column) const;

  // "累计消费：" + total + "  (上年结转" + carried + " + 本年发生" + period + ")", amounts "%10.2f".
  QString consumptionText() const;
  // "累计积分：", "兑现积分：", "剩余积分：".
  QStringList pointsLines() const;
  // "累计充值：", "累计消费：", "当前余额：".
  QStringList storedValueLines() const;

  // title + (carried + period) + "  (上年结转" + carried + " + 本年发生" + period + ")".
  static QString SummaryLine(const QString& title, double carried, double period);

 private:
  void readCarried(const QString& customerCode);

  db::RowSet documents_;
  db::RowSet lines_;
  QDate firstDay_;
  CarriedValues carried_;
};

}  // namespace till::frontdesk
