// The login without widgets: the operator check as a table of cases on both engines, the
// three-misses rule, DocNoInfix, remembered logins, the settings written after a login, the
// version stop, the password rules of server logins against real PostgreSQL roles, file paths and
// the connection progress against a server that never answers.

#include "admin/accountsets/DemoAccountSet.h"
#include "admin/login/Login.h"
#include "core/AppPaths.h"
#include "core/db/Schema.h"
#include "core/text/StoredText.h"
#include "tests/admin/login/LoginFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>

using namespace till;
using admin::LoginSession;
using LoginOutcome = admin::LoginSession::Outcome;
using till::test::connectSession;
using till::test::listAccountSet;
using till::test::LoginTest;
using db::Engine;

namespace {

// Turns an outcome into its name, so that EXPECT_STREQ prints readable names on a mismatch. "?" is
// returned for any value outside the four cases.
const char* loginOutcomeName(LoginOutcome o) {
  switch (o) {
    case LoginOutcome::LoggedIn: return "LoggedIn";
    case LoginOutcome::Refused: return "Refused";
    case LoginOutcome::Cancelled: return "Cancelled";
    case LoginOutcome::Stopped: return "Stopped";
  }
  return "?";
}

// Each row is one login attempt on a freshly connected session. The rows show that login names
// ignore case while passwords keep it, that a login name is matched before another staff member's
// code, and that a stopped staff member is refused before the password is checked.
TEST_P(LoginTest, OperatorCheckAsATable) {
  struct Case {
    const char* login;
    const char* password;
    LoginOutcome outcome;
    const char* message;  // the one warning shown, "" for none
    const char* staffCode;
    const char* loginName;
  } cases[] = {
      {"ADMIN", "8888", LoginOutcome::LoggedIn, "", "000", "admin"},  // default password while AdminPassword is empty
      {"admin", "8889", LoginOutcome::Refused, "[登录密码]不正确,请重新填写!", "", ""},
      {"zhang", "1234", LoginOutcome::LoggedIn, "", "0001", "zhang"},
      {"ZHANG", "1234", LoginOutcome::LoggedIn, "", "0001", "ZHANG"},  // login names ignore case
      {"0001", "1234", LoginOutcome::LoggedIn, "", "0001", "0001"},    // the staff code logs in too
      {"0002", "Zz44", LoginOutcome::LoggedIn, "", "0014", "0002"},    // a login name beats another's code
      {"0002", "5678", LoginOutcome::Refused, "[登录密码]不正确,请重新填写!", "", ""},
      {"0014", "zz44", LoginOutcome::Refused, "[登录密码]不正确,请重新填写!", "", ""},  // passwords keep their case
      {"wang", "0000", LoginOutcome::Refused, "员工[王离职]已停止使用!", "", ""},
      {"wang", "bad", LoginOutcome::Refused, "员工[王离职]已停止使用!", "", ""},  // before the password
      {"nobody", "x", LoginOutcome::Refused, "[登录名称]不存在,请重新填写!", "", ""},
      {"", "x", LoginOutcome::Refused, "[登录名称]还没有填写呢!", "", ""},
  };
  // Every case starts from a cleared app state and an empty message list, so a case cannot lean on
  // the login state left by the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + " / " + c.password);
    resetAppState();
    msgs.clear();
    EXPECT_STREQ(loginOutcomeName(loginOnce(QString::fromUtf8(c.login), QString::fromUtf8(c.password), false)),
                 loginOutcomeName(c.outcome));
    // An empty message in a row means that no message at all may be shown.
    if (*c.message) {
      ASSERT_EQ(msgs.shown.size(), 1u);
      EXPECT_EQ(msgs.shown[0].text, QString::fromUtf8(c.message));
      EXPECT_EQ(msgs.shown[0].title, "提示");
      EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
    } else {
      EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
    }
    // A refused attempt leaves no trace in the login state.
    EXPECT_EQ(app().login.StaffCode, QString::fromUtf8(c.staffCode));
    // The login name is kept as typed ("ZHANG" stays in capitals), except for the administrator,
    // whom "ADMIN" stores as "admin".
    EXPECT_EQ(app().login.LoginName, QString::fromUtf8(c.loginName));
    if (c.outcome == LoginOutcome::LoggedIn) {
      EXPECT_EQ(app().login.LoginPassword, QString::fromUtf8(c.password));
      EXPECT_EQ(app().login.AccountSetName, "测试账套");
      // DBType holds the engine's integer value: SQLite gives 0 and PostgreSQL gives 1, as
      // listAccountSet writes them.
      EXPECT_EQ(app().login.DBType, int(engine()));
      EXPECT_EQ(app().BusinessDate, QDate::currentDate());
      // The login name is also written to the Public section of the settings file, for the next
      // start.
      EXPECT_EQ(app().DefaultIni->readString("Public", "LoginName"), QString::fromUtf8(c.loginName));
    } else {
      EXPECT_TRUE(app().login.AccountSetName.isEmpty());
    }
  }
  // The administrator's login wrote nothing into GG_XTBL.
  EXPECT_EQ(db().scalar("select AdminPassword from GG_XTBL").toString(), "");
}

// Login name "0002" belongs to staff 0014 from the fixture, so every field here comes from that
// BM_YG row, not from li's.
TEST_P(LoginTest, StaffLoginFillsTheLoginState) {
  ASSERT_EQ(loginOnce("0002", "Zz44", false), LoginOutcome::LoggedIn);
  const LoginState& l = app().login;
  EXPECT_EQ(l.StaffCode, "0014");
  EXPECT_EQ(l.StaffID, "14");
  EXPECT_EQ(l.StaffName, "赵同号");
  EXPECT_EQ(l.DeptCode, "0102");
  EXPECT_EQ(l.RightsMenu, "'QT_XS'");
  EXPECT_EQ(l.RightsDoc, "'XSD1'");
  EXPECT_EQ(l.RightsDept, "'0102'");
  EXPECT_EQ(l.RightsOther, "'SJTZ'");
  EXPECT_EQ(l.AccountSetType, 1);
  // For SQLite the account-set database is the name under which listedFile linked the test file
  // into DATA; for PostgreSQL it is the database name.
  EXPECT_EQ(l.AccountSetDatabase, engine() == Engine::SQLite ? test::listedFile(testDb().params().file) : testDb().params().database);
  // The settings loader ran for this operator: he lacks SEE_CB, and the company came from GG_XTBL.
  EXPECT_TRUE(l.HideCost);
  EXPECT_EQ(l.CompanyShortName, "演示通讯");
}

// When GG_XTBL.AdminPassword is set, it alone decides, with case kept. When it is empty, the
// Public/DefaultAdminPassword setting replaces 8888, so 8888 is refused once the setting is
// "4321".
TEST_P(LoginTest, AdministratorPasswordFromTheAccountSetOrTheSetting) {
  struct Case { const char* adminPassword; const char* setting; const char* typed; LoginOutcome outcome; } cases[] = {
      {"", "4321", "4321", LoginOutcome::LoggedIn},
      {"", "4321", "8888", LoginOutcome::Refused},
      {"Secret9", "", "8888", LoginOutcome::Refused},
      {"Secret9", "", "Secret9", LoginOutcome::LoggedIn},
      {"Secret9", "", "secret9", LoginOutcome::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.adminPassword) + " / " + c.setting + " / " + c.typed);
    resetAppState();
    db().exec("update GG_XTBL set AdminPassword=?", {QString::fromUtf8(c.adminPassword)});
    // An empty setting in a row means that the key is removed, not that it is stored empty.
    if (*c.setting) app().DefaultIni->writeString("Public", "DefaultAdminPassword", c.setting);
    else app().DefaultIni->deleteKey("Public", "DefaultAdminPassword");
    EXPECT_STREQ(loginOutcomeName(loginOnce("admin", QString::fromUtf8(c.typed), false)), loginOutcomeName(c.outcome));
  }
}

// Wrong passwords are counted per session and across all names. The third returns Cancelled and
// adds no third message.
TEST_P(LoginTest, ThirdWrongPasswordCancelsWithoutAMessage) {
  LoginSession s;
  ASSERT_TRUE(s.openLocal());
  ASSERT_TRUE(connectSession(s));
  EXPECT_EQ(s.checkOperator("zhang", "bad", false), LoginOutcome::Refused);
  EXPECT_EQ(s.checkOperator("admin", "bad", false), LoginOutcome::Refused);  // the counter runs across names
  EXPECT_EQ(msgs.texts(), QStringList({"[登录密码]不正确,请重新填写!", "[登录密码]不正确,请重新填写!"}));
  EXPECT_EQ(s.checkOperator("li", "bad", false), LoginOutcome::Cancelled);
  EXPECT_EQ(msgs.shown.size(), 2u);
  EXPECT_EQ(s.wrongPasswords(), 3);
  EXPECT_TRUE(app().login.StaffCode.isEmpty());
  EXPECT_TRUE(app().login.LoginName.isEmpty());
}

// The second set points at the same test database and is not default. The infix is the engine
// number followed by the set's index, so a PostgreSQL log-in to the second set gives "11".
TEST_P(LoginTest, DocNoInfixForTheFirstAndTheSecondAccountSet) {
  listAccountSet(FormDM->ZTConnection, 2, "第二账套", testDb().params(), 0);
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    resetAppState();
    LoginSession s;
    ASSERT_TRUE(s.openLocal());
    ASSERT_EQ(s.accountSets().size(), 2);
    // Only the first set is listed with Default 1, so it is the one chosen when the session opens.
    EXPECT_EQ(s.defaultIndex(), 0);
    s.chooseAccountSet(index);
    ASSERT_TRUE(connectSession(s));
    ASSERT_EQ(s.checkOperator("admin", "8888", false), LoginOutcome::LoggedIn);
    EXPECT_EQ(app().login.DocNoInfix, QString::number(int(engine())) + QString::number(index));
    EXPECT_EQ(app().login.AccountSetName, index == 0 ? "测试账套" : "第二账套");
  }
}

// Choosing another set drops the connection that was made for the first one, so a check without a
// new connect is refused and leaves no login name.
TEST_P(LoginTest, ChoosingAnotherAccountSetNeedsANewConnect) {
  listAccountSet(FormDM->ZTConnection, 2, "第二账套", testDb().params(), 0);
  LoginSession s;
  ASSERT_TRUE(s.openLocal());
  ASSERT_TRUE(connectSession(s));
  EXPECT_TRUE(s.connected());
  s.chooseAccountSet(1);
  EXPECT_FALSE(s.connected());
  EXPECT_EQ(s.checkOperator("admin", "8888", false), LoginOutcome::Refused);
  EXPECT_TRUE(app().login.LoginName.isEmpty());
}

TEST_P(LoginTest, RememberedPasswordsAreProtected) {
  // Opens a fresh session so that the remembered list is read again from GG_DL. It returns an
  // empty RememberedLogin when staff 0001 has no row.
  const auto rememberedZhang = [] {
    LoginSession s;
    EXPECT_TRUE(s.openLocal());
    for (const admin::RememberedLogin& l : s.remembered())
      if (l.BM == u"0001") return l;
    return admin::RememberedLogin{};
  };
  const auto storedRow = [] {
    return FormDM->ZTConnection.query("select MM, JZMM, DLMC, MC from GG_DL where BM='0001'");
  };
  {
    // An empty list first gets the administrator's row, without a password.
    LoginSession s;
    ASSERT_TRUE(s.openLocal());
    ASSERT_EQ(s.remembered().size(), 1);
    EXPECT_EQ(s.remembered()[0].BM, "000");
    EXPECT_EQ(s.remembered()[0].DLMC, "admin");
    EXPECT_EQ(s.remembered()[0].MC, "管理员");
    EXPECT_TRUE(s.remembered()[0].remembered);
    EXPECT_EQ(s.remembered()[0].password, "");
    ASSERT_TRUE(connectSession(s));
    // The remembered row of staff 0001 keeps the login name as typed ("ZHANG") and takes the staff
    // name from BM_YG.
    ASSERT_EQ(s.checkOperator("ZHANG", "1234", true), LoginOutcome::LoggedIn);
  }
  db::Rows r = storedRow();
  ASSERT_EQ(r.size(), 1);
  // The stored value carries the "ENC1:" prefix and never the plain password.
  EXPECT_TRUE(r.text(0, "MM").startsWith("ENC1:"));
  EXPECT_FALSE(r.text(0, "MM").contains("1234"));
  EXPECT_EQ(r.text(0, "JZMM"), "T");
  EXPECT_EQ(r.text(0, "DLMC"), "ZHANG");
  EXPECT_EQ(r.text(0, "MC"), "张收银");
  admin::RememberedLogin z = rememberedZhang();
  EXPECT_TRUE(z.remembered);
  EXPECT_EQ(z.password, "1234");

  // Unticked: the password is cleared.
  ASSERT_EQ(loginOnce("zhang", "1234", false), LoginOutcome::LoggedIn);
  r = storedRow();
  EXPECT_EQ(r.text(0, "MM"), "");
  EXPECT_EQ(r.text(0, "JZMM"), "F");
  EXPECT_FALSE(rememberedZhang().remembered);

  // A value of the older scrambled form is read, and rewritten protected at the next login.
  FormDM->ZTConnection.exec("update GG_DL set MM=?, JZMM='T' where BM='0001'", {ScrambleText("1234", 0)});
  z = rememberedZhang();
  EXPECT_TRUE(z.remembered);
  EXPECT_EQ(z.password, "1234");
  ASSERT_EQ(loginOnce("zhang", "1234", true), LoginOutcome::LoggedIn);
  EXPECT_TRUE(storedRow().text(0, "MM").startsWith("ENC1:"));

  // A protected value that does not open counts as not remembered.
  FormDM->ZTConnection.exec("update GG_DL set MM=? where BM='0001'",
                            {QString("ENC1:") + QByteArray(60, 'x').toBase64()});
  z = rememberedZhang();
  EXPECT_FALSE(z.remembered);
  EXPECT_EQ(z.password, "");
  EXPECT_EQ(FormDM->ZTConnection.scalar("select count(*) from GG_DL").toInt(), 2);
}

// The confirmation has the title "提示：", Yes/No buttons and No as the default. Answering No leaves
// the single administrator row; Yes empties GG_DL.
TEST_P(LoginTest, ClearingTheListAsksFirst) {
  LoginSession s;
  ASSERT_TRUE(s.openLocal());
  msgs.answers = {ui::Answer::No};
  EXPECT_FALSE(s.askClearRemembered());
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "您确信要清空[登录名称]列表吗?");
  EXPECT_EQ(msgs.shown[0].title, "提示：");
  EXPECT_EQ(msgs.shown[0].buttons, ui::Buttons::YesNo);
  EXPECT_EQ(msgs.shown[0].defaultAnswer, ui::Answer::No);
  EXPECT_EQ(FormDM->ZTConnection.scalar("select count(*) from GG_DL").toInt(), 1);
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(s.askClearRemembered());
  EXPECT_EQ(FormDM->ZTConnection.scalar("select count(*) from GG_DL").toInt(), 0);
}

// After a login the settings file holds the login name (the typed "Admin" is saved as "admin") and
// the account set's LineNo. The OEM keys are written only for SoftType 0, with SoftName taken from
// ProductTitle.
TEST_P(LoginTest, SettingsWrittenAfterTheLogin) {
  db().exec("update GG_XTBL set AdminPassword=''");
  FormDM->ZTConnection.exec("update GG_ZT set LineNo=3");
  for (int softType : {0, 2}) {
    SCOPED_TRACE(softType);
    app().SoftType = softType;
    app().ProductTitle = "测试标题";
    ASSERT_EQ(loginOnce("Admin", "8888", false), LoginOutcome::LoggedIn);
    // The file is read from disk afresh, so the check is on what was written and not on values the
    // app still holds in memory.
    const IniFile ini(app().DefaultIni->fileName());
    EXPECT_EQ(ini.readString("Public", "LoginName"), "admin");
    EXPECT_EQ(ini.readString("Public", "LineNo"), "3");
    EXPECT_EQ(ini.valueExists("OEM", "OemType"), softType == 0);
    EXPECT_EQ(ini.readString("OEM", "VerType"), softType == 0 ? "标准版" : "");
    EXPECT_EQ(ini.readString("OEM", "SoftName"), softType == 0 ? "测试标题" : "");
  }
}

// A database whose SoftVersion is newer than the program stops the login. CloseDatabase also drops
// the settings file, so DefaultIni is null.
TEST_P(LoginTest, NewerDatabaseStopsTheLogin) {
  db().exec("update GG_XTBL set SoftVersion='Ver99.0101'");
  EXPECT_EQ(loginOnce("admin", "8888", false), LoginOutcome::Stopped);
  EXPECT_EQ(msgs.lastText(), "当前软件版本过低！\r为了保证数据的一致性，请您升级到最新版本。");
  EXPECT_FALSE(db().isOpen());  // CloseDatabase ran
  EXPECT_EQ(app().DefaultIni, nullptr);
}

// Runs every LoginTest case once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, LoginTest, TILL_ENGINES);

// ---------------------------------------------------------------- server logins with real roles

class ServerLoginTest : public LoginTest {};

// Creates real PostgreSQL roles to check how the stored password becomes the one sent to the
// server. A user name containing "md5" sends its MD5 digest, one with "_com" sends the prefix plus
// the password, and "MD5" in capitals triggers neither.
TEST_P(ServerLoginTest, PasswordRulesAgainstRealRoles) {
  static int seq = 0;
  // The process id plus a per-process counter keeps the role names apart between parallel runs and
  // repeated runs of this test.
  const QString tag = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++seq);
  struct Role { QString name; QString serverPassword; QString stored; };
  const QList<Role> roles = {
      {"till_md5_" + tag, MD5Hex("Pw1"), "Pw1"},                          // "md5": the digest is the password
      {"till_shop_com_" + tag, admin::SqlPasswordPrefix() + "Pw2", "Pw2"},  // "_com": prefix + password
      {"till_MD5_" + tag, "Pw3", "Pw3"},                                  // "MD5" in capitals: no digest
  };
  // The destructor drops the roles even when an ASSERT leaves the test early. DROP OWNED comes
  // first, so the granted rights no longer stand in the way of DROP ROLE.
  struct Cleanup {
    db::Database& admin;
    const QList<Role>& roles;
    ~Cleanup() {
      for (const Role& r : roles) {
        admin.tryExec("DROP OWNED BY " + db::quotePgIdentifier(r.name));
        admin.tryExec("DROP ROLE IF EXISTS " + db::quotePgIdentifier(r.name));
      }
    }
  };
  std::unique_ptr<db::Database> adminDb = testDb().connect();
  Cleanup cleanup{*adminDb, roles};
  for (const Role& r : roles) {
    const QString role = db::quotePgIdentifier(r.name);
    // Each role gets a login with the server-side form of the password and rights on every table
    // and sequence that exists in the public schema.
    adminDb->exec("CREATE ROLE " + role + " LOGIN PASSWORD '" + r.serverPassword + "'");
    adminDb->exec("GRANT ALL ON ALL TABLES IN SCHEMA public TO " + role);
    adminDb->exec("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO " + role);
  }
  for (const Role& r : roles) {
    SCOPED_TRACE(r.name.toStdString());
    resetAppState();
    msgs.clear();
    // Every listed account set is switched to this role, with the plain password stored in
    // protected form, as the account-set manager stores it.
    FormDM->ZTConnection.exec("update GG_ZT set UserID=?, UserPass=?", {r.name, SecretStore::instance().protect(r.stored)});
    LoginSession s;
    ASSERT_TRUE(s.openLocal());
    ASSERT_TRUE(connectSession(s)) << msgs.lastText().toStdString();
    // current_user shows that the connection really runs as the role and not as the test's admin
    // user.
    EXPECT_EQ(db().scalar("select current_user").toString(), r.name);
    EXPECT_EQ(s.checkOperator("zhang", "1234", false), LoginOutcome::LoggedIn);

    // A wrong stored password is refused by the server, and no password reaches the message.
    FormDM->ZTConnection.exec("update GG_ZT set UserPass=?", {SecretStore::instance().protect("Wrong7")});
    msgs.clear();
    LoginSession wrong;
    ASSERT_TRUE(wrong.openLocal());
    EXPECT_FALSE(connectSession(wrong));
    ASSERT_EQ(msgs.shown.size(), 1u);
    const QString m = msgs.shown[0].text;
    EXPECT_TRUE(m.startsWith("数据库连接失败！原因：")) << m.toStdString();
    // In the program's words; the server's own text is in the log.
    EXPECT_EQ(m, "数据库连接失败！原因：数据库服务器拒绝了登录名或密码，请检查连接所用的登录名和密码！");
    EXPECT_FALSE(m.contains("password authentication failed")) << m.toStdString();
    // Neither the wrong password, its digest, the stored password nor the server-side password may
    // appear in the message.
    for (const QString& secret : {QString("Wrong7"), MD5Hex("Wrong7"), r.stored, r.serverPassword})
      EXPECT_FALSE(m.contains(secret)) << m.toStdString();
    // A refused connect leaves the account-set database closed.
    EXPECT_FALSE(db().isOpen());
  }
}

// A login that may not read a table of the account set (the server hides such a table from
// information_schema) is told that it lacks the right, naming the table, not sent to upgrade an
// account set that has everything; with the right it logs in.
TEST_P(ServerLoginTest, ALoginWithoutTheRightOnATableIsToldSoNotSentToUpgrade) {
  // A role that lacks the right on a single table must be told which table is missing, not be sent
  // to upgrade the account set.
  const QString role = QStringLiteral("till_noright_%1").arg(QCoreApplication::applicationPid());
  const QString quoted = db::quotePgIdentifier(role);
  std::unique_ptr<db::Database> adminDb = testDb().connect();
  struct Cleanup {
    db::Database& admin;
    QString quoted;
    ~Cleanup() {
      admin.tryExec("DROP OWNED BY " + quoted);
      admin.tryExec("DROP ROLE IF EXISTS " + quoted);
    }
  } cleanup{*adminDb, quoted};
  adminDb->exec("CREATE ROLE " + quoted + " LOGIN PASSWORD 'Pw-right1'");
  adminDb->exec("GRANT ALL ON ALL TABLES IN SCHEMA public TO " + quoted);
  adminDb->exec("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO " + quoted);
  // Only RKD_MX is taken away, so the message names exactly that table.
  adminDb->exec("REVOKE ALL ON RKD_MX FROM " + quoted);
  FormDM->ZTConnection.exec("update GG_ZT set UserID=?, UserPass=?", {role, SecretStore::instance().protect("Pw-right1")});
  LoginSession s;
  ASSERT_TRUE(s.openLocal());
  msgs.clear();
  EXPECT_FALSE(connectSession(s));
  EXPECT_EQ(msgs.texts(), QStringList{"当前所选账套的登录名[" + role + "]没有使用数据库中这些表的权限（RKD_MX），不能登录！\r\r"
                                      "请数据库服务器的管理员给这个登录名授权，或在[账套管理]中改用有权限的登录名。"});
  EXPECT_FALSE(db().isOpen());
  // Once the right is granted back, a new session connects as the role without any other change.
  adminDb->exec("GRANT ALL ON RKD_MX TO " + quoted);
  msgs.clear();
  LoginSession again;
  ASSERT_TRUE(again.openLocal());
  EXPECT_TRUE(connectSession(again)) << msgs.lastText().toStdString();
  EXPECT_EQ(db().scalar("select current_user").toString(), role);
}

// These cases need real roles, so they run on PostgreSQL alone, with the suite named through
// engineName.
INSTANTIATE_TEST_SUITE_P(Server, ServerLoginTest, testing::Values(Engine::PostgreSQL), till::test::engineName);

// ---------------------------------------------------------------- without an account-set database

class LoginLocalTest : public testing::Test {
 protected:
  // No account-set database is set up here: each test lists its own account sets in the local file
  // and points the global FormDM at this fixture's data module.
  void SetUp() override {
    FormDM = &dm;
    QString err;
    ASSERT_TRUE(dm.openLocalFile(&err)) << err.toStdString();
  }
  void TearDown() override {
    dm.closeLocalFile();
    // A connect in a test may have opened MainConnection, so it is closed before FormDM is
    // cleared.
    dm.MainConnection.close();
    FormDM = nullptr;
  }
  // Lists a single server account set at XH 1, marked as default. server has the form "host,port".
  void listServer(const QString& server, int timeOut) {
    dm.ZTConnection.exec("insert into GG_ZT(XH, MC, DBType, DBName2, ServerName, UserID, TimeOut, \"Default\", ZTType) "
                         "values(1, '远程账套', 1, 'shop', ?, 'till', ?, 1, 1)",
                         {server, timeOut});
  }
  // The percents shown while connecting, and whether the connect ended with a connection.
  QList<int> connectAndRecord(LoginSession& s, bool* ok) {
    // The spy is made before the connect, so the first progress value (0) is also recorded. The
    // wait of 60 s covers the fifteen-second case.
    QSignalSpy progress(&s, &LoginSession::progress);
    *ok = connectSession(s, 60000);
    QList<int> shown;
    for (const QList<QVariant>& p : progress) shown << p.first().toInt();
    return shown;
  }

  // scope is declared first, so it is built before dm and msgs and torn down after them.
  test::AppStateScope scope;
  TFormDM dm;
  ui::ScopedRecordingMessages msgs;
};

TEST_F(LoginLocalTest, SilentServerRunsThePercentThenTimesOut) {
  QTcpServer silent;  // accepts connections and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  listServer(QStringLiteral("127.0.0.1,%1").arg(silent.serverPort()), 2);
  LoginSession s;
  ASSERT_TRUE(s.openLocal());
  bool ok = true;
  // A TimeOut of 2 gives one tick in between: 0, then 1 × 100 / 2 = 50, then 100 when the time
  // runs out.
  EXPECT_EQ(connectAndRecord(s, &ok), QList<int>({0, 50, 100}));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(s.connected());
  EXPECT_EQ(msgs.texts(), QStringList{"数据库连接失败！原因：连接服务器超时(2秒)"});
  EXPECT_FALSE(dm.MainConnection.isOpen());
}

// A TimeOut below 1 is read as 15 seconds. The shorter tick interval speeds up the test only; the
// message still says 15秒.
TEST_F(LoginLocalTest, TimeOutBelowOneMeansFifteenSeconds) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  listServer(QStringLiteral("127.0.0.1,%1").arg(silent.serverPort()), 0);
  LoginSession s;
  ASSERT_TRUE(s.openLocal());
  s.connector().setTickInterval(10);
  bool ok = true;
  const QList<int> shown = connectAndRecord(s, &ok);
  // The percent after k ticks is k × 100 / 15, rounded down: tick 1 gives 6 and tick 14 gives 93.
  ASSERT_EQ(shown.size(), 16);  // 0, then 14 ticks, then 100 at the fifteenth
  EXPECT_EQ(shown[1], 6);
  EXPECT_EQ(shown[14], 93);
  EXPECT_EQ(shown.last(), 100);
  EXPECT_EQ(msgs.texts(), QStringList{"数据库连接失败！原因：连接服务器超时(15秒)"});
}

// Nothing listens on the port any more, so the server refuses at once. The progress jumps from 0
// straight to 100, and the message names the likely causes.
TEST_F(LoginLocalTest, RefusedServerFailsAtOnceWithTheReason) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();  // nothing listens there any more
  listServer(QStringLiteral("127.0.0.1,%1").arg(port), 30);
  LoginSession s;
  ASSERT_TRUE(s.openLocal());
  bool ok = true;
  EXPECT_EQ(connectAndRecord(s, &ok), QList<int>({0, 100}));
  EXPECT_FALSE(ok);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "数据库连接失败！原因：无法连接到数据库服务器，请检查网络、服务器地址和端口，以及数据库服务是否已经启动！");
}

// A file account set that is damaged (here no database at all) is said in the program's words;
// the engine's own text goes to the log.
TEST_F(LoginLocalTest, ADamagedFileAccountSetIsSaidInThePlainWords) {
  // Fills the file with bytes computed from each index, so it is 8192 bytes long yet is no
  // database.
  QFile f(dataDir() + "broken.db");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QByteArray noise(8192, '\0');
  for (int i = 0; i < noise.size(); ++i) noise[i] = char(0x5A ^ (i * 13));
  f.write(noise);
  f.close();
  // The bare name 'broken' is resolved to broken.db in DATA, which is the file written above.
  dm.ZTConnection.exec("insert into GG_ZT(XH, MC, DBType, DBName1, TimeOut, \"Default\", ZTType) "
                       "values(1, '文件账套', 0, 'broken', 15, 1, 1)");
  LoginSession s;
  ASSERT_TRUE(s.openLocal());
  bool ok = true;
  connectAndRecord(s, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(msgs.texts(), QStringList{"数据库连接失败！原因：" + db::Database::damagedFileText()});
}

// Shows how DBName1 becomes a file path, with ".db" added, "data" read as the DATA folder and "\"
// read as "/". Names that are empty, missing, outside the data root or equal to the local file are
// refused with a how-to message.
TEST_F(LoginLocalTest, FileAccountSets) {
  ASSERT_TRUE(QDir().mkpath(app().AppPath + "sub"));
  QString err;
  ASSERT_TRUE(admin::createFileAccountSet(dataDir() + "shop.db", true, &err)) << err.toStdString();
  ASSERT_TRUE(admin::createFileAccountSet(app().AppPath + "sub/branch.db", true, &err)) << err.toStdString();
  const QString howTo = "请在当前窗口中点击[账套]按钮，在弹出的[账套管理]窗口中选中当前账套，然后点击[浏览]按钮选择。";
  struct Case { QString dbName1; QString message; QString opened; } cases[] = {
      {"", "当前所选账套没有配置数据库文件！\r\r" + howTo, ""},
      {"nosuch", "当前所选账套配置的数据库文件[" + dataDir() + "nosuch.db]不存在！\r\r" + howTo, ""},
      {"shop", "", dataDir() + "shop.db"},        // a bare name lives in DATA, ".db" is added
      {"shop.db", "", dataDir() + "shop.db"},
      {"data\\shop", "", dataDir() + "shop.db"},  // "data" is the DATA folder, "\" reads as "/"
      {"sub/branch.db", "", app().AppPath + "sub/branch.db"},
      {app().AppPath + "sub/branch.db", "", app().AppPath + "sub/branch.db"},
      // Never another file than the one listed: one outside the data root (even with a file of
      // its name in DATA) is refused, and so is the local file.
      {"/srv/till/shop.db",
       "数据库文件[/srv/till/shop.db]不在本机的数据目录[" + app().AppPath +
           "]之内！\r\r账套的数据库文件只能放在数据目录之内（通常是其中的DATA文件夹），请把文件移到那里，再重新选择。\r\r" + howTo,
       ""},
      {"zt", "数据库文件[" + localFilePath() + "]是本机的账套列表文件，不能用作账套的数据库！请换一个文件名。\r\r" + howTo, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dbName1.toStdString());
    resetAppState();
    msgs.clear();
    // Each case leaves exactly one account set listed, which makes it the default.
    dm.ZTConnection.exec("delete from GG_ZT");
    dm.ZTConnection.exec("insert into GG_ZT(XH, MC, DBType, DBName1, TimeOut, \"Default\", ZTType) "
                         "values(1, '文件账套', 0, ?, 15, 1, 1)",
                         {c.dbName1});
    LoginSession s;
    ASSERT_TRUE(s.openLocal());
    bool ok = false;
    const QList<int> shown = connectAndRecord(s, &ok);
    if (!c.message.isEmpty()) {
      EXPECT_FALSE(ok);
      // Refused paths are caught before a connect starts, so no progress value is sent at all.
      EXPECT_TRUE(shown.isEmpty());
      EXPECT_EQ(msgs.texts(), QStringList{c.message});
      continue;
    }
    ASSERT_TRUE(ok) << msgs.lastText().toStdString();
    EXPECT_EQ(shown, QList<int>({0, 100}));  // a file opens at once
    EXPECT_EQ(dm.MainConnection.params().file, c.opened);
    ASSERT_EQ(s.checkOperator("admin", "8888", false), LoginOutcome::LoggedIn);
    EXPECT_EQ(app().login.AccountSetDatabase, c.opened);
    // "00" is SQLite (engine 0) followed by the first set's index, 0.
    EXPECT_EQ(app().login.DocNoInfix, "00");
  }
}

// Only the plan built from an account set is checked here; no connection is made. Host spaces are
// trimmed and the host is lowercased, port 5432 is the default, and the "P#" setting is the prefix
// for "_com" users. A stored value that does not open, or an empty user, sends no password.
TEST_F(LoginLocalTest, ServerConnectionParameters) {
  app().DefaultIni->writeString("Public", "SqlPasswordPrefix", "P#");
  struct Case {
    QString server, user, stored;
    QString host;
    int port;
    QString password;
    QString message;
  } cases[] = {
      {" DB.Example ,6543", "shop_md5", SecretStore::instance().protect("pw"), "db.example", 6543, MD5Hex("pw"), ""},
      {"10.0.0.5", "shop_com", SecretStore::instance().protect("pw"), "10.0.0.5", 5432, "P#pw", ""},
      {"10.0.0.5", "shop_md5_com", "pw", "10.0.0.5", 5432, MD5Hex("pw"), ""},  // a plain stored value is used
      {"10.0.0.5", "shop_MD5", "pw", "10.0.0.5", 5432, "pw", ""},
      {"10.0.0.5", "shop", "ENC1:" + QByteArray(60, 'y').toBase64(), "10.0.0.5", 5432, "", ""},  // does not open
      {"10.0.0.5", "", SecretStore::instance().protect("pw"), "10.0.0.5", 5432, "", ""},  // the system user
      {"10.0.0.5,x", "shop", "pw", "", 0, "", "当前所选账套的服务器[10.0.0.5,x]端口不正确！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.server + " / " + c.user).toStdString());
    admin::AccountSet set;
    set.DBType = 1;
    set.ServerName = c.server;
    set.UserID = c.user;
    set.UserPass = c.stored;
    set.DBName2 = "shopdb";
    // TimeOut 0 turns into a connect timeout of 15 seconds in every Ready case.
    set.TimeOut = 0;
    const admin::ConnectPlan plan = admin::planConnect(set);
    if (!c.message.isEmpty()) {
      EXPECT_EQ(plan.kind, admin::ConnectPlan::Kind::Refused);
      EXPECT_EQ(plan.message, c.message);
      continue;
    }
    ASSERT_EQ(plan.kind, admin::ConnectPlan::Kind::Ready);
    EXPECT_EQ(plan.params.engine, Engine::PostgreSQL);
    EXPECT_EQ(plan.params.host, c.host);
    EXPECT_EQ(plan.params.port, c.port);
    EXPECT_EQ(plan.params.user, c.user);
    EXPECT_EQ(plan.params.password, c.password);
    EXPECT_EQ(plan.params.database, "shopdb");
    EXPECT_EQ(plan.params.connectTimeoutSec, 15);
    EXPECT_EQ(plan.database, "shopdb");
  }
}

// An empty local file (new, or emptied to nothing) leaves nothing to log in to: that is said.
TEST_F(LoginLocalTest, AnEmptyAccountSetListIsSaid) {
  // This recorder shadows the fixture's member, and the test reads only this one.
  ui::ScopedRecordingMessages msgs;
  // The local file is closed before it is truncated to zero bytes, so that openLocal starts from
  // an empty file.
  dm.closeLocalFile();
  QFile file(localFilePath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.close();
  LoginSession s;
  // An empty file still opens; the message below, and not a failure, tells that there is nothing
  // to log in to.
  ASSERT_TRUE(s.openLocal());
  EXPECT_TRUE(s.accountSets().isEmpty());
  EXPECT_EQ(msgs.texts(), QStringList{"还没有任何账套！\r\r请在当前窗口中点击[账套]按钮，在弹出的[账套管理]窗口中新建账套。"});
  // With an account set listed nothing is said.
  dm.ZTConnection.exec("insert into GG_ZT(XH, MC) values(1, 'A')");
  msgs.clear();
  // Reloading the list after a row is added shows no message.
  ASSERT_TRUE(s.reloadAccountSets());
  EXPECT_EQ(s.accountSets().size(), 1);
  EXPECT_TRUE(msgs.shown.empty());
}

// The sets come back sorted by XH, whatever order they were inserted in. Of the two marked as
// default, the later one in that order (index 1, "B") wins. A's 2009 date comes back as today,
// while B's 2012 date is kept.
TEST_F(LoginLocalTest, AccountSetListDatesOldRowsAndPicksTheLastDefault) {
  dm.ZTConnection.exec("insert into GG_ZT(XH, MC, RQ, \"Default\") values(1, 'A', '2009-05-01 00:00:00', 1)");
  dm.ZTConnection.exec("insert into GG_ZT(XH, MC, RQ, \"Default\") values(3, 'C', '2015-05-01 00:00:00', 0)");
  dm.ZTConnection.exec("insert into GG_ZT(XH, MC, RQ, \"Default\") values(2, 'B', '2012-05-01 00:00:00', 1)");
  // Starting from -2 shows that loadAccountSets really writes the default index.
  int def = -2;
  const QList<admin::AccountSet> sets = admin::loadAccountSets(dm.ZTConnection, &def);
  ASSERT_EQ(sets.size(), 3);
  EXPECT_EQ(sets[0].MC, "A");
  EXPECT_EQ(sets[1].MC, "B");
  EXPECT_EQ(sets[2].MC, "C");
  EXPECT_EQ(def, 1);
  EXPECT_EQ(sets[0].RQ.date(), QDate::currentDate());
  EXPECT_EQ(sets[1].RQ.date(), QDate(2012, 5, 1));
}

}  // namespace
