/*
 * Builds one customer's read-only consumption record in memory. load reads the audited top-ups,
 * sales, returns and redemptions dated from the first day, and readCarried reads the
 * opening-balance values. Each document becomes a row through add and a per-kind fill; a totals
 * row made from periodSum is appended, the rows are sorted, and showLines fetches a ticket's
 * lines. The summary texts join carried_ with periodSum over the document rows. load must set
 * firstDay_ before it calls readCarried, which filters by it.
 */
#include "frontdesk/shift/ConsumptionRecord.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/lists/Lists.h"
#include "frontdesk/sales/OverdueReceivables.h"

#include <QDateTime>
#include <QVariantMap>

#include <functional>

namespace till::frontdesk {

namespace {

// The SH value both the document queries and the opening-balance query require.
const QString kAudited = QStringLiteral("T");

// The number columns of the list with their titles; all but ZSL are totalled.
const std::pair<const char*, const char*> kNumbers[] = {
    {"ZSL", "消费情况|总数量"},  {"YJS", "消费情况|应结算"},  {"EJS", "消费情况|已结算"},
    {"WJS", "消费情况|未结算"},  {"BCJF", "积分情况|本次积分"}, {"DXJF", "积分情况|兑现积分"},
    {"CZJE", "充值情况|充值金额"}, {"CZXF", "充值情况|消费金额"}};

// The values order documents of one date once rows are sorted by RQ then SORT: top-up, sale,
// return, redemption. The totals row is 0.
enum Sort { Totals = 0, TopUp = 1, Sale = 2, Return = 3, Redemption = 4 };

QString latin(const char* s) { return QString::fromLatin1(s); }

// A column of a header row; null when the table has no such column.
QVariant valueOf(const db::Rows& rows, int row, const QString& column) {
  // The header tables do not all share the same columns, so a missing column gives an empty value
  // instead of failing.
  return rows.hasColumn(column) ? rows.value(row, column) : QVariant();
}

// A return counts against the customer: its numbers negated (an empty value stays empty).
QVariant negated(const QVariant& v) {
  if (v.isNull()) return v;
  const double d = db::toNumber(v);
  // Zero is returned as plain 0.0 rather than -0.0; for example 12.5 becomes -12.5.
  return d == 0 ? 0.0 : -d;
}

// Adding 0.0 turns a negative zero into positive zero, so a sum of 0 never prints as "-0.00";
// 125.5 prints as "    125.50".
QString amount(double v) { return QString::asprintf("%10.2f", v + 0.0); }

}  // namespace

ConsumptionRecord::ConsumptionRecord() {
  // Field types of AddClientField: 1 text, 3 integer, 8 decimal (16,4), 11 date-time shown "yyyy-MM-dd".
  AddClientField(documents_, QStringLiteral("SORT"), {}, 3, 0, 0, false);
  // The RQ, LX, ID, BMMC, JBRMC and BZ fields are copied from every kind's header row in load; the
  // other fields are filled per kind.
  AddClientField(documents_, QStringLiteral("RQ"), QStringLiteral("单据日期"), 11, 10, 12, true);
  AddClientField(documents_, QStringLiteral("LX"), QStringLiteral("单据类型"), 1, 10, 10, true);
  // The whole document number is kept (numbers may be longer than 16 characters).
  AddClientField(documents_, QStringLiteral("ID"), QStringLiteral("单据编号"), 1, 30, 16, true);
  // Wide enough for an amount with its four decimals (a month of a shop's sales to one customer).
  for (const auto& [name, title] : kNumbers) AddClientField(documents_, latin(name), QString::fromUtf8(title), 8, 0, 13, true);
  AddClientField(documents_, QStringLiteral("BMMC"), QStringLiteral("部门"), 1, 50, 12, true);
  AddClientField(documents_, QStringLiteral("JBRMC"), QStringLiteral("经办人"), 1, 10, 8, true);
  AddClientField(documents_, QStringLiteral("BZ"), QStringLiteral("备注"), 1, 50, 20, true);
}

void ConsumptionRecord::load(const QString& customerCode) {
  db::Database& db = mainDb();
  // All four document queries and the carried-value query start at midnight of this day.
  firstDay_ = OverdueReceivables::firstDay(app().BusinessDate);
  const QDateTime from(firstDay_, QTime(0, 0));
  const auto read = [&](const char* table) {
    return db.query(QStringLiteral("select * from ") + latin(table) + QStringLiteral(" where DWBM=? and RQ>=? and SH=?"),
                    {customerCode, from, kAudited});
  };
  // The four queries run in turn; any failing one throws out of load before documents_ is touched.
  const db::Rows topUps = read("CZD_ZB");
  const db::Rows sales = read("XSD_ZB");
  const db::Rows returns = read("XTD_ZB");
  const db::Rows redemptions = read("DFD_ZB");
  // This must come after firstDay_ is set above, since the opening-balance query filters on it.
  readCarried(customerCode);

  documents_.load(db::Rows());  // the client fields, no rows
  // Each header row becomes one client row: SORT and LX come from the caller, the shared columns
  // from the header, and the numbers from fill.
  const auto add = [this](const db::Rows& rows, Sort sort, const QString& kind, const std::function<void(int, QVariantMap&)>& fill) {
    for (int r = 0; r < rows.size(); ++r) {
      QVariantMap v{{QStringLiteral("SORT"), int(sort)}, {QStringLiteral("LX"), kind}};
      for (const char* c : {"RQ", "ID", "BMMC", "JBRMC", "BZ"}) v.insert(latin(c), valueOf(rows, r, latin(c)));
      fill(r, v);
      documents_.appendClientRow(v);
    }
  };
  // A top-up contributes only its HJ, shown as the topped-up amount CZJE.
  add(topUps, TopUp, QStringLiteral("会员充值单"),
      [&](int r, QVariantMap& v) { v.insert(QStringLiteral("CZJE"), valueOf(topUps, r, QStringLiteral("HJ"))); });
  const auto ticket = [](const db::Rows& rows, bool isReturn) {
    // The closure keeps a pointer to the caller's Rows and is used only by add within load, while
    // those Rows still exist.
    return [header = &rows, isReturn](int r, QVariantMap& v) {
      const auto put = [&](const char* to, const char* from) {
        const QVariant x = valueOf(*header, r, latin(from));
        v.insert(latin(to), isReturn ? negated(x) : x);
      };
      // A return's ZSL to DXJF pass through negated, so in the sums a return of 30 cancels a sale
      // of 30.
      for (const char* c : {"ZSL", "YJS", "EJS", "WJS", "BCJF", "DXJF"}) put(c, c);
      put("CZXF", "CZJE");  // paid by the stored-value card
    };
  };
  add(sales, Sale, QStringLiteral("销售出库单"), ticket(sales, false));
  add(returns, Return, QStringLiteral("销售退货单"), ticket(returns, true));
  // A redemption carries only its redeemed points.
  add(redemptions, Redemption, QStringLiteral("兑现积分单"),
      [&](int r, QVariantMap& v) { v.insert(QStringLiteral("DXJF"), valueOf(redemptions, r, QStringLiteral("DXJF"))); });

  // The totals row: the sums of the document rows (empty where no row has a value); no quantity.
  QVariantMap totals{{QStringLiteral("SORT"), int(Totals)}, {QStringLiteral("LX"), QString::fromUtf8(kTotalsKind)}};
  // Checking whether any row has a value leaves a column empty in the totals row when no document
  // fills it, instead of showing 0.
  for (const auto& [name, title] : kNumbers) {
    const QString column = latin(name);
    if (column == u"ZSL") continue;
    bool any = false;
    // The totals row is not appended yet, so this loop and periodSum see document rows only.
    for (int r = 0; r < documents_.rowCount(); ++r) any = any || !documents_.value(r, column).isNull();
    if (any) totals.insert(column, periodSum(column));
  }
  documents_.appendClientRow(totals);
  // The totals row has SORT 0 and no RQ, so it is placed by the same keys as the documents.
  documents_.sort({QStringLiteral("RQ"), QStringLiteral("SORT"), QStringLiteral("ID")});
  documents_.setCurrentRow(0);
  // Whatever row 0 is after sorting, its lines are read; a row that is not a sale or return
  // empties them.
  showLines(0);
}

void ConsumptionRecord::readCarried(const QString& customerCode) {
  db::Database& db = mainDb();
  const auto first = [&](const QString& columns, const QString& kind) {
    // Only the first matching opening-balance line counts, taken by date, document number and line
    // number.
    return db.query(QStringLiteral("select ") + columns +
                        QStringLiteral(" from QCWLD_ZB Z,QCWLD_MX M where Z.ID=M.ID and M.DWBM=? and Z.SH=? "
                                       "and Z.RQ>=? and M.KXLX=? order by Z.RQ,Z.ID,M.XH") +
                        db.dialect().limit(1),
                    {customerCode, kAudited, QDateTime(firstDay_, QTime(0, 0)), kind});
  };
  // Reset first, so a customer with no opening-balance lines shows zeros and nothing is left from
  // an earlier load.
  carried_ = CarriedValues();
  const db::Rows consumption = first(QStringLiteral("M.WJS"), QStringLiteral("累计消费"));
  if (!consumption.empty()) carried_.consumption = consumption.number(0, QStringLiteral("WJS"));
  // Fills YJS, EJS, WJS into out[0], out[1], out[2]; with no matching line the zeros stay.
  const auto three = [&](const QString& kind, double (&out)[3]) {
    const db::Rows rows = first(QStringLiteral("M.YJS,M.EJS,M.WJS"), kind);
    if (rows.empty()) return;
    out[0] = rows.number(0, QStringLiteral("YJS"));
    out[1] = rows.number(0, QStringLiteral("EJS"));
    out[2] = rows.number(0, QStringLiteral("WJS"));
  };
  three(QStringLiteral("会员积分"), carried_.points);
  three(QStringLiteral("会员充值"), carried_.stored);
}

void ConsumptionRecord::showLines(int row) {
  // An out-of-range row is treated as SORT 0, which empties the lines.
  const qint64 sort = row >= 0 && row < documents_.rowCount() ? documents_.integer(row, QStringLiteral("SORT")) : 0;
  if (sort != Sale && sort != Return) {
    lines_.load(db::Rows());
    return;
  }
  const QString table = sort == Sale ? QStringLiteral("XSD_MX") : QStringLiteral("XTD_MX");
  // The lines table changes with the row's kind, so it is set again before every open.
  lines_.setTable(table);  // the column types of the catalogue; nothing is ever written
  lines_.open(mainDb(), QStringLiteral("select * from ") + table + QStringLiteral(" where ID=? order by XH"),
              {documents_.text(row, QStringLiteral("ID"))});
}

bool ConsumptionRecord::isTotalsRow(int row) const {
  return row >= 0 && row < documents_.rowCount() && documents_.integer(row, QStringLiteral("SORT")) == Totals;
}

bool ConsumptionRecord::isUnsettled(int row) const {
  // A return's negative WJS is nonzero too, so it is marked like a sale.
  return row >= 0 && row < documents_.rowCount() && !isTotalsRow(row) &&
         documents_.number(row, QStringLiteral("WJS")) != 0;
}

double ConsumptionRecord::periodSum(const QString& column) const {
  double sum = 0;
  // Skipping the totals row keeps the sum the same before and after that row is appended.
  for (int r = 0; r < documents_.rowCount(); ++r)
    if (!isTotalsRow(r)) sum += documents_.number(r, column);
  return sum;
}

QString ConsumptionRecord::SummaryLine(const QString& title, double carried, double period) {
  // SummaryLine("累计消费：", 100, 25.5) gives the title, "    125.50", then "  (上年结转    100.00 + 本年发生
  // 25.50)".
  return title + amount(carried + period) + QStringLiteral("  (上年结转") + amount(carried) + QStringLiteral(" + 本年发生") +
         amount(period) + QLatin1Char(')');
}

QString ConsumptionRecord::consumptionText() const {
  // The period part is the settlement due YJS, so returns lower it by their negated amounts.
  return SummaryLine(QStringLiteral("累计消费："), carried_.consumption, periodSum(QStringLiteral("YJS")));
}

QStringList ConsumptionRecord::pointsLines() const {
  const double earned = periodSum(QStringLiteral("BCJF")), redeemed = periodSum(QStringLiteral("DXJF"));
  // Remaining points add the carried WJS to the period's earned minus redeemed.
  return {SummaryLine(QStringLiteral("累计积分："), carried_.points[0], earned),
          SummaryLine(QStringLiteral("兑现积分："), carried_.points[1], redeemed),
          SummaryLine(QStringLiteral("剩余积分："), carried_.points[2], earned - redeemed)};
}

QStringList ConsumptionRecord::storedValueLines() const {
  const double topped = periodSum(QStringLiteral("CZJE")), spent = periodSum(QStringLiteral("CZXF"));
  // The balance is the carried WJS plus the period's top-ups minus card payments, which returns
  // reduce through their negated CZXF.
  return {SummaryLine(QStringLiteral("累计充值："), carried_.stored[0], topped),
          SummaryLine(QStringLiteral("累计消费："), carried_.stored[1], spent),
          SummaryLine(QStringLiteral("当前余额："), carried_.stored[2], topped - spent)};
}

}  // namespace till::frontdesk
