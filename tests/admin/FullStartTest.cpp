// The real program started as a process, offscreen, with a data root of its own: the login form
// appears, a scripted login (--test-drive) reaches the main menu, Esc ends the run cleanly with
// its log rows. Once on the demo account set the program creates itself, once on each engine's
// test database listed in the local file beforehand.

#include "tests/admin/login/LoginFixture.h"

#include <QDir>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

using namespace till;
using till::test::LoginTest;

namespace {

struct ProcessRun {
  int exitCode = -1;
  QString out;
  QString err;
};

ProcessRun runTill(const QString& home, const QStringList& extra, const QString& login, const QString& password) {
  QTemporaryDir runtime;  // the single-instance lock of this run only
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  // The same secret key as this test program, so account-set passwords it stored can be read.
  env.insert("XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME"));
  env.insert("TILL_DRIVE_LOGIN", login);
  env.insert("TILL_DRIVE_PASSWORD", password);
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(TILL_EXECUTABLE, QStringList{"--home", home, "--test-drive"} + extra);
  ProcessRun r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

TEST(FullStart, ASecondCopyIsRefused) {
  QTemporaryDir home, runtime;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  // The first copy waits at its login form.
  QProcess first;
  first.setProcessEnvironment(env);
  first.start(TILL_EXECUTABLE, QStringList{"--home", home.path(), "--demo"});
  ASSERT_TRUE(first.waitForStarted());
  // Its lock is taken before the login form shows; wait until the lock file is there.
  for (int i = 0; i < 200 && QDir(runtime.path()).entryList({"*.lock"}, QDir::Files | QDir::Hidden).isEmpty(); ++i)
    QThread::msleep(50);
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(TILL_EXECUTABLE, QStringList{"--home", home.path(), "--test-drive"});
  ASSERT_TRUE(second.waitForFinished(30000));
  const QString out = QString::fromUtf8(second.readAllStandardOutput());
  EXPECT_NE(second.exitCode(), 0);
  EXPECT_TRUE(out.contains("drive: message: 程序已经运行!")) << out.toStdString();
  EXPECT_FALSE(out.contains("login form shown")) << out.toStdString();
  first.kill();
  first.waitForFinished();
}

int logRows(db::Database& d, const QString& content) {
  return d.scalar("select count(*) from GG_LOG where CONTENT=?", {content}).toInt();
}

TEST(FullStart, DemoAccountSetAsAdministratorAndAsCashier) {
  struct Case { const char* login; const char* password; const char* staffName; bool reachesMenu; } cases[] = {
      {"admin", "8888", "管理员", true},
      {"zhang", "1234", "张收银", true},
      {"zhang", "4321", "", false},
  };
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + " / " + c.password);
    const ProcessRun r = runTill(home.path(), {"--demo"}, c.login, c.password);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("drive: login form shown: 手机连锁零售管理系统[连锁版]-前台销售 Ver24.0312"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("drive: account set: 演示账套")) << r.out.toStdString();
    EXPECT_EQ(r.out.contains("drive: main menu shown: "), c.reachesMenu) << r.out.toStdString();
    if (c.reachesMenu) {
      EXPECT_TRUE(r.out.contains(QString(" | 演示账套 | ") + c.staffName + " | ")) << r.out.toStdString();
    } else {
      EXPECT_TRUE(r.out.contains("drive: message: [登录密码]不正确,请重新填写!")) << r.out.toStdString();
      EXPECT_TRUE(r.out.contains("drive: login refused")) << r.out.toStdString();
    }
    EXPECT_FALSE(r.out.contains(c.password) || r.err.contains(c.password));
  }
  db::Database demo;
  db::ConnectParams p;
  p.file = home.path() + "/DATA/demo.db";
  ASSERT_TRUE(demo.open(p));
  EXPECT_EQ(logRows(demo, "进入系统(前台)"), 2);
  EXPECT_EQ(logRows(demo, "退出系统(前台)"), 2);
  EXPECT_EQ(demo.scalar("select count(*) from GG_LOG where BM='0001' and MC='张收银'").toInt(), 2);
  const IniFile ini(home.path() + "/Default.ini");
  EXPECT_EQ(ini.readString("Public", "LoginName"), "zhang");
  // The demo's till works as a shop's: cash by default, a receipt after each sale.
  EXPECT_EQ(ini.readString("Public", "JSFS"), "01");
  EXPECT_TRUE(ini.readBool("POS", "DY"));
  EXPECT_TRUE(ini.valueExists("Update1", "URL"));
  EXPECT_TRUE(ini.valueExists("Update2", "URL"));
}

// The test database listed in the local file of the fixture's data root, logged in by the program.
class FullStartTest : public LoginTest {};

TEST_P(FullStartTest, ListedAccountSetOnEachEngine) {
  FormDM->closeLocalFile();
  const ProcessRun r = runTill(appPath(), {}, "li", "5678");
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("drive: account set: 测试账套")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("drive: main menu shown: ")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(" | 测试账套 | 李店长 | ")) << r.out.toStdString();
  EXPECT_FALSE(r.out.contains("drive: message: ")) << r.out.toStdString();
  EXPECT_EQ(logRows(db(), "进入系统(前台)"), 1);
  EXPECT_EQ(logRows(db(), "退出系统(前台)"), 1);
  EXPECT_EQ(db().scalar("select count(*) from GG_LOG where BM='0002'").toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, FullStartTest, TILL_ENGINES);

}  // namespace
