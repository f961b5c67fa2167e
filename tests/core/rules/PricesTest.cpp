// Price lookups and stock cost on both engines: price levels, the stock department of a section,
// special prices with their department scope and validity days, department prices, the
// customer's last price and the stock cost with and without negative stock.

#include "core/rules/Prices.h"
#include "tests/support/TestDb.h"

#include <utility>
#include <vector>

using namespace till;
using till::test::DbTest;

namespace {

TEST(PriceLevels, NamesAndColumnsAsATable) {
  EXPECT_EQ(GetPriceLevelNames(false), QString("批发价,零售价,会员价,售价一,售价二,售价三,售价四,售价五"));
  EXPECT_EQ(GetPriceLevelNames(true), QString("成本价,批发价,零售价,会员价,售价一,售价二,售价三,售价四,售价五"));
  struct Case { const char* level; const char* dflt; const char* field; } cases[] = {
      {"成本价", "", "CBJJ"}, {"批发价", "", "PFJ"}, {"零售价", "", "LSJ"},   {"会员价", "", "HYJ"},
      {"售价一", "", "P1"},   {"售价二", "", "P2"},  {"售价三", "", "P3"},    {"售价四", "", "P4"},
      {"售价五", "", "P5"},   {"会员价", "PFJ", "HYJ"},  // a known level ignores the default
      {"特价", "", "LSJ"},    {"", "", "LSJ"},       {"特价", "PFJ", "PFJ"}, {"成本价 ", "", "LSJ"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PriceLevelToField(c.level, c.dflt), QString(c.field)) << c.level << " / " << c.dflt;
  EXPECT_TRUE(IsPriceField("hyj"));
  EXPECT_FALSE(IsPriceField("JJ"));
}

class PricesTest : public DbTest {};

TEST_P(PricesTest, StockDepartmentOfASection) {
  struct Case { const char* dept; const char* stock; } cases[] = {
      {"0102", "0101"},  // a section keeps its stock under its FL
      {"0101", "0101"},
      {"01", "01"},
      {"9999", ""},  // not in BM_BM
      {"", ""},
  };
  for (const Case& c : cases) {
    QString code = c.dept;
    GetStockDeptCode(code);
    EXPECT_EQ(code, QString(c.stock)) << c.dept;
  }
  // A row of the department list is used as it is, without reading BM_BM.
  const db::Rows list({"BM", "MC", "LX", "FL"}, {{"0199", "后勤", "科室", "01"}, {"0188", "门店", "门店", "01"}});
  QString code = "ignored";
  GetStockDeptCode(code, &list, 0);
  EXPECT_EQ(code, QString("01"));
  GetStockDeptCode(code, &list, 1);
  EXPECT_EQ(code, QString("0188"));
  GetStockDeptCode(code, &list, 2);  // no such row
  EXPECT_EQ(code, QString(""));
}

TEST_P(PricesTest, GoodsFieldTakesOnlyNumericGoodsColumns) {
  EXPECT_DOUBLE_EQ(GetGoodsField("JJ", "0101001"), 1600);
  EXPECT_DOUBLE_EQ(GetGoodsField("lsj", "0101001"), 2399);
  EXPECT_DOUBLE_EQ(GetGoodsField("JJ", "NOSUCH"), 0);
  for (const char* bad : {"MC", "JJ from BM_SP--", "NOSUCH", ""})
    EXPECT_THROW(GetGoodsField(bad, "0101001"), db::DbError) << bad;
}

TEST_P(PricesTest, SpecialPriceScopeDaysAndApproval) {
  db().exec("delete from TJD_MX");
  db().exec("delete from TJD_ZB");
  const auto doc = [this](const char* id, const char* rq, const char* dept, const char* from, const char* to,
                          const char* sh, const char* goods, double lsj) {
    db().exec("insert into TJD_ZB(ID,RQ,BMBM,SSSJ1,SSSJ2,SH) values(?,?,?,?,?,?)",
              {id, QDateTime::fromString(rq, "yyyy-MM-dd HH:mm:ss"), dept,
               QDateTime::fromString(from, "yyyy-MM-dd HH:mm:ss"), QDateTime::fromString(to, "yyyy-MM-dd HH:mm:ss"), sh});
    db().exec("insert into TJD_MX(ID,XH,SPBM,LSJ,HYJ) values(?,1,?,?,?)", {id, goods, lsj, lsj - 1});
  };
  doc("T1", "2024-01-01 10:00:00", "%", "2024-01-01 00:00:00", "2024-12-31 00:00:00", "T", "G1", 100);
  doc("T2", "2024-02-01 10:00:00", "0101", "2024-01-01 00:00:00", "2024-12-31 00:00:00", "T", "G1", 90);
  doc("T3", "2024-03-01 10:00:00", "%", "2024-01-01 00:00:00", "2024-12-31 00:00:00", "F", "G1", 80);  // not approved
  doc("T4", "2024-04-01 10:00:00", "02", "2024-01-01 00:00:00", "2024-12-31 00:00:00", "T", "G1", 70);
  // Valid from the morning of the 10th to midnight of the 12th: all of the 10th, 11th and 12th.
  doc("T5", "2024-05-01 10:00:00", "%", "2024-05-10 09:30:00", "2024-05-12 00:00:00", "T", "G2", 50);
  struct Case { const char* dept; const char* goods; const char* day; double price; } cases[] = {
      {"01", "G1", "2024-06-01", 90},    // the 0101 document is newer than the one for every department
      {"0101", "G1", "2024-06-01", 90},
      {"0102", "G1", "2024-06-01", 100},  // 0101 does not begin with 0102
      {"02", "G1", "2024-06-01", 70},
      {"01", "G1", "2025-01-01", 0},     // past the validity
      {"01", "G1", "2024-12-31", 90},    // the last day counts
      {"01", "G1", "2024-01-01", 90},    // the first day counts
      {"01", "G2", "2024-05-09", 0},
      {"01", "G2", "2024-05-10", 50},    // first day, although the validity starts at 09:30
      {"01", "G2", "2024-05-12", 50},    // last day, although the validity ends at midnight
      {"01", "G2", "2024-05-13", 0},
      {"01", "G3", "2024-06-01", 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(GetSpecialPrice(c.dept, c.goods, "LSJ", QDate::fromString(c.day, "yyyy-MM-dd")), c.price)
        << c.dept << " " << c.goods << " " << c.day;
  EXPECT_DOUBLE_EQ(GetSpecialPrice("01", "G1", "HYJ", QDate(2024, 6, 1)), 89);
  EXPECT_THROW(GetSpecialPrice("01", "G1", "JJ", QDate(2024, 6, 1)), db::DbError);
}

TEST_P(PricesTest, DepartmentPrice) {
  EXPECT_DOUBLE_EQ(GetDepartmentPrice("0101", "0201001", "LSJ"), 27);
  EXPECT_DOUBLE_EQ(GetDepartmentPrice("0101", "0201001", "HYJ"), 24);
  EXPECT_DOUBLE_EQ(GetDepartmentPrice("0102", "0201001", "LSJ"), 0);  // no price of its own
  EXPECT_DOUBLE_EQ(GetDepartmentPrice("0101", "0601001", "LSJ"), 0);
  EXPECT_THROW(GetDepartmentPrice("0101", "0201001", "LSJ;drop table SP_PRICE"), db::DbError);
}

TEST_P(PricesTest, LastSalePriceTakesTheLaterApprovedSale) {
  const auto sale = [this](const char* id, const char* rq, const char* customer, const char* sh, double base) {
    db().exec("insert into XSD_ZB(ID,RQ,DWBM,SH) values(?,?,?,?)",
              {id, QDateTime::fromString(rq, "yyyy-MM-dd HH:mm:ss"), customer, sh});
    db().exec("insert into XSD_MX(ID,XH,SPBM,YJ,YJ_HS,ZK,DJ,DJ_HS,RT) values(?,1,?,?,?,?,?,?,?)",
              {id, "0201001", base, base + 1, 90, base + 2, base + 3, 13});
  };
  sale("S1", "2024-03-01 10:00:00", "0002", "T", 10);
  sale("S2", "2024-03-05 10:00:00", "0002", "T", 20);  // the later approved sale
  sale("S0", "2024-02-01 10:00:00", "0002", "T", 5);   // entered last, but older
  sale("S3", "2024-03-09 10:00:00", "0002", "F", 30);  // held, not approved
  sale("S4", "2024-03-10 10:00:00", "1001", "T", 40);  // another customer
  std::vector<std::pair<QString, double>> copied;
  const LineFieldSetter into = [&](const QString& f, const QVariant& v) { copied.emplace_back(f, db::toNumber(v)); };
  app().settings.SJ_GZFS = "DJ_HS";
  EXPECT_DOUBLE_EQ(GetLastSalePrice("0002", "0201001", into), 23);
  const std::vector<std::pair<QString, double>> want = {{"YJ", 20}, {"YJ_HS", 21}, {"ZK", 90},
                                                        {"DJ", 22}, {"DJ_HS", 23}, {"RT", 13}};
  EXPECT_EQ(copied, want);
  app().settings.SJ_GZFS = "DJ";
  EXPECT_DOUBLE_EQ(GetLastSalePrice("0002", "0201001", nullptr), 22);
  copied.clear();
  EXPECT_DOUBLE_EQ(GetLastSalePrice("0003", "0201001", into), 0);
  EXPECT_DOUBLE_EQ(GetLastSalePrice("0002", "0301001", into), 0);
  EXPECT_TRUE(copied.empty());  // nothing found: the line keeps its values
}

TEST_P(PricesTest, StockCostWithAndWithoutNegativeStock) {
  db().exec("insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values('0101','0301001','R','',0,0,0)");
  db().exec("delete from KC_KCDTB where SPBM='0301001' and YSBM<>'R'");
  struct Case { bool fkc; const char* goods; const char* colour; const char* serial; double cost; bool found; } cases[] = {
      {false, "0201001", "001", "", 8, true},
      {false, "0101001", "001", "860000000000029", 1600, true},
      {false, "0101001", "001", "869999999999999", 0, false},  // a serial not in stock
      {true, "0101001", "001", "869999999999999", 1600, true},  // negative stock: the purchase price
      {false, "0301001", "R", "", 0, true},                  // a row whose cost is 0
      {true, "0301001", "R", "", 5, true},
      {false, "0301001", "", "", 0, false},                  // GetStockCost finds colour R; TryGet wants ''
  };
  for (const Case& c : cases) {
    app().settings.ALLOW_FKC = c.fkc;
    double cost = -1;
    const bool found = TryGetStockCost("0101", c.goods, c.colour, c.serial, cost);
    EXPECT_EQ(found, c.found) << c.goods << " " << c.serial << " fkc " << c.fkc;
    EXPECT_DOUBLE_EQ(cost, found ? c.cost : -1) << c.goods << " " << c.serial;  // untouched when false
  }
  // Without colour and serial GetStockCost takes the goods' first row in the department.
  app().settings.ALLOW_FKC = false;
  EXPECT_DOUBLE_EQ(GetStockCost("0101", "0101001", "", ""), 1600);
  EXPECT_DOUBLE_EQ(GetStockCost("0101", "0301001", "", ""), 0);
  EXPECT_DOUBLE_EQ(GetStockCost("0102", "0201001", "", ""), 0);  // a section has no stock rows of its own
  app().settings.ALLOW_FKC = true;
  EXPECT_DOUBLE_EQ(GetStockCost("0101", "0301001", "", ""), 5);
  EXPECT_DOUBLE_EQ(GetStockCost("0101", "0101001", "", "869999999999999"), 1600);
}

INSTANTIATE_TEST_SUITE_P(Engines, PricesTest, TILL_ENGINES);

}  // namespace
