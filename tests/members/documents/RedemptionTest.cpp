// The points redemption without widgets, its history and the voucher lines, on both engines: the
// points typed against the remaining points, the checks of a save, the approval that moves the
// points and its reversal, delete and the neighbour keys; on PostgreSQL points another till
// redeemed while this approval waited.

#include "members/documents/Redemption.h"
#include "members/documents/Voucher.h"
#include "tests/members/documents/MemberDocsFixture.h"
#include "tests/support/ApprovalCuts.h"
#include "tests/support/TcpProxy.h"

using namespace till;
using namespace till::members;
using till::test::LockHolder;

namespace {

class RedemptionTest : public till::test::MemberDocTest<RedemptionDocument> {
 protected:

  QString saved(const QString& member, const QString& points) {
    EXPECT_TRUE(doc.newDocument());
    EXPECT_TRUE(doc.setMemberCode(member));
    if (!points.isEmpty()) {
      EXPECT_TRUE(doc.setPointsText(points));
    }
    EXPECT_TRUE(doc.Save(true)) << msgs.lastText().toStdString();
    return doc.number();
  }
  // The member's points as stored: redeemed, remaining; the cumulative ones never move.
  void expectPoints(double redeemed, double remaining) {
    EXPECT_DOUBLE_EQ(partnerValue("9001", "DXJF"), redeemed);
    EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), remaining);
    EXPECT_DOUBLE_EQ(partnerValue("9001", "LJJF"), 100);
  }
};

TEST_P(RedemptionTest, ANewRedemptionTakesItsDefaults) {
  ASSERT_TRUE(doc.newDocument());
  EXPECT_EQ(doc.number(), today("0001"));
  EXPECT_EQ(doc.text("ZDR"), "李店长");
  EXPECT_EQ(doc.text("BMBM"), "0101");
  EXPECT_EQ(doc.text("BMMC"), "人民路门店");
  EXPECT_EQ(doc.text("JBRBM"), "0002");
  EXPECT_EQ(doc.text("JBRMC"), "李店长");
  EXPECT_TRUE(doc.header().value(0, "SH").isNull());
  EXPECT_TRUE(doc.header().value(0, "DXJF").isNull());
  EXPECT_DOUBLE_EQ(doc.remainingPoints(), 0);
  ASSERT_TRUE(doc.setMemberCode("9001"));
  EXPECT_DOUBLE_EQ(doc.remainingPoints(), 100);
}

TEST_P(RedemptionTest, ThePointsTypedAreCheckedAgainstTheRemainingPoints) {
  ASSERT_TRUE(doc.newDocument());
  ASSERT_TRUE(doc.setMemberCode("9001"));
  struct Case {
    const char* typed;
    bool taken;
    double value;  // DXJF afterwards
    const char* shown;
  } cases[] = {
      {"150", false, 0, "[兑现积分]不能大于[剩余积分]！"},
      {"100", true, 100, ""},
      {"", true, 100, ""},  // an empty text changes nothing
      {"40", true, 40, ""},
      {"-5", false, 40, "[兑现积分]不能小于零！"},
      {"4x", false, 40, "*"},  // the number entry's own message
      {"100.01", false, 40, "[兑现积分]不能大于[剩余积分]！"},
  };
  for (const Case& c : cases) {
    msgs.clear();
    EXPECT_EQ(doc.setPointsText(c.typed), c.taken) << c.typed;
    EXPECT_DOUBLE_EQ(doc.value("DXJF"), c.value) << c.typed;
    if (QByteArray(c.shown) == "*") {
      EXPECT_EQ(msgs.shown.size(), 1u) << c.typed;
    } else {
      EXPECT_EQ(msgs.texts(), *c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList{}) << c.typed;
    }
    if (!c.taken) {
      EXPECT_EQ(doc.focusBox(), DocBox::Points) << c.typed;
    }
  }
}

TEST_P(RedemptionTest, TheSaveChecksMemberDepartmentAndHandler) {
  expectSaveRefusals({
      {[] {}, "请先填写[会员]！", DocBox::Member},
      {[&] {
         doc.setMemberCode("9001");
         doc.setDept("");
       },
       "请先填写[部门]！", DocBox::Dept},
      {[&] {
         doc.setMemberCode("9001");
         doc.setHandler("");
       },
       "请先填写[经办人]！", DocBox::Handler},
  });
  // The points are not required; the saver is the auditor's name.
  ASSERT_TRUE(doc.newDocument());
  ASSERT_TRUE(doc.setMemberCode("9001"));
  doc.setContent("保温杯");
  msgs.clear();
  ASSERT_TRUE(doc.Save(false));
  EXPECT_EQ(msgs.texts(), QStringList{"保存成功！"});
  const db::Rows h = stored("DFD_ZB", today("0001"));
  EXPECT_EQ(h.text(0, "SH"), "F");
  EXPECT_EQ(h.text(0, "SHR"), "李店长");
  EXPECT_EQ(h.text(0, "DXNR"), "保温杯");
  EXPECT_EQ(h.text(0, "ZY"), "积分兑换[测试会员]");
  EXPECT_TRUE(h.value(0, "DXJF").isNull());
}

TEST_P(RedemptionTest, ApprovalMovesThePointsAndUnapprovalMovesThemBack) {
  const QString id = saved("9001", "40");
  ASSERT_TRUE(doc.SH(1));
  EXPECT_EQ(msgs.lastText(), "审核通过成功！");
  EXPECT_EQ(stored("DFD_ZB", id).text(0, "SH"), "T");
  expectPoints(40, 60);
  EXPECT_DOUBLE_EQ(doc.remainingPoints(), 60);  // the member as stored now
  msgs.clear();
  EXPECT_FALSE(doc.remove());
  EXPECT_EQ(msgs.texts(), QStringList{"该单已审核通过，不能删除！"});
  ASSERT_TRUE(doc.SH(0));
  EXPECT_EQ(msgs.lastText(), "取消审核成功！");
  EXPECT_EQ(stored("DFD_ZB", id).text(0, "SH"), "F");
  expectPoints(0, 100);
  // Without points it is approved and moves nothing.
  saved("9001", "");
  ASSERT_TRUE(doc.SH(1));
  expectPoints(0, 100);
}

// A member whose remaining points are below none (a return took back more than was left): no
// points are no more than he has, any points are.
TEST_P(RedemptionTest, NoPointsAreTakenWhateverIsLeft) {
  db().exec("update BM_WLDW set DXJF=105,SYJF=-5 where BM='9001'");
  ASSERT_TRUE(doc.newDocument());
  ASSERT_TRUE(doc.setMemberCode("9001"));
  ASSERT_DOUBLE_EQ(doc.remainingPoints(), -5);
  msgs.clear();
  EXPECT_TRUE(doc.setPointsText("0"));
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  EXPECT_DOUBLE_EQ(doc.value("DXJF"), 0);
  EXPECT_FALSE(doc.setPointsText("1"));
  EXPECT_EQ(msgs.texts(), QStringList{"[兑现积分]不能大于[剩余积分]！"});
  EXPECT_DOUBLE_EQ(doc.value("DXJF"), 0);
}

TEST_P(RedemptionTest, PointsGoneSinceTheyWereTypedAreNotRedeemed) {
  const QString id = saved("9001", "80");
  db().exec("update BM_WLDW set DXJF=50,SYJF=50 where BM='9001'");  // a sale redeemed 50 meanwhile
  EXPECT_FALSE(doc.SH(1));
  EXPECT_EQ(msgs.lastText(), "审核通过失败！原因：[兑现积分]不能大于[剩余积分]！");
  EXPECT_EQ(stored("DFD_ZB", id).text(0, "SH"), "F");
  EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), 50);
  // A negative value stored by someone else is not saved nor approved.
  db().exec("update DFD_ZB set DXJF=-10 where ID=?", {id});
  ASSERT_TRUE(doc.openNumber(id));
  msgs.clear();
  EXPECT_FALSE(doc.SH(1));
  EXPECT_EQ(msgs.texts(), QStringList{"[兑现积分]不能小于零！"});
  EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), 50);
}

TEST_P(RedemptionTest, DeleteAndTheNeighbourKeys) {
  const QString first = saved("9001", "10");
  const QString second = saved("9001", "20");
  ASSERT_TRUE(doc.openNeighbour(true));
  EXPECT_EQ(doc.number(), first);
  EXPECT_DOUBLE_EQ(doc.value("DXJF"), 10);
  ASSERT_TRUE(doc.openNeighbour(false));
  EXPECT_EQ(doc.number(), second);
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(doc.remove());
  EXPECT_EQ(msgs.lastText(), "删除成功！");
  EXPECT_TRUE(stored("DFD_ZB", second).empty());
  EXPECT_EQ(stored("DFD_ZB", first).size(), 1);
  // Approved by another till since it was opened: not deleted.
  ASSERT_TRUE(doc.openNumber(first));
  db().exec("update DFD_ZB set SH='T' where ID=?", {first});
  msgs.answers = {ui::Answer::Yes};
  EXPECT_FALSE(doc.remove());
  EXPECT_TRUE(msgs.lastText().startsWith("删除失败！原因：当前单据的审核状态已经发生变化"));
  EXPECT_EQ(stored("DFD_ZB", first).size(), 1);
}

TEST_P(RedemptionTest, TheHistoryListsEveryApprovedUseOfThePoints) {
  const auto header = [&](const char* table, const QString& id, const QString& rq, double points, const char* sh,
                          const QString& member = "9001") {
    db().exec(QString("insert into ") + table + " (ID,RQ,DWBM,DXJF,SH,JBRMC,BZ) values (?,?,?,?,?,?,?)",
              {id, QDateTime::fromString(rq, "yyyy-MM-dd HH:mm:ss"), member, points, sh, "李店长", "b" + id});
  };
  header("XSD_ZB", "S1", "2024-03-02 10:00:00", 30, "T");
  header("XSD_ZB", "S2", "2024-03-02 11:00:00", 0, "T");    // no points redeemed
  header("XSD_ZB", "S3", "2024-03-02 12:00:00", 99, "F");   // not approved
  header("XSD_ZB", "S4", "2024-03-02 12:00:00", 99, "T", "9002");
  header("XTD_ZB", "R1", "2024-03-04 09:00:00", 10, "T");
  header("DFD_ZB", "D1", "2024-03-03 00:00:00", 20, "T");
  header("DFD_ZB", "D0", "2024-03-03 00:00:00", 5, "F");
  db().exec("update DFD_ZB set DXNR='保温杯' where ID='D1'");
  db::RowSet rows;
  OpenRedemptionHistory(rows, "9001");
  ASSERT_EQ(rows.rowCount(), 4);
  const struct {
    const char* lx;
    const char* id;
    double points;
    const char* content;
  } expected[] = {{"销售出库单", "S1", 30, "用积分兑换现金"},
                  {"兑现积分单", "D1", 20, "保温杯"},
                  {"销售退货单", "R1", -10, "用积分兑换现金"},
                  {"合  计", "", 40, ""}};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(rows.text(r, "LX"), QString::fromUtf8(expected[r].lx)) << r;
    EXPECT_EQ(rows.text(r, "ID"), expected[r].id) << r;
    EXPECT_DOUBLE_EQ(rows.number(r, "DXJF"), expected[r].points) << r;
    EXPECT_EQ(rows.text(r, "DXNR"), QString::fromUtf8(expected[r].content)) << r;
  }
  EXPECT_EQ(rows.text(0, "JBRMC"), "李店长");
  EXPECT_EQ(rows.text(0, "BZ"), "bS1");
  EXPECT_EQ(rows.displayText(0, rows.fieldIndex("RQ")), "2024-03-02");
  EXPECT_TRUE(rows.value(3, "RQ").isNull());
  EXPECT_EQ(rows.field("DXJF").label, "兑现积分");
  EXPECT_EQ(rows.field("RQ").label, "单据日期");
  // A member who never used points: the total row alone, with 0.
  OpenRedemptionHistory(rows, "9002x");
  ASSERT_EQ(rows.rowCount(), 1);
  EXPECT_EQ(rows.text(0, "LX"), "合  计");
  EXPECT_DOUBLE_EQ(rows.number(0, "DXJF"), 0);
}

TEST_P(RedemptionTest, TheVoucherOfATopUp) {
  // The demo top-up was booked by the back office as voucher JZ240305001.
  EXPECT_EQ(VoucherIds("JZ240305001"), QStringList{"PZ2403050001"});
  EXPECT_TRUE(VoucherIds("JZ' or '1'='1").isEmpty());
  db::RowSet lines;
  OpenVoucherLines(lines, "PZ2403050001");
  ASSERT_EQ(lines.rowCount(), 2);
  EXPECT_EQ(lines.text(0, "KMQC"), "库存现金");
  EXPECT_DOUBLE_EQ(lines.number(0, "JFJE"), 300);
  EXPECT_DOUBLE_EQ(lines.number(1, "DFJE"), 300);
  EXPECT_EQ(lines.field("KMBM").label, "科目编码");
  EXPECT_FALSE(lines.field("ID").visible);
  OpenVoucherLines(lines, "none");
  EXPECT_EQ(lines.rowCount(), 0);
}

TEST_P(RedemptionTest, PointsRedeemedByAnotherTillMeanwhileAreNotRedeemedTwice) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "row locks between two server connections";
  const QString id = saved("9001", "40");
  // Another till's redemption of 80 of the member's 100 points commits while this one waits.
  LockHolder other(testDb(), [&](db::Database& db2) {
    db2.exec("update BM_WLDW set DXJF=DXJF+80,SYJF=SYJF-80 where BM='9001'");
  });
  EXPECT_FALSE(doc.SH(1));
  other.join();
  ASSERT_EQ(other.error(), "");
  EXPECT_EQ(msgs.lastText(), "审核通过失败！原因：[兑现积分]不能大于[剩余积分]！");
  expectPoints(80, 20);
  EXPECT_EQ(stored("DFD_ZB", id).text(0, "SH"), "F");
}

TEST_P(RedemptionTest, TwoRedemptionsOfOneMemberAtOnceAreBothKept) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "row locks between two server connections";
  saved("9001", "40");
  LockHolder other(testDb(), [&](db::Database& db2) {
    db2.exec("update BM_WLDW set DXJF=DXJF+30,SYJF=SYJF-30 where BM='9001'");
  });
  ASSERT_TRUE(doc.SH(1)) << msgs.lastText().toStdString();
  other.join();
  ASSERT_EQ(other.error(), "");
  expectPoints(70, 30);
}

// The line breaks at each message of the approval and of the unapproval in turn, before the
// message reached the server or after the server answered it: the cashier reads the program's
// words, which say what the database holds, the window shows the member's remaining points as
// stored, and what was not done is done by doing it again, once.
TEST_P(RedemptionTest, ALineBrokenAtAnyMessageOfTheApprovalIsToldAsTheDatabaseHoldsIt) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "a line to a server";
  test::TcpProxy proxy(testDb().params().host, quint16(testDb().params().port));
  db::ConnectParams p = testDb().params();
  p.port = proxy.port();
  ASSERT_TRUE(db().open(p));
  QString id;
  double before = 0;
  test::ApprovalCuts a;
  a.prepare = [&](bool approving) {
    id = saved("9001", "1");
    if (!approving) {
      ASSERT_TRUE(doc.SH(1));
    }
    before = partnerValue("9001", "SYJF");
  };
  a.act = [&](bool approving) { return doc.SH(approving ? 1 : 0); };
  a.storedState = [&] { return stored("DFD_ZB", id).text(0, "SH"); };
  a.unchanged = [&](bool) { EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), before); };
  a.done = [&](bool approving) {
    EXPECT_EQ(doc.audited(), approving);
    const double after = approving ? before - 1 : before + 1;
    EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), after);
    EXPECT_DOUBLE_EQ(doc.remainingPoints(), after);
  };
  a.fewestCuts = 10;
  test::CutEachApprovalMessage(proxy, msgs, a);
}

INSTANTIATE_TEST_SUITE_P(Engines, RedemptionTest, TILL_ENGINES);

}  // namespace
