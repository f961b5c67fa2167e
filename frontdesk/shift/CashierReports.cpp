/*
 * Builds the queries and grid layouts behind the front desk's read-only cashier reports. Each
 * cashier report is limited to the logged-in cashier's SHR and, through CashierRangeCondition,
 * either to documents with no handover id or to the server's current day. BuildCashierGoods merges
 * sales and returns per goods code in a sorted map, attaches the stock of the cashier's stock
 * department, and then writes a totals row followed by the goods rows into a client-side row set.
 * Handover records filter by a department code prefix or, without one, by the operator's
 * department rights.
 */
#include "frontdesk/shift/CashierReports.h"

#include "core/AppState.h"
#include "core/FormLinks.h"
#include "core/db/Dialect.h"
#include "core/rules/LineCalc.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"

#include <map>
#include <optional>
#include <vector>

namespace till {

namespace {

// The category, brand or department value that means no filter; it is compared as a whole string
// and never sent to SQL as a wildcard.
const QString kAll = QStringLiteral("%");

// Qualifies a column with a table alias, e.g. ("Z", "RQ") gives "Z.RQ" and ("", "RQ") gives "RQ".
QString prefixed(const QString& alias, const char* column) {
  return alias.isEmpty() ? QLatin1String(column) : alias + u'.' + QLatin1String(column);
}

// A code's prefix as a condition: the code's first characters equal it (no wildcards).
QString startsWith(const db::Dialect& d, const QString& column, const QString& prefix) {
  // Takes the substring from position 1 with the prefix's length and compares it with a
  // placeholder, e.g. prefix "01" tests the first two characters; the caller must append the
  // prefix itself to the arguments.
  return d.substr(column, QStringLiteral("1"), QString::number(prefix.size())) + QStringLiteral("=?");
}

// A grid column whose display format is set only when one is given; a null format keeps the
// column's default.
ui::GridColumn column(const char* field, const char* caption, int width, const char* format = nullptr) {
  ui::GridColumn c = ui::gridColumn(QLatin1String(field), QString::fromUtf8(caption), width);
  if (format) c.displayFormat = QLatin1String(format);
  return c;
}

// The goods table's columns: five texts, nine numbers, the stock.
struct GoodsField {
  const char* name;
  const char* label;
  int size;  // text size; 0 a number
};
// Entries of size 0 become numeric client fields with 4 decimals, and KCSL is the only one whose
// visibility depends on a right.
const GoodsField kGoodsFields[] = {
    {"SPBM", "商品编码", 30},        {"SPMC", "商品名称", 50},          {"PZMC", "配置", 20},
    {"CDMC", "产地", 20},            {"JLDW", "单位", 4},               {"XSSL", "销售|数量", 0},
    {"XSJE", "销售|金额", 0},        {"THSL", "退货|数量", 0},          {"THJE", "退货|金额", 0},
    {"SXSL", "实际销售|数量", 0},    {"SXJE", "实际销售|金额", 0},      {"XSCB", "实际销售|成本", 0},
    {"XSML", "实际销售|毛利", 0},    {"XSMLL", "实际销售|毛利率(%)", 0}, {"KCSL", "库存数量", 0},
};
// XSSL … XSML: the eight columns that are summed and cleared when zero.
const char* const kSummed[] = {"XSSL", "XSJE", "THSL", "THJE", "SXSL", "SXJE", "XSCB", "XSML"};

// One goods item's accumulators: the texts come from the first query row that names the code, the
// numbers are summed by column name including the untaxed "NET", and stock is set only when the
// stock query returns a non-zero sum.
struct GoodsRow {
  QString MC, PZMC, CDMC, JLDW;
  std::map<QString, double> n;  // by column name
  std::optional<double> stock;
};

// Rounds to the 4 decimals of the numeric client fields.
double q4(double v) { return RoundDecimals(4, QString(), v); }
// The margin rate in percent at 2 decimals, half away from zero (a negative margin too).
double marginRate(double margin, double amount) { return RoundDecimals(2, QString(), margin / amount * 100); }

}  // namespace

// The list index matches the enum value: Sales 0, Returns 1, TopUps 2.
const QStringList& CashierDocKindNames() {
  static const QStringList names = {QStringLiteral("销售出库单"), QStringLiteral("销售退货单"), QStringLiteral("会员充值单")};
  return names;
}

const QStringList& CashierRangeNames() {
  static const QStringList names = {QStringLiteral("未交班单据"), QStringLiteral("今日单据")};
  return names;
}

// TopUps breaks out of the switch to the final return, so any value other than Sales and Returns
// maps to CZD_ZB.
QString CashierDocTable(CashierDocKind kind) {
  switch (kind) {
    case CashierDocKind::Sales: return QStringLiteral("XSD_ZB");
    case CashierDocKind::Returns: return QStringLiteral("XTD_ZB");
    case CashierDocKind::TopUps: break;
  }
  return QStringLiteral("CZD_ZB");
}

// Reads the clock through a bare select of the dialect's now expression, so the day follows the
// database server and not the till.
QDate ServerToday(db::Database& db) {
  return db::toDateTime(db.scalar(QStringLiteral("select ") + db.dialect().now())).date();
}

db::SqlCondition CashierRangeCondition(CashierRange range, const QString& alias, db::Database& db) {
  if (range == CashierRange::NotHandedOver) {
    const QString c = prefixed(alias, "ID_JBD");
    // Not handed over means ID_JBD is null or equals an empty string, and the empty string is
    // bound as a parameter.
    return {QStringLiteral(" and (") + c + QStringLiteral(" is null or ") + c + QStringLiteral("=?)"),
            {QString(QLatin1String(""))}};
  }
  // The server's day as a half-open range.
  const QDate day = ServerToday(db);
  // For server day D this gives D 00:00 <= RQ < D+1 00:00, so a document stamped late on D is
  // counted and one at midnight of D+1 is not.
  const QString rq = prefixed(alias, "RQ");
  return {QStringLiteral(" and ") + rq + QStringLiteral(">=? and ") + rq + QStringLiteral("<?"),
          {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))}};
}

// ---------------------------------------------------------------- TFormXS202

void OpenCashierDocuments(db::RowSet& rows, CashierDocKind kind, CashierRange range, bool arrearsOnly,
                          db::Database& db) {
  const QString table = CashierDocTable(kind);
  QString sql = QStringLiteral("select * from ") + table + QStringLiteral(" where SHR=?");
  QVariantList args{app().login.StaffName};
  // Top-up headers get no WJS condition even when arrearsOnly is set.
  if (arrearsOnly && kind != CashierDocKind::TopUps) sql += QStringLiteral(" and WJS>0");
  const db::SqlCondition r = CashierRangeCondition(range, QString(), db);
  sql += r.sql + QStringLiteral(" and SH=? order by RQ,ID");
  // The arguments follow the placeholders in order: SHR, then the range's values, then "T" for SH.
  args << r.args << QStringLiteral("T");
  rows.setTable(table);
  rows.open(db, sql, args);
}

QList<ui::GridColumn> CashierDocumentColumns(CashierDocKind kind) {
  // Top-ups show the date only, at width 80, and their own amount columns; sales and returns show
  // date and time at width 130.
  if (kind == CashierDocKind::TopUps)
    return {column("RQ", "单据日期", 80, "yyyy-MM-dd"), column("ID", "单据编号", 110), column("ZY", "摘要", 120),
            column("BMMC", "部门", 90),  column("DWMC", "客户", 100), column("JE", "充值金额", 70, "0.00"),
            column("ZS", "赠送金额", 70, "0.00"), column("HJ", "合计", 70, "0.00"), column("JSFSMC", "结算方式", 70),
            column("JBRMC", "经办人", 60), column("ZDR", "制单人", 60), column("SHR", "审核人", 60),
            column("BZ", "备注", 120)};
  return {column("RQ", "单据日期", 130, "yyyy-MM-dd HH:mm:ss"),
          column("ID", "单据编号", 110),
          column("ZY", "摘要", 120),
          column("BMMC", "部门", 90),
          column("DWMC", "客户", 100),
          column("ZSL", "总数量", 60, "0.00"),
          column("ZJE", "总金额", 70, "0.00"),
          column("ZSE", "总税额", 60, "0.00"),
          column("ZHJ", "总合计", 70, "0.00"),
          column("TJE", "调减额", 60, "0.00"),
          column("YJS", "应结算", 70, "0.00"),
          column("XJS", "本次现付", 70, "0.00"),
          column("EJS", "已结算", 70, "0.00"),
          column("WJS", "未结算", 70, "0.00"),
          column("ZZK", "总折扣", 60, "0.00"),
          column("JSFSMC", "结算方式", 70),
          column("JBRMC", "经办人", 60),
          column("ZDR", "制单人", 60),
          column("SHR", "审核人", 60),
          column("ZDZK", "整单折扣", 60, "0.00"),
          kind == CashierDocKind::Sales ? column("SKQZ", "收款期至", 80, "yyyy-MM-dd")
                                        : column("FKQZ", "付款期至", 80, "yyyy-MM-dd"),
          column("BZ", "备注", 120)};
}

QString CashierDocumentSums(CashierDocKind kind) {
  // A comma-separated list of field names; top-ups sum ZS alone.
  return kind == CashierDocKind::TopUps ? QStringLiteral("ZS") : QStringLiteral("ZSL,ZJE,ZSE,ZHJ,TJE,YJS,EJS,WJS,ZZK");
}

bool OpenCashierDocument(CashierDocKind kind, const QString& id, QWidget* owner) {
  if (id.isEmpty()) return false;
  const FormLinks& o = formLinks();
  // Anything other than Sales or Returns uses the top-up opener.
  const auto& open = kind == CashierDocKind::Sales ? o.salesTicket : kind == CashierDocKind::Returns ? o.returnTicket : o.topUp;
  // An empty id or an opener that was never registered returns false without opening anything.
  if (!open) return false;
  open(owner, id);
  return true;
}

// ---------------------------------------------------------------- TFormXS203

QString CashierStockDept(db::Database& db) {
  const QString dept = app().login.DeptCode;
  const db::Rows r = db.query(QStringLiteral("select BM,FL,CC from BM_BM where BM=?"), {dept});
  // With no BM_BM row for the login department, its code is used unchanged.
  if (r.empty()) return dept;
  // For example, CC 2 returns the row's FL, while CC 0 returns its BM.
  return r.integer(0, QStringLiteral("CC")) > 0 ? r.text(0, QStringLiteral("FL")) : r.text(0, QStringLiteral("BM"));
}

void BuildCashierGoods(db::RowSet& table, CashierRange range, const QString& category, const QString& brand,
                       db::Database& db) {
  // The fields are defined only while the table has none, so later calls keep the first layout,
  // including KCSL's visibility, and only reload rows.
  if (table.fieldCount() == 0) {
    const bool seesStock = !LacksRight(nullptr, QStringLiteral("POS_SEE_KCSL"));
    for (const GoodsField& g : kGoodsFields) {
      db::FieldInfo f;
      f.name = QLatin1String(g.name);
      f.label = QString::fromUtf8(g.label);
      if (g.size > 0) {
        f.type = db::FieldType::Text;
        f.size = g.size;
      } else {
        f.type = db::FieldType::Decimal;
        f.decimals = 4;
        f.displayWidth = 10;
      }
      if (f.name == u"KCSL") f.visible = seesStock;
      table.addClientField(f);
    }
  }

  // R2 and F: the range and the cashier on the header Z, the category and brand on the goods S.
  const db::Dialect& d = db.dialect();
  // The range applies to header Z, so the filter's arguments are the range's values followed by
  // the staff name.
  const db::SqlCondition r = CashierRangeCondition(range, QStringLiteral("Z"), db);
  QString filter = r.sql + QStringLiteral(" and Z.SHR=?");
  QVariantList filterArgs = r.args;
  filterArgs << app().login.StaffName;
  // An empty or "%" category adds no condition; otherwise only goods whose LB starts with it are
  // summed.
  if (!category.isEmpty() && category != kAll) {
    filter += QStringLiteral(" and ") + startsWith(d, QStringLiteral("S.LB"), category);
    filterArgs << category;
  }
  if (!brand.isEmpty() && brand != kAll) {
    filter += QStringLiteral(" and S.PPBM=?");
    filterArgs << brand;
  }

  std::map<QString, GoodsRow> goods;
  // Runs one grouped query over a header and line table pair; its arguments start with "T" for
  // Z.SH, which comes before the filter text, and then the filter's arguments in the order the
  // filter was built.
  const auto sums = [&](const char* header, const char* lines) {
    QVariantList args{QStringLiteral("T")};
    args << filterArgs;
    return db.query(QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW,sum(M.SL) as SL,sum(M.JE) as JE,"
                                   "sum(M.HJ) as HJ,sum(M.XSCB) as XSCB,sum(M.XSML) as XSML from %1 Z,%2 M,BM_SP S "
                                   "where Z.ID=M.ID and Z.SH=? and M.SPBM=S.BM")
                            .arg(QLatin1String(header), QLatin1String(lines)) +
                        filter + QStringLiteral(" group by S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW"),
                    args);
  };
  // Returns the map entry for the row's goods code and creates it on first sight; a later row with
  // the same code keeps the texts it first got.
  const auto rowOf = [&goods](const db::Rows& rows, int i) -> GoodsRow& {
    const auto [it, added] = goods.try_emplace(rows.text(i, QStringLiteral("BM")));
    if (added) {
      it->second.MC = rows.text(i, QStringLiteral("MC"));
      it->second.PZMC = rows.text(i, QStringLiteral("PZMC"));
      it->second.CDMC = rows.text(i, QStringLiteral("CDMC"));
      it->second.JLDW = rows.text(i, QStringLiteral("JLDW"));
    }
    return it->second;
  };
  // The amounts are those the tickets and the drawer hold, on the shop's price basis (with tax
  // when its prices are kept with tax). Cost and margin are kept without tax, so the margin rate
  // is taken on the net amount without tax, summed apart under "NET".
  const QString amount = BasisAmountColumn();
  const db::Rows sales = sums("XSD_ZB", "XSD_MX");
  for (int i = 0; i < sales.size(); ++i) {
    GoodsRow& g = rowOf(sales, i);
    g.n["XSSL"] += sales.number(i, QStringLiteral("SL"));
    g.n["XSJE"] += sales.number(i, amount);
    g.n["NET"] += sales.number(i, QStringLiteral("JE"));
    g.n["XSCB"] += sales.number(i, QStringLiteral("XSCB"));
    g.n["XSML"] += sales.number(i, QStringLiteral("XSML"));
  }
  const db::Rows returns = sums("XTD_ZB", "XTD_MX");
  // Returns add to THSL and THJE but subtract from NET, XSCB and XSML, so cost, margin and net
  // amount are already net of returns, while quantity and amount are only netted later in SXSL and
  // SXJE.
  for (int i = 0; i < returns.size(); ++i) {
    GoodsRow& g = rowOf(returns, i);
    g.n["THSL"] += returns.number(i, QStringLiteral("SL"));
    g.n["THJE"] += returns.number(i, amount);
    g.n["NET"] -= returns.number(i, QStringLiteral("JE"));
    g.n["XSCB"] -= returns.number(i, QStringLiteral("XSCB"));
    g.n["XSML"] -= returns.number(i, QStringLiteral("XSML"));
  }

  // The stock of the cashier's stock department; the administrator's of all departments.
  QString stockSql = QStringLiteral("select SPBM,sum(KCSL) as KCSL from KC_KCDTB");
  QVariantList stockArgs;
  // Non-administrators see only the stock department's rows; the having clause drops codes whose
  // stock sums to 0, and these show no KCSL.
  if (!IsAdministrator()) {
    stockSql += QStringLiteral(" where BMBM=?");
    stockArgs << CashierStockDept(db);
  }
  const db::Rows stock = db.query(stockSql + QStringLiteral(" group by SPBM having sum(KCSL)<>0"), stockArgs);
  for (int i = 0; i < stock.size(); ++i) {
    const auto it = goods.find(stock.text(i, QStringLiteral("SPBM")));
    // Stock is attached only to goods that appeared in sales or returns; goods that are stocked
    // but were not sold add no row.
    if (it != goods.end()) it->second.stock = q4(stock.number(i, QStringLiteral("KCSL")));
  }

  std::map<QString, double> totals;
  // Computes SXSL and SXJE, rounds each summed column to 4 decimals, adds the rounded values to
  // the totals when asked, and returns only the non-zero ones, so a zero cell stays empty.
  const auto values = [&totals](std::map<QString, double>& n, bool addToTotals) {
    n["SXSL"] = n["XSSL"] - n["THSL"];
    n["SXJE"] = n["XSJE"] - n["THJE"];
    QVariantMap out;
    for (const char* f : kSummed) {
      const double v = q4(n[QLatin1String(f)]);
      if (addToTotals) totals[QLatin1String(f)] += v;
      if (v != 0) out.insert(QLatin1String(f), v);
    }
    // NET is not in kSummed, so it is added to the totals separately.
    if (addToTotals) totals["NET"] += q4(n["NET"]);
    const double net = q4(n["NET"]);
    // A rate is given only when both the actual amount and the net amount are above 0; e.g. XSML
    // 25 on NET 100 gives 25.00.
    if (q4(n["SXJE"]) > 0 && net > 0) out.insert(QStringLiteral("XSMLL"), marginRate(q4(n["XSML"]), net));
    return out;
  };

  std::vector<QVariantMap> rows;
  // std::map iterates in ascending code order, and that is the order of the goods rows.
  for (auto& [code, g] : goods) {
    QVariantMap row = values(g.n, true);
    row.insert(QStringLiteral("SPBM"), code);
    row.insert(QStringLiteral("SPMC"), g.MC);
    row.insert(QStringLiteral("PZMC"), g.PZMC);
    row.insert(QStringLiteral("CDMC"), g.CDMC);
    row.insert(QStringLiteral("JLDW"), g.JLDW);
    if (g.stock) row.insert(QStringLiteral("KCSL"), *g.stock);
    rows.push_back(row);
  }
  // With false, the totals are not added to themselves. SXSL and SXJE are recomputed from the
  // summed sales and returns, and the rate comes from the summed margin and NET, not from an
  // average of the rows' rates.
  QVariantMap total = values(totals, false);
  total.insert(QStringLiteral("SPMC"), QStringLiteral("合  计"));

  // Loading empty rows clears the previous results; the totals row goes in first and the cursor is
  // placed on it.
  table.load(db::Rows());
  table.appendClientRow(total);
  for (const QVariantMap& row : rows) table.appendClientRow(row);
  table.setCurrentRow(0);
}

// ---------------------------------------------------------------- TFormXS201 / TFormXS204

void OpenHandoverRecords(db::RowSet& rows, const QDate& from, const QDate& to, const QString& dept, db::Database& db) {
  QString sql = QStringLiteral("select * from JBD_ZB where RQ>=? and RQ<?");
  // The end date moves one day on, so 1st to 3rd covers 1st 00:00 up to, but not including, 4th
  // 00:00.
  QVariantList args{QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))};
  if (!dept.isEmpty() && dept != kAll) {
    sql += QStringLiteral(" and ") + startsWith(db.dialect(), QStringLiteral("BMBM"), dept);
    args << dept;
  } else {
    // With no department, or with "%", DeptRightFilter appends its own condition and arguments.
    sql += DeptRightFilter(QStringLiteral("BMBM"), QStringLiteral("and"), args);
  }
  rows.setTable(QStringLiteral("JBD_ZB"));
  rows.open(db, sql + QStringLiteral(" order by RQ,ID"), args);
}

QList<ui::GridColumn> HandoverRecordColumns() {
  QList<ui::GridColumn> c = {column("ID", "单据编号", 110),
                             column("SJ", "交班时间", 130, "yyyy-MM-dd HH:mm:ss"),
                             column("JBR", "交班人", 60),
                             column("GBR", "接班人", 60),
                             column("SL1", "销售出库单|数量", 50),
                             column("XJ1", "销售出库单|收现金", 70, "0.00"),
                             column("SL2", "销售退货单|数量", 50),
                             column("XJ2", "销售退货单|退现金", 70, "0.00"),
                             column("SL3", "会员充值单|数量", 50),
                             column("XJ3", "会员充值单|充现金", 70, "0.00"),
                             column("CSJE", "初始现金", 70, "0.00"),
                             column("YYJE", "营业现金", 70, "0.00"),
                             column("QXJE", "现金合计", 70, "0.00"),
                             column("BBYE", "留存现金", 70, "0.00"),
                             column("BZ", "备注", 120)};
  // Index 9 counts from 0 in the list above and is XJ3; reordering the list would hide a different
  // column.
  c[9].visible = false;  // the top-ups' cash is counted in, not shown
  return c;
}

void OpenHandoverLines(db::RowSet& rows, const QString& id, db::Database& db) {
  rows.setTable(QStringLiteral("JBD_MX"));
  // Lines come in XH order.
  rows.open(db, QStringLiteral("select * from JBD_MX where ID=? order by XH"), {id});
}

QList<ui::GridColumn> HandoverLineColumns() {
  return {column("BM", "结算方式|编码", 50), column("MC", "结算方式|名称", 90), column("SK", "收款", 80, "0.00"),
          column("TK", "退款", 80, "0.00"), column("YE", "余额", 80, "0.00")};
}

}  // namespace till
