// The cashier's reports and the handover records on both engines: which documents each range
// and filter gives, the goods table with its sums, margins and stock, the handover records by
// date and department, and opening a document through the registered forms.

#include "frontdesk/shift/CashierReports.h"
#include "core/FormLinks.h"
#include "frontdesk/shift/Handover.h"
#include "tests/frontdesk/shift/HandoverFixture.h"

#include <QSet>

namespace {

using namespace till;
using till::test::Doc;

class CashierReportsTest : public till::test::HandoverFixture {
 protected:
  QStringList ids(db::RowSet& rows, const char* field = "ID") {
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) out << rows.text(r, QLatin1String(field));
    return out;
  }
  // The documents of other days and handed-over ones around the shift.
  void addOtherDays() {
    const QDate today = QDate::currentDate();
    Doc yesterday{QStringLiteral("S7")};
    yesterday.rq = QDateTime(today.addDays(-1), QTime(23, 59, 59));
    yesterday.yjs = yesterday.ejs = 1;
    addDoc("XSD", yesterday);
    Doc midnight{QStringLiteral("S8")};
    midnight.rq = QDateTime(today, QTime(0, 0));
    midnight.idJbd = QStringLiteral("OLD");
    midnight.yjs = midnight.ejs = 2;
    addDoc("XSD", midnight);
  }
  QVariant num(db::RowSet& rows, int r, const char* f) {
    const QVariant v = rows.value(r, QLatin1String(f));
    return v.isNull() ? QVariant() : QVariant(db::toNumber(v));
  }
};

// Document lists by kind and range: the fixture's shift plus S7 and S8 give every case a document
// on each side of the day boundary and of the handover mark.
TEST_P(CashierReportsTest, DocumentsByKindRangeAndArrears) {
  addShift();
  addOtherDays();
  struct Case {
    CashierDocKind kind;
    CashierRange range;
    bool arrears;
    QStringList expected;
  };
  // Order follows RQ: yesterday's S7 comes first. NotHandedOver keeps S6, whose ID_JBD is empty
  // text. It drops S3 (another cashier), S4 (stamped OLD), S5 (SH='F') and S8 (stamped OLD). Today
  // keeps the stamped S4 and S8 and drops yesterday's S7. Arrears leaves S2 only, since it alone
  // has WJS 20. Neither return has WJS, so the returns' arrears case is empty.
  const Case cases[] = {
      {CashierDocKind::Sales, CashierRange::NotHandedOver, false, {"S7", "S1", "S2", "S6"}},
      {CashierDocKind::Sales, CashierRange::NotHandedOver, true, {"S2"}},
      {CashierDocKind::Sales, CashierRange::Today, false, {"S8", "S1", "S2", "S4", "S6"}},
      {CashierDocKind::Returns, CashierRange::NotHandedOver, false, {"R1", "R2"}},
      {CashierDocKind::Returns, CashierRange::NotHandedOver, true, {}},
      {CashierDocKind::TopUps, CashierRange::NotHandedOver, true, {"C1", "C2"}},  // no arrears box for top-ups
      {CashierDocKind::TopUps, CashierRange::Today, false, {"C1", "C2"}},
  };
  // The streamed kind, range and flag name the failing case, because the loop has no other label.
  for (const Case& c : cases) {
    db::RowSet rows;
    OpenCashierDocuments(rows, c.kind, c.range, c.arrears);
    EXPECT_EQ(ids(rows), c.expected) << int(c.kind) << int(c.range) << c.arrears;
  }
  // Right after a handover nothing is left that is not handed over.
  Handover h;
  // A real handover by the successor 0011 with his password stamps the cashier's open documents.
  ASSERT_TRUE(h.open());
  h.chooseSuccessor("0011");
  // The queued Yes answers the question that confirm puts, so the test runs without a dialog.
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(h.confirm("Qq9"));
  for (CashierDocKind k : {CashierDocKind::Sales, CashierDocKind::Returns, CashierDocKind::TopUps}) {
    db::RowSet rows;
    OpenCashierDocuments(rows, k, CashierRange::NotHandedOver, false);
    EXPECT_EQ(rows.rowCount(), 0) << int(k);
  }
  db::RowSet today;
  OpenCashierDocuments(today, CashierDocKind::Sales, CashierRange::Today, false);
  // Today does not look at the handover stamp, so the same five sales as before the handover
  // remain.
  EXPECT_EQ(today.rowCount(), 5);
}

// Column layouts and sum fields only. No documents are needed, so nothing is added.
TEST_P(CashierReportsTest, ColumnsAndSumsOfEachKind) {
  const auto fields = [](CashierDocKind k) {
    QStringList f;
    for (const ui::GridColumn& c : CashierDocumentColumns(k)) f << c.fieldName;
    return f;
  };
  const QStringList sales = fields(CashierDocKind::Sales);
  EXPECT_EQ(sales.size(), 22);
  EXPECT_EQ(sales.first(), "RQ");
  // Index 20 is the one column where sales (SKQZ) and returns (FKQZ) differ.
  EXPECT_EQ(sales[20], "SKQZ");
  EXPECT_EQ(fields(CashierDocKind::Returns)[20], "FKQZ");
  EXPECT_EQ(fields(CashierDocKind::TopUps),
            QStringList({"RQ", "ID", "ZY", "BMMC", "DWMC", "JE", "ZS", "HJ", "JSFSMC", "JBRMC", "ZDR", "SHR", "BZ"}));
  // Sales show the time of the ticket; top-ups show only the day.
  EXPECT_EQ(CashierDocumentColumns(CashierDocKind::Sales).first().displayFormat, "yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(CashierDocumentColumns(CashierDocKind::TopUps).first().displayFormat, "yyyy-MM-dd");
  // The sums are one comma-separated text of field names, not a list.
  EXPECT_EQ(CashierDocumentSums(CashierDocKind::TopUps), "ZS");
  EXPECT_EQ(CashierDocumentSums(CashierDocKind::Returns), "ZSL,ZJE,ZSE,ZHJ,TJE,YJS,EJS,WJS,ZZK");
}

TEST_P(CashierReportsTest, DocumentsOpenThroughTheRegisteredForms) {
  QStringList opened;
  // With no handler registered the call reports false rather than opening anything.
  EXPECT_FALSE(OpenCashierDocument(CashierDocKind::Sales, "S1"));  // nothing registered yet
  FormLinks& o = formLinks();
  // The copy is put back at the end, so the capturing lambdas that write to the local list do not
  // stay registered in the shared FormLinks.
  const FormLinks saved = o;
  o.salesTicket = [&](QWidget*, const QString& id) { opened << "XSD:" + id; };
  o.returnTicket = [&](QWidget*, const QString& id) { opened << "XTD:" + id; };
  o.topUp = [&](QWidget*, const QString& id) { opened << "CZD:" + id; };
  EXPECT_TRUE(OpenCashierDocument(CashierDocKind::Sales, "S1"));
  EXPECT_TRUE(OpenCashierDocument(CashierDocKind::Returns, "R1"));
  EXPECT_TRUE(OpenCashierDocument(CashierDocKind::TopUps, "C1"));
  // An empty number gives false even with handlers set, and nothing is appended, as the final
  // check shows.
  EXPECT_FALSE(OpenCashierDocument(CashierDocKind::Sales, ""));
  o = saved;
  EXPECT_EQ(opened, QStringList({"XSD:S1", "XTD:R1", "CZD:C1"}));
}

// The totals row comes first with an empty code; the goods follow by code. Worked figures: for
// 0201001, sold 3 for 87 (S2) and returned 1 for 29 (R1), so actual sales are 2 for 58. Cost is
// 24-8=16, margin is 63-21=42, and the rate is 42/58=72.41. The totals add every row, e.g. SXJE
// 2486-158=2328, and the rate is 572/2328=24.57.
TEST_P(CashierReportsTest, GoodsTableSumsSalesAndReturnsPerGoods) {
  addShift();
  db::RowSet t;
  BuildCashierGoods(t, CashierRange::NotHandedOver, "%", "%");
  ASSERT_EQ(ids(t, "SPBM"), QStringList({"", "0101001", "0201001", "0601001"}));
  EXPECT_EQ(t.text(0, "SPMC"), "合  计");
  EXPECT_EQ(t.text(1, "SPMC"), "星辰X1手机");
  EXPECT_EQ(t.text(1, "PZMC"), "8G+256G");
  EXPECT_EQ(t.text(1, "CDMC"), "深圳");
  EXPECT_EQ(t.text(1, "JLDW"), "台");
  struct Row { QVariant xssl, xsje, thsl, thje, sxsl, sxje, xscb, xsml, xsmll, kcsl; };
  const Row expected[] = {
      {4.0, 2486.0, 2.0, 158.0, 2.0, 2328.0, 1756.0, 572.0, 24.57, {}},
      {1.0, 2399.0, {}, {}, 1.0, 2399.0, 1800.0, 599.0, 24.97, 3.0},
      {3.0, 87.0, 1.0, 29.0, 2.0, 58.0, 16.0, 42.0, 72.41, 50.0},
      // Returned, not sold: negative actual sales and no margin rate.
      {{}, {}, 1.0, 129.0, -1.0, -129.0, -60.0, -69.0, {}, 10.0},
  };
  for (int r = 0; r < 4; ++r) {
    const Row& e = expected[r];
    const std::pair<const char*, QVariant> cells[] = {{"XSSL", e.xssl}, {"XSJE", e.xsje}, {"THSL", e.thsl},
                                                       {"THJE", e.thje}, {"SXSL", e.sxsl}, {"SXJE", e.sxje},
                                                       {"XSCB", e.xscb}, {"XSML", e.xsml}, {"XSMLL", e.xsmll},
                                                       {"KCSL", e.kcsl}};
    for (const auto& [f, v] : cells) EXPECT_EQ(num(t, r, f), v) << r << f;
  }
  // The built table leaves the totals row current.
  EXPECT_EQ(t.currentRow(), 0);
  // Two-level titles, four decimals; the stock column only for those who may see it.
  EXPECT_EQ(t.field("XSSL").label, "销售|数量");
  EXPECT_EQ(t.field("XSMLL").label, "实际销售|毛利率(%)");
  EXPECT_EQ(t.field("XSJE").decimals, 4);
  EXPECT_EQ(t.field("XSJE").displayWidth, 10);
  EXPECT_FALSE(t.field("KCSL").visible);
  // Adding POS_SEE_KCSL to the quoted rights list is enough to show stock. The table must be built
  // again, because visibility is set when it is built.
  app().login.RightsOther = "'POS_SEE_KCSL'";
  db::RowSet seen;
  BuildCashierGoods(seen, CashierRange::NotHandedOver, "%", "%");
  EXPECT_TRUE(seen.field("KCSL").visible);
}

// Category and brand filters. The totals row stays even when no goods match.
TEST_P(CashierReportsTest, GoodsFiltersAndTheEmptyShift) {
  addShift();
  // This gives the cable brand 02, so the brand cases have one match to find.
  db().exec("update BM_SP set PPBM='02' where BM='0201001'");
  struct Case { const char* category; const char* brand; QStringList codes; };
  const Case cases[] = {{"01", "%", {"", "0101001"}},
                        {"0101", "%", {"", "0101001"}},  // the category's code as a prefix of the goods' category
                        {"0102", "%", {""}},
                        {"%", "02", {"", "0201001"}},
                        {"02", "01", {""}},
                        {"%", "%", {"", "0101001", "0201001", "0601001"}}};
  // Category 02 with brand 01 leaves only totals, because the two filters must both hold.
  for (const Case& c : cases) {
    db::RowSet t;
    BuildCashierGoods(t, CashierRange::NotHandedOver, QString::fromLatin1(c.category), QString::fromLatin1(c.brand));
    EXPECT_EQ(ids(t, "SPBM"), c.codes) << c.category << " " << c.brand;
  }
  // After the handover only the totals row, with empty sums.
  Handover h;
  ASSERT_TRUE(h.open());
  h.chooseSuccessor("0011");
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(h.confirm("Qq9"));
  // After the handover the table still has its totals row, but with null sums rather than zeros.
  db::RowSet t;
  BuildCashierGoods(t, CashierRange::NotHandedOver, "%", "%");
  ASSERT_EQ(t.rowCount(), 1);
  for (const char* f : {"XSSL", "XSJE", "THSL", "THJE", "SXSL", "SXJE", "XSCB", "XSML", "XSMLL"})
    EXPECT_TRUE(t.value(0, f).isNull()) << f;
  // Today's goods are still there.
  BuildCashierGoods(t, CashierRange::Today, "%", "%");
  EXPECT_EQ(t.rowCount(), 4);
}

// Clearing zeros and signed rounding on a one-off shift.
TEST_P(CashierReportsTest, MarginRateOnlyAboveZeroAndRoundedBothWays) {
  Doc sale{QStringLiteral("S1")};
  // 0301001 is sold and returned alike, for actual quantity and amount 0. 0601001 sells at 1000
  // with cost 1123.47, a margin of -123.47, or -12.347%.
  sale.lines = {{"0301001", 1, 25, 5, 20}, {"0601001", 1, 1000, 1123.47, -123.47}};
  addDoc("XSD", sale);
  Doc back{QStringLiteral("R1")};
  back.lines = {{"0301001", 1, 25, 5, 20}};
  addDoc("XTD", back);
  db::RowSet t;
  BuildCashierGoods(t, CashierRange::NotHandedOver, "%", "%");
  ASSERT_EQ(ids(t, "SPBM"), QStringList({"", "0301001", "0601001"}));
  // Sold and returned alike: zeros are cleared, no rate.
  for (const char* f : {"SXSL", "SXJE", "XSCB", "XSML", "XSMLL"}) EXPECT_TRUE(t.value(1, f).isNull()) << f;
  // XSSL keeps the sold 1; only the actual-sale columns and the rate go null.
  EXPECT_EQ(num(t, 1, "XSSL"), 1.0);
  // A negative margin rounds half away from zero as well: -12.347 → -12.35.
  EXPECT_EQ(num(t, 2, "XSMLL"), -12.35);
  // Totals: margin 20-123.47-20=-123.47 on an actual amount of 25+1000-25=1000 gives the same
  // -12.35.
  EXPECT_EQ(num(t, 0, "XSMLL"), -12.35);
}

// Each GoodsLine passes its amount with tax (HJ) as the sixth value. The returned cable's HJ of 27
// is half the sale's 54.
TEST_P(CashierReportsTest, GoodsAmountsAreThoseOfTheShopsPriceBasis) {
  // Two cables sold at 27 with tax (23.895 without), one returned: on a shop keeping its prices
  // with tax the report shows what the tickets and the drawer hold; the margin rate stays the
  // margin of the amount without tax.
  Doc sale{QStringLiteral("S1")};
  sale.lines = {{"0201001", 2, 47.79, 16, 31.79, 54}};
  addDoc("XSD", sale);
  Doc back{QStringLiteral("R1")};
  back.lines = {{"0201001", 1, 23.89, 8, 15.89, 27}};
  addDoc("XTD", back);
  struct Case {
    const char* basis;
    double xsje, thje, sxje;
  } cases[] = {{"DJ_HS", 54, 27, 27}, {"YJ_HS", 54, 27, 27}, {"DJ", 47.79, 23.89, 23.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basis);
    // BuildCashierGoods reads the basis from the settings each time it builds the table, so each
    // case needs only this assignment.
    app().settings.SJ_GZFS = c.basis;
    db::RowSet t;
    BuildCashierGoods(t, CashierRange::NotHandedOver, "%", "%");
    ASSERT_EQ(ids(t, "SPBM"), QStringList({"", "0201001"}));
    // With one goods only, the totals row and the goods row must agree.
    for (int r = 0; r < 2; ++r) {
      EXPECT_DOUBLE_EQ(t.number(r, "XSJE"), c.xsje) << r;
      EXPECT_DOUBLE_EQ(t.number(r, "THJE"), c.thje) << r;
      EXPECT_DOUBLE_EQ(t.number(r, "SXJE"), c.sxje) << r;
      // The margin is 31.79-15.89=15.9 whatever the basis.
      EXPECT_DOUBLE_EQ(t.number(r, "XSML"), 15.9) << r;
      EXPECT_DOUBLE_EQ(t.number(r, "XSMLL"), 66.53) << r;  // 15.90 of 23.90
    }
  }
}

// Stock department per login and department level. Department 0102 gets stock of its own: 5 cables
// and -10 of 0601001.
TEST_P(CashierReportsTest, StockOfTheCashiersStockDepartment) {
  addShift();
  db().exec("insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values('0102','0201001','','',5,40,8)");
  db().exec("insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values('0102','0601001','','',-10,0,0)");
  struct Case { const char* dept; int cc; const char* loginName; const char* stockDept; QVariant kcsl0201, kcsl0601; };
  const Case cases[] = {
      {"0101", 0, "sun", "0101", 50.0, 10.0},
      {"0102", 0, "sun", "0102", 5.0, -10.0},
      {"0102", 1, "sun", "0101", 50.0, 10.0},       // below the top: its FL keeps the stock
      {"0101", 0, "admin", "0101", 55.0, QVariant()},  // every department; 10 - 10 is no stock
  };
  for (const Case& c : cases) {
    // FL stays 0101 while CC changes, so only the level decides whether 0102 keeps its own stock.
    db().exec("update BM_BM set CC=?, FL='0101' where BM='0102'", {c.cc});
    app().login.DeptCode = QString::fromLatin1(c.dept);
    app().login.LoginName = QString::fromLatin1(c.loginName);
    // admin still gets his own department here, yet the table below sums stock over every
    // department.
    EXPECT_EQ(CashierStockDept(db()), QString::fromLatin1(c.stockDept)) << c.dept << c.cc;
    db::RowSet t;
    BuildCashierGoods(t, CashierRange::NotHandedOver, "%", "%");
    ASSERT_EQ(t.rowCount(), 4);
    // Row 2 is 0201001 and row 3 is 0601001, after the totals row and 0101001. For admin the cable
    // gives 50+5=55. 0601001 gives 10-10=0, which shows as null.
    EXPECT_EQ(num(t, 2, "KCSL"), c.kcsl0201) << c.dept << c.cc << c.loginName;
    EXPECT_EQ(num(t, 3, "KCSL"), c.kcsl0601) << c.dept << c.cc << c.loginName;
  }
}

// H5 lies tomorrow and H2 yesterday, so the date bounds can be seen to be inclusive. H3 (0102) and
// H4 (02) test department matching.
TEST_P(CashierReportsTest, HandoverRecordsByDateAndDepartment) {
  const QDate today = QDate::currentDate();
  struct H { const char* id; QDate rq; const char* dept; };
  const H rows[] = {{"H1", today, "0101"}, {"H2", today.addDays(-1), "0101"}, {"H3", today, "0102"},
                    {"H4", today, "02"}, {"H5", today.addDays(1), "0101"}};
  for (const H& h : rows)
    db().exec("insert into JBD_ZB(ID,SH,RQ,BMBM,XJ1,YYJE) values(?,'T',?,?,10,10)",
              {QString::fromLatin1(h.id), QDateTime(h.rq, QTime(0, 0)), QString::fromLatin1(h.dept)});
  struct Case { int fromDays, toDays; const char* dept; const char* login; QStringList expected; };
  // With "%" sun is held to his rights and gets H1 only. With "01" he also gets H3 of 0102.
  // Records sort by date, so H2 comes before H1.
  const Case cases[] = {
      {0, 0, "%", "sun", {"H1"}},                // the cashier may see 0101 only
      {0, 0, "01", "sun", {"H1", "H3"}},         // a chosen department matches its sub-departments
      {-1, 0, "%", "sun", {"H2", "H1"}},
      {0, 0, "%", "admin", {"H1", "H3", "H4"}},
      {-1, 1, "0101", "admin", {"H2", "H1", "H5"}},
  };
  for (const Case& c : cases) {
    app().login.LoginName = QString::fromLatin1(c.login);
    db::RowSet r;
    OpenHandoverRecords(r, today.addDays(c.fromDays), today.addDays(c.toDays), QString::fromLatin1(c.dept));
    EXPECT_EQ(ids(r), c.expected) << c.fromDays << c.toDays << c.dept << c.login;
  }
  // The lines are inserted with XH 2 before XH 1; the check shows they come back as 01, 02, not in
  // insertion order.
  db().exec("insert into JBD_MX(ID,XH,BM,MC,SK) values('H1',2,'02','银行卡',5),('H1',1,'01','现金',10)");
  db::RowSet lines;
  OpenHandoverLines(lines, "H1");
  EXPECT_EQ(ids(lines, "BM"), QStringList({"01", "02"}));
  QStringList titles;
  for (const ui::GridColumn& c : HandoverLineColumns()) titles << c.caption;
  EXPECT_EQ(titles, QStringList({"结算方式|编码", "结算方式|名称", "收款", "退款", "余额"}));
  const QList<ui::GridColumn> rec = HandoverRecordColumns();
  // Column 9, XJ3, exists but is hidden.
  ASSERT_EQ(rec.size(), 15);
  EXPECT_EQ(rec[9].fieldName, "XJ3");
  EXPECT_FALSE(rec[9].visible);
  EXPECT_EQ(rec[1].caption, "交班时间");
}

// Each test runs once on every engine in TILL_ENGINES, on a fresh fixture.
INSTANTIATE_TEST_SUITE_P(Engines, CashierReportsTest, TILL_ENGINES);

}  // namespace
