// The report variables of the documents on both engines: GetReportValue by name (header fields,
// the customer's, goods', department and system rows, computed values, packages), what it
// refuses, and a document as report data in a laid-out report.

#include "core/AppState.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportValues.h"
#include "core/rules/Numbers.h"
#include "tests/support/TestDb.h"

#include <QDateTime>

using namespace till;
using till::test::DbTest;

namespace {

class ReportValuesTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // When the base setup skipped this engine or failed, there is no usable database, so the
    // company, staff and customer rows are not set up.
    if (IsSkipped() || HasFatalFailure()) return;
    // TITLE is this short name followed by the form name passed to GetReportValue, so "销售出库单"
    // gives "演示通讯销售出库单".
    app().login.CompanyShortName = "演示通讯";
    app().login.StaffCode = "0001";
    app().HostName = "TILL-01";
    // Customer 9001 feeds the customer's values: QZ_PRIOR is WLYE minus the header's WJS, 150.5 −
    // 50.25 = 100.25, and CZ_PRIOR is CARD_YE minus HJ, 300 − 99.9 = 200.1.
    db().exec("insert into BM_WLDW(BM,MC,LB,DWLX,HYJB,WLYE,CARD_YE,QY_FLAG) values('9001','测试会员','301',3,'02',150.5,300,'T')");
    // The only card of 9001 and in use, so HYKH prints 8800123.
    db().exec("insert into HY_CARD(CARD,KHBM,STATE) values('8800123','9001','在用')");
  }

  // ZZK 4.5 and TJE 1.2 add up to ZK_ADD_TJ 5.7; RQ at midnight prints as the bare date.
  ReceiptRecord header() const {
    return {{"ID", "2403120001"}, {"DWBM", "9001"},   {"BMBM", "0101"}, {"DCBMBM", "01"},   {"DRBMBM", "0102"},
            {"ZHJ", 120.5},       {"ZZK", 4.5},       {"ZSE", 10},      {"YHE", 0.3},       {"TJE", 1.2},
            {"WJS", 50.25},       {"HJ", 99.9},       {"PJLX", "1"},    {"RQ", QDateTime(QDate(2024, 3, 12), QTime(0, 0))}};
  }
  // The first line is the current one that the goods and package values read: with MJSL 12, 25
  // pieces are 2 packages and 1 loose, "2件1条".
  ReceiptLines lines() const {
    ReceiptLines l;
    l.rows.push_back({{"SPBM", "0201001"}, {"SL", 25}, {"DJ", 23.75}, {"DJ_LSJ", 29}, {"JE", 593.75}, {"JLDW", "条"},
                      {"ZK", 95}, {"JJMC", "配件"}});
    // Without JJMC or a package size, this line prints an empty TZMC and counts all 2 pieces as
    // loose.
    l.rows.push_back({{"SPBM", "0101001"}, {"SL", 2}, {"DJ", 2399}, {"DJ_LSJ", 0}, {"JE", 4798}, {"JLDW", "台"}, {"ZK", 100}});
    return l;
  }
};

TEST_P(ReportValuesTest, AnswersEveryNameOfTheTable) {
  db().exec("update BM_SP set MJSL=12,HWBH='A-01' where BM='0201001'");
  db().exec("insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values('0101','0201001','01','',7.5,60,8)");
  const ReceiptRecord h = header();
  const ReceiptLines l = lines();
  struct Case {
    const char* name;
    QString value;
  } cases[] = {
      {"TITLE", "演示通讯销售出库单"},
      {"title", "演示通讯销售出库单"},
      {"SQL_ZB.[ZHJ]", "120.5"},
      {"sql_zb.[id]", "2403120001"},
      {"SQL_ZB.[RQ]", "2024-03-12"},
      {"SQL_ZB.[NOFIELD]", ""},
      {"SQL_MX.[TZMC]", "配件"},
      {"BM_WLDW.[MC]", "测试会员"},
      {"BM_WLDW.[WLYE]", "150.5"},
      {"BM_BM.[MC]", "人民路门店"},
      {"BM_DCBM.[MC]", "总部"},
      {"BM_DRBM.[MC]", "人民路维修部"},
      {"BM_SP.[HWBH]", "A-01"},
      {"BM_SP.[MC]", "快充数据线"},
      {"GG_XTBL.[DWJC]", "演示通讯"},
      {"BM_WLDW.[NOSUCHCOLUMN]", ""},  // the statement fails: nothing
      {"DX", AmountInWords(100.5)},
      {"DXJE", "合计：" + AmountInWords(100.5) + " ￥100.50"},
      {"JQH", "TILL-01"},
      {"CZYBM", "0001"},
      {"RECORDCOUNT", "2"},
      {"PJLX", "普通发票"},
      {"ZQHJ", "125"},
      {"YJHJ", "125"},
      {"LSJHJ", "110.8"},
      {"ZK_ADD_TJ", "5.7"},
      {"HY_ZKL", "81.8966"},  // 23.75 / 29 × 100
      {"HY_ZKE", "131.25"},   // 25 × 29 − 593.75
      {"QZ_ALL", "150.5"},
      {"QZ_PRIOR", "100.25"},
      {"CZ_ALL", "300"},
      {"CZ_PRIOR", "200.1"},
      {"HYKH", "8800123"},
      {"DWLB", "普通会员"},
      {"HYJB", "金卡会员"},
      {"KCSL", "57.5"},
      {"BZSL_JS", "2"},
      {"BZSL_SS", "1"},
      {"BZSL_DW", "2件1条"},
      {"BZSLHJ", "整件数合计:2  散装数合计:3"},  // the handset has no packages: 2 loose
  };
  for (const Case& c : cases) {
    // DX and DXJE take the amount argument 100.5, not the header's HJ 99.9.
    const auto v = GetReportValue(h, l, c.name, "销售出库单", 100.5);
    // Every name of the table must be known; the streamed name points to the failing case.
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(*v, c.value) << c.name;
  }
  // NOW changes with the clock, so only its format is checked.
  const QString now = *GetReportValue(h, l, "NOW", "", 0);
  EXPECT_TRUE(QDateTime::fromString(now, "yyyy-MM-dd HH:mm:ss").isValid()) << now.toStdString();
}

TEST_P(ReportValuesTest, RefusesWhatItDoesNotKnowAndNeverPrintsPasswords) {
  db().exec("update GG_XTBL set AdminPassword='secret'");
  const ReceiptRecord h = header();
  const ReceiptLines l = lines();
  // Unknown names, a table outside the list, missing or unclosed brackets, blanks or a statement
  // in the column, and the empty name all return no value.
  for (const char* name : {"NOSUCH", "SQL_MX.[SPMC]", "XYZ.[MC]", "BM_WLDW.MC", "BM_WLDW.[MC", "BM_WLDW.[MC;delete from BM_WLDW]",
                           "BM_WLDW.[M C]", "AllRows", ""})
    EXPECT_FALSE(GetReportValue(h, l, name, "", 0)) << name;
  // The password column answers an empty text, never the stored 'secret'.
  EXPECT_EQ(GetReportValue(h, l, "GG_XTBL.[AdminPassword]", "", 0), QString());
  EXPECT_EQ(GetReportValue(h, l, "BM_YG.[MM]", "", 0), std::nullopt);  // not a table of the list
  // The table still has rows, so the text after the semicolon never ran as a statement.
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW").toInt() > 0, true);

  ReceiptRecord other = h;
  other.set("PJLX", "7");
  // Only known invoice types are answered; "7" has none.
  EXPECT_FALSE(GetReportValue(other, l, "PJLX", "", 0));
  other.set("PJLX", 2);
  // A number in the header is read like its text.
  EXPECT_EQ(GetReportValue(other, l, "PJLX", "", 0), QString("增值税发票"));
  other.set("DWBM", "NOBODY");
  // An unknown customer still answers, with empty texts.
  EXPECT_EQ(GetReportValue(other, l, "QZ_PRIOR", "", 0), QString());
  EXPECT_EQ(GetReportValue(other, l, "HYKH", "", 0), QString());
  EXPECT_EQ(GetReportValue(other, l, "BM_WLDW.[MC]", "", 0), QString());

  ReceiptLines none;
  // With no lines the count is 0, the packages read "0件0" with no unit, and the discount rate is
  // empty.
  EXPECT_EQ(GetReportValue(h, none, "RECORDCOUNT", "", 0), QString("0"));
  EXPECT_EQ(GetReportValue(h, none, "BZSL_DW", "", 0), QString("0件0"));
  EXPECT_EQ(GetReportValue(h, none, "HY_ZKL", "", 0), QString());
}

// A slip and a text receipt name the member's card in use, never a lost or stopped one that comes
// first: a valid card before an expired one, the latest issued first; the card the document was
// paid with when its header carries one; nothing when no card is in use.
TEST_P(ReportValuesTest, TheCardInUseIsPrintedNeverALostOne) {
  // Expiry is judged against the business date: a YXQZ on this day is still valid.
  app().BusinessDate = QDate(2024, 3, 12);
  const QString card = "insert into HY_CARD(CARD,KHBM,STATE,FKRQ,YXQZ) values(?,'9001',?,?,?)";
  const auto day = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); };
  db().exec(card, {"8800001", "挂失", day(2024, 1, 1), day(2099, 12, 31)});  // lost, and first by number
  db().exec(card, {"8800002", "停用", day(2024, 2, 1), day(2099, 12, 31)});
  db().exec(card, {"8800200", "在用", day(2024, 2, 1), day(2024, 3, 11)});   // expired yesterday
  db().exec(card, {"8800300", "在用", day(2023, 6, 1), day(2024, 3, 12)});   // valid through today
  db().exec(card, {"8800400", "在用", day(2023, 1, 1), day(2099, 12, 31)});  // valid, issued earlier
  // The slip value and the text receipt must agree; value_or keeps a missing value apart from an
  // empty one.
  const auto printedCard = [this](const ReceiptRecord& h) {
    const QString slip = GetReportValue(h, lines(), "HYKH", "", 0).value_or("(empty)");
    // FillReceiptLine reads its placeholders between the configured separators.
    app().settings.SeparatorL = "[";
    app().settings.SeparatorR = "]";
    const QString receipt = QString::fromLatin1(FillReceiptLine(h, {}, "[hykh]"));
    EXPECT_EQ(receipt, slip);
    return slip;
  };
  // 8800300 and 8800400 are both valid; 8800300 was issued later (2023-06-01 against 2023-01-01),
  // so it comes first.
  EXPECT_EQ(printedCard(header()), "8800300");
  db().exec("update HY_CARD set STATE='挂失' where CARD in ('8800300','8800400')");
  EXPECT_EQ(printedCard(header()), "8800200");  // only expired ones left: the latest issued
  db().exec("update HY_CARD set STATE='停用' where STATE='在用'");
  EXPECT_EQ(printedCard(header()), "");  // none in use

  ReceiptRecord paid = header();
  // By now 8800400 is stopped, yet the card in the header is printed as it stands.
  paid.set("HYKH", "8800400");
  EXPECT_EQ(printedCard(paid), "8800400");
}

TEST_P(ReportValuesTest, FailedLookupsInsideATransactionSpoilNothing) {
  // The lookups below fail inside an open transaction; the earlier update must still commit.
  db::Database::Transaction tx(db());
  db().exec("update BM_WLDW set MC='改名' where BM='9001'");
  EXPECT_EQ(GetReportValue(header(), lines(), "BM_WLDW.[NOSUCHCOLUMN]", "", 0), QString());
  EXPECT_EQ(GetReportValue(header(), lines(), "BM_SP.[NOSUCHCOLUMN]", "", 0), QString());
  EXPECT_NO_THROW(tx.commit());
  EXPECT_EQ(db().scalar("select MC from BM_WLDW where BM='9001'").toString(), "改名");
}

TEST_P(ReportValuesTest, ADocumentAnswersTheEngineWithItsFormsVariablesFirst) {
  DocumentReportData data(header(), lines(), "销售出库单", 100.5);
  // The hook is asked first; nullopt leaves the name to the document's own values.
  data.setVariableHook([](const QString& name, const DocumentReportData&) -> std::optional<QString> {
    if (name.compare("HYKH", Qt::CaseInsensitive) == 0) return QString("8800123");
    return std::nullopt;
  });
  report::ReportTemplate t;
  t.page.paper = "A4";
  report::TextItem title;
  title.width = 100;
  // A bracketed name inside brackets, [SQL_ZB.[ID]], is resolved as one variable.
  title.text = "[TITLE] [SQL_ZB.[ID]] 卡[HYKH]";
  t.ensureBand(report::BandType::Title).items.push_back(title);
  report::TextItem line;
  line.width = 100;
  // [LINE#] numbers the lines from 1.
  line.text = "[LINE#] [SQL_MX.[SPBM]] [SQL_MX.[JLDW]] [BZSL_DW] [SQL_MX.[TZMC]]";
  t.ensureBand(report::BandType::MasterData).items.push_back(line);
  const report::ReportDocument doc = report::LayoutReport(t, data);
  ASSERT_EQ(doc.pageCount(), 1);
  const auto& items = doc.pages[0].items;
  // One title item and one item for each of the two lines.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "演示通讯销售出库单 2403120001 卡8800123");
  EXPECT_EQ(items[1].text, "1 0201001 条 0件25条 配件");  // no package size set here
  // TZMC is empty on this line, so the trailing blank stays.
  EXPECT_EQ(items[2].text, "2 0101001 台 0件2台 ");
}

// Every test runs once on each engine of TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, ReportValuesTest, TILL_ENGINES);

}  // namespace
