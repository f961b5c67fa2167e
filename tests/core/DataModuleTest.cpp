// The data module's program-wide routines: start identity, skin choice, service lines, the
// server-address lookup against a loopback web service, host address and the local file.

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Catalogue.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrlQuery>

using namespace till;
using till::test::AppStateScope;
using till::test::LoopbackHttpServer;

namespace {

// The process id in the title gives each running test process its own name, so copies of this test
// run at once do not refuse each other. InitSoftInfo succeeds once, and a second call with the
// same title and role returns false and shows one message. After ReleaseSingleInstance the same
// call succeeds again.
TEST(StartIdentity, SecondCopyIsRefusedAndBadSoftTypeEnds) {
  AppStateScope scope;
  ui::ScopedRecordingMessages msgs;
  app().DefaultIni->writeString("Public", "SoftName1", QString("测试前台%1").arg(QCoreApplication::applicationPid()));
  app().DefaultIni->writeInteger("Public", "SoftType", 1);
  // A SoftType of 1 is accepted and copied into app().SoftType. The product title ends with the
  // configured SoftName1, and no message box is shown.
  ASSERT_TRUE(InitSoftInfo("前台"));
  EXPECT_EQ(app().SoftType, 1);
  EXPECT_TRUE(app().ProductTitle.endsWith(QString("测试前台%1").arg(QCoreApplication::applicationPid())));
  EXPECT_TRUE(msgs.shown.empty());
  // The same title and role again: refused with the message.
  EXPECT_FALSE(InitSoftInfo("前台"));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "程序已经运行!");
  EXPECT_EQ(msgs.shown[0].title, "提示");
  // This drops the hold taken by the first successful call. Without it the third call would be
  // refused just as the second was.
  ReleaseSingleInstance();
  EXPECT_TRUE(InitSoftInfo("前台"));
  // Releasing again leaves no hold behind for the SoftType 3 case below or for later tests.
  ReleaseSingleInstance();

  msgs.clear();
  // A SoftType of 3 makes InitSoftInfo return false with no message. The duplicate-copy case
  // returns false with a message, so the message count tells the two failures apart.
  app().DefaultIni->writeInteger("Public", "SoftType", 3);
  EXPECT_FALSE(InitSoftInfo("前台"));
  EXPECT_TRUE(msgs.shown.empty());  // ends without a message box
}

TEST(Skin, VariantsZeroAndOneShareTheFirstSkin) {
  EXPECT_EQ(skinIndexFor(0), 0);
  EXPECT_EQ(skinIndexFor(1), 0);
  EXPECT_EQ(skinIndexFor(2), 1);
}

TEST(ServiceLine, LinesAsATable) {
  AppStateScope scope;
  for (int i = 1; i <= 5; ++i) app().DefaultIni->writeString("Public", QString("ServiceLineURL%1").arg(i), QString("http://l%1").arg(i));
  struct Case { int line; const char* lineNoKey; const char* before; const char* after; } cases[] = {
      {1, nullptr, "", "http://l1"},
      {5, nullptr, "", "http://l5"},
      {6, nullptr, "http://keep", "http://keep"},
      {-1, nullptr, "http://keep", "http://l1"},
      {0, nullptr, "", "http://l1"},
      {0, "3", "", "http://l3"},
      {0, "9", "http://keep", "http://keep"},
  };
  for (const Case& c : cases) {
    // LineNo is rewritten or deleted on every round, so one case's key cannot leak into the next.
    if (c.lineNoKey) app().DefaultIni->writeString("Public", "LineNo", c.lineNoKey);
    else app().DefaultIni->deleteKey("Public", "LineNo");
    // Giving ServiceBaseURL a value first lets the "keep" rows show that an unusable line leaves
    // the URL untouched instead of clearing it.
    app().ServiceBaseURL = c.before;
    SetServiceLine(c.line);
    EXPECT_EQ(app().ServiceBaseURL, c.after) << c.line;
  }
}

TEST(ServerLookup, CasesAgainstALoopbackService) {
  AppStateScope scope;
  QString reply;
  // The lambda captures reply by reference, so each case changes the served body without
  // restarting the server.
  LoopbackHttpServer server([&reply](const QString&, const QByteArray&) { return LoopbackHttpServer::Reply{200, reply.toUtf8(), 0}; });
  app().ServiceBaseURL = server.baseUrl();
  struct Case {
    const char* server;
    const char* reply;
    bool giveUp;
    const char* result;
    const char* askedCode;  // nullptr: no request
  } cases[] = {
      {"  MyShop.ORG,1433 ", "10.0.0.5", false, "10.0.0.5,1433", "myshop.org"},
      {"Shop.top", "db.example.com", false, "db.example.com", "shop.top"},
      {"shop.org", "null", true, "shop.org", "shop.org"},
      {"shop.org,5432", "NULL", false, "NULL,5432", "shop.org"},  // only the exact "null" stops
      {" 192.168.1.9,1433 ", "ignored", false, "192.168.1.9,1433", nullptr},
      {"a&b=c.org", "10.1.1.1", false, "10.1.1.1", "a&b=c.org"},                 // the code is sent encoded
      {"evil.org,1433", "attacker.com/x?y", false, ",1433", "evil.org"},         // not a host: dropped
      {"evil.org", "10.0.0.1;drop", false, "", "evil.org"},
  };
  for (const Case& c : cases) {
    // The server records every request across cases, so counting first lets each case check only
    // its own request.
    const int before = server.requests().size();
    reply = c.reply;
    QString s = c.server;
    EXPECT_EQ(ResolveServerName(s), c.giveUp) << c.server;
    EXPECT_EQ(s, c.result) << c.server;
    const QStringList reqs = server.requests();
    if (!c.askedCode) {
      EXPECT_EQ(reqs.size(), before) << c.server;
      continue;
    }
    ASSERT_EQ(reqs.size(), before + 1) << c.server;
    // A recorded request holds a path with its query, so a placeholder scheme and host are put
    // before it to let QUrl parse it.
    const QUrl url("http://x" + reqs.last());
    EXPECT_EQ(url.path(), "/api/erp/GetServerDynIp");
    // Comparing the fully decoded value shows that "a&b=c.org" arrives as one compCode value and
    // is not split into extra query items.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("compCode", QUrl::FullyDecoded), c.askedCode);
  }
}

TEST(ServerLookup, AFailedOrSlowRequestGivesAnEmptyAddress) {
  AppStateScope scope;
  app().DefaultIni->writeInteger("Public", "LookupTimeoutMs", 600);
  // The reply is set to wait 3000 ms, well past the 600 ms LookupTimeoutMs written above.
  LoopbackHttpServer slow([](const QString&, const QByteArray&) { return LoopbackHttpServer::Reply{200, "10.0.0.9", 3000}; });
  app().ServiceBaseURL = slow.baseUrl();
  QString s = "shop.org,1433";
  // A lookup that times out returns false, not the give-up value. It empties the host and keeps
  // ",1433".
  EXPECT_FALSE(ResolveServerName(s));
  EXPECT_EQ(s, ",1433");
  // A 500 status is treated as a failure even though its body would be a usable address.
  LoopbackHttpServer failing([](const QString&, const QByteArray&) { return LoopbackHttpServer::Reply{500, "10.0.0.9", 0}; });
  app().ServiceBaseURL = failing.baseUrl();
  s = "shop.org";
  EXPECT_FALSE(ResolveServerName(s));
  EXPECT_EQ(s, "");
}

TEST(HostInfo, LastNonLoopbackIPv4Wins) {
  EXPECT_EQ(pickHostIP({}), "0.0.0.0");
  EXPECT_EQ(pickHostIP({QHostAddress("127.0.0.1"), QHostAddress("::1")}), "0.0.0.0");
  EXPECT_EQ(pickHostIP({QHostAddress("192.168.1.5"), QHostAddress("10.0.0.7"), QHostAddress("127.0.1.1")}), "10.0.0.7");
  AppStateScope scope;
  GetHostInfo();
  EXPECT_FALSE(app().HostName.isEmpty());
  EXPECT_FALSE(QHostAddress(app().HostIP).isNull());
}

TEST(LocalFile, CreatedWithItsTablesAndTheCatalogue) {
  AppStateScope scope;
  TFormDM dm;
  QString err;
  ASSERT_TRUE(dm.openLocalFile(&err)) << err.toStdString();
  EXPECT_TRUE(QFile::exists(scope.appPath() + "DATA/zt.db"));
  for (const char* t : {"GG_ZT", "GG_DL", "TB_ZB", "TB_MX"}) EXPECT_TRUE(dm.ZTConnection.tableExists(t)) << t;
  const db::Catalogue& cat = db::Catalogue::builtIn();
  // TB_ZB holds one row per table of the built-in catalogue.
  EXPECT_EQ(dm.ZTConnection.scalar("select count(*) from TB_ZB").toInt(), cat.tables().size());
  // Read back, the stored catalogue is the program's own.
  EXPECT_EQ(db::Catalogue::fromDatabase(dm.ZTConnection).fingerprint(), cat.fingerprint());
  dm.closeLocalFile();
  // Opening again keeps the rows of the local file.
  ASSERT_TRUE(dm.openLocalFile(&err));
  // The row is inserted between an open and a close, so a count of 1 after reopening can only come
  // from the file on disk.
  dm.ZTConnection.exec("insert into GG_ZT(XH, MC) values(1, 'a')");
  dm.closeLocalFile();
  ASSERT_TRUE(dm.openLocalFile(&err));
  EXPECT_EQ(dm.ZTConnection.scalar("select count(*) from GG_ZT").toInt(), 1);
}

TEST(AppPaths, DataRootAndFileNames) {
  // --home is accepted both as a separate argument and as "--home=". A missing trailing slash is
  // added, and an existing one is not doubled.
  EXPECT_EQ(resolveAppPath({"till", "--home", "/tmp/x"}), "/tmp/x/");
  EXPECT_EQ(resolveAppPath({"till", "--home=/tmp/y/"}), "/tmp/y/");
  AppStateScope scope;
  // Backslashes become slashes, and a leading "data" folder maps to DATA under the app path. An
  // absolute path is returned unchanged.
  EXPECT_EQ(appFile("data\\shop.db"), scope.appPath() + "DATA/shop.db");
  EXPECT_EQ(appFile("/srv/a.db"), "/srv/a.db");
  // ".db" is added when missing, a bare name is placed in DATA, and an empty name gives an empty
  // path.
  EXPECT_EQ(accountSetFilePath("shop"), scope.appPath() + "DATA/shop.db");
  EXPECT_EQ(accountSetFilePath("demo.db"), scope.appPath() + "DATA/demo.db");
  EXPECT_EQ(accountSetFilePath(""), "");
  // A path inside the data root names its file there.
  const struct {
    // "sub/branch" resolves against the app path, not DATA. "D:\\data\\shop.db" is not absolute
    // here, so it becomes "D:/data/shop.db" under the root.
    QString name;
    QString file;  // under the data root
  } inside[] = {{"data\\shop", "DATA/shop.db"},
                {"DATA/branch/shop.db", "DATA/branch/shop.db"},
                {"sub/branch", "sub/branch.db"},
                {scope.appPath() + "DATA/shop.db", "DATA/shop.db"},
                {"D:\\data\\shop.db", "D:/data/shop.db"},
                {"DATA/zt2.db", "DATA/zt2.db"}};
  for (const auto& c : inside) {
    QString refusal;
    EXPECT_EQ(accountSetFilePath(c.name, &refusal), scope.appPath() + c.file) << c.name.toStdString();
    EXPECT_EQ(refusal, "") << c.name.toStdString();
  }
  // A path that leads out of the data root is refused, naming the path and the root, never taken
  // for a file of that name inside it; so is the local account-set file, whatever its spelling.
  const struct {
    // The refusal names the cleaned path with ".db" added. "DATA/../../etc/passwd" cleans to one
    // level above the root, and "/etc/.." is named as "/" with no suffix.
    QString name;
    QString path;  // named in the refusal
  } outside[] = {{"/srv/till/shop", "/srv/till/shop.db"},
                 {"/etc/passwd", "/etc/passwd.db"},
                 {"../../etc/passwd", QDir::cleanPath(scope.appPath() + "../../etc/passwd.db")},
                 {"DATA/../../etc/passwd", QDir::cleanPath(scope.appPath() + "../etc/passwd.db")},
                 {"..\\..\\shop.db", QDir::cleanPath(scope.appPath() + "../../shop.db")},
                 {"/etc/..", "/"}};
  for (const auto& c : outside) {
    QString refusal;
    EXPECT_EQ(accountSetFilePath(c.name, &refusal), "") << c.name.toStdString();
    EXPECT_EQ(refusal, "数据库文件[" + c.path + "]不在本机的数据目录[" + scope.appPath() +
                           "]之内！\r\r账套的数据库文件只能放在数据目录之内（通常是其中的DATA文件夹），请把文件移到那里，再重新选择。")
        << c.name.toStdString();
  }
  // Every spelling of the local file is refused with the account-list message: bare, with ".db",
  // in upper case, through "data\\", absolute, or with "./".
  for (const QString& name : {QString("zt"), QString("zt.db"), QString("ZT.DB"), QString("data\\zt"),
                              scope.appPath() + "DATA/zt.db", QString("DATA/./zt.db")}) {
    QString refusal;
    EXPECT_EQ(accountSetFilePath(name, &refusal), "") << name.toStdString();
    EXPECT_TRUE(refusal.contains("]是本机的账套列表文件，不能用作账套的数据库！请换一个文件名。")) << refusal.toStdString();
  }
  // A link to the local file is the local file.
  QFile::link(localFilePath(), dataDir() + "shop-link.db");
  {
    QFile f(localFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(accountSetFilePath("shop-link"), "");
  // Only the last component is kept, splitting on both kinds of slash. ".." alone gives an empty
  // name.
  EXPECT_EQ(safeFileName("..\\..\\etc\\passwd"), "passwd");
  EXPECT_EQ(safeFileName("PrintFormatDJ/全局打印格式/x.frf"), "x.frf");
  EXPECT_EQ(safeFileName(".."), "");
}

}  // namespace
