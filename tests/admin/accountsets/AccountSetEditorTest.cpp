// The account-set editor's logic: the list upkeep of GG_ZT, the page a row shows, the server
// checks, the create-table statements, creating formal and demo databases on both engines,
// compacting a file and cleaning a server database.

#include "admin/accountsets/DemoAccountSet.h"
#include "admin/login/Login.h"
#include "core/AppPaths.h"
#include "core/SecretStore.h"
#include "core/db/Catalogue.h"
#include "core/sheets/Csv.h"
#include "tests/admin/accountsets/AccountSetFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace till;
using admin::ZTSetup;
using test::AccountSetTest;

namespace {

// Lists the account sets as "XH:MC" in XH order, such as {"1:A", "2:B"}, so that renumbering after
// a delete can be compared as one list.
QStringList names(db::Database& zt) {
  QStringList out;
  const db::Rows r = zt.query("select XH, MC from GG_ZT order by XH");
  for (int i = 0; i < r.size(); ++i) out << QString::number(r.integer(i, "XH")) + ":" + r.text(i, "MC");
  return out;
}

// Every row of every table of a file, as one digest.
QByteArray contentDigest(const QString& path) {
  db::Database d;
  db::ConnectParams p;
  p.file = path;
  p.readOnly = true;
  // The file is opened read-only; one that cannot be opened yields an empty digest.
  if (!d.open(p)) return {};
  QCryptographicHash h(QCryptographicHash::Sha1);
  // Tables are walked by name and each table's rows by its first column, so the digest follows the
  // content, not the page layout. A compact that moves pages but keeps every row gives the same
  // value.
  const db::Rows tables = d.query("select name from sqlite_master where type='table' order by name");
  for (int t = 0; t < tables.size(); ++t) {
    const db::Rows rows = d.query("select * from \"" + tables.text(t, "name") + "\" order by 1");
    // The table name is hashed before its rows, so the same rows under another table change the
    // digest.
    h.addData(tables.text(t, "name").toUtf8());
    // Each value ends with '|', so the values "ab","c" and "a","bc" hash differently.
    for (const QVariantList& row : rows.data())
      for (const QVariant& v : row) h.addData(v.toString().toUtf8() + '|');
  }
  return h.result();
}

// Counts the data rows of a table's CSV in the resources: parsed lines minus the header line. A
// header plus 5 rows gives 5, and a resource that will not open gives 0.
int csvRows(const QString& table) {
  QFile f(":/ShareDATA/" + table + ".csv");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return int(parseCsv(QString::fromUtf8(f.readAll())).size()) - 1;
}

// ---------------------------------------------------------------- the list (local file only)

class ZTSetupList : public AccountSetTest {};

// A fresh list has no current row (-1). appendRow fills the new row with the defaults checked
// below, and post writes it.
TEST_P(ZTSetupList, NewRowTakesTheValuesOfANewAccountSet) {
  ZTSetup s;
  ASSERT_TRUE(s.open());
  EXPECT_EQ(s.current(), -1);
  s.appendRow();
  s.setField("MC", "一店");
  ASSERT_TRUE(s.post());
  // The default file and server database names carry today's date as yyyyMMdd, giving
  // MyDByyyyyMMdd.db for the file and MyDByyyyyMMdd for the server.
  const QString day = QDate::currentDate().toString("yyyyMMdd");
  const db::Rows r = zt().query("select * from GG_ZT");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r.integer(0, "XH"), 1);
  EXPECT_EQ(r.text(0, "MC"), "一店");
  EXPECT_EQ(r.dateTime(0, "RQ").date(), QDate::currentDate());
  EXPECT_EQ(r.integer(0, "DBType"), 0);
  EXPECT_EQ(r.text(0, "DBName1"), "MyDB" + day + ".db");
  EXPECT_EQ(r.text(0, "DBName2"), "MyDB" + day);
  EXPECT_EQ(r.text(0, "ServerName"), "127.0.0.1");
  EXPECT_EQ(r.text(0, "UserID"), "sa");
  EXPECT_EQ(r.text(0, "UserPass"), "");
  EXPECT_EQ(r.integer(0, "TimeOut"), 15);
  EXPECT_EQ(r.integer(0, "LineNo"), 1);
  EXPECT_EQ(r.integer(0, "Default"), 0);
  EXPECT_EQ(r.integer(0, "ZTType"), 0);
  // The second row follows the first.
  EXPECT_EQ(s.appendRow(), 1);
  // appendRow returned index 1, and XH counts from 1; the table already holds XH 2 after appendRow
  // alone, with no post.
  EXPECT_EQ(zt().scalar("select max(XH) from GG_ZT").toInt(), 2);
}

// Four rows A to D, with B pointing at second.db made beforehand. Deleting B renumbers C and D to
// 2 and 3, moves current onto C, asks nothing and leaves second.db on disk.
TEST_P(ZTSetupList, DeletingTheSecondOfFourRenumbersAndKeepsItsDatabase) {
  QString err;
  const QString file = dataDir() + "second.db";
  ASSERT_TRUE(admin::createFileAccountSet(file, false, &err)) << err.toStdString();
  {
    ZTSetup s;
    ASSERT_TRUE(s.open());
    for (const char* n : {"A", "B", "C", "D"}) {
      s.appendRow();
      s.setField("MC", QString::fromLatin1(n));
      // Only the bare name is given; the editor resolves it under the data folder with ".db"
      // added, as the missing-file message further down shows.
      if (*n == 'B') s.setField("DBName1", "second");
    }
    ASSERT_TRUE(s.post());
    ASSERT_EQ(names(zt()), QStringList({"1:A", "2:B", "3:C", "4:D"}));
    // setCurrent takes a 0-based index while XH starts at 1, so index 1 is B.
    s.setCurrent(1);
    s.deleteCurrent();
    EXPECT_EQ(s.current(), 1);
    EXPECT_EQ(s.field("MC").toString(), "C");
    EXPECT_TRUE(msgs.shown.empty()) << "no question before a delete";
  }
  EXPECT_EQ(names(zt()), QStringList({"1:A", "2:C", "3:D"}));
  EXPECT_TRUE(QFile::exists(file)) << "deleting an account set never deletes its database";

  // Deleting the last row renumbers nothing before it.
  ZTSetup s;
  ASSERT_TRUE(s.open());
  // After renumbering, index 2 is D (XH 3). Deleting the last row moves current back onto the new
  // last row, index 1.
  s.setCurrent(2);
  s.deleteCurrent();
  EXPECT_EQ(s.current(), 1);
  EXPECT_EQ(names(zt()), QStringList({"1:A", "2:C"}));
}

// Default is exclusive: posting C's tick clears A's, and the login session's defaultIndex then
// picks out the ticked row.
TEST_P(ZTSetupList, TickingDefaultClearsTheOthersAndTheLoginPreselectsIt) {
  {
    ZTSetup s;
    ASSERT_TRUE(s.open());
    for (const char* n : {"A", "B", "C"}) {
      s.appendRow();
      s.setField("MC", QString::fromLatin1(n));
    }
    s.setCurrent(0);
    s.setField("Default", 1);
    ASSERT_TRUE(s.post());
    s.setCurrent(2);
    s.setField("Default", 1);
    ASSERT_TRUE(s.post());
  }
  const db::Rows r = zt().query("select MC, \"Default\" from GG_ZT order by XH");
  ASSERT_EQ(r.size(), 3);
  EXPECT_EQ(r.integer(0, "Default"), 0);
  EXPECT_EQ(r.integer(1, "Default"), 0);
  EXPECT_EQ(r.integer(2, "Default"), 1);

  // The local file is closed first so that openLocal opens it itself.
  FormDM->closeLocalFile();
  admin::LoginSession login;
  ASSERT_TRUE(login.openLocal());
  ASSERT_EQ(login.accountSets().size(), 3);
  EXPECT_EQ(login.defaultIndex(), 2);
  EXPECT_EQ(login.accountSets()[login.defaultIndex()].MC, "C");
}

TEST_P(ZTSetupList, ServerPasswordIsNeverStoredInTheClear) {
  ZTSetup s;
  ASSERT_TRUE(s.open());
  s.appendRow();
  // The quote and the space check that the value survives protection intact and that no part of it
  // appears verbatim in the stored column.
  s.setPassword("pa'ss word");
  ASSERT_TRUE(s.post());
  const QString stored = zt().scalar("select UserPass from GG_ZT").toString();
  EXPECT_TRUE(SecretStore::isProtected(stored)) << stored.toStdString();
  EXPECT_FALSE(stored.contains("pa'ss"));
  EXPECT_EQ(s.password(), "pa'ss word");
  // A value written by hand in the clear is still used as it is.
  s.setField("UserPass", "plain");
  EXPECT_EQ(s.password(), "plain");
  s.setPassword("");
  EXPECT_EQ(s.field("UserPass").toString(), "");
}

TEST_P(ZTSetupList, ShowDatabaseFollowsTheType) {
  ZTSetup s;
  ASSERT_TRUE(s.open());
  // With no rows the page state is the file page with empty brackets in its caption.
  ZTSetup::PageState none = s.ShowDatabase();  // an empty list shows the file page
  EXPECT_FALSE(none.server);
  EXPECT_EQ(none.caption, "请配置[]数据库");
  s.appendRow();
  s.setField("MC", "总店");
  struct Case {
    int type;
    bool server;
    const char* maintain;
  };
  // Type 0 gives the file page and the compaction caption; types 1 and 2 both give the server page
  // and the log-clearing caption. The account set's name fills the brackets either way.
  for (const Case& c : {Case{0, false, "压缩修复数据库"}, Case{1, true, "清除数据库日志"}, Case{2, true, "清除数据库日志"}}) {
    s.setField("DBType", c.type);
    const ZTSetup::PageState p = s.ShowDatabase();
    EXPECT_EQ(p.server, c.server) << c.type;
    EXPECT_EQ(p.caption, "请配置[总店]数据库");
    EXPECT_EQ(p.maintainCaption, c.maintain);
  }
}

TEST_P(ZTSetupList, ServerFieldsAndTheUserRuleAreCheckedBeforeConnecting) {
  ZTSetup s;
  ASSERT_TRUE(s.open());
  s.appendRow();
  s.setField("DBType", 1);
  struct Case {
    const char* db;
    const char* user;
    const char* server;
    int mode;
    const char* message;
  };
  // Every case is refused before any connection, with one message titled 提示：. Empty boxes are
  // checked in the order database, user, server, so with database and user empty the user is
  // named. In modes 0 and 1 the user must be exactly lower-case sa or admin: "SA", "Admin" and
  // "shop" are refused.
  const Case cases[] = {
      {"", "", "", 0, "[服务器]没有填写！"},  // the last empty box is named
      {"", "sa", "h", 1, "[数据库]没有填写！"},
      {"d", "", "h", 2, "[用户名]没有填写！"},
      {"", "", "h", 1, "[用户名]没有填写！"},
      {"d", "SA", "h", 0, "[用户名]必须是[sa]或[admin]！"},
      {"d", "SA", "h", 1, "[用户名]必须是[sa]或[admin]！"},
      {"d", "Admin", "h", 1, "[用户名]必须是[sa]或[admin]！"},
      {"d", "shop", "h", 0, "[用户名]必须是[sa]或[admin]！"},
  };
  for (const Case& c : cases) {
    msgs.clear();
    s.setField("DBName2", QString::fromUtf8(c.db));
    s.setField("UserID", QString::fromUtf8(c.user));
    s.setField("ServerName", QString::fromUtf8(c.server));
    EXPECT_FALSE(s.ConnectSQLServerDB(c.mode));
    ASSERT_EQ(msgs.shown.size(), 1u) << c.message;
    EXPECT_EQ(msgs.lastText(), QString::fromUtf8(c.message));
    EXPECT_EQ(msgs.shown[0].title, "提示：");
  }
  // The file page's checks.
  msgs.clear();
  s.setField("DBType", 0);
  s.setField("DBName1", "");
  // An empty DBName1 is refused by both calls, each with its own wording.
  EXPECT_FALSE(s.ConnectAccessDB(true));
  EXPECT_FALSE(s.CreateAccessDB());
  EXPECT_EQ(msgs.texts(), QStringList({"[数据库]没有填写！", "[数据库文件]没有填写！"}));
  msgs.clear();
  // A bare name resolves to dataDir() + name + ".db"; connecting to a file that does not exist is
  // refused.
  s.setField("DBName1", "missing");
  EXPECT_FALSE(s.ConnectAccessDB(false));
  EXPECT_EQ(msgs.lastText(), "数据库" + dataDir() + "missing.db不存在！");
  // The local file's name never becomes an account set's database, and a path outside the data
  // root is never taken for a file of that name in DATA: neither is created, connected or asked
  // about, and the local file keeps its list.
  for (const char* name : {"zt", "DATA/zt.db", "/srv/till/shop.db"}) {
    msgs.clear();
    s.setField("DBName1", QString::fromUtf8(name));
    EXPECT_FALSE(s.CreateAccessDB()) << name;
    EXPECT_FALSE(s.ConnectAccessDB(true)) << name;
    ASSERT_EQ(msgs.shown.size(), 2u) << name;
    EXPECT_EQ(msgs.shown[0].text, msgs.shown[1].text);
    EXPECT_TRUE(msgs.lastText().startsWith("数据库文件[")) << msgs.lastText().toStdString();
  }
  // Nothing was created in DATA for the outside path, and the local file still has its GG_ZT
  // table.
  EXPECT_FALSE(QFile::exists(dataDir() + "shop.db"));
  EXPECT_EQ(zt().scalar("select count(*) from sqlite_master where name='GG_ZT'").toInt(), 1);
}

TEST_P(ZTSetupList, CompactKeepsTheDataAndTheFileName) {
  QString err;
  const QString file = dataDir() + "shop.db";
  ASSERT_TRUE(admin::createFileAccountSet(file, true, &err)) << err.toStdString();
  qint64 goods = 0;
  {
    db::Database d;
    db::ConnectParams p;
    p.file = file;
    ASSERT_TRUE(d.open(p));
    // Free pages to give back: a big table filled and emptied.
    d.exec("create table ZZ_PAD(X text)");
    // 200 rows of 2000 characters each, about 400 KB of text, so the emptied table leaves enough
    // free pages for the file to shrink measurably.
    for (int i = 0; i < 200; ++i) d.exec("insert into ZZ_PAD values(?)", {QString(2000, QChar('x'))});
    d.exec("delete from ZZ_PAD");
    goods = d.scalar("select count(*) from BM_SP").toLongLong();
    // Truncating the write-ahead log moves its pages into the main file, so the size measured
    // before compaction includes the pad rows.
    d.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  ASSERT_GT(goods, 0);
  const qint64 before = QFileInfo(file).size();
  const QByteArray digest = contentDigest(file);

  ZTSetup s;
  ASSERT_TRUE(s.open());
  s.appendRow();
  pointAtFile(s, "shop");
  // The queued Yes answers the confirmation, whose default is No.
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(s.compactDatabase()) << msgs.texts().join(" | ").toStdString();
  EXPECT_EQ(msgs.shown.front().text, "您确信要压缩修复数据库吗？");
  EXPECT_EQ(msgs.shown.front().defaultAnswer, ui::Answer::No);
  EXPECT_EQ(msgs.lastText(), "压缩修复数据库成功！");
  // After compacting, the main connection is closed and the temporary copy under backup has been
  // removed.
  EXPECT_FALSE(FormDM->MainConnection.isOpen());
  EXPECT_LT(QFileInfo(file).size(), before);
  EXPECT_FALSE(QFile::exists(appPath() + "backup/temp.db"));
  db::Database d;
  db::ConnectParams p;
  p.file = file;
  ASSERT_TRUE(d.open(p));
  EXPECT_EQ(d.scalar("select count(*) from BM_SP").toLongLong(), goods);
  EXPECT_EQ(d.scalar("PRAGMA integrity_check").toString(), "ok");
  d.close();
  // The digest matches although the file is smaller: the rows, including the empty ZZ_PAD table,
  // are unchanged.
  EXPECT_EQ(contentDigest(file), digest);

  // No: nothing happens.
  msgs.clear();
  msgs.answers = {ui::Answer::No};
  // With No, only the question is shown and nothing else is done.
  EXPECT_FALSE(s.compactDatabase());
  EXPECT_EQ(msgs.shown.size(), 1u);
}

TEST_P(ZTSetupList, CompactThatCannotWriteItsCopyLeavesTheFile) {
  QString err;
  const QString file = dataDir() + "shop.db";
  ASSERT_TRUE(admin::createFileAccountSet(file, true, &err)) << err.toStdString();
  const QByteArray digest = contentDigest(file);
  ZTSetup s;
  ASSERT_TRUE(s.open());
  s.appendRow();
  pointAtFile(s, "shop");

  // The backup folder cannot take the copy (a file stands in its place, which stops root too).
  QDir(appPath() + "backup").removeRecursively();
  {
    QFile blocker(appPath() + "backup");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  msgs.answers = {ui::Answer::Yes};
  EXPECT_FALSE(s.compactDatabase());
  EXPECT_TRUE(msgs.lastText().startsWith("压缩修复数据库失败，原因：")) << msgs.lastText().toStdString();
  EXPECT_EQ(contentDigest(file), digest);

  // Another connection to the file: the copy is not made behind its back.
  QFile::remove(appPath() + "backup");
  QDir().mkpath(appPath() + "backup");
  db::Database other;
  db::ConnectParams p;
  p.file = file;
  ASSERT_TRUE(other.open(p));
  ASSERT_GT(other.scalar("select count(*) from BM_SP").toInt(), 0);
  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  EXPECT_FALSE(s.compactDatabase());
  EXPECT_TRUE(msgs.lastText().startsWith("压缩修复数据库失败，原因：")) << msgs.lastText().toStdString();
  EXPECT_FALSE(QFile::exists(appPath() + "backup/temp.db"));
  // Touching every row shows the other connection can still write after the refused compaction.
  other.exec("update BM_SP set MC=MC");  // still the file it opened, still writable
  other.close();
  ASSERT_TRUE(other.open(p));
  // Reopening and passing the integrity check shows the file was left whole.
  EXPECT_EQ(other.scalar("PRAGMA integrity_check").toString(), "ok");
}

INSTANTIATE_TEST_SUITE_P(Local, ZTSetupList, testing::Values(db::Engine::SQLite), test::engineName);

TEST(ZTSetupServer, SameMachineRule) {
  const QList<QHostAddress> local = {QHostAddress("192.168.7.20"), QHostAddress("fe80::1")};
  struct Case {
    QVariant server;
    bool same;
  };
  const Case cases[] = {
      {QVariant(), true},                        // a local socket
      {QString(), true},
      {QString("127.0.0.1"), true},
      {QString("127.0.0.53"), true},
      {QString("::1"), true},
      {QString("192.168.7.20"), true},
      {QString("::ffff:192.168.7.20"), true},
      {QString("192.168.7.21"), false},
      {QString("10.0.0.1"), false},
      {QString("not an address"), false},
  };
  // Null and empty values, the 127.x loopback range, ::1 and the machine's own addresses (also in
  // the ::ffff: IPv4-mapped form) count as this computer. Other addresses and text that does not
  // parse do not.
  for (const Case& c : cases)
    EXPECT_EQ(admin::serverIsThisComputer(c.server, local), c.same) << c.server.toString().toStdString();
}

// ---------------------------------------------------------------- databases on both engines

class ZTSetupCreate : public AccountSetTest {
 protected:
  // The shared main connection that creating or connecting an account set leaves open.
  db::Database& mainConn() { return FormDM->MainConnection; }
  // Compared case-insensitively, since PostgreSQL folds unquoted identifiers to lower case while
  // SQLite keeps them as written.
  bool hasColumn(const QString& table, const QString& column) {
    for (const QString& c : mainConn().columnNames(table))
      if (c.compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
  test::ServerDatabases made_;
};

// TB_ZB rows register tables and TB_MX rows give their columns: type LX, width KD, scale XSW,
// AllowNull and default MR. The checks below show identity becoming the engine's auto key,
// "@@datetime" becoming the engine's local current time, a numeric default copied over, and a
// table with no not-null column getting no primary key.
TEST_P(ZTSetupCreate, GetSqlOfTheCatalogueEdgeCases) {
  // Two tables of the local catalogue: an identity key with a numeric default, and no key at all.
  zt().exec("insert into TB_ZB(ID, TableName, DisplayName, IsUse) values(9001, 'ZZ_KEYED', 'keyed', 'T')");
  zt().exec("insert into TB_ZB(ID, TableName, DisplayName, IsUse) values(9002, 'ZZ_LOOSE', 'loose', 'T')");
  const QString col = "insert into TB_MX(TableName, XH, MC, LX, KD, XSW, AllowNull, MR) values(?, ?, ?, ?, ?, ?, ?, ?)";
  zt().exec(col, {"ZZ_KEYED", 1, "ID", "identity", 0, 0, 0, ""});
  zt().exec(col, {"ZZ_KEYED", 2, "JE", "numeric", 18, 2, 1, "default 0"});
  zt().exec(col, {"ZZ_KEYED", 3, "RQ", "datetime", 0, 0, 1, "@@datetime"});
  zt().exec(col, {"ZZ_LOOSE", 1, "BM", "varchar", 10, 0, 1, ""});
  zt().exec(col, {"ZZ_LOOSE", 2, "SL", "integer", 0, 0, 1, ""});

  ZTSetup s;
  ASSERT_TRUE(s.open());
  s.appendRow();
  // DBType 1 on PostgreSQL and 0 on SQLite, so GetSQL writes statements for the engine under test.
  s.setField("DBType", engine() == db::Engine::PostgreSQL ? 1 : 0);
  const QString keyed = s.GetSQL("ZZ_KEYED");
  const QString loose = s.GetSQL("ZZ_LOOSE");
  if (engine() == db::Engine::PostgreSQL) {
    EXPECT_TRUE(keyed.contains("ID integer GENERATED BY DEFAULT AS IDENTITY NOT NULL")) << keyed.toStdString();
    EXPECT_TRUE(keyed.contains("CONSTRAINT ZZ_KEYED_INDEX PRIMARY KEY (ID)")) << keyed.toStdString();
    EXPECT_TRUE(keyed.contains("JE numeric(18,2) DEFAULT 0 NULL")) << keyed.toStdString();
    EXPECT_TRUE(keyed.contains("RQ timestamp(0) DEFAULT localtimestamp(0) NULL")) << keyed.toStdString();
  } else {
    EXPECT_TRUE(keyed.contains("ID INTEGER PRIMARY KEY AUTOINCREMENT")) << keyed.toStdString();
    EXPECT_TRUE(keyed.contains("JE NUMERIC(18,2) DEFAULT 0 NULL")) << keyed.toStdString();
    EXPECT_TRUE(keyed.contains("RQ DATETIME DEFAULT (datetime('now','localtime')) NULL")) << keyed.toStdString();
  }
  EXPECT_FALSE(loose.contains("PRIMARY KEY")) << loose.toStdString();
  // A table missing from the catalogue throws rather than returning an empty statement.
  EXPECT_THROW(s.GetSQL("ZZ_NONE"), db::DbError);

  // The statements work on the engine: the identity numbers rows, the default fills JE and RQ.
  db().exec(keyed);
  db().exec(loose);
  db().exec("insert into ZZ_KEYED(JE) values(?)", {1.5});
  db().exec("insert into ZZ_KEYED(JE) values(?)", {2.5});
  const db::Rows r = db().query("select ID, JE, RQ from ZZ_KEYED order by ID");
  ASSERT_EQ(r.size(), 2);
  // Consecutive inserts get consecutive identity values.
  EXPECT_EQ(r.integer(0, "ID") + 1, r.integer(1, "ID"));
  db().exec("insert into ZZ_KEYED(RQ) values(?)", {QDateTime::currentDateTime()});
  // The row inserted with only RQ got the default JE of 0.
  EXPECT_EQ(db().scalar("select JE from ZZ_KEYED where JE=0").toDouble(), 0.0);
  db().exec("insert into ZZ_LOOSE(BM) values('a')");
  db().exec("insert into ZZ_LOOSE(BM) values('a')");  // no key: the same row twice
  EXPECT_EQ(db().scalar("select count(*) from ZZ_LOOSE").toInt(), 2);
}

TEST_P(ZTSetupCreate, FormalAndDemoDatabases) {
  // CM_MAX 3 becomes cmMax(), and new databases get columns C1 to C3 in XSD_MX and KC_KCDTB but no
  // C4.
  app().DefaultIni->writeString("Public", "CM_MAX", "3");
  // A catalogue table without a not-null column is made without a key, no question asked.
  zt().exec("insert into TB_ZB(ID, TableName, DisplayName, IsUse) values(9002, 'ZZ_LOOSE', 'loose', 'T')");
  zt().exec("insert into TB_MX(TableName, XH, MC, LX, KD, XSW, AllowNull) values('ZZ_LOOSE', 1, 'BM', 'varchar', 10, 0, 1)");
  const db::Catalogue cat = db::Catalogue::fromDatabase(zt());
  const QStringList baseTables = {"BM_SP", "BM_WLDW", "BM_SPLB", "BM_DWLB"};

  // Runs once formal and once demo. The demo fills the base tables with the CSV rows and the
  // formal run leaves them empty; BM_JSFS is filled from its CSV in both.
  for (const bool demo : {false, true}) {
    SCOPED_TRACE(demo ? "demo" : "formal");
    msgs.clear();
    ZTSetup s;
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.cmMax(), 3);
    s.appendRow();
    pointAtNew(s, made_, demo ? "zt_demo" : "zt_formal");
    // Only the server asks before making a new database; a new SQLite file is made without a
    // question.
    if (engine() == db::Engine::PostgreSQL) msgs.answers = {ui::Answer::Yes};  // 您确信要新建数据库吗?
    const QString caption = demo ? "创建演示数据库" : "创建正式数据库";
    ASSERT_TRUE(s.createDatabase(demo, caption)) << msgs.texts().join(" | ").toStdString();
    EXPECT_EQ(msgs.lastText(), caption + "成功！");
    ASSERT_TRUE(mainConn().isOpen());
    EXPECT_EQ(mainConn().engine(), engine());
    if (engine() == db::Engine::PostgreSQL) {
      EXPECT_EQ(msgs.shown.front().text, "您确信要新建数据库吗?");
      EXPECT_EQ(mainConn().params().database, s.field("DBName2").toString());
      // The server database is created with the C collation.
      EXPECT_EQ(mainConn().scalar("select datcollate from pg_database where datname=current_database()").toString(), "C");
    } else {
      EXPECT_EQ(mainConn().params().file, dataDir() + (demo ? "zt_demo.db" : "zt_formal.db"));
    }
    for (const db::TableDef* t : cat.accountSetTables()) EXPECT_TRUE(mainConn().tableExists(t->name)) << t->name.toStdString();
    for (const QString& t : baseTables)
      EXPECT_EQ(mainConn().scalar("select count(*) from " + t).toInt(), demo ? csvRows(t) : 0) << t.toStdString();
    EXPECT_GT(csvRows("BM_SP"), 0);
    EXPECT_EQ(mainConn().scalar("select count(*) from BM_JSFS").toInt(), csvRows("BM_JSFS"));  // not a base table
    // GG_TB_ZB holds one row per account-set table of the catalogue.
    EXPECT_EQ(mainConn().scalar("select count(*) from GG_TB_ZB").toInt(), int(cat.accountSetTables().size()));
    EXPECT_GT(mainConn().scalar("select count(*) from GG_TB_MX").toInt(), 100);
    for (const QString t : {"XSD_MX", "KC_KCDTB"})
      for (const QString c : {"CMFB", "C1", "C2", "C3"}) EXPECT_TRUE(hasColumn(t, c)) << t.toStdString() << "." << c.toStdString();
    EXPECT_FALSE(hasColumn("XSD_MX", "C4"));
    EXPECT_TRUE(hasColumn("ZZ_LOOSE", "BM"));
    // No message about system tables was shown, so ZZ_LOOSE was made without a key and without
    // asking.
    for (const QString& text : msgs.texts()) EXPECT_FALSE(text.startsWith("创建系统表")) << text.toStdString();
    // Closed so that the next pass starts with no main connection open.
    mainConn().close();
  }
}

// A demo database is made and marked with a BM_YS row. Recreating it with No keeps the mark, and
// with Yes wipes it.
TEST_P(ZTSetupCreate, AnExistingDatabaseIsOnlyMadeAgainWhenConfirmed) {
  ZTSetup s;
  ASSERT_TRUE(s.open());
  s.appendRow();
  pointAtNew(s, made_, "zt_again");
  const bool server = engine() == db::Engine::PostgreSQL;
  if (server) msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(s.createDatabase(true, "创建演示数据库")) << msgs.texts().join(" | ").toStdString();
  mainConn().exec("insert into BM_YS(BM, MC) values('999', 'kept')");
  mainConn().close();

  // No: the database stays as it is.
  msgs.clear();
  const QString name = server ? s.field("DBName2").toString() : s.databaseFile();
  // On the server the first Yes answers the new-database question and the second answer the
  // already-exists question; SQLite asks only the second.
  msgs.answers = server ? std::deque<ui::Answer>{ui::Answer::Yes, ui::Answer::No} : std::deque<ui::Answer>{ui::Answer::No};
  EXPECT_FALSE(s.createDatabase(true, "创建演示数据库"));
  const QString question = "数据库" + name + "已存在，您确信要重新创建吗?";
  ASSERT_GE(msgs.shown.size(), server ? 2u : 1u);
  EXPECT_EQ(msgs.shown[server ? 1 : 0].text, question);
  EXPECT_EQ(msgs.shown[server ? 1 : 0].defaultAnswer, ui::Answer::No);
  if (server) {
    // A No on the server is reported as a creation failure after the question.
    EXPECT_TRUE(msgs.lastText().startsWith("创建数据库失败！原因：")) << msgs.lastText().toStdString();
  }
  // Reconnecting shows the marked row survived the refusal.
  ASSERT_TRUE(server ? s.ConnectSQLServerDB(1) : s.ConnectAccessDB(true));
  EXPECT_EQ(mainConn().scalar("select MC from BM_YS where BM='999'").toString(), "kept");
  mainConn().close();

  // Yes: made anew.
  msgs.clear();
  msgs.answers = server ? std::deque<ui::Answer>{ui::Answer::Yes, ui::Answer::Yes} : std::deque<ui::Answer>{ui::Answer::Yes};
  ASSERT_TRUE(s.createDatabase(false, "创建正式数据库")) << msgs.texts().join(" | ").toStdString();
  // Made anew as a formal database, the marked row is gone.
  EXPECT_TRUE(mainConn().scalar("select MC from BM_YS where BM='999'").isNull());
}

INSTANTIATE_TEST_SUITE_P(Engines, ZTSetupCreate, TILL_ENGINES);

// Server account sets only.
class ZTSetupServerDb : public ZTSetupCreate {};

// Creates a server database, then clears its log after one confirmation, leaving the main
// connection on the account set's own database.
TEST_P(ZTSetupServerDb, MaintenanceAndTheRuleOfModeTwo) {
  ZTSetup s;
  ASSERT_TRUE(s.open());
  s.appendRow();
  pointAtServer(s, made_.add("zt_vacuum"));
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(s.createDatabase(false, "创建正式数据库")) << msgs.texts().join(" | ").toStdString();

  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(s.clearServerLog()) << msgs.texts().join(" | ").toStdString();
  EXPECT_EQ(msgs.texts(), QStringList({"您确信客户端已经全部退出了吗?", "清除数据库日志成功！"}));
  EXPECT_EQ(mainConn().params().database, s.field("DBName2").toString());

  // Mode 2 takes any user: "SA" is no refusal there, the server answers for itself.
  msgs.clear();
  s.setField("UserID", "SA");
  EXPECT_FALSE(s.ConnectSQLServerDB(2));
  EXPECT_TRUE(msgs.lastText().startsWith("数据库连接失败！原因：")) << msgs.lastText().toStdString();
  msgs.clear();
  EXPECT_FALSE(s.connectForUpgrade());
  EXPECT_TRUE(msgs.lastText().startsWith("数据库连接失败！原因："));
  s.setField("UserID", "sa");
  EXPECT_TRUE(s.connectForUpgrade());
  EXPECT_TRUE(s.connectForUserManager());
}

// Run on PostgreSQL only.
INSTANTIATE_TEST_SUITE_P(Server, ZTSetupServerDb, testing::Values(db::Engine::PostgreSQL), test::engineName);

}  // namespace
