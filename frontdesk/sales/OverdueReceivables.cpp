/*
 * Reads a customer's overdue receivables from two audited sources into one in-memory table. The
 * constructor declares the table's client fields once. load works out the first day with firstDay
 * and runs one query on the opening partner balance lines and one on the sales tickets. It then
 * empties the table and appends each source's rows under its SORT and LX values, using each
 * source's own due-date column as JSQZ, and sorts the result. totals adds up the three amount
 * columns over whatever load left in the table.
 */
#include "frontdesk/sales/OverdueReceivables.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/lists/Lists.h"

#include <QVariantMap>

namespace till::frontdesk {

namespace {

// The LX text given to each row from QCWLD_MX, shown in the list as its ticket type.
const QString kOpeningBalance = QStringLiteral("期初往来余额单");
const QString kSalesTicket = QStringLiteral("销售出库单");

// The columns both sources copy as read.
const char* const kCopied[] = {"RQ", "ID", "ZY", "YJS", "EJS", "WJS", "BMMC", "JBRMC", "BZ"};

}  // namespace

// Declares the client fields in their display order. load keeps them and replaces only the rows,
// so the columns of the grid bound to items_ stay the same across loads.
OverdueReceivables::OverdueReceivables() {
  // Field types of AddClientField: 1 text, 3 integer, 8 decimal (16,4), 11 date-time (10: "yyyy-MM-dd").
  // Widths in characters: a text as wide as its size unless narrower is asked; a date 12 for its digits.
  AddClientField(items_, QStringLiteral("SORT"), {}, 3, 0, 0, false);
  AddClientField(items_, QStringLiteral("RQ"), QStringLiteral("单据日期"), 11, 10, 12, true);
  AddClientField(items_, QStringLiteral("LX"), QStringLiteral("单据类型"), 1, 16, 16, true);
  AddClientField(items_, QStringLiteral("ID"), QStringLiteral("单据编号"), 1, 16, 16, true);
  AddClientField(items_, QStringLiteral("ZY"), QStringLiteral("摘要"), 1, 50, 16, true);
  AddClientField(items_, QStringLiteral("YJS"), QStringLiteral("应结算"), 8, 0, 10, true);
  AddClientField(items_, QStringLiteral("EJS"), QStringLiteral("已结算"), 8, 0, 10, true);
  AddClientField(items_, QStringLiteral("WJS"), QStringLiteral("未结算"), 8, 0, 10, true);
  AddClientField(items_, QStringLiteral("JSQZ"), QStringLiteral("结算期至"), 11, 10, 12, true);
  AddClientField(items_, QStringLiteral("BMMC"), QStringLiteral("部门"), 1, 50, 10, true);
  AddClientField(items_, QStringLiteral("JBRMC"), QStringLiteral("经办人"), 1, 10, 10, true);
  AddClientField(items_, QStringLiteral("BZ"), QStringLiteral("备注"), 1, 50, 50, true);
}

// Looks for one audited opening-balance header dated within the business year, from 1 January up
// to but not including the next 1 January. The dialect's limit(1) is appended so the probe stops
// at its first match. A null scalar means the year has none, and items then count from the fixed
// early date.
QDate OverdueReceivables::firstDay(const QDate& businessDate) {
  db::Database& db = mainDb();
  const QDate yearStart(businessDate.year(), 1, 1);
  const QVariant any = db.scalar(QStringLiteral("select 1 from QCWLD_ZB where RQ>=? and RQ<? and SH=?") +
                                     db.dialect().limit(1),
                                 {yearStart, yearStart.addYears(1), QStringLiteral("T")});
  return any.isNull() ? QDate(1899, 1, 1) : yearStart;
}

void OverdueReceivables::load(const QString& customerCode) {
  db::Database& db = mainDb();
  const QDate today = app().BusinessDate;
  const QDate first = firstDay(today);
  // The queries test the due date with "<" against the following day, so a business day of the
  // 10th gives a bound of the 11th, and an item due on the 10th passes.
  const QDate dueBefore = today.addDays(1);  // due before the end of the business day
  const QString audited = QStringLiteral("T");

  // Opening balances join header Z to lines M by ID and keep only unsettled 应收账款 lines of this
  // customer that are on an audited header dated on or after the first day.
  const db::Rows opening = db.query(
      QStringLiteral("select Z.ID,Z.RQ,M.ZY,M.YJS,M.EJS,M.WJS,M.JSQZ,M.BMMC,M.JBRMC,M.BZ from QCWLD_ZB Z,QCWLD_MX M "
                     "where Z.ID=M.ID and Z.RQ>=? and M.JSQZ<? and M.WJS>0 and M.KXLX=? and M.DWBM=? and Z.SH=? "
                     "order by Z.RQ,Z.ID,M.XH"),
      {first, dueBefore, QStringLiteral("应收账款"), customerCode, audited});
  // Sales tickets use RQ > midnight of the first day, so a ticket stamped exactly at that moment
  // is left out. SKQZ serves as their due date.
  const db::Rows sales = db.query(
      QStringLiteral("select ID,RQ,ZY,YJS,EJS,WJS,SKQZ,BMMC,JBRMC,BZ from XSD_ZB where DWBM=? and SH=? and RQ>? "
                     "and SKQZ<? and WJS>0 order by RQ,ID"),
      {customerCode, audited, QDateTime(first, QTime(0, 0)), dueBefore});

  // Loading empty rows drops the previous customer's rows but keeps the declared client fields, so
  // each load replaces rather than adds.
  items_.load(db::Rows());  // the client fields, no rows
  // Each source row becomes one item: SORT and LX are fixed per source, JSQZ is read from the
  // column named by dueColumn, and the kCopied columns are copied under their own names.
  const auto add = [this](const db::Rows& rows, int sort, const QString& kind, const QString& dueColumn) {
    for (int r = 0; r < rows.size(); ++r) {
      QVariantMap v{{QStringLiteral("SORT"), sort},
                    {QStringLiteral("LX"), kind},
                    {QStringLiteral("JSQZ"), rows.value(r, dueColumn)}};
      for (const char* c : kCopied) v.insert(QString::fromLatin1(c), rows.value(r, QString::fromLatin1(c)));
      items_.appendClientRow(v);
    }
  };
  add(opening, 0, kOpeningBalance, QStringLiteral("JSQZ"));
  add(sales, 1, kSalesTicket, QStringLiteral("SKQZ"));
  // Sorting by SORT first puts every opening balance ahead of every sales ticket, and RQ then ID
  // orders the rows inside each group.
  items_.sort({QStringLiteral("SORT"), QStringLiteral("RQ"), QStringLiteral("ID")});
}

// count is the number of rows. The three sums run over all rows, so with no rows everything stays
// 0.
OverdueTotals OverdueReceivables::totals() const {
  OverdueTotals t;
  t.count = items_.rowCount();
  for (int r = 0; r < items_.rowCount(); ++r) {
    t.due += items_.number(r, QStringLiteral("YJS"));
    t.settled += items_.number(r, QStringLiteral("EJS"));
    t.unsettled += items_.number(r, QStringLiteral("WJS"));
  }
  return t;
}

}  // namespace till::frontdesk
