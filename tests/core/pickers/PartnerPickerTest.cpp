// The partner picker without widgets, on both engines: the kind a caller opens on for each set of
// rights, the rows listed per kind, category, department, department rights and filter, the page
// size rules and the pages, the editor (new rows under a leaf category with the kind's defaults,
// typed codes, required columns, rights, one transaction, a conflicting save), the question
// before a page changes, choosing a row with unsaved changes, deleting, and the rights filter of
// the list shown for a typed code.

#include "core/pickers/PartnerPicker.h"
#include "tests/support/TestDb.h"

#include <QWidget>

using namespace till;
using till::test::DbTest;

namespace {

// Each test runs once per engine through the instantiation at the end. SetUp fixes the business
// date, department 0101 and staff 0001, so new rows get predictable DJRQ, LLBM and LLR values.
// Every test then starts as the administrator.
class ChoiceWldwTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Returning early keeps the login from being set on a fixture the base setup already skipped
    // or failed.
    if (IsSkipped() || HasFatalFailure()) return;
    app().BusinessDate = QDate(2024, 6, 18);
    app().login.DeptCode = "0101";
    app().login.StaffCode = "0001";
    asAdmin();
  }
  // The administrator is the login "admin" with both rights strings emptied; the first test's
  // nullptr case expects it to open on the caller's own kind.
  void asAdmin() {
    app().login.LoginName = "admin";
    app().login.RightsOther.clear();
    app().login.RightsDept.clear();
  }
  // Rights and departments are comma-separated lists of quoted codes, as "'HY_SEE','SEE_GHS'". The
  // department list defaults to the fixture's own department 0101.
  void asCashier(const QString& rights, const QString& depts = "'0101'") {
    app().login.LoginName = "zhang";
    app().login.RightsOther = rights;
    app().login.RightsDept = depts;
  }
  // The picker on a kind and category, page 1 loaded; its messages name the right they miss.
  void show(PartnerPicker& p, int kind, const QString& category = "%") {
    // ASSERT_TRUE here returns only from this helper, so a refused kind would let the calling test
    // go on. Tests therefore pass only kinds their login may open.
    p.setWindow(&window_);
    ASSERT_TRUE(p.setKind(kind));
    // The category "%" means every category and takes the root's text as its label; any other code
    // serves as both code and label.
    p.setCategory(category, category == "%" ? p.rootText() : category);
    p.loadPage();
  }
  QWidget window_;
};

// Each case gives the kind that initialKind returns for the callers "GHS", "JXS" and "KH" under
// one set of rights. For example, a login with only 'SEE_GHS' asking for "JXS" gets 4.
TEST_P(ChoiceWldwTest, TheKindACallerOpensOnFollowsTheRights) {
  struct Case {
    const char* rights;  // nullptr: the administrator
    int ghs, jxs, kh;
  } cases[] = {
      {nullptr, 1, 2, 3},
      {"'HY_SEE'", 3, 2, 3},
      {"'SEE_GHS'", 1, 4, 4},
      {"", 4, 4, 4},
  };
  for (const Case& c : cases) {
    if (c.rights)
      asCashier(c.rights);
    else
      asAdmin();
    EXPECT_EQ(PartnerPicker::initialKind("GHS"), c.ghs) << (c.rights ? c.rights : "admin");
    EXPECT_EQ(PartnerPicker::initialKind("JXS"), c.jxs) << (c.rights ? c.rights : "admin");
    EXPECT_EQ(PartnerPicker::initialKind("KH"), c.kh) << (c.rights ? c.rights : "admin");
    PartnerPicker p;
    // setKind(1) and setKind(3) succeed exactly when the matching caller opens on that kind, while
    // kind 4 is accepted for every login in the table.
    EXPECT_EQ(p.setKind(1), c.ghs == 1);
    EXPECT_EQ(p.setKind(3), c.kh == 3);
    EXPECT_TRUE(p.setKind(4));
  }
}

TEST_P(ChoiceWldwTest, RowsOfAKindCategoryDepartmentAndFilter) {
  PartnerPicker p;
  show(p, 3);
  EXPECT_EQ(p.rootText(), "VIP会员类别");
  // With category "%" and no department, kind 3 lists all four members in code order.
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"1001", "1002", "3010001", "3020001"}));
  p.setCategory("301", "301.普通会员");
  p.loadPage();
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"1001", "3010001"}));
  p.setCategory("%", p.rootText());
  // Department 0101 keeps 3010001 and 3020001 and leaves out 1001 and 1002.
  p.setDept("0101");
  p.loadPage();
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"3010001", "3020001"}));
  p.setDept("%");
  // Each filter pairs an item with a text. "全部" matched the mobile number here, "简拼" the initials,
  // and an empty "全部" text brings back all four rows.
  struct Filter {
    const char* item;
    const char* text;
    QStringList shown;
  } filters[] = {{"名称", "王", {"3010001"}}, {"全部", "1390000001", {"3010001", "3020001"}},
                 {"简拼", "chy", {"1001"}},  {"编码", "30", {"3010001", "3020001"}},
                 {"地址", "王", {}},          {"全部", "", {"1001", "1002", "3010001", "3020001"}}};
  for (const Filter& f : filters) {
    p.setFilter(f.item, f.text);
    p.loadPage();
    EXPECT_EQ(test::columnTexts(p.rows()), f.shown) << f.item << " " << f.text;
  }
  // show() does not touch the filter, so it is reset here before kinds 1 and 4 are listed.
  p.setFilter("全部", "");
  show(p, 1);
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"0003", "1010001"}));
  show(p, 4);
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"0001", "4010001"}));
}

// Without SEE_ALL_HY, members (kind 3) and customers (kind 4) are limited to the operator's
// departments. With department 0102 both lists come out empty, while suppliers still show.
TEST_P(ChoiceWldwTest, WithoutSeeAllMembersOnlyTheOperatorsDepartmentsShow) {
  asCashier("'HY_SEE','SEE_GHS'", "'0102'");
  PartnerPicker p;
  show(p, 3);
  EXPECT_TRUE(test::columnTexts(p.rows()).isEmpty());
  show(p, 4);
  EXPECT_TRUE(test::columnTexts(p.rows()).isEmpty());
  show(p, 1);  // suppliers are not limited by department
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"0003", "1010001"}));
  asCashier("'HY_SEE','SEE_GHS'", "'0101'");
  show(p, 3);
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"3010001", "3020001"}));
  // With SEE_ALL_HY, all four members show even though the operator's department is 0102.
  asCashier("'HY_SEE','SEE_ALL_HY'", "'0102'");
  show(p, 3);
  EXPECT_EQ(test::columnTexts(p.rows()).size(), 4);
}

// Each case sets a stored key, ForcePage and the PageSize4 limit. With no key and no forcing the
// size is 0; with forcing it is the limit, 100. A stored "0" becomes the limit 50, and "200" is
// capped at 50. Only when not forced does a stored "30" stand above the limit 10.
TEST_P(ChoiceWldwTest, PageSizeRulesAndPages) {
  struct Case {
    const char* stored;  // nullptr: no key
    bool force;
    int limit;
    int expected;
  } cases[] = {{nullptr, false, 100, 0}, {nullptr, true, 100, 100}, {"0", true, 50, 50},
               {"200", true, 50, 50},    {"20", true, 50, 20},      {"30", false, 10, 30}};
  for (const Case& c : cases) {
    // Deleting the key first keeps one case's stored value from leaking into the next.
    app().DefaultIni->deleteKey("FormChoiceWldw", "PageSize");
    if (c.stored) app().DefaultIni->writeString("FormChoiceWldw", "PageSize", c.stored);
    app().settings.ForcePage = c.force;
    app().settings.PageSize4 = c.limit;
    PartnerPicker p;
    EXPECT_EQ(p.pageSize(), c.expected) << (c.stored ? c.stored : "-") << c.force << c.limit;
  }
  PartnerPicker p;
  p.setPageSize(7);
  // writePageSize stores the size under section FormChoiceWldw, key PageSize.
  p.writePageSize();
  EXPECT_EQ(app().DefaultIni->readInteger("FormChoiceWldw", "PageSize"), 7);

  {
    // This adds 23 customers, 4010100 to 4010122, in category 401; "4010%1" with 100 gives
    // "4010100".
    db::Database::Transaction tx(db());
    for (int i = 100; i < 123; ++i)
      db().exec("insert into BM_WLDW(BM,MC,LB,DWLX,QY_FLAG,LLBM) values(?,?,'401',4,'T','0101')",
                {QString("4010%1").arg(i), QString("顾客%1").arg(i)});
    tx.commit();
  }
  p.setPageSize(10);
  show(p, 4);
  // 25 records is the 23 inserted plus the two earlier kind-4 rows. At 10 per page that makes 3
  // pages, the first holding 10 rows.
  EXPECT_EQ(p.records(), 25);
  EXPECT_EQ(p.pages(), 3);
  EXPECT_EQ(p.rows().rowCount(), 10);
  // Page 3 holds the last five codes, 4010118 to 4010122.
  p.setPage(3);
  p.loadPage();
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"4010118", "4010119", "4010120", "4010121", "4010122"}));
  // A change of category sends the picker back to page 1.
  p.setCategory("401", "401.零售客户");
  p.loadPage();
  EXPECT_EQ(p.page(), 1);
  EXPECT_EQ(p.records(), 25);
  // The name filter "顾客11" matches 顾客110 to 顾客119: ten records on one page.
  p.setFilter("名称", "顾客11");
  p.loadPage();
  EXPECT_EQ(p.records(), 10);
  EXPECT_EQ(p.pages(), 1);
  // A negative page size is stored as 0.
  p.setPageSize(-5);
  EXPECT_EQ(p.pageSize(), 0);
}

// The child 30101 makes 301 a non-leaf. The new top-level 402 of kind 4 is an empty leaf.
TEST_P(ChoiceWldwTest, NewRowsNeedALeafCategoryAndTakeTheKindsDefaults) {
  db().exec("insert into BM_DWLB(BM,MC,LX,FL,QY_FLAG) values('30101','子类',3,'301','T')");
  db().exec("insert into BM_DWLB(BM,MC,LX,FL,QY_FLAG) values('402','新类',4,'*','T')");
  PartnerPicker p;
  show(p, 3);
  // On the root, insertRow returns -1 with a warning naming the root's text. On 301 it asks for
  // the lowest level, and neither refusal leaves a pending change.
  EXPECT_EQ(p.insertRow(), -1);
  EXPECT_EQ(msgs.lastText(), "请先在左侧窗口中选择具体的[VIP会员类别]！");
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  p.setCategory("301", "301.普通会员");
  p.loadPage();
  EXPECT_EQ(p.insertRow(), -1);
  EXPECT_EQ(msgs.lastText(), "请先在左侧窗口中选择[301.普通会员]的最下一级类别！");
  EXPECT_FALSE(p.rows().hasPendingChanges());

  // The code is the next free one in the category: 302 holds 3020001, so 3020002 follows, and the
  // empty 402 starts at 4020001. Suppliers get no price column value and a null discount.
  struct Case {
    int kind;
    const char* category;
    const char* code;
    const char* hyjb;
    const char* syjg;
    QVariant syzk;
    const char* sb;
    const char* sj;
  } cases[] = {
      {3, "302", "3020002", "01", "会员价", 98.0, "F", "T"},  // the level with the largest discount value
      {4, "401", "4010002", "", "零售价", 100.0, "F", "F"},
      {4, "402", "4020001", "", "零售价", 100.0, "F", "F"},
      {1, "101", "1010002", "", "", {}, "F", "F"},
  };
  for (const Case& c : cases) {
    PartnerPicker q;
    show(q, c.kind, c.category);
    const int r = q.insertRow();
    ASSERT_GE(r, 0) << c.code;
    const db::RowSet& rows = q.rows();
    EXPECT_EQ(rows.text(r, "BM"), c.code);
    EXPECT_EQ(rows.text(r, "LB"), c.category);
    EXPECT_EQ(rows.integer(r, "DWLX"), c.kind);
    // Every kind gets 360 for XYTS, the business date as DJRQ, QY_FLAG "T", an empty DH, and the
    // login's department and staff.
    EXPECT_EQ(rows.integer(r, "XYTS"), 360);
    EXPECT_EQ(rows.dateTime(r, "DJRQ").date(), QDate(2024, 6, 18));
    EXPECT_EQ(rows.text(r, "QY_FLAG"), "T");
    EXPECT_EQ(rows.text(r, "DH"), "");
    EXPECT_EQ(rows.text(r, "HYJB"), c.hyjb) << c.code;
    EXPECT_EQ(rows.text(r, "SYJG"), c.syjg) << c.code;
    // A default QVariant in the table means SYZK must be null rather than a number.
    if (c.syzk.isNull())
      EXPECT_TRUE(rows.value(r, "SYZK").isNull()) << c.code;
    else
      EXPECT_DOUBLE_EQ(rows.number(r, "SYZK"), c.syzk.toDouble()) << c.code;
    EXPECT_EQ(rows.text(r, "SB_FLAG"), c.sb) << c.code;
    EXPECT_EQ(rows.text(r, "SJ_FLAG"), c.sj) << c.code;
    EXPECT_EQ(rows.text(r, "LLBM"), "0101");
    EXPECT_EQ(rows.text(r, "LLR"), "0001");
  }

  // Without any member level a member takes the retail price and no discount.
  db().exec("delete from BM_HYJB");
  PartnerPicker noLevel;
  // Category 302 again, so only the emptied level table differs from the first case.
  show(noLevel, 3, "302");
  const int r = noLevel.insertRow();
  EXPECT_EQ(noLevel.rows().text(r, "SYJG"), "零售价");
  EXPECT_DOUBLE_EQ(noLevel.rows().number(r, "SYZK"), 100);
  EXPECT_EQ(noLevel.rows().text(r, "SB_FLAG"), "F");
  EXPECT_EQ(noLevel.rows().text(r, "HYJB"), "");
}

TEST_P(ChoiceWldwTest, TypedCodesNamesRequiredColumnsAndRightsOfASave) {
  asCashier("'HY_SEE','SEE_GHS'");
  PartnerPicker p;
  show(p, 3, "302");
  db::RowSet& rows = p.rows();
  const int r = p.insertRow();
  rows.setText(r, "BM", "1001");  // a member of another category
  // A typed code that exists in any category is refused, and the drawn 3020002 is put back.
  EXPECT_EQ(msgs.lastText(), "该编码已存在!");
  EXPECT_EQ(rows.text(r, "BM"), "3020002");
  rows.setText(r, "MC", "孙新会员");
  // Setting the name fills JP with its initials.
  EXPECT_EQ(rows.text(r, "JP"), "SXHY");
  // Members need the right to edit them.
  msgs.clear();
  // Without HY_BJ the save shows exactly one message and writes nothing; regenerateInitials is
  // refused for the same login.
  EXPECT_FALSE(p.SavePartners(false));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[编辑会员]！")) << msgs.lastText().toStdString();
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where BM='3020002'").toInt(), 0);
  EXPECT_FALSE(p.regenerateInitials());
  asCashier("'HY_SEE','SEE_GHS','HY_BJ'");
  // With only LB empty the save names 类别, and failedRow points at the row. With BM also empty it
  // names 编码, so the code is checked before the category.
  rows.setValue(r, "LB", QString());
  EXPECT_FALSE(p.SavePartners(false));
  EXPECT_EQ(p.failedRow(), r);
  EXPECT_EQ(msgs.lastText(), "当前行的[类别]还没有填呢！");
  rows.setValue(r, "BM", QString());
  EXPECT_FALSE(p.SavePartners(false));
  EXPECT_EQ(msgs.lastText(), "当前行的[编码]还没有填呢！");
  rows.setValue(r, "BM", "3020002");
  rows.setValue(r, "LB", "302");
  // Nor does a partner without a name reach the tickets.
  rows.setText(r, "MC", QString());
  // SavePartners(true) is the silent save: success shows no message, while SavePartners(false)
  // ends with "保存成功！".
  EXPECT_FALSE(p.SavePartners(true));
  EXPECT_EQ(msgs.lastText(), "当前行的[名称]还没有填呢！");
  rows.setText(r, "MC", "孙新会员");
  msgs.clear();
  ASSERT_TRUE(p.SavePartners(true));
  EXPECT_TRUE(msgs.shown.empty());  // silent
  EXPECT_EQ(db().scalar("select MC from BM_WLDW where BM='3020002'").toString(), "孙新会员");
  // The member level 01, the default drawn for 302, is written with the row.
  EXPECT_EQ(db().scalar("select HYJB from BM_WLDW where BM='3020002'").toString(), "01");
  rows.setText(r, "DZ", "人民路1号");
  ASSERT_TRUE(p.SavePartners(false));
  EXPECT_EQ(msgs.lastText(), "保存成功！");
}

TEST_P(ChoiceWldwTest, TheBatchIsOneTransactionAndAConflictIsReported) {
  PartnerPicker p;
  show(p, 4, "401");
  db::RowSet& rows = p.rows();
  const int a = p.insertRow();
  const int b = p.insertRow();
  // Two inserts in a row draw consecutive codes.
  ASSERT_EQ(rows.text(a, "BM"), "4010002");
  ASSERT_EQ(rows.text(b, "BM"), "4010003");
  rows.setText(a, "MC", "新客甲");
  rows.setText(b, "MC", "新客乙");
  // A code typed for a row that another till took meanwhile (a drawn one would be drawn again).
  rows.setText(b, "BM", "4010009");
  ASSERT_EQ(rows.text(b, "BM"), "4010009");
  // The second connection acts as another till; its insert commits outside the picker.
  auto other = testDb().connect();
  other->exec("insert into BM_WLDW(BM,MC,LB,DWLX) values('4010009','别家','401',4)");
  EXPECT_FALSE(p.SavePartners(false));
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  // The failure on row b rolls back row a too: 4010002 is not written, and the edits stay pending.
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where BM='4010002'").toInt(), 0);
  EXPECT_TRUE(rows.hasPendingChanges());

  // Another till changed the name of a row this till edits.
  PartnerPicker q;
  show(q, 4, "401");
  // q changes MC of 4010001 after loading it. The other till's rename makes the save fail, and the
  // database keeps 周女士.
  q.rows().setText(q.rows().find("BM", "4010001"), "MC", "周先生");
  other->exec("update BM_WLDW set MC='周女士' where BM='4010001'");
  EXPECT_FALSE(q.SavePartners(false));
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因："));
  EXPECT_TRUE(q.rows().hasPendingChanges());
  EXPECT_EQ(db().scalar("select MC from BM_WLDW where BM='4010001'").toString(), "周女士");
  // A balance booked meanwhile by another till is no conflict and stays.
  PartnerPicker r;
  show(r, 4, "401");
  // r changes only DZ while the other till adds 50 to YINSYE. The save succeeds and the balance
  // reads 50, so the booking is kept.
  r.rows().setText(r.rows().find("BM", "4010001"), "DZ", "城南");
  other->exec("update BM_WLDW set YINSYE=YINSYE+50 where BM='4010001'");
  ASSERT_TRUE(r.SavePartners(true));
  EXPECT_DOUBLE_EQ(db::toNumber(db().scalar("select YINSYE from BM_WLDW where BM='4010001'")), 50);
}

// The codes drawn for new rows are claimed at the save: one another till took meanwhile is
// drawn again after the list's own, and the user is told.
TEST_P(ChoiceWldwTest, ACodeDrawnForANewRowThatAnotherTillTookIsDrawnAgain) {
  // Row a draws 4010002 and row b draws 4010003. The other till then takes 4010002, so at the save
  // a is drawn again after the list's highest code, giving 4010004, with a single message. Row b
  // keeps 4010003.
  PartnerPicker p;
  show(p, 4, "401");
  db::RowSet& rows = p.rows();
  const int a = p.insertRow();
  const int b = p.insertRow();
  rows.setText(a, "MC", "新客甲");
  rows.setText(b, "MC", "新客乙");
  auto other = testDb().connect();
  other->exec("insert into BM_WLDW(BM,MC,LB,DWLX) values('4010002','别家','401',4)");
  msgs.clear();
  ASSERT_TRUE(p.SavePartners(true)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(msgs.texts(), QStringList{"编码[4010002]已被其他收银台使用，改为[4010004]！"});
  EXPECT_EQ(rows.text(a, "BM"), "4010004");
  EXPECT_EQ(db().scalar("select MC from BM_WLDW where BM='4010002'").toString(), "别家");
  EXPECT_EQ(db().scalar("select MC from BM_WLDW where BM='4010003'").toString(), "新客乙");
  EXPECT_EQ(db().scalar("select MC from BM_WLDW where BM='4010004'").toString(), "新客甲");
  EXPECT_FALSE(rows.hasPendingChanges());
}

TEST_P(ChoiceWldwTest, TheQuestionBeforeThePageChanges) {
  PartnerPicker p;
  show(p, 4, "401");
  const int row = p.rows().find("BM", "4010001");
  // Yes saves, then the page loads.
  p.rows().setText(row, "DZ", "一");
  // The queued answer Yes saves first, then the page loads and LoadPartnerPage returns true.
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(p.LoadPartnerPage());
  ASSERT_FALSE(msgs.shown.empty());
  EXPECT_EQ(msgs.shown.front().text, "数据没有保存，现在保存吗？");
  EXPECT_EQ(msgs.shown.front().title, "提示");
  EXPECT_EQ(db().scalar("select DZ from BM_WLDW where BM='4010001'").toString(), "一");
  // No drops the changes.
  msgs.clear();
  p.rows().setText(row, "DZ", "二");
  // No drops the edit, so DZ reads back the saved "一".
  msgs.answers = {ui::Answer::No};
  ASSERT_TRUE(p.LoadPartnerPage());
  EXPECT_FALSE(p.rows().hasPendingChanges());
  EXPECT_EQ(p.rows().text(row, "DZ"), "一");
  // A failed save keeps the edits and the page.
  p.rows().setText(row, "DZ", "三");
  // The other till changes DZ of the same row, so the Yes save conflicts; LoadPartnerPage returns
  // false and keeps "三".
  testDb().connect()->exec("update BM_WLDW set DZ='别处' where BM='4010001'");
  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  EXPECT_FALSE(p.LoadPartnerPage());
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因："));
  EXPECT_TRUE(p.rows().hasPendingChanges());
  EXPECT_EQ(p.rows().text(row, "DZ"), "三");
  // Members of an operator who may not save them: nothing is asked, the changes go.
  asCashier("'HY_SEE'");
  PartnerPicker m;
  show(m, 3, "301");
  // Row 0 of category 301 is 1001, and this login lacks HY_BJ.
  m.rows().setText(0, "DZ", "四");
  msgs.clear();
  ASSERT_TRUE(m.LoadPartnerPage());
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_FALSE(m.rows().hasPendingChanges());
}

TEST_P(ChoiceWldwTest, ChoosingARowWithUnsavedChangesSavesItFirst) {
  PartnerPicker p;
  show(p, 4, "401");
  // Choosing a saved row sets code and name at once.
  ASSERT_TRUE(p.choose(p.rows().find("BM", "4010001")));
  EXPECT_EQ(p.code(), "4010001");
  EXPECT_EQ(p.name(), "周顾客");
  const int r = p.insertRow();
  p.rows().setText(r, "MC", "吴新客");
  p.rows().setValue(r, "LB", QString());
  // A new row without a category is refused, and the earlier choice 4010001 stays.
  EXPECT_FALSE(p.choose(r));
  EXPECT_EQ(msgs.lastText(), "当前行的[类别]还没有填呢！");
  EXPECT_EQ(p.code(), "4010001");
  p.rows().setValue(r, "LB", "401");
  msgs.clear();
  // Once complete, the row is saved silently before it is chosen, leaving nothing pending, so
  // canClose returns true.
  ASSERT_TRUE(p.choose(r));
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_EQ(p.code(), "4010002");
  EXPECT_EQ(p.name(), "吴新客");
  EXPECT_EQ(db().scalar("select MC from BM_WLDW where BM='4010002'").toString(), "吴新客");
  EXPECT_FALSE(p.rows().hasPendingChanges());
  EXPECT_TRUE(p.canClose());
}

TEST_P(ChoiceWldwTest, DeletingAPartnerThatDocumentsUse) {
  // The walk-in customer 0001 and member 1001 must have no documents here: the demo's tickets
  // are not what this case is about.
  for (const char* t : {"XSD_ZB", "XSD_MX"})
    if (db().columnNames(t).contains("DWBM", Qt::CaseInsensitive)) db().exec(QString("delete from %1 where DWBM in ('0001','1001')").arg(t));
  db().exec("update GG_XTBL set DEFAULT_KH=NULL");  // nor is 0001 the account set's default customer
  db().exec("insert into XSD_ZB(ID,DWBM) values('2406180001000101','4010001')");
  db().exec("insert into XSD_ZB(ID,DWBM) values('2406180001000102','3010001')");
  PartnerPicker p;
  show(p, 4);
  const int used = p.rows().find("BM", "4010001");
  // 4010001 has a sales document, so deleting it is refused with the table's name.
  EXPECT_FALSE(p.deleteRow(used));
  EXPECT_EQ(msgs.lastText(), "该[往来单位]在[销售单]中已使用，不能删除！");
  // Deleting 0001 succeeds but stays pending, so canClose asks before closing and returns false.
  ASSERT_TRUE(p.deleteRow(p.rows().find("BM", "0001")));
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"4010001"}));
  EXPECT_FALSE(p.canClose());
  EXPECT_EQ(msgs.lastText(), "数据还没有保存，您确信要退出吗？");

  asCashier("'HY_SEE','HY_BJ','SEE_ALL_HY'");
  PartnerPicker m;
  show(m, 3);
  msgs.clear();
  // Member deletion first needs HY_Delete. After that, usage is checked in turn: sales documents,
  // then top-ups in CZD_ZB, then member cards. 1001 reports its card only once its top-ups are
  // gone.
  EXPECT_FALSE(m.deleteRow(m.rows().find("BM", "1001")));
  EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[删除会员]！")) << msgs.lastText().toStdString();
  asCashier("'HY_SEE','HY_BJ','SEE_ALL_HY','HY_Delete'");
  EXPECT_FALSE(m.deleteRow(m.rows().find("BM", "3010001")));  // members with documents stay too
  EXPECT_EQ(msgs.lastText(), "该[往来单位]在[销售单]中已使用，不能删除！");
  EXPECT_FALSE(m.deleteRow(m.rows().find("BM", "1001")));  // nor those with a top-up
  EXPECT_EQ(msgs.lastText(), "该[往来单位]在[充值单]中已使用，不能删除！");
  db().exec("delete from CZD_ZB where DWBM='1001'");
  EXPECT_FALSE(m.deleteRow(m.rows().find("BM", "1001")));  // nor those with a member card
  EXPECT_EQ(msgs.lastText(), "该[往来单位]在[会员卡]中已使用，不能删除！");
  // 3020001 has no documents; its deletion reaches the database through the silent save.
  ASSERT_TRUE(m.deleteRow(m.rows().find("BM", "3020001")));
  ASSERT_TRUE(m.SavePartners(true));
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where BM='3020001'").toInt(), 0);
}

// DropHiddenPartners returns how many rows it keeps and removes the others without leaving pending
// changes. Without HY_SEE, 1001 and 1002 go; without SEE_GHS, 0003 goes. Without SEE_ALL_HY and
// with department 0101, only 0003 and 4010001 stay; with no department, only 0003 stays.
TEST_P(ChoiceWldwTest, TheListOfATypedCodeDropsWhatTheOperatorMayNotSee) {
  db::RowSet rows;
  const auto open = [&] { rows.open(db(), "select * from BM_WLDW where BM in ('0001','1001','1002','0003','4010001') order by BM"); };
  struct Case {
    const char* rights;
    const char* depts;
    QStringList kept;
  } cases[] = {
      {nullptr, "", {"0001", "0003", "1001", "1002", "4010001"}},
      {"'SEE_GHS','SEE_ALL_HY'", "", {"0001", "0003", "4010001"}},  // no members without HY_SEE
      {"'HY_SEE','SEE_ALL_HY'", "", {"0001", "1001", "1002", "4010001"}},
      {"'HY_SEE','SEE_GHS'", "'0101'", {"0003", "4010001"}},  // other departments' customers and members
      {"'HY_SEE','SEE_GHS'", "", {"0003"}},
  };
  for (const Case& c : cases) {
    if (c.rights)
      asCashier(c.rights, c.depts);
    else
      asAdmin();
    open();
    EXPECT_EQ(DropHiddenPartners(rows), c.kept.size()) << (c.rights ? c.rights : "admin");
    EXPECT_EQ(test::columnTexts(rows), c.kept) << (c.rights ? c.rights : "admin");
    EXPECT_FALSE(rows.hasPendingChanges());
  }
  asAdmin();
  open();
  // LabelPartnerList leaves five columns visible, each with a label and width; BM's width is 0.
  LabelPartnerList(rows);
  QStringList shown;
  for (int c = 0; c < rows.fieldCount(); ++c)
    if (rows.field(c).visible) shown << rows.field(c).name + "=" + rows.field(c).label + QString::number(rows.field(c).displayWidth);
  EXPECT_EQ(shown, QStringList({"BM=编码0", "MC=名称30", "DH=电话20", "SJ=手机20", "DZ=地址30"}));
  // Index 2 counts from zero in code order (0001, 0003, 1001), so the list is reopened on 1001
  // alone.
  ReopenOnPartner(rows, 2);
  EXPECT_EQ(test::columnTexts(rows), QStringList({"1001"}));
  EXPECT_EQ(rows.text(0, "MC"), "陈会员");
}

// Every test runs once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, ChoiceWldwTest, TILL_ENGINES);

}  // namespace
