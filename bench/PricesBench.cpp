// The price and stock-cost lookups of a goods line and the balance updates of a finalized sale,
// each beside the bare statements it needs. Every case cycles through kProbes different keys (goods,
// customers, departments, serials) that exist in the generated set; the updates run in a
// transaction that is rolled back, so the set stays as generated.

#include "bench/BenchMain.h"

#include "core/AppState.h"
#include "core/db/Dialect.h"
#include "core/rules/Balances.h"
#include "core/rules/Prices.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace till::bench {
namespace {

// The number of probes per case. They are built once per Lookup, and both the check loop and the
// timed loop in runLookup cycle through them, the timed loop by index modulo their count.
constexpr int kProbes = 256;

// What one call looks up; each case fills the fields it needs.
struct Probe {
  // An empty string means the key is unset. stockCostBare leaves out the colour and serial
  // conditions when these are empty.
  QString dept, goods, colour, serial, partner;
  QDate day;
};

// In runLookup, Found requires the routine's result to be above 0, Nothing requires exactly 0, and
// Any accepts any result, as long as it matches the bare result.
enum class Expect { Found, Nothing, Any };

// One benchmark case. Each entry is registered twice, once timing `routine` and once timing
// `bare`, and the two must agree within 0.005 for every probe.
struct Lookup {
  const char* name;
  // Builds probe i from the generated sizes. This can be slow (see lastSaleProbe), which is why
  // runLookup caches the results.
  Probe (*probe)(const Sizes& s, int i);
  double (*routine)(db::Database& db, const Probe& p);  // the program's routine
  double (*bare)(db::Database& db, const Probe& p);     // the statements it needs, run directly
  Expect expect;  // checked for every probe before the timed loop
  // Copied into settings.ALLOW_FKC for the duration of the case; runLookup sets it back to false
  // afterwards.
  bool allowNegativeStock = false;
};

// Spreads probe i over 0..n-1.
int spread(int i, int n) { return int(qint64(i) * 104729 % n); }

// The ticket count, using integer division of sales lines by lines per ticket and never below 1,
// so that spread never takes a modulo by zero.
int tickets(const Sizes& s) { return std::max(1, s.salesLines / kLinesPerTicket); }
// Handsets are the first tenth of the goods indices, and always at least 1. For example, 1000
// goods gives handsets 0..99 and other goods 100..999.
int handsets(const Sizes& s) { return std::max(1, s.goods / 10); }

// A stock row of a handset (one serial in one colour) or of other goods (no colour, no serial).
Probe stockProbe(const Sizes& s, int i, bool handset) {
  // A handset probe picks from 0..handsets-1, and other goods pick from handsets..goods-1. With
  // 1000 goods, a handset is spread over 0..99 and other goods over 100..999.
  const int g = handset ? spread(i, handsets(s)) : handsets(s) + spread(i, s.goods - handsets(s));
  // Stock rows are laid out in blocks of s.goods rows, one block per stock department, so the row
  // is block (i mod kStockDepartments) plus goods index g.
  const int r = (i % kStockDepartments) * s.goods + g;
  Probe p;
  p.dept = stockDepartment(s, r);
  p.goods = goodsCode(s, stockGoods(s, r));
  // Only handsets get a colour and a serial. Other goods leave both empty, so the stock lookups
  // match on department and goods alone.
  if (handset) {
    p.colour = stockColour(r);
    p.serial = stockSerial(r);
  }
  return p;
}

// One of the goods of a special-price document for the probe's department, on a day the document
// is valid, or on a day before every document.
Probe specialProbe(const Sizes& s, int i, bool validDay) {
  const int docs = specialDocuments(s);
  int k = spread(i, docs);
  // A document that is not approved is replaced by the next one, wrapping at docs. Only one step
  // is taken, and both price queries require SH='T'.
  if (!specialApproved(k)) k = (k + 1) % docs;
  Probe p;
  p.goods = goodsCode(s, specialGoods(s, k, i % kSpecialLines));
  // A document for every department ('%') is given a concrete stock department that cycles with i.
  // The bare query accepts it through its BMBM='%' branch.
  p.dept = specialDepartment(k) == u"%" ? departmentCode(1 + i % kStockDepartments) : specialDepartment(k);
  // A valid day is 0..29 days after the document's start. Otherwise the day is a fixed early day
  // plus 0..29, which the Nothing case expects to find no price for.
  p.day = validDay ? specialFrom(k).addDays(i % 30) : QDate(2022, 6, 1).addDays(i % 30);
  return p;
}

enum class Sold { Bought, WalkIn, NeverBought };

// A customer and goods of one of the customer's tickets (the walk-in customer's, who holds half
// the tickets, or another customer's), or goods a customer never bought.
Probe lastSaleProbe(const Sizes& s, int i, Sold sold) {
  // Even tickets belong to the walk-in customer and odd tickets to others. Half the ticket count
  // is spread and then doubled: with 1000 tickets, a spread value of 37 gives walk-in ticket 74 or
  // other ticket 75.
  const int t = 2 * spread(i, std::max(1, tickets(s) / 2)) + (sold == Sold::WalkIn ? 0 : 1);
  const int partner = ticketPartner(s, t);
  int g = ticketGoods(s, t, 1 + i % kLinesPerTicket);
  if (sold == Sold::NeverBought) {
    // Scans every ticket for this partner's goods, which costs tickets × kLinesPerTicket calls per
    // probe.
    std::set<int> boughtGoods;
    for (int u = 0; u < tickets(s); ++u)
      if (ticketPartner(s, u) == partner)
        for (int xh = 1; xh <= kLinesPerTicket; ++xh) boughtGoods.insert(ticketGoods(s, u, xh));
    while (boughtGoods.count(g)) g = (g + 1) % s.goods;
  }
  Probe p;
  p.partner = partnerCode(partner);
  p.goods = goodsCode(s, g);
  return p;
}

// An empty result reads as 0, which is the value that Expect::Nothing checks for. Otherwise it
// reads the given column of the first row.
double number(const db::Rows& r, int column = 0) { return r.empty() ? 0 : db::toNumber(r.value(0, column)); }

// Reads the partner's most recent approved ('T') sales line for the goods: newest date first, then
// highest ID, then highest line number. The dialect's limit(1) is appended when the query runs.
const QString kLastSaleSql = QStringLiteral(
    "select M.YJ,M.YJ_HS,M.DJ,M.DJ_HS,M.ZK,M.RT from XSD_ZB Z,XSD_MX M where Z.ID=M.ID "
    "and Z.DWBM||''=? and M.SPBM=? and Z.SH=? order by Z.RQ desc, Z.ID desc, M.XH desc");
// A document is valid on the day when SSSJ1 < day+1 and SSSJ2 >= day. It applies to the department
// when BMBM is a prefix-match of the department code or is '%'. Rows are ordered newest document
// first, then lowest line number.
const QString kSpecialSql = QStringLiteral(
    "select M.LSJ from TJD_ZB Z,TJD_MX M where Z.ID=M.ID and M.SPBM=? "
    "and Z.SSSJ1<? and Z.SSSJ2>=? and Z.SH=? and (Z.BMBM like ? or Z.BMBM=?) "
    "order by Z.RQ desc, Z.ID desc, M.XH");

// The routine hands fields back through the callback. YJ is captured and added to the returned
// price, so the comparison with lastSaleBare (DJ + YJ) covers two columns at once.
double lastSale(db::Database& db, const Probe& p) {
  double yj = 0;
  const auto take = [&yj](const QString& field, const QVariant& v) {
    if (field == u"YJ") yj = db::toNumber(v);
  };
  return GetLastSalePrice(p.partner, p.goods, take, db) + yj;
}
double lastSaleBare(db::Database& db, const Probe& p) {
  // The price basis is DJ because runLookup sets SJ_GZFS to "DJ", and the third parameter limits
  // the query to approved tickets.
  const db::Rows r = db.query(kLastSaleSql + db.dialect().limit(1), {p.partner, p.goods, QStringLiteral("T")});
  return number(r, 2) + number(r, 0);  // DJ, the price basis, and YJ
}

double special(db::Database& db, const Probe& p) {
  return GetSpecialPrice(p.dept, p.goods, QStringLiteral("LSJ"), p.day, db);
}
double specialBare(db::Database& db, const Probe& p) {
  // The parameters are the day after as the exclusive upper bound of SSSJ1, then the department
  // followed by '%' for the prefix match, and then the literal '%' for documents that apply to
  // every department.
  return number(db.query(kSpecialSql + db.dialect().limit(1), {p.goods, p.day.addDays(1), p.day, QStringLiteral("T"),
                                                              p.dept + u'%', QStringLiteral("%")}));
}

double stockCost(db::Database& db, const Probe& p) { return GetStockCost(p.dept, p.goods, p.colour, p.serial, db); }
// The stock row by the keys given; with negative stock allowed and no cost, the purchase price.
double stockCostBare(db::Database& db, const Probe& p) {
  QString sql = QStringLiteral("select CBJJ from KC_KCDTB where BMBM=? and SPBM=?");
  QVariantList args{p.dept, p.goods};
  if (!p.colour.isEmpty()) {
    sql += QStringLiteral(" and YSBM=?");
    args << p.colour;
  }
  if (!p.serial.isEmpty()) {
    sql += QStringLiteral(" and CHKH=?");
    args << p.serial;
  }
  // When several rows match, for example goods with colours but no colour given, the first row by
  // colour and then serial is taken.
  const double cost = number(db.query(sql + QStringLiteral(" order by YSBM, CHKH") + db.dialect().limit(1), args));
  // A cost of 0 falls back to the goods' purchase price JJ only when negative stock is allowed.
  // Only the no-stock-row case turns that on.
  if (cost != 0 || !app().settings.ALLOW_FKC) return cost;
  return db::toNumber(db.scalar(QStringLiteral("select JJ from BM_SP where BM=?"), {p.goods}));
}

// A finalized sale of a member: 100 paid, 50 of it from the card, 100 points earned, 10 redeemed.
MemberDocTotals memberSale() {
  MemberDocTotals doc;
  doc.YJS = 100;
  doc.BCJF = 100;
  doc.DXJF = 10;
  doc.CZJE = 50;
  return doc;
}

// Runs inside a transaction that is rolled back, so the partner row stays as generated. It returns
// WLYE after a receivable of 12.5 is booked and posted.
double partnerBalance(db::Database& db, const Probe& p) {
  db::Database::Transaction tx(db);
  PartnerRow row(p.partner);
  UpdatePartnerBalance(row, QStringLiteral("YINSYE"), true, 12.5, false, db);
  row.post(db);
  const double wlye = row.number(QStringLiteral("WLYE"));
  tx.rollback();
  return wlye;
}
double partnerBalanceBare(db::Database& db, const Probe& p) {
  db::Database::Transaction tx(db);
  // forUpdate locks the partner row inside the transaction before it is read and written.
  const db::Rows r = db.query(QStringLiteral("select * from BM_WLDW where BM=?") + db.dialect().forUpdate(), {p.partner});
  const auto col = [&r](const char* c) { return r.number(0, QLatin1String(c)); };
  const double yinsye = col("YINSYE") + 12.5;
  // For example, YINSYE 100 becomes 112.5, and with YUSYE 20, YINFYE 30 and YUFYE 5, WLYE = 112.5
  // − 20 − 30 + 5 = 67.5.
  const double wlye = yinsye - col("YUSYE") - col("YINFYE") + col("YUFYE");
  db.exec(QStringLiteral("update BM_WLDW set WLYE=?,YINSYE=? where BM=?"), {wlye, yinsye, p.partner});
  tx.rollback();
  return wlye;
}

double memberAccount(db::Database& db, const Probe& p) {
  db::Database::Transaction tx(db);
  PartnerRow row(p.partner);
  UpdateMemberAccount(row, memberSale(), MemberAccountMode::Sale, db);
  row.post(db);
  // Sums the card balance and the remaining points, so one number is compared with
  // memberAccountBare.
  const double card = row.number(QStringLiteral("CARD_YE")) + row.number(QStringLiteral("SYJF"));
  tx.rollback();
  return card;
}
double memberAccountBare(db::Database& db, const Probe& p) {
  const MemberDocTotals doc = memberSale();
  db::Database::Transaction tx(db);
  const db::Rows r = db.query(QStringLiteral("select * from BM_WLDW where BM=?") + db.dialect().forUpdate(), {p.partner});
  const auto col = [&r](const char* c) { return r.number(0, QLatin1String(c)); };
  // Adds the earned and redeemed points. Remaining points are rounded to 0 decimals to match
  // PointsDecimals: with LJJF 500 and DXJF 40, this gives 600, 50 and 550.
  const double ljjf = col("LJJF") + doc.BCJF, dxjf = col("DXJF") + doc.DXJF, syjf = std::round(ljjf - dxjf);
  // The 50 paid from the card comes off both the advance receipt balance YUSYE and the card
  // balance.
  const double yusye = col("YUSYE") - doc.CZJE, cardYe = col("CARD_YE") - doc.CZJE;
  const double wlye = col("YINSYE") - yusye - col("YINFYE") + col("YUFYE");
  // Finds the member level whose range holds the accumulated points: SX at most ljjf, and XX above
  // it or XX=0 for no upper bound. Rows with both bounds 0 are skipped, and the highest SX wins.
  const db::Rows lv = db.query(QStringLiteral("select BM,JG,ZK from BM_HYJB where SX+XX>0 and SX<=? and (XX>? or XX=0) "
                                              "order by SX desc, BM") +
                                   db.dialect().limit(1),
                               {ljjf, ljjf});
  // ZJXFRQ is set to the business date at midnight, taken from runLookup's app().BusinessDate.
  db.exec(QStringLiteral("update BM_WLDW set CARD_XF=?,CARD_YE=?,DXJF=?,HYJB=?,LJJF=?,LJXF=?,SYJF=?,SYJG=?,SYZK=?,"
                         "WLYE=?,YUSYE=?,ZJXFRQ=? where BM=?"),
          {col("CARD_XF") + doc.CZJE, cardYe, dxjf, lv.value(0, 0), ljjf, col("LJXF") + doc.YJS, syjf, lv.value(0, 1),
           lv.value(0, 2), wlye, yusye, QDateTime(app().BusinessDate, QTime(0, 0)), p.partner});
  tx.rollback();
  // The same sum that memberAccount returns, so the two can be compared.
  return cardYe + syjf;
}

const Lookup kLookups[] = {
    {"GetStockDeptCode",
     [](const Sizes&, int i) {
       Probe p;
       // Cycles through departments 1..kDepartments-1.
       p.dept = departmentCode(1 + i % (kDepartments - 1));
       return p;
     },
     [](db::Database& db, const Probe& p) {
       QString code = p.dept;
       GetStockDeptCode(code, nullptr, 0, db);
       // The routine rewrites the code in place. Converting the code to a number lets Found
       // require a nonzero department code.
       return code.toDouble();
     },
     [](db::Database& db, const Probe& p) {
       return db.query(QStringLiteral("select BM,FL,LX from BM_BM where BM=?"), {p.dept}).text(0, QStringLiteral("BM")).toDouble();
     },
     Expect::Found},
    {"GetGoodsField",
     [](const Sizes& s, int i) {
       Probe p;
       p.goods = goodsCode(s, spread(i, s.goods));
       return p;
     },
     [](db::Database& db, const Probe& p) { return GetGoodsField(QStringLiteral("LSJ"), p.goods, db); },
     [](db::Database& db, const Probe& p) {
       return db::toNumber(db.scalar(QStringLiteral("select LSJ from BM_SP where BM=?"), {p.goods}));
     },
     Expect::Found},
    {"GetLastSalePrice", [](const Sizes& s, int i) { return lastSaleProbe(s, i, Sold::Bought); }, lastSale, lastSaleBare,
     Expect::Found},
    {"GetLastSalePrice/walk-in", [](const Sizes& s, int i) { return lastSaleProbe(s, i, Sold::WalkIn); }, lastSale,
     lastSaleBare, Expect::Found},
    {"GetLastSalePrice/never-bought", [](const Sizes& s, int i) { return lastSaleProbe(s, i, Sold::NeverBought); },
     lastSale, lastSaleBare, Expect::Nothing},
    {"GetSpecialPrice", [](const Sizes& s, int i) { return specialProbe(s, i, true); }, special, specialBare, Expect::Found},
    {"GetSpecialPrice/not-valid", [](const Sizes& s, int i) { return specialProbe(s, i, false); }, special, specialBare,
     Expect::Nothing},
    {"GetDepartmentPrice",
     [](const Sizes& s, int i) {
       Probe p;
       const int d = 1 + i % kStockDepartments;
       int g = spread(i, s.goods);
       while (!hasDepartmentPrice(d, g)) g = (g + 1) % s.goods;
       p.dept = departmentCode(d);
       p.goods = goodsCode(s, g);
       return p;
     },
     [](db::Database& db, const Probe& p) { return GetDepartmentPrice(p.dept, p.goods, QStringLiteral("LSJ"), db); },
     [](db::Database& db, const Probe& p) {
       return db::toNumber(db.scalar(QStringLiteral("select LSJ from SP_PRICE where BMBM=? and SPBM=?"), {p.dept, p.goods}));
     },
     Expect::Found},
    {"GetStockCost/serial", [](const Sizes& s, int i) { return stockProbe(s, i, true); }, stockCost, stockCostBare, Expect::Found},
    {"GetStockCost/goods", [](const Sizes& s, int i) { return stockProbe(s, i, false); }, stockCost, stockCostBare, Expect::Found},
    // A shop without stock of its own: no stock row, so the purchase price (negative stock allowed).
    {"GetStockCost/no-stock-row",
     [](const Sizes& s, int i) {
       Probe p = stockProbe(s, i, false);
       // The department just after the stock departments has no stock rows, so stockCostBare takes
       // the purchase price.
       p.dept = departmentCode(kStockDepartments + 1);
       return p;
     },
     stockCost, stockCostBare, Expect::Found, true},
    {"TryGetStockCost",
     [](const Sizes& s, int i) { return stockProbe(s, i, true); },
     [](db::Database& db, const Probe& p) {
       double cost = -1;
       // Returns -1 when the routine reports no stock row, matching the bare lambda's value for an
       // empty result.
       return TryGetStockCost(p.dept, p.goods, p.colour, p.serial, cost, db) ? cost : -1;
     },
     [](db::Database& db, const Probe& p) {
       const db::Rows r = db.query(QStringLiteral("select CBJJ from KC_KCDTB where BMBM=? and SPBM=? and YSBM=? and CHKH=? "
                                                  "order by YSBM, CHKH") +
                                       db.dialect().limit(1),
                                   {p.dept, p.goods, p.colour, p.serial});
       return r.empty() ? -1 : number(r);
     },
     Expect::Found},
    {"UpdatePartnerBalance",
     [](const Sizes& s, int i) {
       Probe p;
       p.partner = partnerCode(spread(i, s.partners));
       return p;
     },
     partnerBalance, partnerBalanceBare, Expect::Any},
    {"UpdateMemberAccount",
     [](const Sizes& s, int i) {
       Probe p;
       // Members are picked by index within the first partners/20×12 of them; for example, 1000
       // partners gives indices 0..599 passed to memberPartner.
       p.partner = partnerCode(memberPartner(spread(i, s.partners / 20 * 12)));
       return p;
     },
     memberAccount, memberAccountBare, Expect::Found},
};

void runLookup(benchmark::State& st, Engine engine, const Lookup& l, bool bare) {
  try {
    db::Database& db = benchDatabase(engine);
    // The routines read the application state, so the engine, business date, price basis, point
    // decimals and negative-stock flag are set before every run.
    app().login.DBType = int(engine);
    app().BusinessDate = QDate(2024, 6, 18);
    app().settings.SJ_GZFS = QStringLiteral("DJ");
    app().settings.PointsDecimals = 0;
    app().settings.ALLOW_FKC = l.allowNegativeStock;
    // The probes of a case are made once (some take a while) and kept for its repetitions.
    static std::map<const Lookup*, std::vector<Probe>> made;
    std::vector<Probe>& probes = made[&l];
    if (probes.empty()) {
      const Sizes sizes = Sizes::fromEnvironment();
      for (int i = 0; i < kProbes; ++i) probes.push_back(l.probe(sizes, i));
    }
    // Not timed: the routine and the bare statements agree, and find what the case is about.
    for (const Probe& p : probes) {
      const double a = l.routine(db, p), b = l.bare(db, p);
      const bool expected = l.expect == Expect::Found ? a > 0 : l.expect == Expect::Nothing ? a == 0 : true;
      // 0.005 is the largest difference allowed between the routine and bare results. The
      // expectation is checked on the routine's result only.
      if (std::abs(a - b) > 0.005 || !expected)
        throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("%1: %2 (bare %3) for [%4] [%5] [%6]")
                                                        .arg(QLatin1String(l.name))
                                                        .arg(a)
                                                        .arg(b)
                                                        .arg(p.dept, p.goods, p.partner));
    }
    // The function is chosen once, so the timed loop only calls a function pointer on the next
    // cached probe.
    const auto run = bare ? l.bare : l.routine;
    size_t i = 0;
    for (auto _ : st) benchmark::DoNotOptimize(run(db, probes[i++ % probes.size()]));
  } catch (const db::DbError& e) {
    // A database error marks the benchmark as skipped, with the message.
    st.SkipWithError(e.text().toStdString().c_str());
  }
  // Runs after a normal finish and after a caught error, so the next case starts with negative
  // stock not allowed.
  app().settings.ALLOW_FKC = false;
}

// For each engine, registers every lookup twice, as routine and as "/bare-sql", reported in
// microseconds of real time.
Cases prices([](Engine engine, const std::string& engineName) {
  for (const Lookup& l : kLookups)
    for (const bool bare : {false, true}) {
      const std::string name = "Prices/" + engineName + "/" + l.name + (bare ? "/bare-sql" : "");
      benchmark::RegisterBenchmark(name.c_str(), [engine, &l, bare](benchmark::State& st) { runLookup(st, engine, l, bare); })
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
});

}  // namespace
}  // namespace till::bench
