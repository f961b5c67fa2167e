// A customer's consumption record: the audited top-ups, sales, returns and redemptions of the
// period, returns counted against the customer, the totals row and the summaries that add the
// period to the opening balances.

#include "core/AppState.h"
#include "frontdesk/shift/ConsumptionRecord.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using namespace till;
using namespace till::frontdesk;
using till::test::DbTest;

namespace {

// Right-aligned in width ten with two decimals: 520 becomes "    520.00".
QString amount(double v) { return QString::asprintf("%10.2f", v); }

// Expected summary text. The total comes first, then the carried and period parts. line("累计消费：",
// 1000, 520) shows 1520.00, then 1000.00 and 520.00.
QString line(const char* title, double carried, double period) {
  return QString::fromUtf8(title) + amount(carried + period) + QStringLiteral("  (上年结转") + amount(carried) +
         QStringLiteral(" + 本年发生") + amount(period) + u')';
}

class ConsumptionRecordTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    app().BusinessDate = QDate(2024, 3, 20);  // the demo's audited opening balances are of 2024
    // The demo member 1002 has an audited top-up (300), redemption (200 points) and card purchase
    // (220, 22 points) of 2024-03-05; the test gives him its own opening balances.
    const QString sale = QStringLiteral(
        "insert into XSD_ZB (ID,RQ,DWBM,SH,ZSL,YJS,EJS,WJS,BCJF,DXJF,CZJE,BMMC,JBRMC,BZ) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // This audited sale gives the year 500 paid, 100 still owed (WJS), 50 points earned, 10
    // redeemed and 100 of stored value spent.
    db().exec(sale, {QStringLiteral("240310020001"), QDateTime(QDate(2024, 3, 10), QTime(10, 0)), QStringLiteral("1002"),
                     QStringLiteral("T"), 2, 500, 400, 100, 50, 10, 100, QStringLiteral("人民路门店"), QStringLiteral("李店长"),
                     QStringLiteral("欠款")});
    // SH='F' keeps it out of every list below.
    db().exec(sale, {QStringLiteral("240311020001"), QDateTime(QDate(2024, 3, 11), QTime(9, 0)), QStringLiteral("1002"),
                     QStringLiteral("F"), 1, 99, 99, 0, 1, 0, 0, QString(), QString(), QString()});  // not audited
    // Only counted when the record reaches back past 2024, as in the 2025 test.
    db().exec(sale, {QStringLiteral("230601020001"), QDateTime(QDate(2023, 6, 1), QTime(9, 0)), QStringLiteral("1002"),
                     QStringLiteral("T"), 1, 70, 70, 0, 7, 0, 0, QString(), QString(), QString()});  // last year
    // The lines go in as XH 2, then 1. showLines returns the phone first, so lines sort by XH.
    const QString saleLine = QStringLiteral("insert into XSD_MX (ID,XH,SPBM,SPMC,SL,DJ,JE,HJ) values (?,?,?,?,?,?,?,?)");
    db().exec(saleLine, {QStringLiteral("240310020001"), 2, QStringLiteral("0201001"), QStringLiteral("数据线"), 1, 100, 100, 100});
    db().exec(saleLine, {QStringLiteral("240310020001"), 1, QStringLiteral("0101001"), QStringLiteral("星辰X1手机"), 1, 400, 400, 400});
    db().exec(QStringLiteral("insert into XTD_ZB (ID,RQ,DWBM,SH,ZSL,YJS,EJS,WJS,DXJF,BMMC,JBRMC) values (?,?,?,?,?,?,?,?,?,?,?)"),
              {QStringLiteral("240312020001"), QDateTime(QDate(2024, 3, 12), QTime(11, 0)), QStringLiteral("1002"),
               QStringLiteral("T"), 1, 200, 200, 0, 5, QStringLiteral("人民路门店"), QStringLiteral("李店长")});
    db().exec(QStringLiteral("insert into XTD_MX (ID,XH,SPBM,SL,JE) values (?,?,?,?,?)"),
              {QStringLiteral("240312020001"), 1, QStringLiteral("0201001"), 1, 200});
    // The member's demo opening rows are removed so these three are his only opening balances.
    db().exec(QStringLiteral("delete from QCWLD_MX where DWBM='1002'"));
    const QString opening = QStringLiteral("insert into QCWLD_MX (ID,XH,DWBM,KXLX,YJS,EJS,WJS) values (?,?,?,?,?,?,?)");
    db().exec(opening, {QStringLiteral("QC2401010001"), 7, QStringLiteral("1002"), QStringLiteral("累计消费"), 0, 0, 1000});
    db().exec(opening, {QStringLiteral("QC2401010001"), 8, QStringLiteral("1002"), QStringLiteral("会员积分"), 100, 20, 80});
    db().exec(opening, {QStringLiteral("QC2401010001"), 9, QStringLiteral("1002"), QStringLiteral("会员充值"), 50, 10, 40});
  }

  // One text per row: type, number, YJS and DXJF. The whole list can then be compared in one step.
  static QStringList rowsOf(const ConsumptionRecord& r) {
    QStringList out;
    const db::RowSet& d = r.documents();
    for (int i = 0; i < d.rowCount(); ++i)
      out << d.text(i, QStringLiteral("LX")) + u' ' + d.text(i, QStringLiteral("ID")) + u' ' +
                 QString::number(d.number(i, QStringLiteral("YJS"))) + u' ' + QString::number(d.number(i, QStringLiteral("DXJF")));
    return out;
  }
};

TEST_P(ConsumptionRecordTest, ListsTheYearsDocumentsWithReturnsCountedAgainst) {
  ConsumptionRecord r;
  r.load(QStringLiteral("1002"));
  EXPECT_EQ(r.firstDay(), QDate(2024, 1, 1));
  // Returns count negative: YJS 220+500-200=520 and DXJF 200+10-5=205.
  EXPECT_EQ(rowsOf(r), (QStringList{QStringLiteral("合  计  520 205"), QStringLiteral("会员充值单 240305020001 0 0"),
                                    QStringLiteral("兑现积分单 240305020001 0 200"),
                                    QStringLiteral("销售出库单 240305020001 220 0"),
                                    QStringLiteral("销售出库单 240310020001 500 10"),
                                    QStringLiteral("销售退货单 240312020001 -200 -5")}));
  const db::RowSet& d = r.documents();
  EXPECT_TRUE(d.value(0, QStringLiteral("RQ")).isNull());
  EXPECT_TRUE(d.value(0, QStringLiteral("ZSL")).isNull());  // the quantity is not totalled
  EXPECT_EQ(d.number(0, QStringLiteral("CZJE")), 300);
  // CZXF 320 is the card purchase 220 plus the 100 the new sale paid from stored value.
  EXPECT_EQ(d.number(0, QStringLiteral("CZXF")), 320);
  EXPECT_EQ(d.number(0, QStringLiteral("WJS")), 100);
  EXPECT_EQ(d.number(5, QStringLiteral("ZSL")), -1);
  EXPECT_EQ(d.number(5, QStringLiteral("EJS")), -200);
  EXPECT_EQ(d.text(4, QStringLiteral("BZ")), QStringLiteral("欠款"));
  EXPECT_EQ(d.text(5, QStringLiteral("JBRMC")), QStringLiteral("李店长"));
  // Only the partly unsettled sale is red; the totals row never is.
  for (int i = 0; i < d.rowCount(); ++i) EXPECT_EQ(r.isUnsettled(i), i == 4) << i;

  EXPECT_EQ(r.consumptionText(), line("累计消费：", 1000, 520));
  // Points: earned 22+50=72, redeemed 205, remaining 72-205=-133. Stored value: 300 topped up, 320
  // spent, a balance of -20.
  EXPECT_EQ(r.pointsLines(), (QStringList{line("累计积分：", 100, 72), line("兑现积分：", 20, 205), line("剩余积分：", 80, -133)}));
  EXPECT_EQ(r.storedValueLines(), (QStringList{line("累计充值：", 50, 300), line("累计消费：", 10, 320), line("当前余额：", 40, -20)}));

  // The first row is current: no lines. A sale shows its lines in their order, a return its own,
  // a top-up or a redemption none.
  EXPECT_EQ(r.lines().rowCount(), 0);
  // Row 4 is the March 10 sale, with its two lines. Row 3 is the demo's card purchase.
  r.showLines(4);
  ASSERT_EQ(r.lines().rowCount(), 2);
  EXPECT_EQ(r.lines().text(0, QStringLiteral("SPMC")), QStringLiteral("星辰X1手机"));
  r.showLines(3);
  EXPECT_EQ(r.lines().rowCount(), 2);
  r.showLines(5);
  ASSERT_EQ(r.lines().rowCount(), 1);
  EXPECT_EQ(r.lines().number(0, QStringLiteral("JE")), 200);
  r.showLines(1);
  EXPECT_EQ(r.lines().rowCount(), 0);
  // Rows 1 and 2 are the top-up and the redemption, which have no lines.
  r.showLines(2);
  EXPECT_EQ(r.lines().rowCount(), 0);
}

// No opening balances exist for 2025, so the record starts at 1899-01-01. It takes in the 2023
// sale as row 1 and still adds the carried values of the 2024 rows.
TEST_P(ConsumptionRecordTest, WithoutOpeningBalancesThisYearEverythingSince1899) {
  app().BusinessDate = QDate(2025, 2, 1);
  ConsumptionRecord r;
  r.load(QStringLiteral("1002"));
  EXPECT_EQ(r.firstDay(), QDate(1899, 1, 1));
  ASSERT_EQ(r.documents().rowCount(), 7);
  EXPECT_EQ(r.documents().text(1, QStringLiteral("ID")), QStringLiteral("230601020001"));
  // The opening values of any year's documents.
  EXPECT_EQ(r.consumptionText(), line("累计消费：", 1000, 590));
  EXPECT_EQ(r.pointsLines().front(), line("累计积分：", 100, 79));
}

// A member with no documents: only the totals row, with null sums but zero summary amounts.
TEST_P(ConsumptionRecordTest, ACustomerWithoutDocuments) {
  ConsumptionRecord r;
  r.load(QStringLiteral("3010001"));
  ASSERT_EQ(r.documents().rowCount(), 1);
  EXPECT_TRUE(r.isTotalsRow(0));
  EXPECT_FALSE(r.isUnsettled(0));
  for (const char* c : {"YJS", "EJS", "WJS", "BCJF", "DXJF", "CZJE", "CZXF"})
    EXPECT_TRUE(r.documents().value(0, QString::fromLatin1(c)).isNull()) << c;
  EXPECT_EQ(r.consumptionText(), line("累计消费：", 0, 0));
  EXPECT_EQ(r.storedValueLines().back(), line("当前余额：", 0, 0));
  // A code with a quote is a value like any other.
  r.load(QStringLiteral("10'02"));
  // Loading again replaces the previous result instead of adding to it.
  EXPECT_EQ(r.documents().rowCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConsumptionRecordTest, TILL_ENGINES);

}  // namespace
