// The front-desk main menu offscreen under real key events: the digits of both keyboards run the
// buttons with their menu-right checks, the status bar and its birthday notice, the account-set
// switch results, and every way of closing runs the exit sequence exactly once.

#include "admin/login/Login.h"
#include "admin/menu/MainMenuForm.h"
#include "admin/menu/MainMenu.h"
#include "core/FormLinks.h"
#include "core/rules/Rights.h"
#include "tests/support/TestDb.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace till;
using admin::TFormPosMain;
using till::test::DbTest;

namespace {

// Fixture for the menu tests: SetUp fills the login and app state the menu reads, and replaces
// every menu link with a lambda that appends a name to opened, so each test sees which link ran.
// The handover and account-set links also return values the test controls.
class PosMainFormTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Nothing below can run without the base fixture's database, so a skipped or failed base setup
    // stops here.
    if (IsSkipped() || HasFatalFailure()) return;
    LoginState& l = app().login;
    l.AccountSetName = "测试账套";
    l.AccountSetType = 1;
    l.LoginName = "zhang";
    l.StaffCode = "0001";
    l.StaffID = "01";
    l.StaffName = "张收银";
    // Each code is quoted; with this list, buttons 5, 7 and 9 are refused in the digit test and
    // the other buttons run.
    l.RightsMenu = "'QT_XS','QT_TH','QT_JB','QT_XSMX','QT_XGMM'";
    app().HostName = "till-test";
    // This date is a Tuesday in a leap year, and no members exist yet, so the opening status
    // reports zero birthdays today.
    app().BusinessDate = QDate(2024, 2, 27);
    FormLinks::MainMenu& a = formLinks().menu;
    // The outer lambda builds one recorder per link, and the inner one keeps the literal's
    // pointer, which lives for the whole program.
    const auto record = [this](const char* name) { return [this, name](QWidget*) { opened << name; }; };
    a.sales = record("sales");
    a.returns = record("returns");
    // The menu refreshes the cashier status only when this returns true; see
    // ConfirmedHandoverShowsTheCashier.
    a.handover = [this](QWidget*) {
      opened << "handover";
      return handoverConfirmed;
    };
    a.documentReport = record("documentReport");
    a.goodsReport = record("goodsReport");
    a.members = record("members");
    a.changePassword = record("changePassword");
    a.upDown = record("upDown");
    // Result 2 stands for a completed login, so the staff name changes here; the status refresh
    // after the switch then shows a visibly new name.
    a.changeAccountSet = [this](QWidget*) {
      opened << "changeAccountSet";
      if (switchResult == 2) app().login.StaffName = "李店长";
      return switchResult;
    };
    a.setup = record("setup");
    a.lockScreen = record("lockScreen");
  }
  void TearDown() override {
    // Clearing the links keeps a later test from calling lambdas that capture this destroyed
    // fixture.
    formLinks().menu = FormLinks::MainMenu{};
    DbTest::TearDown();
  }
  // Counts GG_LOG rows whose CONTENT matches exactly; entry and exit rows are told apart this way.
  int logRows(const QString& content) {
    return testDb().connect()->scalar("select count(*) from GG_LOG where CONTENT=?", {content}).toInt();
  }
  // Key clicks reach the menu only once its window is active; the ASSERT aborts just this helper,
  // not the calling test.
  void showActive(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }

  QStringList opened;
  bool handoverConfirmed = true;
  int switchResult = 0;
};

// Constructing the menu alone sets the title, the four status parts and the OEM labels from the
// ini, and writes one log row.
TEST_P(PosMainFormTest, OpeningShowsTheStatusAndWritesTheLog) {
  app().DefaultIni->writeString("OEM", "Corp", "某某软件公司");
  app().DefaultIni->writeString("OEM", "Web", "www.example.com");
  admin::setApplicationTitle("测试前台[连锁版]");
  TFormPosMain menu;
  EXPECT_EQ(menu.windowTitle(), "测试前台[连锁版]-前台销售 Ver24.0312");
  EXPECT_EQ(menu.statusText(0), "测试账套");
  EXPECT_EQ(menu.statusText(1), "张收银");
  EXPECT_EQ(menu.statusText(2), "till-test");
  EXPECT_EQ(menu.statusText(3), "今天共有[0]位过生日的会员");
  EXPECT_EQ(menu.findChild<QLabel*>("lbCorp")->text(), "某某软件公司");
  EXPECT_EQ(menu.findChild<QLabel*>("lbWeb")->text(), "www.example.com");
  // Every button from 0 to 9 starts with its own digit and a dot, which is what the keyboard
  // handling relies on.
  for (int n = 0; n <= 9; ++n) EXPECT_TRUE(menu.button(n)->text().startsWith(QString::number(n) + "."));
  EXPECT_EQ(menu.button(1)->text(), "1.前台销售");
  EXPECT_EQ(menu.button(0)->text(), "0.退出系统");
  const db::Rows r = db().query("select BM, MC, CONTENT, COMPUTER_NAME, LOGIN_TIME from GG_LOG");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r.text(0, "BM"), "0001");
  EXPECT_EQ(r.text(0, "MC"), "张收银");
  EXPECT_EQ(r.text(0, "CONTENT"), "进入系统(前台)");
  EXPECT_EQ(r.text(0, "COMPUTER_NAME"), "till-test");
  EXPECT_TRUE(r.dateTime(0, "LOGIN_TIME").isValid());
  // Resets the title so later tests do not inherit it.
  admin::setApplicationTitle(QString());
}

TEST_P(PosMainFormTest, DigitsOfBothKeyboardsRunTheButtonsWithTheirRights) {
  TFormPosMain menu;
  showActive(menu);
  // %1 is filled with the refused button's label, for example 会员管理 for button 5.
  const QString refusal = "对不起，您没有[%1]权！\r\r请在[系统维护->权限设置->菜单->前台]中设置！";
  // An empty opens with an empty refusedLabel means the button runs without opening a recorded
  // link directly; button 4 pops the report menu instead.
  struct Case { int number; const char* opens; const char* refusedLabel; } cases[] = {
      {1, "sales", ""},        {2, "returns", ""}, {3, "handover", ""},        {4, "", ""},
      {5, "", "会员管理"},     {6, "changePassword", ""}, {7, "", "上传下载"}, {8, "changeAccountSet", ""},
      {9, "", "参数配置"},
  };
  // Each case runs twice, once on the main digits and once with the keypad modifier, and both must
  // behave the same.
  for (bool keypad : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.number) + (keypad ? " keypad" : " main keyboard"));
      opened.clear();
      msgs.clear();
      // The Qt digit keys are consecutive, so Key_0 plus 7 is Key_7.
      QTest::keyClick(&menu, Qt::Key(Qt::Key_0 + c.number), keypad ? Qt::KeypadModifier : Qt::NoModifier);
      if (*c.refusedLabel) {
        ASSERT_EQ(msgs.shown.size(), 1u);
        EXPECT_EQ(msgs.shown[0].text, refusal.arg(QString::fromUtf8(c.refusedLabel)));
        EXPECT_EQ(msgs.shown[0].title, "提示：");
        EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
        EXPECT_TRUE(opened.isEmpty());
      } else {
        EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
        EXPECT_EQ(opened, *c.opens ? QStringList{c.opens} : QStringList{});
      }
      if (c.number == 4) {
        // The cashier's reports: a pop-up of two items that check no further right.
        QMenu* pop = menu.reportMenu();
        ASSERT_TRUE(pop->isVisible());
        ASSERT_EQ(pop->actions().size(), 2);
        EXPECT_EQ(pop->actions()[0]->text(), "单据明细表(&D)");
        EXPECT_EQ(pop->actions()[1]->text(), "商品明细表(&S)");
        // The main-keyboard pass triggers the first report and the keypad pass the second, so both
        // report links get covered.
        pop->actions()[keypad ? 1 : 0]->trigger();
        pop->hide();
        EXPECT_EQ(opened, QStringList{keypad ? "goodsReport" : "documentReport"});
      }
    }
  }
  // None of digits 1 to 9 closes the menu; with switchResult 0, even 8 leaves it open.
  EXPECT_TRUE(menu.isVisible());

  // A right written without quotes grants nothing; the administrator, in any case, holds them all.
  opened.clear();
  msgs.clear();
  // Without quotes, QT_XS no longer matches, so key 1 is refused.
  app().login.RightsMenu = "QT_XS,QT_HYGL";
  QTest::keyClick(&menu, Qt::Key_1);
  EXPECT_EQ(msgs.lastText(), refusal.arg("前台销售"));
  // ADMIN in capitals, with no rights at all, still opens 5 and 9. The next test uses lowercase
  // admin, so both spellings count.
  app().login.LoginName = "ADMIN";
  app().login.RightsMenu.clear();
  QTest::keyClick(&menu, Qt::Key_5);
  QTest::keyClick(&menu, Qt::Key_9, Qt::KeypadModifier);
  EXPECT_EQ(opened, QStringList({"members", "setup"}));
  // The only message is the earlier refusal for key 1; the administrator's keys add none.
  EXPECT_EQ(msgs.shown.size(), 1u);
}

// The account-set type is changed after construction, so it is checked at each press. Type 0
// refuses the upload even for the administrator, and a mouse click takes the same path as the key.
TEST_P(PosMainFormTest, UploadIsRefusedOnAHeadOfficeAccountSet) {
  app().login.LoginName = "admin";
  TFormPosMain menu;
  showActive(menu);
  app().login.AccountSetType = 0;
  QTest::keyClick(&menu, Qt::Key_7);
  EXPECT_EQ(msgs.texts(), QStringList{"您当前使用的是[总店帐套],禁止使用[上传下载]功能！"});
  EXPECT_TRUE(opened.isEmpty());
  app().login.AccountSetType = 1;
  QTest::mouseClick(menu.button(7), Qt::LeftButton);
  EXPECT_EQ(opened, QStringList{"upDown"});
}

// A declined handover leaves the status unchanged. A confirmed one shows 收银员： plus StaffCode in
// part 0 and the staff name in part 1.
TEST_P(PosMainFormTest, ConfirmedHandoverShowsTheCashier) {
  TFormPosMain menu;
  showActive(menu);
  handoverConfirmed = false;
  QTest::keyClick(&menu, Qt::Key_3);
  EXPECT_EQ(menu.statusText(0), "测试账套");
  EXPECT_EQ(menu.statusText(1), "张收银");
  handoverConfirmed = true;
  // The handover link here does not touch the login, so the test sets the successor itself.
  app().login.StaffCode = "0002";  // the successor, as the handover leaves it
  app().login.StaffName = "李店长";
  QTest::keyClick(&menu, Qt::Key_3, Qt::KeypadModifier);
  EXPECT_EQ(menu.statusText(0), "收银员：0002");
  EXPECT_EQ(menu.statusText(1), "李店长");  // who makes the tickets now
}

TEST_P(PosMainFormTest, AccountSetSwitchResults) {
  TFormPosMain menu;
  showActive(menu);
  ASSERT_EQ(logRows("进入系统(前台)"), 1);
  // 0: nothing was tried, nothing changes.
  switchResult = 0;
  QTest::keyClick(&menu, Qt::Key_8);
  EXPECT_EQ(logRows("进入系统(前台)"), 1);
  EXPECT_EQ(menu.statusText(1), "张收银");
  // 2: logged in; the settings are loaded and the status refreshed with a new log row.
  switchResult = 2;
  QTest::keyClick(&menu, Qt::Key_8, Qt::KeypadModifier);
  EXPECT_EQ(logRows("进入系统(前台)"), 2);
  EXPECT_EQ(menu.statusText(1), "李店长");
  // Result 2 reloads the settings, which fill CompanyShortName from the test database.
  EXPECT_EQ(app().login.CompanyShortName, "演示通讯");
  EXPECT_TRUE(menu.isVisible());
  // 1: a login was tried and not completed: the menu closes, which ends the program.
  switchResult = 1;
  QTest::keyClick(&menu, Qt::Key_8);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_TRUE(menu.exited());
  EXPECT_EQ(logRows("退出系统(前台)"), 1);
  // The link runs once per press, and all three results went through it.
  EXPECT_EQ(opened, QStringList({"changeAccountSet", "changeAccountSet", "changeAccountSet"}));
}

// Each closing way must log exactly one exit row, close the database, drop DefaultIni and copy the
// update settings. Key 0 is sent to button 5 to show that a focused child still passes digits on.
TEST_P(PosMainFormTest, EveryWayOfClosingRunsTheExitSequenceOnce) {
  struct Way { const char* name; std::function<void(TFormPosMain&)> close; } ways[] = {
      {"Esc", [](TFormPosMain& m) { QTest::keyClick(&m, Qt::Key_Escape); }},
      {"button 0", [](TFormPosMain& m) { QTest::mouseClick(m.button(0), Qt::LeftButton); }},
      {"key 0", [](TFormPosMain& m) { QTest::keyClick(m.button(5), Qt::Key_0); }},
      {"keypad 0", [](TFormPosMain& m) { QTest::keyClick(&m, Qt::Key_0, Qt::KeypadModifier); }},
      {"window close", [](TFormPosMain& m) { m.close(); }},
  };
  const QString iniPath = appPath() + "Default.ini";
  int exits = 0;
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    // Each run ends with CloseDatabase: open the account set and the settings again.
    if (!db().isOpen()) {
      ASSERT_TRUE(db().open(testDb().params()));
    }
    // The exit sequence sets DefaultIni to null, so every run needs a fresh one.
    app().DefaultIni = std::make_unique<IniFile>(iniPath);
    app().DefaultIni->writeString("Public", "UpdateServerURL", "http://update.example/till");
    app().DefaultIni->writeString("Update2", "Path", "/opt/till-update");
    // After exit, Update1.URL and Update2.URL take Public.UpdateServerURL, and Update1.Path takes
    // Update2.Path; deleting Update1.URL first shows that the value gets written.
    app().DefaultIni->deleteKey("Update1", "URL");
    {
      TFormPosMain menu;
      showActive(menu);
      w.close(menu);
      EXPECT_FALSE(menu.isVisible());
      EXPECT_TRUE(menu.exited());
      // The exit-row count below rises by one per way, which proves that this close and the reject
      // log nothing more.
      menu.close();  // closing again changes nothing
      menu.reject();
    }
    EXPECT_EQ(logRows("退出系统(前台)"), ++exits);
    EXPECT_FALSE(db().isOpen());  // CloseDatabase
    EXPECT_EQ(app().DefaultIni, nullptr);
    const IniFile ini(iniPath);
    EXPECT_EQ(ini.readString("Update1", "URL"), "http://update.example/till");
    EXPECT_EQ(ini.readString("Update1", "Path"), "/opt/till-update");
    EXPECT_EQ(ini.readString("Update2", "URL"), "http://update.example/till");
  }
  // Each construction wrote one entry row, so entries equal exits.
  EXPECT_EQ(logRows("进入系统(前台)"), exits);
  EXPECT_TRUE(opened.isEmpty());
}

// Plain L and Ctrl+L do nothing; only Ctrl+Alt+L locks, even when it is sent to a child button.
TEST_P(PosMainFormTest, CtrlAltLLocksTheScreen) {
  TFormPosMain menu;
  showActive(menu);
  QTest::keyClick(&menu, Qt::Key_L);
  QTest::keyClick(&menu, Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(opened.isEmpty());
  QTest::keyClick(menu.button(2), Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(opened, QStringList{"lockScreen"});
  EXPECT_TRUE(msgs.shown.empty());
}

// SR comes in three forms: a full date, MM-DD, or 农历 followed by a lunar month and day. Only DWLX
// 3 counts as a member, and only the day exactly days after the business date is counted, not the
// days in between. For example, 2024-02-27 plus 3 is 03-01, which matches H001 and H002 but not
// H003 or H004.
TEST_P(PosMainFormTest, BirthdayNotice) {
  const QString insert = "insert into BM_WLDW(BM, MC, DWLX, SR) values(?, ?, ?, ?)";
  db().exec(insert, {"H001", "会员甲", 3, "1990-03-01"});
  db().exec(insert, {"H002", "会员乙", 3, "03-01"});
  db().exec(insert, {"H003", "会员丙", 3, "1985-02-27"});
  db().exec(insert, {"H004", "会员丁", 3, "1985-02-28"});
  db().exec(insert, {"H005", "会员己", 3, "农历0101"});  // a lunar birthday: the first of the first month
  db().exec(insert, {"K001", "客户戊", 4, "2000-03-01"});  // not a member
  // Setting is the raw ini text, days is what birthdayAlertDays parses from it, and count is the
  // members found on the target day.
  struct Case { QDate business; const char* setting; int days; int count; const char* text; } cases[] = {
      {QDate(2024, 2, 27), "3", 3, 2, "[3]天后将有[2]位会员过生日"},  // 2024 is a leap year: 03-01
      {QDate(2023, 2, 26), "3", 3, 2, "[3]天后将有[2]位会员过生日"},
      {QDate(2024, 2, 26), "3", 3, 0, "[3]天后将有[0]位会员过生日"},  // 02-29
      {QDate(2024, 2, 27), "0", 0, 1, "今天共有[1]位过生日的会员"},
      {QDate(2024, 2, 27), "abc", 0, 1, "今天共有[1]位过生日的会员"},  // not a whole number: 0
      {QDate(2024, 2, 27), "1.5", 0, 1, "今天共有[1]位过生日的会员"},
      {QDate(2024, 2, 27), "1", 1, 1, "[1]天后将有[1]位会员过生日"},
      {QDate(2024, 2, 10), "0", 0, 1, "今天共有[1]位过生日的会员"},  // lunar new year 2024
      {QDate(2024, 2, 7), "3", 3, 1, "[3]天后将有[1]位会员过生日"},
      {QDate(2025, 1, 29), "0", 0, 1, "今天共有[1]位过生日的会员"},  // lunar new year 2025
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.business.toString(Qt::ISODate).toStdString() + " + " + c.setting);
    // The key name is written as it stands.
    app().DefaultIni->writeString("Public", "Birthdy_Alert_Days", c.setting);
    app().BusinessDate = c.business;
    EXPECT_EQ(admin::birthdayAlertDays(), c.days);
    EXPECT_EQ(admin::birthdayCount(c.business, c.days), c.count);
    // A new menu per case reads the date and the setting at construction.
    TFormPosMain menu;
    EXPECT_EQ(menu.statusText(3), QString::fromUtf8(c.text));
  }
  // With the key removed, the alert days fall back to 0.
  app().DefaultIni->deleteKey("Public", "Birthdy_Alert_Days");
  EXPECT_EQ(admin::birthdayAlertDays(), 0);
}

// Runs every test once for each parameter in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, PosMainFormTest, TILL_ENGINES);

}  // namespace
