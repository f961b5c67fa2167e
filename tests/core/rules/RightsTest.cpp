// Rights tests with their refusal texts, the department filter and the operation log.

#include "core/OperationLog.h"
#include "core/rules/Rights.h"
#include "tests/support/TestDb.h"

#include <QWidget>

using namespace till;
using till::test::AppStateScope;
using till::test::DbTest;

namespace {

// Overwrites all five login fields, so any argument left out clears rights set by an earlier call.
void loginAs(const QString& name, const QString& other = {}, const QString& doc = {}, const QString& menu = {},
             const QString& dept = {}) {
  LoginState& l = app().login;
  l.LoginName = name;
  l.RightsOther = other;
  l.RightsDoc = doc;
  l.RightsMenu = menu;
  l.RightsDept = dept;
}

TEST(Rights, QuotedCodeLookupAsATable) {
  // A code is held only as a whole single-quoted entry of the list, compared case-sensitively,
  // with a doubled quote inside standing for one. Prefixes and unquoted lists grant nothing.
  struct Case { const char* list; const char* code; bool held; } cases[] = {
      {"'SJTZ','JETJ'", "JETJ", true},
      {"'SJTZ','JETJ'", "SEE_CB", false},
      {"'HY_SEE'", "HY_S", false},  // a prefix of another code is no match
      {"'HY_S','HY_SEE'", "HY_S", true},
      {"SJTZ,JETJ", "JETJ", false},  // unquoted codes grant nothing
      {"", "JETJ", false},
      {"'O''K'", "O'K", true},  // an embedded quote is doubled
      {"'sjtz'", "SJTZ", false},  // no change of case
  };
  for (const Case& c : cases) EXPECT_EQ(RightsListHolds(c.list, c.code), c.held) << c.list << " / " << c.code;
}

TEST(Rights, OtherRightsWithAndWithoutAWindow) {
  AppStateScope scope;
  ui::ScopedRecordingMessages msgs;
  loginAs("zhang", "'SJTZ','JETJ'");
  // Without a window, LacksRight only reports the answer; passing a window adds the refusal
  // message.
  EXPECT_FALSE(LacksRight(nullptr, "JETJ"));
  EXPECT_TRUE(LacksRight(nullptr, "SEE_CB"));
  EXPECT_TRUE(msgs.shown.empty());
  QWidget w;
  EXPECT_TRUE(LacksRight(&w, "SEE_CB"));  // no database: the name is empty
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "对不起，您没有[]！\r\r请在[系统维护->权限设置->其它]中设置！");
  EXPECT_EQ(msgs.shown[0].title, "提示：");
  EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
  // The administrator holds every right, and only the exact login name "admin" is one.
  loginAs("admin");
  EXPECT_FALSE(LacksRight(&w, "SEE_CB"));
  EXPECT_FALSE(LacksDocRight("XSD", "Not OK"));
  loginAs("Admin");
  EXPECT_TRUE(LacksRight(nullptr, "SEE_CB"));
}

TEST(Rights, DocumentRightsAsATable) {
  AppStateScope scope;
  ui::ScopedRecordingMessages msgs;
  // XSD_POS and XTD_POS are granted through the XSD and XTD codes, since no _POS code is listed,
  // so a point-of-sale kind shares its base kind's rights.
  loginAs("zhang", {}, "'XSD6','XSD1','XTD2'");
  struct Case { const char* kind; const char* action; const char* text; } cases[] = {
      {"XSD_POS", "OK", nullptr},
      {"XSD", "See", nullptr},
      {"XTD_POS", "Add", nullptr},
      {"XSD_POS", "Not OK", "对不起，您没有该单据的[反审权(取消审核权)]！\r\r请在[系统维护->权限设置->单据]中设置！"},
      {"XSD", "Add", "对不起，您没有该单据的[新增权]！\r\r请在[系统维护->权限设置->单据]中设置！"},
      {"CZD", "Delete", "对不起，您没有该单据的[删除权]！\r\r请在[系统维护->权限设置->单据]中设置！"},
      {"DFD", "Export", "对不起，您没有该单据的[导出权]！\r\r请在[系统维护->权限设置->单据]中设置！"},
      {"CLD", "Print", "对不起，您没有该单据的[打印权]！\r\r请在[系统维护->权限设置->单据]中设置！"},
      {"BHD", "OK", "对不起，您没有该单据的[审核权]！\r\r请在[系统维护->权限设置->单据]中设置！"},
      {"XSD", "Approve", "权限错误！"},
  };
  // Clearing before each case lets each refusal be checked as the only message shown.
  for (const Case& c : cases) {
    msgs.clear();
    // An action outside the known set, like Approve, is refused with a generic error text instead
    // of a named right.
    EXPECT_EQ(LacksDocRight(c.kind, c.action), c.text != nullptr) << c.kind << " " << c.action;
    if (!c.text) {
      EXPECT_TRUE(msgs.shown.empty());
      continue;
    }
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, QString(c.text));
    EXPECT_EQ(msgs.shown[0].title, "提示：");
  }
}

TEST(Rights, MenuRights) {
  AppStateScope scope;
  ui::ScopedRecordingMessages msgs;
  loginAs("zhang", {}, {}, "'QT_XS','QT_TH'");
  // CheckMenuRight returns true when the menu right is missing, so a held code gives false, and a
  // refusal names the menu caption.
  EXPECT_FALSE(CheckMenuRight("QT_XS", "前台销售"));
  EXPECT_TRUE(CheckMenuRight("QT_HYGL", "会员管理"));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "对不起，您没有[会员管理]权！\r\r请在[系统维护->权限设置->菜单->前台]中设置！");
  loginAs("zhang", {}, {}, "");
  EXPECT_TRUE(CheckMenuRight("QT_XS", "前台销售"));  // an empty list holds none
  loginAs("ADMIN");
  EXPECT_FALSE(CheckMenuRight("QT_HYGL", "会员管理"));  // the menu test compares in lower case
}

TEST(Rights, DepartmentFilterBindsEachCode) {
  AppStateScope scope;
  // Each quoted code becomes its own bound ? with the quotes stripped and doubled quotes undone,
  // and surrounding spaces are ignored. Input that is not a quoted list collapses to a condition
  // on an empty code, so it grants no department.
  struct Case { const char* dept; const char* cond; QVariantList args; } cases[] = {
      {"'0101','0102'", " and BMBM in (?,?)", {"0101", "0102"}},
      {" '01' ", " and BMBM in (?)", {"01"}},
      {"", " and BMBM=''", {}},
      {"'01') or 1=1 --", " and BMBM=''", {}},  // not a list of quoted codes: nothing granted
      {"01,02", " and BMBM=''", {}},
      {"'O''K'", " and BMBM in (?)", {"O'K"}},
  };
  for (const Case& c : cases) {
    loginAs("zhang", {}, {}, {}, c.dept);
    QVariantList args;
    EXPECT_EQ(DeptRightFilter("BMBM", "and", args), QString(c.cond)) << c.dept;
    EXPECT_EQ(args, c.args) << c.dept;
  }
  // The administrator gets no condition and no arguments at all, so its queries are not limited by
  // department.
  loginAs("admin", {}, {}, {}, "");
  QVariantList args;
  EXPECT_EQ(DeptRightFilter("BMBM", "and", args), QString());
  EXPECT_TRUE(args.isEmpty());
}

class OperationLogTest : public DbTest {};

TEST_P(OperationLogTest, WritesTheRowWithTheServerTime) {
  // WriteLog takes the code and name from the login and the host name and IP from app state.
  // LOGIN_TIME is accepted within two minutes of the local clock.
  app().login.StaffCode = "0001";
  app().login.StaffName = "张收银";
  app().HostName = "till-7";
  app().HostIP = "10.0.0.7";
  WriteLog("进入系统(前台)");
  const db::Rows r = db().query("select BM, MC, LOGIN_TIME, CONTENT, COMPUTER_NAME, COMPUTER_IP from GG_LOG");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r.text(0, "BM"), "0001");
  EXPECT_EQ(r.text(0, "MC"), "张收银");
  EXPECT_EQ(r.text(0, "CONTENT"), "进入系统(前台)");
  EXPECT_EQ(r.text(0, "COMPUTER_NAME"), "till-7");
  EXPECT_EQ(r.text(0, "COMPUTER_IP"), "10.0.0.7");
  EXPECT_LT(qAbs(r.dateTime(0, "LOGIN_TIME").secsTo(QDateTime::currentDateTime())), 120);
  // Quotes in the text are values, not SQL.
  WriteLog("a'b");
  EXPECT_EQ(db().scalar("select count(*) from GG_LOG where CONTENT=?", {"a'b"}).toInt(), 1);
}

TEST_P(OperationLogTest, AFailedWriteIsSilentAndSparesTheTransaction) {
  // With GG_LOG dropped inside an open transaction, the failed log write must neither show a
  // message nor abort the transaction, so both inserts around it still commit.
  db().exec("drop table GG_LOG");
  db::Database::Transaction tx(db());
  db().exec("insert into BM_BM(BM, MC) values('L1', 'x')");
  WriteLog("退出系统(前台)");
  db().exec("insert into BM_BM(BM, MC) values('L2', 'y')");
  tx.commit();
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_EQ(db().scalar("select count(*) from BM_BM where BM in ('L1','L2')").toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, OperationLogTest, TILL_ENGINES);

}  // namespace
