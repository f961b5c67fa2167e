// The stored-value top-up without widgets, on both engines: a new document's defaults, the top-up
// types, the checks of a save, the approval that moves the member's card balance (and sends the
// notice) and its reversal, the refusals by rights, voucher and state, delete and print; and on
// PostgreSQL two tills approving at once.

#include "core/db/RowSet.h"
#include "core/print/PrintFormats.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportTemplate.h"
#include "core/print/ReportValues.h"
#include "core/rules/DocNumbers.h"
#include "members/documents/TopUp.h"
#include "members/notices/Notices.h"
#include "tests/members/documents/MemberDocsFixture.h"
#include "tests/support/ApprovalCuts.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TemplateTexts.h"
#include "tests/support/TestFiles.h"

using namespace till;
using namespace till::members;
using till::test::LockHolder;
using till::test::LoopbackHttpServer;

namespace {

const char* const kChanged = "当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！";

class TopUpTest : public till::test::MemberDocTest<TopUpDocument> {
 protected:

  // A saved top-up of the member: amount and bonus through the type "自由充值" and a typed amount,
  // or through a type of its own.
  QString saved(const QString& member, double amount, double bonus) {
    EXPECT_TRUE(doc.newDocument());
    if (bonus != 0) {
      db().exec("insert into BM_CZLX (BM,MC,CZJE,ZSJE,QY_FLAG) values (?,?,?,?,?)", {"09", "测试活动", amount, bonus, "T"});
      doc.openLists();
      doc.setType("09");
    } else {
      EXPECT_TRUE(doc.setAmountText(QString::number(amount)));
    }
    EXPECT_TRUE(doc.setMemberCode(member));
    EXPECT_TRUE(doc.Save(true)) << msgs.lastText().toStdString();
    return doc.number();
  }
};

TEST_P(TopUpTest, ANewTopUpTakesItsDefaults) {
  ASSERT_TRUE(doc.newDocument());
  EXPECT_TRUE(doc.isNew());
  EXPECT_EQ(doc.number(), today("0001"));
  EXPECT_EQ(doc.text("ID"), today("0001"));
  EXPECT_EQ(doc.text("ZDR"), "李店长");
  EXPECT_EQ(doc.text("SH"), "F");
  EXPECT_EQ(doc.date(), QDate(2024, 3, 12));
  // The first active type with its amount and bonus, the department and handler of the login,
  // the default method with its settlement line.
  EXPECT_EQ(doc.firstType(), "01");
  EXPECT_EQ(doc.text("LXBM"), "01");
  EXPECT_EQ(doc.text("LXMC"), "自由充值");
  EXPECT_EQ(doc.text("BMBM"), "0101");
  EXPECT_EQ(doc.text("BMMC"), "人民路门店");
  EXPECT_EQ(doc.text("JBRBM"), "0002");
  EXPECT_EQ(doc.text("JBRMC"), "李店长");
  EXPECT_EQ(doc.text("JSFSBM"), "01");
  EXPECT_EQ(doc.text("JSFSMC"), "现金");
  ASSERT_EQ(doc.lines().rowCount(), 1);
  EXPECT_EQ(doc.lines().text(0, "ID"), today("0001"));
  EXPECT_EQ(doc.lines().integer(0, "XH"), 1);
  EXPECT_EQ(doc.lines().text(0, "MC"), "现金");
  EXPECT_EQ(doc.lines().integer(0, "LX"), 0);
  // Only cash and kind 1 pay a top-up: a default method of another kind is left empty.
  EXPECT_EQ(doc.methods().rowCount(), 2);
  app().settings.JSFS = "03";
  ASSERT_TRUE(doc.newDocument());
  EXPECT_EQ(doc.text("JSFSBM"), "");
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
}

TEST_P(TopUpTest, ATypeWithABonusFixesTheAmount) {
  ASSERT_TRUE(doc.newDocument());
  struct Case {
    const char* type;
    double je, zs;
    bool locked;
  } cases[] = {{"02", 100, 10, true}, {"03", 500, 80, true}, {"01", 0, 0, false}};
  for (const Case& c : cases) {
    doc.setType(c.type);
    EXPECT_DOUBLE_EQ(doc.value("JE"), c.je) << c.type;
    EXPECT_DOUBLE_EQ(doc.value("ZS"), c.zs) << c.type;
    EXPECT_DOUBLE_EQ(doc.lines().number(0, "JSJE"), c.je) << c.type;
    EXPECT_EQ(doc.amountLocked(), c.locked) << c.type;
    EXPECT_EQ(doc.setAmountText("66"), !c.locked) << c.type;
  }
  EXPECT_DOUBLE_EQ(doc.value("JE"), 66);
  EXPECT_DOUBLE_EQ(doc.lines().number(0, "JSJE"), 66);
  // An inactive type is not offered.
  doc.setType("04");
  EXPECT_EQ(doc.text("LXBM"), "01");
  // Typed amounts go through the number entry.
  EXPECT_FALSE(doc.setAmountText("12a"));
  EXPECT_EQ(doc.focusBox(), DocBox::Amount);
  EXPECT_EQ(msgs.shown.size(), 1u);
  EXPECT_DOUBLE_EQ(doc.value("JE"), 66);
}

TEST_P(TopUpTest, AnAmountTheRoundingCannotHoldIsRefusedAtEntry) {
  // 1000000000.01 fits the amount's digits but not the rounding, which would credit 0 for it.
  ASSERT_TRUE(doc.newDocument());
  doc.setMemberCode("9001");
  EXPECT_FALSE(doc.setAmountText("1000000000.01"));
  EXPECT_EQ(msgs.lastText(), "[充值金额]的值[1000000000.01]超出允许范围！");
  EXPECT_EQ(doc.focusBox(), DocBox::Amount);
  EXPECT_DOUBLE_EQ(doc.value("JE"), 0);
  // The most it holds is credited in full.
  ASSERT_TRUE(doc.setAmountText("999999999.99"));
  const double before = partnerValue("9001", "CARD_YE");
  ASSERT_TRUE(doc.SH(1)) << msgs.texts().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(stored("CZD_ZB", doc.number()).number(0, "HJ"), 999999999.99);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), before + 999999999.99);
}

TEST_P(TopUpTest, TheSaveChecksInTheirOrder) {
  expectSaveRefusals({
      {[&] {}, "请先填写[会员]！", DocBox::Member},
      {[&] { doc.setMemberCode("9001"); }, "[充值金额]不能为零！", DocBox::Amount},
      {[&] {
         doc.setMemberCode("9001");
         doc.setAmountText("10");
         doc.setMethod("");
       },
       "请先填写[结算方式]！", DocBox::Method},
      {[&] {
         doc.setMemberCode("9001");
         doc.setAmountText("10");
         doc.setDept("");
       },
       "请先填写[部门]！", DocBox::Dept},
      {[&] {
         doc.setMemberCode("9001");
         doc.setAmountText("10");
         doc.setHandler("");
       },
       "请先填写[经办人]！", DocBox::Handler},
  });
  EXPECT_TRUE(stored("CZD_ZB", doc.number()).empty());
  EXPECT_EQ(db().scalar("select count(*) from CZD_JS").toInt(), 2);  // the demo top-ups'
}

TEST_P(TopUpTest, ASaveWritesTheHeaderAndItsOneSettlementLine) {
  ASSERT_TRUE(doc.newDocument());
  ASSERT_TRUE(doc.setMemberCode("9001"));
  // A negative amount (money paid back) is accepted; only zero is refused.
  ASSERT_TRUE(doc.setAmountText("-30.5"));
  doc.setRemark("备注一");
  doc.setDate(QDate(2024, 3, 11));
  ASSERT_TRUE(doc.Save(false));
  EXPECT_EQ(msgs.texts(), QStringList{"保存成功！"});
  EXPECT_FALSE(doc.isNew());
  EXPECT_FALSE(doc.hasPendingChanges());
  const db::Rows h = stored("CZD_ZB", today("0001"));
  ASSERT_EQ(h.size(), 1);
  EXPECT_EQ(h.text(0, "DWBM"), "9001");
  EXPECT_EQ(h.text(0, "DWMC"), "测试会员");
  EXPECT_DOUBLE_EQ(h.number(0, "JE"), -30.5);
  EXPECT_DOUBLE_EQ(h.number(0, "HJ"), -30.5);
  EXPECT_EQ(h.text(0, "ZY"), "储值卡充值[测试会员]");
  EXPECT_EQ(h.text(0, "BZ"), "备注一");
  EXPECT_EQ(h.text(0, "SH"), "F");
  EXPECT_EQ(h.dateTime(0, "RQ").date(), QDate(2024, 3, 11));
  const db::Rows js = stored("CZD_JS", today("0001"));
  ASSERT_EQ(js.size(), 1);
  EXPECT_EQ(js.text(0, "BM"), "01");
  EXPECT_DOUBLE_EQ(js.number(0, "JSJE"), -30.5);
  // The number's sequence is stored: the next draw moves on.
  ASSERT_TRUE(doc.newDocument());
  EXPECT_EQ(doc.number(), today("0002"));
  // Saving again after a change writes the change only.
  ASSERT_TRUE(doc.openNumber(today("0001")));
  doc.setMethod("02");
  ASSERT_TRUE(doc.Save(true));
  EXPECT_EQ(stored("CZD_JS", today("0001")).text(0, "MC"), "银行卡");
  EXPECT_EQ(db().scalar("select count(*) from CZD_JS where ID=?", {today("0001")}).toInt(), 1);
}

TEST_P(TopUpTest, ANumberTakenMeanwhileMovesOn) {
  ASSERT_TRUE(doc.newDocument());
  ASSERT_TRUE(doc.setMemberCode("9001"));
  ASSERT_TRUE(doc.setAmountText("10"));
  // Another form of the same operator saved that number first.
  db().exec("insert into CZD_ZB (ID,ZDR,SH) values (?,?,?)", {today("0001"), "李店长", "F"});
  ASSERT_TRUE(doc.Save(true));
  EXPECT_EQ(doc.number(), today("0002"));
  EXPECT_EQ(stored("CZD_JS", today("0002")).size(), 1);
  EXPECT_TRUE(stored("CZD_JS", today("0001")).empty());
}

// Another till's top-up stored under the number this operator draws next (his sequence is behind
// it): a new top-up reads none of it and is saved under the next free number.
TEST_P(TopUpTest, ANewTopUpTakesNothingStoredUnderItsDrawnNumber) {
  db().exec("insert into CZD_ZB (ID,ZDR,SH,DWBM,BZ) values (?,?,?,?,?)", {today("0001"), "李店长", "F", "9001", "另一收银台"});
  db().exec("insert into CZD_JS (ID,XH,BM,JSJE) values (?,1,'01',77)", {today("0001")});
  ASSERT_TRUE(doc.newDocument());
  EXPECT_EQ(doc.number(), today("0001"));
  EXPECT_TRUE(doc.isNew());
  EXPECT_EQ(doc.text("DWBM"), "");
  EXPECT_EQ(doc.text("BZ"), "");
  ASSERT_EQ(doc.lines().rowCount(), 1);  // the default method's line, not the stored one
  EXPECT_NE(doc.lines().number(0, "JSJE"), 77);
  ASSERT_TRUE(doc.setMemberCode("9001"));
  ASSERT_TRUE(doc.setAmountText("10"));
  ASSERT_TRUE(doc.Save(true));
  EXPECT_EQ(doc.number(), today("0002"));
  EXPECT_EQ(stored("CZD_ZB", today("0001")).text(0, "BZ"), "另一收银台");
  EXPECT_EQ(stored("CZD_JS", today("0001")).number(0, "JSJE"), 77);
}

TEST_P(TopUpTest, ApprovalMovesTheCardBalanceAndUnapprovalRestoresIt) {
  const QString id = saved("9001", 100, 20);
  const db::Rows before = partner("9001");
  ASSERT_TRUE(doc.SH(1));
  EXPECT_EQ(msgs.lastText(), "审核通过成功！");
  EXPECT_TRUE(doc.audited());
  const db::Rows h = stored("CZD_ZB", id);
  EXPECT_EQ(h.text(0, "SH"), "T");
  EXPECT_EQ(h.text(0, "SHR"), "李店长");
  EXPECT_DOUBLE_EQ(h.number(0, "HJ"), 120);
  const struct {
    const char* col;
    double delta;
  } moved[] = {{"CARD_CZ", 120}, {"CARD_YE", 120}, {"YUSYE", 120}, {"WLYE", -120}, {"CARD_XF", 0}, {"YINSYE", 0}};
  for (const auto& m : moved)
    EXPECT_DOUBLE_EQ(partnerValue("9001", m.col), before.number(0, m.col) + m.delta) << m.col;
  // Approved: no more changes, no delete.
  doc.setAmountText("1");
  EXPECT_DOUBLE_EQ(doc.value("JE"), 100);
  msgs.clear();
  EXPECT_FALSE(doc.remove());
  EXPECT_EQ(msgs.texts(), QStringList{"该单已审核通过，不能删除！"});

  ASSERT_TRUE(doc.SH(0));
  EXPECT_EQ(msgs.lastText(), "取消审核成功！");
  EXPECT_FALSE(doc.audited());
  for (const auto& m : moved) EXPECT_DOUBLE_EQ(partnerValue("9001", m.col), before.number(0, m.col)) << m.col;
  EXPECT_EQ(stored("CZD_ZB", id).text(0, "SH"), "F");
}

TEST_P(TopUpTest, ATopUpWhoseValueWasSpentIsNotUnapproved) {
  // 50 on the card, 120 topped up, then 140 paid by the card: taking the 120 off again would
  // leave the card at -90. The unapproval is refused naming the balance, and nothing moves.
  const QString id = saved("9001", 100, 20);
  ASSERT_TRUE(doc.SH(1));
  db().exec("update BM_WLDW set CARD_XF=coalesce(CARD_XF,0)+140, CARD_YE=CARD_YE-140, YUSYE=YUSYE-140, "
            "WLYE=WLYE+140 where BM='9001'");
  const db::Rows before = partner("9001");
  ASSERT_DOUBLE_EQ(before.number(0, "CARD_YE"), 30);
  msgs.clear();
  EXPECT_FALSE(doc.SH(0));
  EXPECT_EQ(msgs.texts(), QStringList{"取消审核失败！原因：测试会员(9001)的储值卡余额(30.00)不足本单合计(120.00)！"});
  EXPECT_EQ(stored("CZD_ZB", id).text(0, "SH"), "T");
  for (const char* col : {"CARD_CZ", "CARD_YE", "YUSYE", "WLYE"})
    EXPECT_DOUBLE_EQ(partnerValue("9001", col), before.number(0, col)) << col;
  // With the whole top-up still on the card it is undone, down to 0.
  db().exec("update BM_WLDW set CARD_YE=120, YUSYE=120 where BM='9001'");
  ASSERT_TRUE(doc.openNumber(id));
  msgs.clear();
  ASSERT_TRUE(doc.SH(0)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(msgs.lastText(), "取消审核成功！");
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 0);
}

// The member is gone, or is another kind of partner now: the approval is refused saying which,
// and nothing moves.
TEST_P(TopUpTest, AnApprovalForAPartnerNoLongerAMemberSaysWhatIsSo) {
  const struct {
    const char* change;
    const char* message;
  } cases[] = {{"update BM_WLDW set DWLX=4 where BM='9001'", "审核通过失败！原因：测试会员(9001)已不是会员，不能充值！"},
               {"delete from BM_WLDW where BM='9001'", "审核通过失败！原因：会员[9001]不存在！"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const QString id = saved("9001", 100, 0);
    const db::Rows before = partner("9001");
    db().exec(c.change);
    msgs.clear();
    EXPECT_FALSE(doc.SH(1));
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_EQ(stored("CZD_ZB", id).text(0, "SH"), "F");
    if (!partner("9001").empty()) {
      for (const char* col : {"CARD_CZ", "CARD_YE", "YUSYE", "WLYE"})
        EXPECT_DOUBLE_EQ(partnerValue("9001", col), before.number(0, col)) << col;
    }
    db().exec("update BM_WLDW set DWLX=3 where BM='9001'");
  }
}

TEST_P(TopUpTest, ANoticeFollowsTheApprovalAndItsFailureUndoesNothing) {
  LoopbackHttpServer gw([](const QString&, const QByteArray&) { return LoopbackHttpServer::Reply{200, "1", 0}; });
  IniFile& ini = *app().DefaultIni;
  ini.writeString("SMS", "UserId", "CORP01");
  ini.writeString("SMS", "ProviderUrlA", gw.baseUrl());
  ini.writeString("SMS", "Content1", "[会员姓名]充值[充值金额]元余额[充值余额]");
  ini.writeInteger("SMS", "SendWay1", 1);
  saved("9001", 100, 20);
  ASSERT_TRUE(doc.SH(1));
  ASSERT_EQ(gw.received().size(), 1);
  EXPECT_TRUE(gw.received()[0].target.contains("MOBILE=13912340001"));
  // WeChat instead when msgCz is on; a service that cannot be reached changes nothing.
  app().settings.msgCz = true;
  app().settings.msgCodeId = "wx01";
  db().exec("update BM_WLDW set OpenId='oWx-9001' where BM='9001'");
  app().ServiceBaseURL = "http://127.0.0.1:1";
  ini.writeInteger("SMS", "RequestTimeoutMs", 500);
  saved("9001", 10, 0);
  ASSERT_TRUE(doc.SH(1));
  EXPECT_EQ(gw.received().size(), 1);
  EXPECT_EQ(msgs.lastText(), "审核通过成功！");
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 50 + 120 + 10);
}

TEST_P(TopUpTest, ABookedTopUpIsNotUnapproved) {
  const QString id = saved("9001", 100, 0);
  ASSERT_TRUE(doc.SH(1));
  db().exec("update CZD_ZB set PZH=? where ID=?", {"JZ0001", id});
  ASSERT_TRUE(doc.openNumber(id));
  msgs.clear();
  EXPECT_FALSE(doc.SH(0));
  EXPECT_EQ(msgs.texts(), QStringList{"该单已记帐，取消审核前，请先反记帐(编制)！"});
  EXPECT_EQ(stored("CZD_ZB", id).text(0, "SH"), "T");
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 150);
}

TEST_P(TopUpTest, ATopUpAHandoverCountedIsNotUnapproved) {
  // 500 in cash counted by the cashier's handover: unapproving it (and typing 50) would leave the
  // handover's cash apart from the documents. Refused whether the window saw the mark or not.
  struct Case {
    const char* name;
    bool openedAfterTheHandover;
  } cases[] = {{"opened after the handover", true}, {"open while the handover was made", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = saved("9001", 500, 0);
    ASSERT_TRUE(doc.SH(1));
    const double card = partnerValue("9001", "CARD_YE");
    db().exec("update CZD_ZB set ID_JBD=? where ID=?", {"JB0001", id});
    if (c.openedAfterTheHandover) {
      ASSERT_TRUE(doc.openNumber(id));
    }
    msgs.clear();
    EXPECT_FALSE(doc.SH(0));
    EXPECT_EQ(msgs.texts(), QStringList{"该单已交班，不能取消审核！"});
    EXPECT_TRUE(doc.audited());
    EXPECT_EQ(stored("CZD_ZB", id).text(0, "SH"), "T");
    EXPECT_DOUBLE_EQ(stored("CZD_ZB", id).number(0, "JE"), 500);
    EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), card);
  }
  // One not yet handed over is unapproved as before.
  saved("9001", 500, 0);
  ASSERT_TRUE(doc.SH(1));
  ASSERT_TRUE(doc.SH(0)) << msgs.texts().join("\n").toStdString();
}

TEST_P(TopUpTest, AStateChangedByAnotherTillStopsTheAction) {
  const QString id = saved("9001", 100, 0);
  struct Case {
    const char* name;
    std::function<bool()> act;
  } cases[] = {
      {"save", [&] { return doc.Save(true); }},
      {"approve", [&] { return doc.SH(1); }},
      {"delete", [&] { return doc.remove(); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(doc.openNumber(id));
    db().exec("update CZD_ZB set SH='T' where ID=?", {id});  // approved elsewhere
    msgs.clear();
    msgs.answers = {ui::Answer::Yes};
    EXPECT_FALSE(c.act()) << c.name;
    EXPECT_EQ(msgs.texts().value(0), kChanged) << c.name;
    db().exec("update CZD_ZB set SH='F' where ID=?", {id});
  }
  EXPECT_EQ(stored("CZD_ZB", id).size(), 1);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 50);
  // Unapproving what another till unapproved meanwhile.
  ASSERT_TRUE(doc.openNumber(id));
  ASSERT_TRUE(doc.SH(1));
  db().exec("update CZD_ZB set SH='F' where ID=?", {id});
  msgs.clear();
  EXPECT_FALSE(doc.SH(0));
  EXPECT_EQ(msgs.texts(), QStringList{kChanged});
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 150);
}

TEST_P(TopUpTest, TheMemberIsTypedByCodeOrInitials) {
  addPartner("9003", "张三", "ZS", 3, {});
  addPartner("9004", "张四", "ZS", 3, {});
  ASSERT_TRUE(doc.newDocument());
  int lists = 0;
  bool cancel = false;
  doc.setPartnerList([&](db::RowSet& rows) {
    ++lists;
    EXPECT_EQ(rows.rowCount(), 2);
    if (cancel) return true;
    const int keep = rows.find("BM", "9004");
    db::Rows one(rows.fieldNames(), {[&] {
                   QVariantList v;
                   for (int c = 0; c < rows.fieldCount(); ++c) v << rows.value(keep, c);
                   return v;
                 }()});
    rows.load(one);
    return false;
  });
  struct Case {
    const char* typed;
    MemberTyped result;
    const char* code;
    int lists;
  } cases[] = {
      {"9001", MemberTyped::Taken, "9001", 0},
      {"cshy", MemberTyped::Taken, "9001", 0},       // initials, any case
      {"9002", MemberTyped::NotFound, "", 0},        // an ordinary customer tops up nothing
      {"9001' or '1'='1", MemberTyped::NotFound, "", 0},
      {"ZS", MemberTyped::Taken, "9004", 1},         // two matches: the list chooses
      {"", MemberTyped::Cleared, "", 0},
  };
  for (const Case& c : cases) {
    msgs.clear();
    lists = 0;
    EXPECT_EQ(doc.typeMember(c.typed), c.result) << c.typed;
    EXPECT_EQ(doc.text("DWBM"), c.code) << c.typed;
    EXPECT_EQ(lists, c.lists) << c.typed;
    EXPECT_EQ(msgs.texts(), c.result == MemberTyped::NotFound ? QStringList{"无符合条件的往来单位！"} : QStringList{})
        << c.typed;
  }
  // A cancelled list keeps the member and points at the member box.
  doc.typeMember("9001");
  cancel = true;
  EXPECT_EQ(doc.typeMember("ZS"), MemberTyped::Cancelled);
  EXPECT_EQ(doc.text("DWBM"), "9001");
  EXPECT_EQ(doc.focusBox(), DocBox::Member);
  // A caller's code of no member changes nothing.
  EXPECT_FALSE(doc.setMemberCode("9002"));
  EXPECT_EQ(doc.text("DWBM"), "9001");
}

TEST_P(TopUpTest, RightsDecideWhatOpens) {
  const QString id = saved("9001", 10, 0);
  db().exec("update CZD_ZB set ZDR=? where ID=?", {"王离职", id});
  struct Case {
    const char* docRights;
    const char* otherRights;
    QString number;
    bool opens;
    bool emptied;  // the number box afterwards
    const char* shown;
  } cases[] = {
      {"'CZD2'", "", id, false, false, "对不起，您没有该单据的[查看权]！"},
      {"'CZD1'", "", "240312029999", false, true, "对不起，您没有该单据的[新增权]！"},
      {"'CZD1','CZD2'", "", id, false, true, "对不起，您没有[查看他人单据]！"},
      {"'CZD1','CZD2'", "'SEE_ALL_DJ'", id, true, false, ""},
  };
  for (const Case& c : cases) {
    loginAs("0002", c.docRights, c.otherRights);
    msgs.clear();
    EXPECT_EQ(doc.openNumber(c.number), c.opens) << c.docRights << c.otherRights;
    EXPECT_EQ(doc.isOpen(), c.opens) << c.docRights;
    EXPECT_EQ(doc.number(), c.emptied ? QString() : c.number) << c.docRights;
    EXPECT_EQ(msgs.texts().join("|").section("\r", 0, 0), QString::fromUtf8(c.shown)) << c.docRights;
  }
  // The other actions' rights.
  loginAs("0002", "'CZD1','CZD2'", "'SEE_ALL_DJ'");
  ASSERT_TRUE(doc.openNumber(id));
  struct Act {
    std::function<bool()> act;
    const char* right;
  } acts[] = {{[&] { return doc.SH(1); }, "审核权"}, {[&] { return doc.remove(); }, "删除权"}, {[&] { return doc.print(); }, "打印权"}};
  for (const Act& a : acts) {
    msgs.clear();
    EXPECT_FALSE(a.act()) << a.right;
    EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有该单据的[" + QString::fromUtf8(a.right) + "]！")) << a.right;
  }
  EXPECT_EQ(stored("CZD_ZB", id).text(0, "SH"), "F");
}

TEST_P(TopUpTest, DeleteAsksThenRemovesHeaderAndLine) {
  const QString id = saved("9001", 10, 0);
  msgs.answers = {ui::Answer::No};
  EXPECT_FALSE(doc.remove());
  EXPECT_EQ(msgs.shown.back().text, "您确信要删除该单吗?");
  EXPECT_EQ(msgs.shown.back().defaultAnswer, ui::Answer::No);
  EXPECT_EQ(stored("CZD_ZB", id).size(), 1);
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(doc.remove());
  EXPECT_EQ(msgs.lastText(), "删除成功！");
  EXPECT_TRUE(stored("CZD_ZB", id).empty());
  EXPECT_TRUE(stored("CZD_JS", id).empty());
  EXPECT_EQ(doc.number(), "");
  EXPECT_FALSE(doc.isOpen());
  // A new document not saved yet goes without touching the database.
  ASSERT_TRUE(doc.newDocument());
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(doc.remove());
}

TEST_P(TopUpTest, NeighbourKeysStepThroughTopUps) {
  const QString first = saved("9001", 10, 0);
  const QString second = saved("9001", 20, 0);
  ASSERT_TRUE(doc.openNeighbour(true));
  EXPECT_EQ(doc.number(), first);
  EXPECT_DOUBLE_EQ(doc.value("JE"), 10);
  ASSERT_TRUE(doc.openNeighbour(false));
  EXPECT_EQ(doc.number(), second);
  // Past the newest: today's next number, a new document.
  ASSERT_TRUE(doc.openNeighbour(false));
  EXPECT_EQ(doc.number(), today("0003"));
  EXPECT_TRUE(doc.isNew());
}

TEST_P(TopUpTest, PrintingSavesThenPrintsOneCopy) {
  const QString device = appPath() + "lp0";
  ASSERT_TRUE(till::test::writeFileBytes(device, {}));
  app().DefaultIni->writeString("Devices", "LPT1", device);
  // The operator's own format on this computer, a receipt format; the kind asks for 3 copies.
  ASSERT_TRUE(till::test::writeFileMakingFolders(CustomFormatFolder("储值卡充值单") + "czd.xpf",
                                                 "[Public]\r\nXPPort=LPT1\r\n[Title]\r\nCount=1\r\nT0=[ID] [DWMC] [HJ]\r\n"));
  db().exec("update BM_YG set PrintFormatDJ='1' where BM='0002'");
  db().exec("update GG_PZ set AllCopies=3 where ShortName='CZD'");
  app().PrintFormatIni->writeString("CZD", "FileName", "czd.xpf");
  doc.GetPrintFormat();
  ASSERT_FALSE(doc.printFormat().empty());
  ASSERT_TRUE(doc.newDocument());
  ASSERT_TRUE(doc.setMemberCode("9001"));
  ASSERT_TRUE(doc.setAmountText("88"));
  ASSERT_TRUE(doc.print()) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.texts(), QStringList{"打印完成！"});
  EXPECT_EQ(stored("CZD_ZB", today("0001")).size(), 1);  // saved quietly first
  const QByteArray printed = till::test::readFileBytes(device);
  EXPECT_EQ(printed.count(today("0001").toLatin1()), 1);
  // A document that cannot be saved is not printed.
  ASSERT_TRUE(doc.newDocument());
  msgs.clear();
  EXPECT_FALSE(doc.print());
  EXPECT_EQ(msgs.texts(), QStringList{"请先填写[会员]！"});
  EXPECT_EQ(till::test::readFileBytes(device), printed);
}

TEST_P(TopUpTest, TheTemplatesThatComeWithTheProgramShowTheHeader) {
  struct Case {
    const char* kind;
    const char* fullName;
    const char* title;
    ReceiptRecord header;
    QStringList shown;
  } cases[] = {
      {"CZD", "储值卡充值单", "充值单",
       {{"ID", "240312020001"}, {"DWMC", "测试会员"}, {"JE", 100}, {"ZS", 20}, {"HJ", 120}, {"LXMC", "充100送20"}},
       {"充值单", "单号：240312020001", "会员：测试会员", "充值金额：100.00", "赠送金额：20.00", "合计：120.00",
        "充值类型：充100送20"}},
      {"DFD", "积分兑换单", "兑现积分单",
       {{"ID", "240312020002"}, {"DWMC", "测试会员"}, {"DXJF", 40}, {"DXNR", "保温杯"}},
       {"兑现积分单", "单号：240312020002", "会员：测试会员", "兑现积分：40", "兑现内容：保温杯"}},
  };
  for (const Case& c : cases) {
    DocumentReportData data(c.header, {}, c.title, 0);
    const QStringList texts = till::test::TemplateTexts(c.kind, c.fullName, data);
    for (const QString& want : c.shown) EXPECT_TRUE(texts.contains(want)) << c.kind << " " << want.toStdString();
  }
}

// ---------------------------------------------------------------- two tills at once

TEST_P(TopUpTest, TwoTillsApprovingTheSameTopUpMoveItOnce) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "row locks between two server connections";
  const QString id = saved("9001", 100, 0);
  // The other till approves it and holds its transaction until this one waits.
  LockHolder other(testDb(), [&](db::Database& db2) {
    db2.execOne("update CZD_ZB set SH='T',SHR=? where ID=? and SH='F'", {"别人", id}, "x");
    db2.exec("update BM_WLDW set CARD_YE=CARD_YE+100,CARD_CZ=CARD_CZ+100,YUSYE=YUSYE+100,WLYE=WLYE-100 where BM='9001'");
  });
  EXPECT_FALSE(doc.SH(1));
  other.join();
  ASSERT_EQ(other.error(), "");
  EXPECT_TRUE(msgs.lastText().endsWith(kChanged)) << msgs.lastText().toStdString();
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 150);
  EXPECT_EQ(stored("CZD_ZB", id).text(0, "SHR"), "别人");
}

TEST_P(TopUpTest, TwoTopUpsOfOneMemberAtOnceAreBothKept) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "row locks between two server connections";
  const QString id = saved("9001", 100, 20);
  // Another till's top-up of 30 for the same member, committed while this approval waits.
  LockHolder other(testDb(), [&](db::Database& db2) {
    db2.exec("update BM_WLDW set CARD_YE=CARD_YE+30,CARD_CZ=CARD_CZ+30,YUSYE=YUSYE+30,WLYE=WLYE-30 where BM='9001'");
  });
  ASSERT_TRUE(doc.SH(1)) << msgs.lastText().toStdString();
  other.join();
  ASSERT_EQ(other.error(), "");
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 50 + 30 + 120);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_CZ"), 50 + 30 + 120);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "WLYE"), -35 - 30 - 120);
  EXPECT_EQ(stored("CZD_ZB", id).text(0, "SH"), "T");
}

// The line breaks at the approval's commit (the approval's own save commits first), before the
// commit reached the server or after the server answered it: the message follows what the
// database holds, and an approval that did not happen can be made again.
TEST_P(TopUpTest, ALineBrokenAtTheApprovalsCommitIsToldAsItEnded) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "a line to a server";
  test::TcpProxy proxy(testDb().params().host, quint16(testDb().params().port));
  db::ConnectParams p = testDb().params();
  p.port = proxy.port();
  ASSERT_TRUE(db().open(p));
  for (const auto when : {test::TcpProxy::Cut::Before, test::TcpProxy::Cut::AfterReply}) {
    const bool approved = when == test::TcpProxy::Cut::AfterReply;
    SCOPED_TRACE(approved);
    const QString id = saved("9001", 100, 0);
    const double before = partnerValue("9001", "CARD_YE");
    proxy.cutAt("COMMIT", when, 1);
    msgs.clear();
    EXPECT_EQ(doc.SH(1), approved);
    EXPECT_EQ(stored("CZD_ZB", id).text(0, "SH"), approved ? "T" : "F");
    EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), before + (approved ? 100 : 0));
    if (approved) {
      EXPECT_TRUE(msgs.texts().contains("审核通过成功！")) << msgs.texts().join("\n").toStdString();
      EXPECT_TRUE(doc.audited());
      continue;
    }
    ASSERT_FALSE(msgs.shown.empty());
    EXPECT_EQ(msgs.shown[0].text, "审核通过失败！原因：与数据库的连接中断了，本单没有审核通过，可以重新审核通过！");
    EXPECT_TRUE(doc.SH(1)) << msgs.lastText().toStdString();
    EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), before + 100);
  }
}

// The line goes silent while the approval saves a stored top-up again: the cashier is told that
// the approval was not made, not that the top-up was not saved (it stays saved as it was), and
// the approval can be made again.
TEST_P(TopUpTest, ASilentLineAtTheApprovalsSaveLeavesTheTopUpSaved) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "a line to a server";
  test::TcpProxy proxy(testDb().params().host, quint16(testDb().params().port));
  db::ConnectParams p = testDb().params();
  p.port = proxy.port();
  p.answerTimeoutMs = 900;
  ASSERT_TRUE(db().open(p));
  const QString id = saved("9001", 100, 0);
  const double before = partnerValue("9001", "CARD_YE");
  proxy.cutAtMessage(0, test::TcpProxy::Cut::Before, test::TcpProxy::Break::Silence);
  msgs.clear();
  EXPECT_FALSE(doc.SH(1));
  EXPECT_TRUE(proxy.cutDone());
  EXPECT_EQ(msgs.texts(), QStringList{"审核通过失败！原因：数据库1秒没有应答，与数据库的连接中断了，本单没有审核通过，可以重新审核通过！"});
  EXPECT_EQ(stored("CZD_ZB", id).text(0, "SH"), "F");
  EXPECT_DOUBLE_EQ(stored("CZD_ZB", id).number(0, "HJ"), 100);
  msgs.clear();
  EXPECT_TRUE(doc.SH(1)) << msgs.lastText().toStdString();
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), before + 100);
}

// The line breaks at each message of the approval in turn (its own save first, then its
// transaction), before the message reached the server or after the server answered it; then the
// same for the unapproval. The cashier reads the program's words, which say what the database
// holds: a top-up the database holds approved is approved in the window, credited once and its
// notice (with the balance as the approval left it) sent once; one it does not is approved by
// doing it again, once.
TEST_P(TopUpTest, ALineBrokenAtAnyMessageOfTheApprovalIsToldAsTheDatabaseHoldsIt) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "a line to a server";
  LoopbackHttpServer gw([](const QString&, const QByteArray&) { return LoopbackHttpServer::Reply{200, "1", 0}; });
  IniFile& ini = *app().DefaultIni;
  ini.writeString("SMS", "UserId", "CORP01");
  ini.writeString("SMS", "ProviderUrlA", gw.baseUrl());
  ini.writeString("SMS", "Content1", "余额[充值余额]元");
  ini.writeInteger("SMS", "SendWay1", 1);
  test::TcpProxy proxy(testDb().params().host, quint16(testDb().params().port));
  db::ConnectParams p = testDb().params();
  p.port = proxy.port();
  ASSERT_TRUE(db().open(p));
  const auto balance = [&] { return partnerValue("9001", "CARD_YE"); };
  const auto noticesWith = [&](double b) {
    const QString text = QString::fromLatin1(SmsUrlEncode(QStringLiteral("余额%1元").arg(b)));
    int n = 0;
    for (const auto& r : gw.received()) n += r.target.contains(text) ? 1 : 0;
    return n;
  };
  QString id;
  double before = 0;
  const auto after = [&](bool approving) { return approving ? before + 100 : before - 100; };
  test::ApprovalCuts a;
  a.prepare = [&](bool approving) {
    id = saved("9001", 100, 0);
    if (!approving) {
      ASSERT_TRUE(doc.SH(1));
    }
    before = balance();
  };
  a.act = [&](bool approving) { return doc.SH(approving ? 1 : 0); };
  a.storedState = [&] { return stored("CZD_ZB", id).text(0, "SH"); };
  a.unchanged = [&](bool approving) {
    EXPECT_EQ(doc.audited(), !approving);
    EXPECT_DOUBLE_EQ(balance(), before);
    if (approving) {
      EXPECT_EQ(noticesWith(after(approving)), 0);
    }
  };
  a.done = [&](bool approving) {
    EXPECT_EQ(doc.audited(), approving);
    EXPECT_EQ(doc.text("SH"), approving ? "T" : "F");
    EXPECT_DOUBLE_EQ(balance(), after(approving));
    if (approving) {
      EXPECT_EQ(noticesWith(after(approving)), 1);
    }
  };
  // The gateway took the notice.
  a.alsoTold = [](bool approving) { return approving ? QStringList{"恭喜你第1次成功发送1条短信！"} : QStringList(); };
  a.fewestCuts = 10;
  test::CutEachApprovalMessage(proxy, msgs, a);
}

INSTANTIATE_TEST_SUITE_P(Engines, TopUpTest, TILL_ENGINES);

}  // namespace
