// The account-set switch on both engines: result codes and login states as a table of cases, the
// position-first DocNoInfix, what the switch leaves alone, a failed switch that keeps the current
// operator, the dialog under real key events and the main menu acting on its results.

#include "admin/login/AccountSetSwitch.h"
#include "admin/login/AccountSetSwitchForm.h"
#include "admin/accountsets/DemoAccountSet.h"
#include "admin/login/LoginForm.h"
#include "admin/menu/MainMenuForm.h"
#include "admin/menu/MainMenu.h"
#include "admin/accountsets/AccountSetEditor.h"
#include "core/FormLinks.h"
#include "core/OperationLog.h"
#include "tests/admin/accountsets/AccountSetFixture.h"
#include "tests/admin/login/LoginFixture.h"
#include "tests/support/TestFiles.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace till;
using admin::AccountSetSwitch;
using admin::TFormChangeZT;
using Outcome = admin::AccountSetSwitch::Outcome;
using till::test::connectSession;
using till::test::listAccountSet;

namespace {

const char* outcomeName(Outcome o) {
  switch (o) {
    case Outcome::LoggedIn: return "LoggedIn";
    case Outcome::Refused: return "Refused";
    case Outcome::EmptyName: return "EmptyName";
    case Outcome::Ended: return "Ended";
  }
  return "?";
}

const QString kWrongPassword = QStringLiteral("[登录密码]不正确,请重新填写!");

// zhang is logged in to the account set when the switch opens.
class ChangeZTTest : public till::test::LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    loginZhang();
  }
  void TearDown() override {
    formLinks().menu = FormLinks::MainMenu{};
    LoginTest::TearDown();
  }
  static void loginZhang() {
    LoginState& l = app().login;
    l = LoginState{};
    l.AccountSetName = "测试账套";
    l.AccountSetType = 1;
    l.DBType = 0;
    l.DocNoInfix = "00";
    l.LoginName = "zhang";
    l.LoginPassword = "1234";
    l.StaffCode = "0001";
    l.StaffID = "01";
    l.StaffName = "张收银";
    l.DeptCode = "0101";
    l.RightsMenu = "'QT_XS','QT_TH','QT_JB','QT_XSMX','QT_HYGL','QT_XGMM'";
    l.RightsDoc = "'XSD1'";
    l.RightsDept = "'0101'";
    l.RightsOther = "'POS_SEE_KCSL'";
    l.CompanyShortName = "演示通讯";
    app().BusinessDate = QDate(2020, 1, 2);
  }
  // A login click as the dialog makes it: the result becomes 1, the connect runs when needed,
  // then the check.
  static Outcome click(AccountSetSwitch& s, const QString& name, const QString& password) {
    s.loginClicked();
    if (!s.connected() && !connectSession(s)) return Outcome::Refused;
    return s.checkOperator(name, password);
  }
  int logRows(const QString& content) {
    return testDb().connect()->scalar("select count(*) from GG_LOG where CONTENT=?", {content}).toInt();
  }
};

TEST_P(ChangeZTTest, ResultsAndLoginStatesAsATable) {
  struct Attempt { const char* name; const char* password; };
  struct Case {
    const char* what;
    std::vector<Attempt> attempts;
    Outcome last;       // of the last attempt
    int result;         // the dialog's result code
    QStringList texts;  // the messages shown
    const char* title;  // of the last message
    // The login state afterwards.
    const char* staffCode, *staffID, *staffName, *deptCode, *loginName, *password, *rightsMenu;
  };
  const QString zhangRights = "'QT_XS','QT_TH','QT_JB','QT_XSMX','QT_HYGL','QT_XGMM'";  // the demo cashier's menu
  const std::string zr = zhangRights.toStdString();
  const std::string liRights = "'QT_XS','QT_TH','QT_JB','QT_XSMX','QT_HYGL','QT_XGMM','QT_SCXZ','QT_CSPZ'";
  const Case cases[] = {
      {"opened and closed", {}, Outcome::Refused, 0, {}, "", "0001", "01", "张收银", "0101", "zhang", "1234", zr.c_str()},
      {"one wrong password", {{"li", "bad"}}, Outcome::Refused, 1, {kWrongPassword}, "提示",
       "0001", "01", "张收银", "0101", "zhang", "1234", zr.c_str()},
      {"staff member", {{"li", "5678"}}, Outcome::LoggedIn, 2, {}, "", "0002", "02", "李店长", "0101", "li", "5678",
       liRights.c_str()},
      {"staff code as login name", {{"0001", "1234"}}, Outcome::LoggedIn, 2, {}, "", "0001", "01", "张收银", "0101",
       "0001", "1234", zr.c_str()},
      // The administrator: "0000", no ID, no department; the rights lists stay as they were.
      {"administrator", {{"ADMIN", "8888"}}, Outcome::LoggedIn, 2, {}, "", "0000", "", "管理员", "", "admin", "8888",
       zr.c_str()},
      {"a miss, then the right password", {{"li", "x"}, {"li", "5678"}}, Outcome::LoggedIn, 2, {kWrongPassword}, "提示",
       "0002", "02", "李店长", "0101", "li", "5678", liRights.c_str()},
      {"unknown name", {{"nobody", "x"}}, Outcome::Refused, 1, {"[登录名称]不存在,请重新填写!"}, "提示：",
       "0001", "01", "张收银", "0101", "zhang", "1234", zr.c_str()},
      {"stopped staff", {{"wang", "0000"}}, Outcome::Refused, 1, {"员工[王离职]已停止使用!"}, "提示：",
       "0001", "01", "张收银", "0101", "zhang", "1234", zr.c_str()},
      {"empty name", {{"", "x"}}, Outcome::EmptyName, 1, {"请先填写[登录名称]！"}, "提示：",
       "0001", "01", "张收银", "0101", "zhang", "1234", zr.c_str()},
      // The fourth wrong password (for any names) ends the run without a message.
      {"four wrong passwords", {{"li", "a"}, {"zhang", "b"}, {"admin", "c"}, {"li", "d"}}, Outcome::Ended, 1,
       {kWrongPassword, kWrongPassword, kWrongPassword}, "提示",
       "0001", "01", "张收银", "0101", "zhang", "1234", zr.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loginZhang();
    msgs.clear();
    AccountSetSwitch s;
    ASSERT_TRUE(s.openLocal());
    Outcome last = Outcome::Refused;
    for (const Attempt& a : c.attempts) last = click(s, QString::fromUtf8(a.name), QString::fromUtf8(a.password));
    EXPECT_STREQ(outcomeName(last), outcomeName(c.last));
    EXPECT_EQ(s.result(), c.result);
    EXPECT_EQ(msgs.texts(), c.texts);
    if (!msgs.shown.empty()) {
      EXPECT_EQ(msgs.shown.back().title, QString::fromUtf8(c.title));
      EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
    }
    const LoginState& l = app().login;
    EXPECT_EQ(l.StaffCode, QString::fromUtf8(c.staffCode));
    EXPECT_EQ(l.StaffID, QString::fromUtf8(c.staffID));
    EXPECT_EQ(l.StaffName, QString::fromUtf8(c.staffName));
    EXPECT_EQ(l.DeptCode, QString::fromUtf8(c.deptCode));
    EXPECT_EQ(l.LoginName, QString::fromUtf8(c.loginName));
    EXPECT_EQ(l.LoginPassword, QString::fromUtf8(c.password));
    EXPECT_EQ(l.RightsMenu, QString::fromUtf8(c.rightsMenu));
    // The account set's part changes with a successful switch only.
    EXPECT_EQ(l.DBType, c.result == 2 ? int(engine()) : 0);
    EXPECT_EQ(l.DocNoInfix, c.result == 2 ? "1" + QString::number(int(engine())) : "00");
    EXPECT_EQ(l.AccountSetName, "测试账套");
    s.closeLocal();
  }
}

TEST_P(ChangeZTTest, DocNoInfixPutsThePositionFromOneBeforeTheDatabaseType) {
  listAccountSet(FormDM->ZTConnection, 2, "第二账套", testDb().params(), 0, 0);
  // SQLite is a file account set (type 0), PostgreSQL a server one (type 1): "10" and "20", or
  // "11" and "21", where the login gives "00"/"01" and "10"/"11".
  const QString type = QString::number(int(engine()));
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    loginZhang();
    AccountSetSwitch s;
    ASSERT_TRUE(s.openLocal());
    s.chooseAccountSet(index);
    ASSERT_EQ(click(s, "li", "5678"), Outcome::LoggedIn);
    EXPECT_EQ(app().login.DocNoInfix, QString::number(index + 1) + type);
    EXPECT_EQ(app().login.AccountSetName, index == 0 ? "测试账套" : "第二账套");
    EXPECT_EQ(app().login.AccountSetType, index == 0 ? 1 : 0);
  }
}

TEST_P(ChangeZTTest, TheSwitchLeavesDateRememberedLoginsSettingsAndTheListAlone) {
  FormDM->ZTConnection.exec("insert into GG_ZT(XH, MC, RQ, \"Default\") values(9, '旧账套', '2009-05-01 00:00:00', 0)");
  const QString iniPath = app().DefaultIni->fileName();
  app().DefaultIni->writeString("Public", "LoginName", "zhang");
  app().DefaultIni->writeString("Public", "LineNo", "1");
  app().DefaultIni->writeString("Public", "QXFS", "COM3");
  const QByteArray iniBefore = test::readFileBytes(iniPath);
  const int remembered = FormDM->ZTConnection.scalar("select count(*) from GG_DL").toInt();
  app().settings.QXFS = "LPT1";
  app().login.HideCost = false;  // li may see costs, zhang may not: the loader has not run
  FormDM->ZTConnection.exec("update GG_ZT set LineNo=3 where XH=1");

  AccountSetSwitch s;
  ASSERT_TRUE(s.openLocal());
  ASSERT_EQ(click(s, "li", "5678"), Outcome::LoggedIn);
  EXPECT_EQ(app().BusinessDate, QDate(2020, 1, 2));  // no server date read
  EXPECT_EQ(test::readFileBytes(iniPath), iniBefore);
  EXPECT_EQ(FormDM->ZTConnection.scalar("select count(*) from GG_DL").toInt(), remembered);
  EXPECT_EQ(app().settings.QXFS, "LPT1");
  EXPECT_FALSE(app().login.HideCost);
  EXPECT_EQ(FormDM->ZTConnection.query("select RQ from GG_ZT where XH=9").dateTime(0, "RQ").date(), QDate(2009, 5, 1));
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
}

TEST_P(ChangeZTTest, AFailedConnectLeavesTheOperatorLoggedIn) {
  FormDM->ZTConnection.exec("update GG_ZT set \"Default\"=0");
  FormDM->ZTConnection.exec("insert into GG_ZT(XH, MC, DBType, DBName1, TimeOut, \"Default\", ZTType) "
                            "values(2, '丢失账套', 0, 'nosuch', 15, 1, 0)");
  const LoginState before = app().login;
  AccountSetSwitch s;
  ASSERT_TRUE(s.openLocal());
  EXPECT_EQ(s.chosenIndex(), 1);
  s.loginClicked();
  EXPECT_FALSE(s.startConnect());
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.shown[0].text.startsWith("当前所选账套配置的数据库文件[")) << msgs.shown[0].text.toStdString();
  EXPECT_EQ(s.checkOperator("li", "5678"), Outcome::Refused);  // not connected: no check
  EXPECT_EQ(s.result(), 1);
  const LoginState& l = app().login;
  EXPECT_EQ(l.AccountSetName, before.AccountSetName);
  EXPECT_EQ(l.AccountSetType, before.AccountSetType);
  EXPECT_EQ(l.StaffCode, before.StaffCode);
  EXPECT_EQ(l.LoginName, before.LoginName);
  EXPECT_EQ(l.DocNoInfix, before.DocNoInfix);
}

// ---------------------------------------------------------------- the dialog and the main menu

void showActive(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Runs `script` on the switch dialog once it is shown modally (from the main menu). A script that
// leaves the dialog open fails the test, and the dialog is closed so the test goes on.
void whenSwitchShows(std::function<void(TFormChangeZT&)> script) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, script] {
    auto* dlg = qobject_cast<TFormChangeZT*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    script(*dlg);
    if (dlg->isVisible()) {
      ADD_FAILURE() << "the switch is still open";
      dlg->reject();
    }
  });
  timer->start();
}

// Clicks the login button and waits for the connect it may start (a server opens asynchronously).
void clickLogin(TFormChangeZT& dlg) {
  QTest::mouseClick(dlg.findChild<QPushButton*>("btLogin"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&dlg] { return !dlg.session().connecting(); }, 20000));
}

void typeInto(QLineEdit* e, const QString& text) {
  e->setFocus();
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Backspace);
  QTest::keyClicks(e, text);
}

TEST_P(ChangeZTTest, DialogUnderKeys) {
  TFormChangeZT form;
  showActive(form);
  auto* name = form.findChild<QLineEdit*>("Edit_LoginName");
  auto* password = form.findChild<QLineEdit*>("Edit_Password");
  auto* sets = form.findChild<QComboBox*>("ComboBox_ZT");
  auto* login = form.findChild<QPushButton*>("btLogin");
  ASSERT_TRUE(name && password && sets && login);
  EXPECT_EQ(form.windowTitle(), "账套切换(断网重连)");
  EXPECT_EQ(name->text(), "zhang");  // the current login
  EXPECT_EQ(password->text(), "1234");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(sets->currentText(), "测试账套");
  EXPECT_EQ(login->text(), "登录[&L]");
  EXPECT_EQ(form.findChild<QPushButton*>("btExit")->text(), "退出[&E]");
  EXPECT_EQ(form.findChild<QPushButton*>("btAccount")->text(), "账套[&A]");

  // Enter moves from the name to the password.
  name->setFocus();
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), password);

  typeInto(password, "wrong");
  clickLogin(form);
  EXPECT_EQ(msgs.texts(), QStringList{kWrongPassword});
  EXPECT_EQ(form.findChild<QLabel*>("lbMsg")->text(), "100%");
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.resultCode(), 1);

  // An empty name: the message, and the focus goes to the name.
  name->clear();
  clickLogin(form);
  EXPECT_EQ(msgs.lastText(), "请先填写[登录名称]！");
  EXPECT_EQ(QApplication::focusWidget(), name);

  typeInto(name, "li");
  typeInto(password, "5678");
  clickLogin(form);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.resultCode(), 2);
  EXPECT_EQ(app().login.StaffCode, "0002");
  EXPECT_FALSE(FormDM->ZTConnection.isOpen());  // closing closes the local file
}

TEST_P(ChangeZTTest, EscClosesWithNothingTried) {
  TFormChangeZT form;
  showActive(form);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.resultCode(), 0);
  EXPECT_EQ(app().login.StaffCode, "0001");
  EXPECT_TRUE(db().isOpen());  // nothing was tried, the connection stays
}

TEST_P(ChangeZTTest, AccountSetButtonOpensTheEditorAndReloadsTheList) {
  int opened = 0;
  formLinks().accountSetEditor = [&opened, this](QWidget*) {
    ++opened;
    listAccountSet(FormDM->ZTConnection, 2, "新账套", testDb().params(), 0);
  };
  TFormChangeZT form;
  showActive(form);
  QTest::mouseClick(form.findChild<QPushButton*>("btAccount"), Qt::LeftButton);
  formLinks().accountSetEditor = nullptr;
  EXPECT_EQ(opened, 1);
  auto* sets = form.findChild<QComboBox*>("ComboBox_ZT");
  ASSERT_EQ(sets->count(), 2);
  EXPECT_EQ(sets->itemText(1), "新账套");
  EXPECT_EQ(form.resultCode(), 0);
}

TEST_P(ChangeZTTest, MainMenuActsOnTheSwitch) {
  formLinks().menu.changeAccountSet = admin::ChangeAccountSet;
  app().DefaultIni->writeString("Public", "QXFS", "COM2");
  app().login.HideCost = true;  // as for zhang
  admin::TFormPosMain menu;
  showActive(menu);
  ASSERT_EQ(logRows("进入系统(前台)"), 1);

  // Logged in as li: the settings are reloaded, the status shows him and the log has his entry.
  whenSwitchShows([](TFormChangeZT& dlg) {
    typeInto(dlg.findChild<QLineEdit*>("Edit_LoginName"), "li");
    typeInto(dlg.findChild<QLineEdit*>("Edit_Password"), "5678");
    clickLogin(dlg);
  });
  QTest::keyClick(&menu, Qt::Key_8);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(menu.statusText(1), "李店长");
  EXPECT_EQ(app().settings.QXFS, "COM2");
  EXPECT_FALSE(app().login.HideCost);  // li may see costs
  EXPECT_EQ(logRows("进入系统(前台)"), 2);
  EXPECT_EQ(testDb().connect()->scalar("select count(*) from GG_LOG where CONTENT=? and BM='0002'",
                                       {QStringLiteral("进入系统(前台)")}).toInt(), 1);

  // Opened and closed: nothing changes.
  whenSwitchShows([](TFormChangeZT& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); });
  QTest::keyClick(&menu, Qt::Key_8, Qt::KeypadModifier);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(logRows("进入系统(前台)"), 2);

  // The fourth wrong password closes the switch, the menu closes and the exit runs once.
  msgs.clear();
  whenSwitchShows([](TFormChangeZT& dlg) {
    auto* password = dlg.findChild<QLineEdit*>("Edit_Password");
    for (const char* pw : {"a", "b", "c", "d"}) {
      typeInto(password, pw);
      clickLogin(dlg);
    }
  });
  QTest::keyClick(&menu, Qt::Key_8);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_TRUE(menu.exited());
  EXPECT_EQ(msgs.texts(), QStringList({kWrongPassword, kWrongPassword, kWrongPassword}));
  EXPECT_EQ(logRows("退出系统(前台)"), 1);
  EXPECT_EQ(app().login.StaffCode, "0002");  // li, who was logged in, made the exit
  EXPECT_FALSE(db().isOpen());
}

TEST_P(ChangeZTTest, ATriedAndUnfinishedSwitchEndsTheRun) {
  formLinks().menu.changeAccountSet = admin::ChangeAccountSet;
  struct Case {
    const char* what;
    std::function<void(TFormChangeZT&)> script;
    QStringList texts;
  } cases[] = {
      {"one wrong password, then Esc",
       [](TFormChangeZT& dlg) {
         typeInto(dlg.findChild<QLineEdit*>("Edit_Password"), "bad");
         clickLogin(dlg);
         QTest::keyClick(&dlg, Qt::Key_Escape);
       },
       {kWrongPassword}},
      {"a connect that failed, then 退出",
       [](TFormChangeZT& dlg) {
         FormDM->ZTConnection.exec("update GG_ZT set DBName1='nosuch', DBType=0");
         dlg.session().reloadAccountSets();
         clickLogin(dlg);
         QTest::mouseClick(dlg.findChild<QPushButton*>("btExit"), Qt::LeftButton);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!db().isOpen()) {
      ASSERT_TRUE(db().open(testDb().params()));
    }
    if (!app().DefaultIni) app().DefaultIni = std::make_unique<IniFile>(appPath() + "Default.ini");
    loginZhang();
    msgs.clear();
    admin::TFormPosMain menu;
    showActive(menu);
    whenSwitchShows(c.script);
    QTest::keyClick(&menu, Qt::Key_8);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(menu.exited());
    EXPECT_EQ(app().login.StaffCode, "0001");  // zhang stayed logged in to the end
    // The exit is logged on his account set, connected again when the switch closed it.
    EXPECT_EQ(testDb().connect()->scalar("select count(*) from GG_LOG where CONTENT=? and BM='0001'",
                                         {QStringLiteral("退出系统(前台)")}).toInt(), 1);
    testDb().connect()->exec("delete from GG_LOG");
    if (c.texts.isEmpty()) {
      EXPECT_EQ(msgs.shown.size(), 1u);  // the missing file
    } else {
      EXPECT_EQ(msgs.texts(), c.texts);
    }
  }
}

// ---------------------------------------------------------------- what the account-set editor leaves behind

TEST_P(ChangeZTTest, WhateverTheEditorDidTheMenuGoesOnWithItsOwnAccountSet) {
  QString err;
  db::ConnectParams other;
  other.file = appPath() + "DATA/other.db";
  ASSERT_TRUE(admin::createFileAccountSet(other.file, true, &err)) << err.toStdString();
  listAccountSet(FormDM->ZTConnection, 2, "第二账套", other, 0, 0);
  // A server row on the account set's own server, opened by the editor as "sa".
  std::string why;
  db::ConnectParams server;
  const bool haveServer = test::ensureSaRole(&why) && test::postgresAvailable(&server, &why);
  if (haveServer) {
    if (engine() == db::Engine::PostgreSQL) server.database = testDb().params().database;
    server.user = "sa";
    listAccountSet(FormDM->ZTConnection, 3, "服务器账套", server, 0, 0);
  }
  struct Case {
    const char* what;
    std::function<bool(admin::ZTSetup&)> edit;
    bool server;
  } cases[] = {
      {"the upgrade opened on another account set and cancelled",
       [](admin::ZTSetup& s) {
         s.setCurrent(1);
         return s.connectForUpgrade();
       },
       false},
      {"another account set compacted",
       [this](admin::ZTSetup& s) {
         s.setCurrent(1);
         msgs.answers = {ui::Answer::Yes};
         return s.compactDatabase();
       },
       false},
      {"the server logins of a server row",
       [](admin::ZTSetup& s) {
         s.setCurrent(2);
         return s.connectForUserManager();
       },
       true},
  };
  formLinks().menu.changeAccountSet = admin::ChangeAccountSet;
  const db::ConnectParams own = testDb().params();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.server && !haveServer) {
      ADD_FAILURE() << "no server: " << why;
      continue;
    }
    bool edited = false;
    formLinks().accountSetEditor = [&c, &edited](QWidget* w) {
      admin::ZTSetup s(w);
      ASSERT_TRUE(s.open());
      edited = c.edit(s);
      s.close();
    };
    loginZhang();
    msgs.clear();
    admin::TFormPosMain menu;
    showActive(menu);
    whenSwitchShows([](TFormChangeZT& dlg) {
      QTest::mouseClick(dlg.findChild<QPushButton*>("btAccount"), Qt::LeftButton);
      QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    QTest::keyClick(&menu, Qt::Key_8);
    formLinks().accountSetEditor = nullptr;
    EXPECT_TRUE(edited) << msgs.lastText().toStdString();
    EXPECT_TRUE(menu.isVisible());
    // Connected to zhang's account set as the login connected it, not as the editor left it.
    ASSERT_TRUE(db().isOpen());
    EXPECT_EQ(db().engine(), own.engine);
    EXPECT_EQ(db().params().file, own.file);
    EXPECT_EQ(db().params().database, own.database);
    EXPECT_EQ(db().params().user, own.user);
    EXPECT_EQ(app().login.StaffCode, "0001");
    WriteLog("after the switch");
    EXPECT_EQ(testDb().connect()->scalar("select count(*) from GG_LOG where CONTENT='after the switch' and BM='0001'").toInt(), 1);
    testDb().connect()->exec("delete from GG_LOG");
    menu.hide();
  }
}

TEST_P(ChangeZTTest, ASwitchThatCannotReachItsOwnAccountSetAgainEndsAsAFailedOne) {
  // The till had lost its account set when the switch opened, and it cannot be reached again.
  db::ConnectParams gone = testDb().params();
  if (engine() == db::Engine::PostgreSQL) gone.database = "till_no_such_database";
  else gone.file = appPath() + "gone/zt.db";
  EXPECT_FALSE(db().open(gone));
  AccountSetSwitch s;
  // Left as it was: nothing to do.
  EXPECT_TRUE(s.restoreConnection());
  EXPECT_EQ(s.result(), 0);
  // The editor connected somewhere else.
  ASSERT_TRUE(db().open(testDb().params()));
  EXPECT_FALSE(s.restoreConnection());
  EXPECT_EQ(s.result(), 1);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.lastText().startsWith("数据库连接失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.shown.back().title, "提示：");
}

INSTANTIATE_TEST_SUITE_P(Engines, ChangeZTTest, TILL_ENGINES);

}  // namespace
