// The member register without widgets, on both engines: what is listed (category, department,
// department rights, filter, birthdays, the builder's condition) and the page size; a new member's
// code and defaults; the field rules; save, delete and their refusals; the question before a page
// is left; the administrator's balance edits next to another till's; the import's rows.

#include "core/AppState.h"
#include "core/rules/Lunar.h"
#include "members/MemberRegister.h"
#include "tests/members/MemberRegisterFixture.h"

using namespace till;
using namespace till::members;
using till::test::LockHolder;

namespace {

class MemberRegisterTest : public test::MemberRegisterFixture {
 protected:
  void SetUp() override {
    MemberRegisterFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    reg.setWindow(&window);
    reg.prepare();
  }

  // Loads the page of the category (root "%") with the register's other settings.
  void load(const QString& category = "%", const QString& nodeText = "VIP会员类别") {
    reg.setCategory(category, nodeText);
    ASSERT_TRUE(reg.reload()) << msgs.lastText().toStdString();
  }
  int rowOf(const QString& code) { return reg.rows().find("BM", code); }
  double memberNumber(const QString& code, const char* column) {
    return db::toNumber(db().scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)), {code}));
  }

  MemberRegister reg;
};

TEST_P(MemberRegisterTest, WhatIsListed) {
  addMember("9003", "无类别", QVariant());
  addMember("9004", "停用会员", "301");
  db().exec("update BM_WLDW set QY_FLAG='F' where BM='9004'");
  addMember("9005", "孙会员", "302", {{"LLBM", "0102"}, {"LJJF", 20}});
  struct Case {
    const char* what;
    std::function<void()> set;
    QStringList expected;
  };
  const std::vector<Case> cases{
      {"every member with a category", [] {}, {"1001", "1002", "3010001", "3020001", "9001", "9005"}},
      {"one category", [&] { reg.setCategory("302", "302.金卡会员"); }, {"1002", "3020001", "9005"}},
      {"a department", [&] { reg.setDept("0101"); }, {"3010001", "3020001", "9001"}},
      {"a department and those below it", [&] { reg.setDept("01"); }, {"3010001", "3020001", "9001", "9005"}},
      {"the operator's departments only",
       [&] {
         app().login.HideOtherMembers = true;
         app().login.RightsDept = "'0102'";
       },
       {"9005"}},
      {"every department again for one who may see every member",
       [&] { app().login.RightsDept = "'0102'"; },
       {"1001", "1002", "3010001", "3020001", "9001", "9005"}},
      {"the name", [&] { reg.setFilter("名称", "金卡"); }, {"3020001"}},
      {"the birthday text", [&] { reg.setFilter("生日", "05-12"); }, {"3010001"}},
      {"the builder's condition", [&] { reg.setQueryCondition({"LJJF>?", {500}}); }, {"1001", "1002"}},
      {"the builder's condition and the category",
       [&] {
         reg.setQueryCondition({"LJJF>?", {10}});
         reg.setCategory("302", "302.金卡会员");
       },
       {"1002", "9005"}},
  };
  for (const Case& c : cases) {
    reg.setCategory("%", "VIP会员类别");
    reg.setDept("%");
    reg.setFilter("全部", "");
    reg.setQueryCondition({});
    app().login.HideOtherMembers = false;
    c.set();
    ASSERT_TRUE(reg.reload()) << c.what;
    EXPECT_EQ(test::columnTexts(reg.rows()), c.expected) << c.what;
  }
}

TEST_P(MemberRegisterTest, PageSizeAndPages) {
  app().settings.PageSize5 = 50;
  struct Case {
    bool force;
    int stored;
    int expected;
  };
  for (const Case c : {Case{true, 0, 50}, Case{true, 80, 50}, Case{true, 30, 30}, Case{false, 0, 0}, Case{false, 80, 80}}) {
    app().settings.ForcePage = c.force;
    app().DefaultIni->writeInteger("FormHY_POS", "PageSize", c.stored);
    EXPECT_EQ(MemberRegister::readPageSize(), c.expected) << c.force << " " << c.stored;
    MemberRegister other;
    EXPECT_EQ(other.pageSize(), c.expected);
  }
  // A page size typed afterwards is used as typed; five members make three pages of two.
  reg.setPageSize(2);
  load();
  EXPECT_EQ(reg.pages(), 3);
  EXPECT_EQ(reg.records(), 5);
  EXPECT_EQ(test::columnTexts(reg.rows()), QStringList({"1001", "1002"}));
  ASSERT_TRUE(reg.reload([&] { reg.setPage(3); }));
  EXPECT_EQ(test::columnTexts(reg.rows()), QStringList({"9001"}));
  // Closing keeps the page size and the birthday days as typed.
  reg.writeSettings("7x");
  EXPECT_EQ(app().DefaultIni->readInteger("FormHY_POS", "PageSize"), 2);
  EXPECT_EQ(app().DefaultIni->readString("Public", "Birthdy_Alert_Days"), "7x");
  EXPECT_EQ(MemberRegister::readBirthdayDays(), "7x");
}

TEST_P(MemberRegisterTest, UpcomingBirthdays) {
  const QDate today = app().BusinessDate;  // 2024-03-12
  const QString lunarToday = SolarToLunar(today).right(4);
  ASSERT_EQ(lunarToday.size(), 4);
  addMember("9101", "公历今天", "301", {{"SR", "1980-03-12"}});
  addMember("9102", "农历今天", "301", {{"SR", "1970" + lunarToday}});
  addMember("9103", "公历明天", "301", {{"SR", "1981-03-13"}});
  struct Case {
    const char* days;
    QDate day;
    QStringList expected;
  };
  for (const Case& c : {Case{"0", today, {"9101", "9102"}},
                        Case{"1", today.addDays(1), {"9103"}},
                        Case{"61", QDate(2024, 5, 12), {"3010001"}},
                        Case{"x", today, {"9101", "9102"}},
                        Case{"1.5", today, {"9101", "9102"}},
                        Case{"", today, {"9101", "9102"}}}) {
    EXPECT_EQ(MemberRegister::birthdayDay(c.days), c.day) << c.days;
    reg.setBirthday(true, c.days);
    ASSERT_TRUE(reg.reload());
    EXPECT_EQ(test::columnTexts(reg.rows()), c.expected) << c.days;
  }
  reg.setBirthday(false, "0");
  ASSERT_TRUE(reg.reload());
  EXPECT_EQ(reg.rows().rowCount(), 8);
}

TEST_P(MemberRegisterTest, ANewMemberNeedsALeafCategory) {
  struct Case {
    QString category, nodeText;
    const char* text;
  };
  load();
  for (const Case& c : {Case{"%", "VIP会员类别", "请先在左侧窗口中选择具体的[VIP会员类别]！"},
                        Case{"303", "303.高级会员", "请先在左侧窗口中选择[303.高级会员]的最下一级类别！"}}) {
    msgs.clear();
    reg.setCategory(c.category, c.nodeText);
    const int before = reg.rows().rowCount();
    EXPECT_EQ(reg.insertRow(), -1);
    EXPECT_EQ(msgs.texts(), QStringList{c.text});
    EXPECT_EQ(msgs.shown.back().title, "提示：");
    EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
    EXPECT_EQ(reg.rows().rowCount(), before);
  }
}

TEST_P(MemberRegisterTest, ANewMemberTakesTheCodeAndTheDefaults) {
  load("309", "309.测试会员");
  ASSERT_TRUE(reg.rows().isEmpty());
  const int row = reg.insertRow();
  ASSERT_EQ(row, 0);
  db::RowSet& r = reg.rows();
  EXPECT_EQ(r.text(row, "BM"), "3090001");  // the first of its category
  EXPECT_EQ(r.text(row, "LB"), "309");
  EXPECT_EQ(r.text(row, "XB"), "");
  EXPECT_EQ(r.text(row, "HYJB"), "01");  // the default level, with what the level brings
  EXPECT_EQ(r.text(row, "HYJBMC"), "普通会员");
  EXPECT_EQ(r.text(row, "SYJG"), "会员价");
  EXPECT_DOUBLE_EQ(r.number(row, "SYZK"), 98);
  EXPECT_EQ(r.text(row, "SJ_FLAG"), "T");
  EXPECT_EQ(r.text(row, "SB_FLAG"), "F");
  EXPECT_EQ(r.value(row, "DH").toString(), "");
  EXPECT_EQ(r.value(row, "SJ").toString(), "");
  EXPECT_EQ(r.text(row, "LLBM"), "0101");
  EXPECT_EQ(r.text(row, "BMMC"), "人民路门店");
  EXPECT_EQ(r.integer(row, "DWLX"), 3);
  EXPECT_EQ(r.integer(row, "XYTS"), 360);
  EXPECT_EQ(r.dateTime(row, "DJRQ").date(), QDate(2024, 3, 12));
  EXPECT_EQ(r.text(row, "QY_FLAG"), "T");
  // The next one follows the last row of the page: its code, sex and level.
  r.setValue(row, "XB", "女");
  r.setValue(row, "HYJB", "02");
  const int next = reg.insertRow();
  ASSERT_EQ(next, 1);
  EXPECT_EQ(r.text(next, "BM"), "3090002");
  EXPECT_EQ(r.text(next, "XB"), "女");
  EXPECT_EQ(r.text(next, "HYJB"), "02");
  EXPECT_DOUBLE_EQ(r.number(next, "SYZK"), 95);
  EXPECT_EQ(reg.rememberedSex(), "女");
  // The last row of a loaded page: its level is empty, so the default level follows. (The two
  // new members are not kept.)
  msgs.answers = {ui::Answer::No};
  load("301", "301.普通会员");
  EXPECT_EQ(msgs.texts(), QStringList{"数据没有保存，现在保存吗？"});
  msgs.clear();
  ASSERT_EQ(test::columnTexts(reg.rows()).last(), "9001");
  const int third = reg.insertRow();
  EXPECT_EQ(r.text(third, "HYJB"), "01");
  EXPECT_EQ(r.text(third, "LB"), "301");
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
}

TEST_P(MemberRegisterTest, FieldRules) {
  load();
  db::RowSet& r = reg.rows();
  const int row = rowOf("3010001");
  ASSERT_GE(row, 0);
  EXPECT_EQ(r.text(row, "HYJBMC"), "普通会员");
  EXPECT_EQ(r.text(row, "BMMC"), "人民路门店");
  // Codes: an existing code is refused and the old one stays; an empty text changes nothing.
  r.setText(row, "BM", "1001");
  EXPECT_EQ(msgs.texts(), QStringList{"该编码已存在!"});
  EXPECT_EQ(r.text(row, "BM"), "3010001");
  r.setText(row, "BM", "");
  EXPECT_EQ(r.text(row, "BM"), "3010001");
  r.setText(row, "BM", "3019999");
  EXPECT_EQ(r.text(row, "BM"), "3019999");
  // The name gives the initials.
  r.setValue(row, "MC", "钱多多");
  EXPECT_EQ(r.text(row, "JP"), "QDD");
  // A level brings its price level, discount and flags; an unknown code brings nothing.
  r.setValue(row, "HYJB", "02");
  EXPECT_EQ(r.text(row, "SYJG"), "会员价");
  EXPECT_DOUBLE_EQ(r.number(row, "SYZK"), 95);
  EXPECT_EQ(r.text(row, "SJ_FLAG"), "T");
  EXPECT_EQ(r.text(row, "HYJBMC"), "金卡会员");
  r.setValue(row, "SYZK", 90);
  r.setValue(row, "HYJB", "99");
  EXPECT_DOUBLE_EQ(r.number(row, "SYZK"), 90);
  EXPECT_EQ(r.text(row, "HYJBMC"), "");
  r.setValue(row, "LLBM", "0102");
  EXPECT_EQ(r.text(row, "BMMC"), "人民路维修部");
  // The remainders follow their two columns.
  struct Case {
    const char* field;
    double value;
    const char* left;
    double expected;
  };
  for (const Case c : {Case{"LJJF", 300, "SYJF", 300}, Case{"DXJF", 120.5, "SYJF", 179.5}, Case{"CARD_CZ", 50, "CARD_YE", 50},
                       Case{"CARD_XF", 20.25, "CARD_YE", 29.75}}) {
    r.setValue(row, c.field, c.value);
    EXPECT_DOUBLE_EQ(r.number(row, c.left), c.expected) << c.field;
  }
  // Typed numbers pass the number entry: a text that is no number is refused.
  msgs.clear();
  r.setText(row, "SYZK", "9x");
  EXPECT_EQ(msgs.shown.size(), 1u);
  EXPECT_DOUBLE_EQ(r.number(row, "SYZK"), 90);
}

TEST_P(MemberRegisterTest, SavingTheBatch) {
  load("309", "309.测试会员");
  const int row = reg.insertRow();
  db::RowSet& r = reg.rows();
  r.setValue(row, "MC", "新会员");
  // Refusals: the first row without a code or a category.
  struct Case {
    const char* field;
    const char* text;
  };
  for (const Case c : {Case{"BM", "当前行的[编码]还没有填呢！"}, Case{"LB", "当前行的[类别]还没有填呢！"}}) {
    msgs.clear();
    const QString kept = r.text(row, c.field);
    r.setValue(row, c.field, "");
    r.setCurrentRow(-1);
    EXPECT_FALSE(reg.save());
    EXPECT_EQ(msgs.texts(), QStringList{c.text});
    EXPECT_EQ(msgs.shown.back().title, "提示：");
    EXPECT_EQ(reg.failedRow(), row);
    EXPECT_EQ(r.currentRow(), row);
    r.setValue(row, c.field, kept);
  }
  EXPECT_EQ(memberCount("3090001"), 0);
  // Without the edit right.
  msgs.clear();
  grant("'HY_SEE'");
  EXPECT_FALSE(reg.save());
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[编辑会员]！")) << msgs.lastText().toStdString();
  grant(test::kRegisterRights);
  // A code typed for the row that another till took meanwhile: nothing written, the row still
  // pending. (A code drawn for it is drawn again instead.)
  r.setText(row, "BM", "3090009");
  ASSERT_EQ(r.text(row, "BM"), "3090009");
  auto other = testDb().connect();
  other->exec("insert into BM_WLDW (BM,MC,DWLX,LB,QY_FLAG) values ('3090009','别人的',3,'309','T')");
  msgs.clear();
  EXPECT_FALSE(reg.save());
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_TRUE(r.hasPendingChanges());
  EXPECT_EQ(memberText("3090009", "MC"), "别人的");
  other->exec("delete from BM_WLDW where BM='3090009'");
  other->close();
  msgs.clear();
  EXPECT_TRUE(reg.save());
  EXPECT_EQ(msgs.texts(), QStringList{"保存成功！"});
  EXPECT_EQ(msgs.shown.back().title, "提示：");
  EXPECT_EQ(memberText("3090009", "MC"), "新会员");
  EXPECT_EQ(memberText("3090009", "JP"), "XHY");
  EXPECT_EQ(memberText("3090009", "HYJB"), "01");
  EXPECT_FALSE(r.hasPendingChanges());
}

TEST_P(MemberRegisterTest, DeletingAMember) {
  addMember("9201", "负余额", "301", {{"YUSYE", -20}});
  addMember("9202", "只有预收", "301", {{"YUSYE", 30}});
  db().exec("update BM_WLDW set YUFYE=NULL,YINSYE=NULL,YINFYE=NULL where BM='9202'");
  addMember("9203", "有单据", "301");
  db().exec("insert into DFD_ZB (ID,DWBM,SH) values ('T0001','9203','T')");
  load();
  struct Case {
    const char* code;
    const char* text;  // the refusal, or a prefix of it
  };
  grant("'HY_SEE','HY_BJ'");
  msgs.clear();
  EXPECT_FALSE(reg.deleteRow(rowOf("3020001")));
  EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[删除会员]！")) << msgs.lastText().toStdString();
  grant(test::kRegisterRights);
  for (const Case c : {Case{"9001", "当前行VIP会员往来金额不为零，不能删除！"},
                       Case{"9201", "当前行VIP会员往来金额不为零，不能删除！"},
                       Case{"9202", "当前行VIP会员往来金额不为零，不能删除！"},
                       Case{"9203", "该[VIP会员]在["}}) {
    msgs.clear();
    const int before = reg.rows().rowCount();
    EXPECT_FALSE(reg.deleteRow(rowOf(c.code))) << c.code;
    ASSERT_EQ(msgs.shown.size(), 1u) << c.code;
    EXPECT_TRUE(msgs.lastText().startsWith(QString::fromUtf8(c.text))) << msgs.lastText().toStdString();
    EXPECT_EQ(msgs.shown.back().title, "提示：");
    EXPECT_EQ(reg.rows().rowCount(), before);
  }
  // A member without balances and documents leaves the list now and the database with the save.
  msgs.clear();
  EXPECT_TRUE(reg.deleteRow(rowOf("3020001")));
  EXPECT_EQ(rowOf("3020001"), -1);
  EXPECT_EQ(memberCount("3020001"), 1);
  EXPECT_TRUE(reg.save());
  EXPECT_EQ(memberCount("3020001"), 0);
  // A new row goes without a test.
  load("309", "309.测试会员");
  reg.insertRow();
  msgs.clear();
  EXPECT_TRUE(reg.deleteRow(0));
  EXPECT_TRUE(reg.rows().isEmpty());
  EXPECT_TRUE(msgs.shown.empty());
}

TEST_P(MemberRegisterTest, ADeletionIsTestedAgainWhenTheBatchIsWritten) {
  load();
  ASSERT_TRUE(reg.deleteRow(rowOf("3020001")));
  ASSERT_TRUE(reg.deleteRow(rowOf("3010001")));
  struct Case {
    const char* what;
    const char* sql;
    const char* undo;
    const char* text;
  };
  for (const Case c : {Case{"a balance", "update BM_WLDW set YUSYE=5 where BM='3020001'",
                            "update BM_WLDW set YUSYE=0 where BM='3020001'",
                            "保存失败！原因：VIP会员[3020001]往来金额不为零，不能删除！"},
                       Case{"a document", "insert into DFD_ZB (ID,DWBM,SH) values ('T0002','3010001','F')",
                            "delete from DFD_ZB where ID='T0002'", "保存失败！原因：该[VIP会员]在["}}) {
    auto other = testDb().connect();
    other->exec(c.sql);
    msgs.clear();
    EXPECT_FALSE(reg.save()) << c.what;
    EXPECT_TRUE(msgs.lastText().startsWith(QString::fromUtf8(c.text))) << msgs.lastText().toStdString();
    EXPECT_EQ(memberCount("3020001"), 1) << c.what;
    EXPECT_EQ(memberCount("3010001"), 1) << c.what;
    EXPECT_TRUE(reg.rows().hasPendingChanges());
    other->exec(c.undo);
    other->close();
  }
  msgs.clear();
  EXPECT_TRUE(reg.save()) << msgs.lastText().toStdString();
  EXPECT_EQ(memberCount("3020001"), 0);
  EXPECT_EQ(memberCount("3010001"), 0);
}

TEST_P(MemberRegisterTest, AMembersCodeThatCardsOrDocumentsKeepStays) {
  addMember("9301", "持卡会员", "301");
  db().exec("insert into HY_CARD (CARD,KHBM) values ('C9301','9301')");
  load();
  const int held = rowOf("9301");
  msgs.clear();
  reg.rows().setText(held, "BM", "9399");
  EXPECT_EQ(reg.rows().text(held, "BM"), "9301");
  EXPECT_EQ(msgs.lastText(), "该[VIP会员]在[会员卡]中已使用，不能修改编码！");
  // A code nobody keeps changes; a card issued meanwhile by another till refuses the save.
  reg.rows().setText(rowOf("3020001"), "BM", "3020009");
  EXPECT_GE(rowOf("3020009"), 0);
  auto other = testDb().connect();
  other->exec("insert into HY_CARD (CARD,KHBM) values ('C9','3020001')");
  msgs.clear();
  EXPECT_FALSE(reg.save());
  EXPECT_EQ(msgs.lastText(), "保存失败！原因：该[VIP会员]在[会员卡]中已使用，不能修改编码！");
  EXPECT_EQ(memberCount("3020001"), 1);
  other->exec("delete from HY_CARD where CARD='C9'");
  EXPECT_TRUE(reg.save()) << msgs.lastText().toStdString();
  EXPECT_EQ(memberCount("3020001"), 0);
  EXPECT_EQ(memberCount("3020009"), 1);
}

TEST_P(MemberRegisterTest, LeavingAPageWithPendingChanges) {
  load();
  db::RowSet& r = reg.rows();
  // Yes saves first; No drops the change.
  r.setValue(rowOf("3010001"), "DZ", "甲地");
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(reg.reload());
  ASSERT_GE(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "数据没有保存，现在保存吗？");
  EXPECT_EQ(msgs.shown[0].title, "提示");
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  EXPECT_EQ(memberText("3010001", "DZ"), "甲地");
  r.setValue(rowOf("3010001"), "DZ", "乙地");
  msgs.clear();
  msgs.answers = {ui::Answer::No};
  ASSERT_TRUE(reg.reload());
  EXPECT_EQ(msgs.texts(), QStringList{"数据没有保存，现在保存吗？"});
  EXPECT_EQ(memberText("3010001", "DZ"), "甲地");
  EXPECT_EQ(r.text(rowOf("3010001"), "DZ"), "甲地");
  // A save that fails keeps the list as it is.
  reg.setCategory("309", "309.测试会员");
  ASSERT_TRUE(reg.reload());
  const int row = reg.insertRow();
  r.setValue(row, "BM", "");
  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  EXPECT_FALSE(reg.reload());
  EXPECT_EQ(msgs.texts(), QStringList({"数据没有保存，现在保存吗？", "当前行的[编码]还没有填呢！"}));
  EXPECT_EQ(r.rowCount(), 1);
  // Without the edit right nothing is asked and the changes go.
  grant("'HY_SEE'");
  msgs.clear();
  ASSERT_TRUE(reg.reload());
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_TRUE(r.isEmpty());
  // Without the right to see members nothing loads.
  grant("'HY_BJ'");
  MemberRegister fresh;
  fresh.setWindow(&window);
  fresh.prepare();
  EXPECT_FALSE(fresh.reload());
  EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[查看会员]！")) << msgs.lastText().toStdString();
  EXPECT_FALSE(fresh.isOpen());
  EXPECT_EQ(fresh.currentCode(), "");
}

TEST_P(MemberRegisterTest, ClosingWithPendingChangesAsks) {
  load();
  EXPECT_TRUE(reg.canClose());
  EXPECT_TRUE(msgs.shown.empty());
  reg.rows().setValue(0, "DZ", "丙地");
  msgs.answers = {ui::Answer::No};
  EXPECT_FALSE(reg.canClose());
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "数据还没有保存，您确信要退出吗？");
  EXPECT_EQ(msgs.shown[0].title, "提示");
  EXPECT_EQ(msgs.shown[0].defaultAnswer, ui::Answer::No);
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(reg.canClose());
}

TEST_P(MemberRegisterTest, TheAdministratorsBalanceEditsKeepAnotherTillsChanges) {
  EXPECT_FALSE(MemberRegister::editsBalances());
  app().login.LoginName = "Admin";
  EXPECT_TRUE(MemberRegister::editsBalances());
  load();
  db::RowSet& r = reg.rows();
  const int row = rowOf("9001");  // LJJF 100, SYJF 100, CARD_CZ 50, CARD_YE 50
  r.setText(row, "LJJF", "150");
  r.setText(row, "CARD_CZ", "80");
  EXPECT_DOUBLE_EQ(r.number(row, "SYJF"), 150);
  EXPECT_DOUBLE_EQ(r.number(row, "CARD_YE"), 80);
  // Another till's sale books points and a card payment in the meantime.
  auto other = testDb().connect();
  other->exec(
      "update BM_WLDW set LJJF=LJJF+10,SYJF=SYJF+10,LJXF=COALESCE(LJXF,0)+99,CARD_XF=CARD_XF+5,CARD_YE=CARD_YE-5 where BM='9001'");
  other->close();
  ASSERT_TRUE(reg.save()) << msgs.lastText().toStdString();
  EXPECT_DOUBLE_EQ(partnerValue("9001", "LJJF"), 160);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), 160);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "LJXF"), 99);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_CZ"), 80);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_XF"), 5);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 75);
  // The 30 put on the card is advance received the shop holds (the other till's statement moved
  // only the card).
  EXPECT_DOUBLE_EQ(partnerValue("9001", "YUSYE"), 80);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "WLYE"), -65);
}

TEST_P(MemberRegisterTest, TheAdministratorsFiguresLeaveNoBalanceBelowZero) {
  // 9001: LJJF 100, SYJF 100; CARD_CZ 50, CARD_YE 50, YUSYE 50, WLYE -35.
  app().login.LoginName = "admin";
  load();
  db::RowSet& r = reg.rows();
  struct Case {
    const char* field;
    const char* text;
    QString message;  // empty: saved
    double points, card, advance, balance;  // stored afterwards
  } cases[] = {
      {"DXJF", "2000", "当前行的[剩余积分]不能小于零！", 100, 50, 50, -35},
      {"CARD_XF", "600", "当前行的[储值卡余额]不能小于零！", 100, 50, 50, -35},
      {"DXJF", "100", {}, 0, 50, 50, -35},  // down to zero
      {"CARD_XF", "20", {}, 0, 30, 30, -15},
      {"CARD_CZ", "70", {}, 0, 50, 50, -35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    msgs.clear();
    const int row = rowOf("9001");
    r.setText(row, c.field, c.text);
    EXPECT_EQ(reg.save(), c.message.isEmpty()) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(msgs.texts(), c.message.isEmpty() ? QStringList{"保存成功！"} : QStringList{c.message});
    reg.loadPage();
    EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), c.points);
    EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), c.card);
    EXPECT_DOUBLE_EQ(partnerValue("9001", "YUSYE"), c.advance);
    EXPECT_DOUBLE_EQ(partnerValue("9001", "WLYE"), c.balance);
  }
  // Another till spends 40 of the card meanwhile: the administrator's 30 more spent would leave it
  // at -20 and is refused when written.
  r.setText(rowOf("9001"), "CARD_XF", "50");
  db().exec("update BM_WLDW set CARD_XF=CARD_XF+40,CARD_YE=CARD_YE-40,YUSYE=YUSYE-40,WLYE=WLYE+40 where BM='9001'");
  msgs.clear();
  EXPECT_FALSE(reg.save());
  EXPECT_EQ(msgs.texts(), QStringList{"保存失败！原因：VIP会员[9001]的[储值卡余额]保存后将为-20.00，不能小于零！"});
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 10);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "YUSYE"), 10);
}

TEST_P(MemberRegisterTest, TwoTillsAtOnceOnTheSameMember) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "row locks between two server connections";
  app().login.LoginName = "admin";
  load();
  db::RowSet& r = reg.rows();
  r.setText(rowOf("9001"), "DXJF", "30");  // SYJF 100 -> 70
  ASSERT_TRUE(reg.deleteRow(rowOf("3020001")));
  // A sale of another till holds both members while this save waits; it books points for one
  // and leaves a receivable on the other.
  LockHolder other(testDb(), [&](db::Database& db2) {
    db2.exec("update BM_WLDW set LJJF=LJJF+10,SYJF=SYJF+10 where BM='9001'");
    db2.exec("update BM_WLDW set YINSYE=12 where BM='3020001'");
  });
  msgs.clear();
  EXPECT_FALSE(reg.save());
  other.join();
  ASSERT_EQ(other.error(), "");
  EXPECT_EQ(msgs.lastText(), "保存失败！原因：VIP会员[3020001]往来金额不为零，不能删除！");
  EXPECT_EQ(memberCount("3020001"), 1);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "DXJF"), 0);
  // Without the deletion the points edit goes through beside the other till's points.
  reg.loadPage();
  r.setText(rowOf("9001"), "DXJF", "30");
  LockHolder again(testDb(), [&](db::Database& db2) { db2.exec("update BM_WLDW set LJJF=LJJF+5,SYJF=SYJF+5 where BM='9001'"); });
  EXPECT_TRUE(reg.save()) << msgs.lastText().toStdString();
  again.join();
  ASSERT_EQ(again.error(), "");
  EXPECT_DOUBLE_EQ(partnerValue("9001", "LJJF"), 115);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "DXJF"), 30);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), 85);
}

TEST_P(MemberRegisterTest, TheImportsRowsBecomeMembersOfTheCategory) {
  load("309", "309.测试会员");
  db::RowSet& r = reg.rows();
  reg.setImportMode(true);
  const int row = r.appendRow();
  r.setValue(row, "BM", "3095001");
  r.setValue(row, "MC", "导入甲");
  EXPECT_EQ(r.text(row, "LB"), "309");
  EXPECT_EQ(r.integer(row, "DWLX"), 3);
  EXPECT_EQ(r.text(row, "QY_FLAG"), "T");
  EXPECT_EQ(r.text(row, "JP"), "DRJ");
  EXPECT_TRUE(r.value(row, "XYTS").isNull());  // the insert rules stay out of it
  reg.setImportMode(false);
  const int plain = r.appendRow();
  EXPECT_TRUE(r.value(plain, "LB").isNull());
  r.deleteRow(plain);
  EXPECT_TRUE(reg.save()) << msgs.lastText().toStdString();
  EXPECT_EQ(memberText("3095001", "LB"), "309");
  // Importing at the root leaves the category to the sheet.
  load();
  reg.setImportMode(true);
  const int rooted = r.appendRow();
  EXPECT_TRUE(r.value(rooted, "LB").isNull());
  EXPECT_EQ(r.integer(rooted, "DWLX"), 3);
}

// A code drawn for a new member is a proposal: one another till saved meanwhile is drawn again at
// the save, after the codes of the page's other new members, and the cashier is told the new
// code; a code typed over the drawn one is the cashier's own and is not drawn again.
TEST_P(MemberRegisterTest, ACodeDrawnForANewMemberThatAnotherTillTookIsDrawnAgain) {
  load("309", "309.测试会员");
  db::RowSet& r = reg.rows();
  const int first = reg.insertRow(), second = reg.insertRow();
  r.setValue(first, "MC", "甲会员");
  r.setValue(second, "MC", "乙会员");
  ASSERT_EQ(r.text(first, "BM"), "3090001");
  ASSERT_EQ(r.text(second, "BM"), "3090002");
  auto other = testDb().connect();
  other->exec("insert into BM_WLDW (BM,MC,DWLX,LB,QY_FLAG) values ('3090001','别人的',3,'309','T')");
  msgs.clear();
  ASSERT_TRUE(reg.save()) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(msgs.texts(), QStringList({"保存成功！", "编码[3090001]已被其他收银台使用，改为[3090003]！"}));
  EXPECT_EQ(memberText("3090001", "MC"), "别人的");
  EXPECT_EQ(memberText("3090002", "MC"), "乙会员");
  EXPECT_EQ(memberText("3090003", "MC"), "甲会员");
  EXPECT_EQ(r.text(first, "BM"), "3090003");
  EXPECT_FALSE(r.hasPendingChanges());
  // Drawn, then typed over: the cashier's code stays, and the save fails on it.
  const int typed = reg.insertRow();
  r.setValue(typed, "MC", "丙会员");
  r.setText(typed, "BM", "3090008");
  other->exec("insert into BM_WLDW (BM,MC,DWLX,LB,QY_FLAG) values ('3090008','别人的',3,'309','T')");
  msgs.clear();
  EXPECT_FALSE(reg.save());
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_EQ(r.text(typed, "BM"), "3090008");
}

// Two tills save new members of one category at the same moment: the second waits for the first
// one's claim and then draws the next code.
TEST_P(MemberRegisterTest, TwoTillsSavingNewMembersOfOneCategoryGetTwoCodes) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "row locks between two server connections";
  load("309", "309.测试会员");
  db::RowSet& r = reg.rows();
  const int row = reg.insertRow();
  r.setValue(row, "MC", "甲会员");
  ASSERT_EQ(r.text(row, "BM"), "3090001");
  // The other till drew the same code and is saving it: it holds its claim until this save waits.
  LockHolder other(testDb(), [](db::Database& db2) {
    db2.query("select BM from BM_DWLB where BM='309' for update");
    db2.exec("insert into BM_WLDW (BM,MC,DWLX,LB,QY_FLAG) values ('3090001','别人的',3,'309','T')");
  });
  msgs.clear();
  ASSERT_TRUE(reg.save()) << msgs.texts().join("\n").toStdString();
  other.join();
  ASSERT_EQ(other.error(), "");
  EXPECT_EQ(msgs.lastText(), "编码[3090001]已被其他收银台使用，改为[3090002]！");
  EXPECT_EQ(memberText("3090001", "MC"), "别人的");
  EXPECT_EQ(memberText("3090002", "MC"), "甲会员");
}

TEST_P(MemberRegisterTest, TheMembersDiscountTakesOnlyWhatADiscountMayBe) {
  load();
  db::RowSet& r = reg.rows();
  const int row = rowOf("3010001");
  ASSERT_GE(row, 0);
  const double before = r.number(row, "SYZK");
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {{"-10", "[适用折扣]不能小于零！"},
               {"150", "[适用折扣]不能大于100！"},
               {"100000", "[适用折扣]不能大于100！"},
               {"0", "[适用折扣]不能为零！"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    msgs.clear();
    r.setText(row, "SYZK", c.typed);
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_DOUBLE_EQ(r.number(row, "SYZK"), before);
  }
  msgs.clear();
  r.setText(row, "SYZK", "100");
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  EXPECT_DOUBLE_EQ(r.number(row, "SYZK"), 100);
  // A value that came in another way (a sheet, a paste) is refused by the save, nothing written.
  r.setValue(row, "SYZK", 150);
  EXPECT_FALSE(reg.save());
  EXPECT_EQ(msgs.texts(), QStringList{"当前行的[适用折扣]不能大于100！"});
  EXPECT_EQ(reg.failedRow(), row);
  EXPECT_DOUBLE_EQ(memberNumber("3010001", "SYZK"), before);
  r.setValue(row, "SYZK", 95);
  msgs.clear();
  EXPECT_TRUE(reg.save()) << msgs.lastText().toStdString();
  EXPECT_DOUBLE_EQ(memberNumber("3010001", "SYZK"), 95);
}

TEST_P(MemberRegisterTest, AnImportedRowTakesTheLevelANewRowTakes) {
  load("309", "309.测试会员");
  db::RowSet& r = reg.rows();
  reg.setImportMode(true);
  const auto imported = [&](const char* code, const char* level, QVariant discount) {
    const int row = r.appendRow();
    r.setValue(row, "BM", code);
    r.setValue(row, "MC", QString::fromLatin1(code));
    if (level) r.setValue(row, "HYJB", level);
    if (!discount.isNull()) r.setValue(row, "SYZK", discount);
  };
  imported("3095001", nullptr, {});  // a sheet without the level's columns
  imported("3095002", "02", {});     // the level the sheet gives
  imported("3095003", nullptr, 90);  // a discount of its own
  reg.setImportMode(false);
  msgs.clear();
  ASSERT_TRUE(reg.save()) << msgs.lastText().toStdString();
  struct Expected {
    const char* code;
    const char* level;
    double discount;
  } expected[] = {{"3095001", "01", 98}, {"3095002", "02", 95}, {"3095003", "01", 90}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.code);
    EXPECT_EQ(memberText(e.code, "HYJB"), e.level);
    EXPECT_EQ(memberText(e.code, "SYJG"), "会员价");
    EXPECT_DOUBLE_EQ(memberNumber(e.code, "SYZK"), e.discount);
    EXPECT_EQ(memberText(e.code, "SJ_FLAG"), "T");
    EXPECT_EQ(memberText(e.code, "SB_FLAG"), "F");
  }
}

// The import's rows are no new rows of the operator's: the level of the page's last member (a
// gold member here) is nothing to them, they take the default level and what it gives.
TEST_P(MemberRegisterTest, AnImportedRowTakesTheDefaultLevelNotTheLastMembers) {
  addMember("3090001", "金卡甲", "309", {{"HYJB", "02"}, {"SYZK", 95}, {"SYJG", "会员价"}});
  load("309", "309.测试会员");
  db::RowSet& r = reg.rows();
  ASSERT_EQ(r.rowCount(), 1);
  r.setCurrentRow(0);
  reg.setImportMode(true);
  const int row = r.appendRow();
  r.setValue(row, "BM", "3095001");
  r.setValue(row, "MC", "导入甲");
  reg.setImportMode(false);
  EXPECT_EQ(r.text(row, "HYJB"), "01");
  ASSERT_TRUE(reg.save()) << msgs.lastText().toStdString();
  EXPECT_EQ(memberText("3095001", "HYJB"), "01");
  EXPECT_DOUBLE_EQ(memberNumber("3095001", "SYZK"), 98);
}

INSTANTIATE_TEST_SUITE_P(Engines, MemberRegisterTest, TILL_ENGINES);

}  // namespace
