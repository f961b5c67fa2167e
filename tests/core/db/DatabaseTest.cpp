// The database layer on both engines: the schema made from the catalogue, bound values,
// transactions and savepoints, conditional updates and the reconnect after a lost connection.

#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Schema.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestDb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTemporaryDir>

#include <atomic>
#include <barrier>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace till;
using namespace till::db;
using till::test::DbTest;
using till::test::TestDatabase;

namespace {

// What the database layer writes to the log while it lives.
class LogCapture {
 public:
  LogCapture() {
    current_ = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QString text() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lines_.join(u'\n');
  }

 private:
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (!current_ || qstrcmp(context.category, "till.db") != 0) return;
    const std::lock_guard<std::mutex> lock(current_->mutex_);
    current_->lines_ << message;
  }
  static inline LogCapture* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  mutable std::mutex mutex_;
  QStringList lines_;
};

class SchemaTest : public DbTest {
 protected:
  TestDatabase::Content content() const override { return TestDatabase::Content::Schema; }
};

TEST_P(SchemaTest, EveryCatalogueTableExistsWithItsColumns) {
  const Catalogue& cat = Catalogue::builtIn();
  ASSERT_FALSE(cat.accountSetTables().isEmpty());
  for (const TableDef* t : cat.accountSetTables()) {
    ASSERT_TRUE(db().tableExists(t->name)) << t->name.toStdString();
    QSet<QString> have;
    for (const QString& c : db().columnNames(t->name)) have.insert(c.toLower());
    QSet<QString> want;
    for (const ColumnDef& c : t->columns) want.insert(c.name.toLower());
    EXPECT_EQ(have, want) << t->name.toStdString();
  }
  // The catalogue travels with the account set.
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_ZB").toInt(), cat.tables().size() - cat.localTables().size());
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_ZB where TableName='GG_ZT'").toInt(), 0);
}

TEST_P(SchemaTest, KeysDefaultsAndIdentityBehave) {
  // Key text columns default to '' and take part in the key.
  db().exec("insert into KC_KCDTB(BMBM, SPBM, KCSL) values(?, ?, ?)", {"01", "A", 2});
  EXPECT_EQ(db().scalar("select YSBM from KC_KCDTB where SPBM='A'").toString(), QString(""));
  EXPECT_THROW(db().exec("insert into KC_KCDTB(BMBM, SPBM, KCSL) values(?, ?, ?)", {"01", "A", 3}), DbError);
  // Identity numbers rows and "@@datetime" stamps the server time.
  db().exec("insert into GG_LOG(BM, CONTENT) values(?, ?)", {"1", "a"});
  db().exec("insert into GG_LOG(BM, CONTENT) values(?, ?)", {"1", "b"});
  const Rows r = db().query("select ID, LOGIN_TIME from GG_LOG order by ID");
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r.integer(1, "ID"), r.integer(0, "ID") + 1);
  EXPECT_TRUE(r.dateTime(0, "LOGIN_TIME").isValid());
  EXPECT_LT(qAbs(r.dateTime(0, "LOGIN_TIME").secsTo(QDateTime::currentDateTime())), 120);
  // Four decimals survive storage in a quantity column.
  db().exec("update KC_KCDTB set KCSL=? where SPBM='A'", {1.2345});
  EXPECT_DOUBLE_EQ(toNumber(db().scalar("select KCSL from KC_KCDTB where SPBM='A'")), 1.2345);
}

TEST_P(SchemaTest, CreateTablesAsksWhetherToGoOnAfterAFailure) {
  const Catalogue cat = Catalogue::parse(
      "[T_OK]\nA | varchar(5) | key\n"
      "[T_NOKEY]\nB | varchar(5) | | default 'x'\n"  // created without a key: fine
      "[T_OK2]\nC | integer | key\n");
  QList<const TableDef*> tables;
  for (const TableDef& t : cat.tables()) tables << &t;
  // A table that already exists under another shape is dropped and made again.
  db().exec("create table T_OK (Z integer)");
  QStringList asked;
  EXPECT_TRUE(createTables(db(), tables, [&](const QString& q) { asked << q; return true; }));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(db().columnNames("T_OK").join(",").toLower(), QString("a"));
  db().exec("insert into T_NOKEY(B) values(?)", {"y"});
  db().exec("insert into T_NOKEY(B) values(?)", {"y"});  // no key: duplicates allowed
  EXPECT_EQ(db().scalar("select count(*) from T_NOKEY").toInt(), 2);
}

TEST_P(SchemaTest, AFormalAccountSetGetsTheSystemRowsOnly) {
  QStringList asked;
  ASSERT_TRUE(loadInitialData(db(), Catalogue::builtIn(), false, [&](const QString& q) { asked << q; return true; }));
  EXPECT_TRUE(asked.isEmpty()) << asked.join("\n").toStdString();
  // The system's own rows …
  for (const char* t : {"GG_QX", "GG_KEY_HOT", "BM_JSFS", "GG_TB_XS", "GG_PZ"})
    EXPECT_GT(db().scalar(QString("select count(*) from %1").arg(t)).toInt(), 0) << t;
  // … the options without the demo's company, and none of the demo's staff, goods, stock or documents.
  const Rows x = db().query("select DWMC, DEFAULT_KH, SoftVersion from GG_XTBL");
  ASSERT_EQ(x.size(), 1);
  EXPECT_EQ(x.text(0, "DWMC"), "");
  EXPECT_EQ(x.text(0, "DEFAULT_KH"), "");
  EXPECT_EQ(x.text(0, "SoftVersion"), "Ver24.0312");
  for (const char* t : {"BM_YG", "BM_SP", "BM_WLDW", "KC_KCDTB", "XSD_ZB", "XSD_MX", "TJD_ZB", "SP_PRICE", "CZD_ZB", "BM_BM"})
    EXPECT_EQ(db().scalar(QString("select count(*) from %1").arg(t)).toInt(), 0) << t;
}

TEST_P(SchemaTest, SizeColumnsForTheLineTables) {
  addSizeColumns(db(), 3);
  QSet<QString> have;
  for (const QString& c : db().columnNames("KC_KCDTB")) have.insert(c.toLower());
  for (const char* c : {"cmfb", "c1", "c2", "c3"}) EXPECT_TRUE(have.contains(c)) << c;
  EXPECT_FALSE(have.contains("c4"));
  db().exec("insert into KC_KCDTB(BMBM, SPBM, CMFB, C3) values('01', 'S', ?, ?)", {"S-M-L", 7});
  addSizeColumns(db(), 3);  // again: nothing breaks
  EXPECT_EQ(db().scalar("select C3 from KC_KCDTB where SPBM='S'").toInt(), 7);
}

TEST_P(SchemaTest, AFileAccountSetKeepsItsStatistics) {
  if (engine() != Engine::SQLite) GTEST_SKIP() << "the server gathers its own statistics";
  {
    Database::Transaction tx(db());
    for (int i = 0; i < 200; ++i)
      db().exec("insert into BM_SP(BM, TM, MC) values(?, ?, ?)", {QString("G%1").arg(i), QString("69%1").arg(i), QString("数据线%1").arg(i)});
    tx.commit();
  }
  // What the program builds ends with the statistics of every table that holds rows, and none of
  // the rows the search tables keep for themselves.
  refreshStatistics(db());
  EXPECT_EQ(db().scalar("select stat from sqlite_stat1 where tbl='BM_SP' and idx='INDEX_BM_SP_TM'").toString().section(' ', 0, 0), "200");
  EXPECT_EQ(db().scalar("select count(*) from sqlite_stat1 where tbl like 'BM\\_SP\\_SEARCH\\_%' escape '\\'").toInt(), 0);
  // A connection that looked goods up in a table without statistics leaves them when it closes.
  db().exec("delete from sqlite_stat1 where tbl='BM_SP'");
  Database other;
  ASSERT_TRUE(other.open(testDb().params()));
  EXPECT_EQ(other.query("select BM from BM_SP where TM=?", {"6917"}).size(), 1);
  other.close();
  EXPECT_GT(db().scalar("select count(*) from sqlite_stat1 where tbl='BM_SP'").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest, TILL_ENGINES);

TEST(CatalogueDdl, StatementsForBothEngines) {
  const Catalogue cat = Catalogue::parse(
      "[T1] 测试 | IsType=1 | BillName=T\n"
      "ID | identity | key\n"
      "JE | numeric(18,2) | | default 0\n"
      "MC | varchar(20) | | | 名称\n"
      "RQ | datetime | | @@datetime\n"
      "Default | integer | | default 0\n"
      "index IX_T1_MC (MC)\n"
      "[T2]\nA | varchar(5) | key\nB | varchar(5) | key | default ''\n"
      "[T3]\nX | text\n");
  const auto pg = makeDialect(Engine::PostgreSQL);
  const auto lite = makeDialect(Engine::SQLite);
  const TableDef& t1 = *cat.table("t1");
  EXPECT_EQ(createTableSql(t1, *pg),
            "CREATE TABLE T1 (ID integer GENERATED BY DEFAULT AS IDENTITY NOT NULL, JE numeric(18,2) DEFAULT 0 NULL, "
            "MC varchar(20) NULL, RQ timestamp(0) DEFAULT localtimestamp(0) NULL, \"default\" integer DEFAULT 0 NULL, "
            "CONSTRAINT T1_INDEX PRIMARY KEY (ID))");
  EXPECT_EQ(createTableSql(t1, *lite),
            "CREATE TABLE T1 (ID INTEGER PRIMARY KEY AUTOINCREMENT, JE NUMERIC(18,2) DEFAULT 0 NULL, "
            "MC VARCHAR(20) NULL CHECK (length(MC) <= 20), "
            "RQ DATETIME DEFAULT (datetime('now','localtime')) NULL, \"Default\" INTEGER DEFAULT 0 NULL)");
  EXPECT_EQ(createIndexSql(t1), QStringList{"CREATE INDEX IF NOT EXISTS IX_T1_MC ON T1 (MC)"});
  EXPECT_EQ(createTableSql(*cat.table("T2"), *pg),
            "CREATE TABLE T2 (A varchar(5) NOT NULL, B varchar(5) DEFAULT '' NOT NULL, CONSTRAINT T2_INDEX PRIMARY KEY (A,B))");
  // No not-null column: no primary key.
  EXPECT_EQ(createTableSql(*cat.table("T3"), *pg), "CREATE TABLE T3 (X text NULL)");
  EXPECT_EQ(t1.billName, "T");
  EXPECT_EQ(t1.isType, 1);
}

TEST(CatalogueDdl, RefusesWhatIsNotAPlainNameOrLiteral) {
  struct Case {
    const char* text;
  } cases[] = {
      {"[T X]\nA | integer\n"},                      // table name
      {"[T]\nA;drop | integer\n"},                   // column name
      {"[T]\nA | integer | | default 1; drop t\n"},  // default clause
      {"[T]\nA | blob\n"},                           // unknown type
      {"[T]\nA | varchar\n"},                        // text without width
      {"A | integer\n"},                             // column outside a table
      {"[T]\nA | integer\nindex IX (B)\n"},          // index on a missing column
  };
  const auto pg = makeDialect(Engine::PostgreSQL);
  for (const Case& c : cases) {
    EXPECT_THROW(
        {
          const Catalogue cat = Catalogue::parse(c.text);
          for (const TableDef& t : cat.tables()) createTableSql(t, *pg);
        },
        DbError)
        << c.text;
  }
  // A catalogue read from a database is checked the same way before it reaches DDL.
  TableDef t;
  t.name = "T";
  ColumnDef col;
  col.name = "A";
  col.type = "integer";
  col.defaultClause = "default (select 1)";
  t.columns << col;
  EXPECT_THROW(createTableSql(t, *pg), DbError);
}

TEST(CatalogueDdl, BuiltInCatalogueParsesAndNamesLocalTables) {
  const Catalogue& cat = Catalogue::builtIn();
  for (const char* local : {"GG_ZT", "GG_DL", "TB_ZB", "TB_MX"}) {
    ASSERT_NE(cat.table(local), nullptr) << local;
    EXPECT_TRUE(cat.table(local)->local) << local;
  }
  for (const char* t : {"GG_XTBL", "GG_TB_XS", "GG_LOG", "GG_QX", "BM_YG", "BM_BM", "BM_SP", "BM_WLDW", "KC_KCDTB",
                        "XSD_ZB", "GG_TB_ZB", "GG_TB_MX"}) {
    ASSERT_NE(cat.table(t), nullptr) << t;
    EXPECT_FALSE(cat.table(t)->local) << t;
  }
  EXPECT_TRUE(isBaseTable("BM_SP"));
  EXPECT_TRUE(isBaseTable("BM_WLDW"));
  EXPECT_FALSE(isBaseTable("BM_YG"));
}

// ------------------------------------------------------------------ statements and transactions

class DatabaseTest : public DbTest {};

TEST_P(DatabaseTest, ValuesAreBoundNeverPasted) {
  const QString tricky = "O'Brien'); drop table BM_BM; --";
  db().exec("insert into BM_BM(BM, MC) values(?, ?)", {"99", tricky});
  EXPECT_EQ(db().scalar("select MC from BM_BM where BM=?", {"99"}).toString(), tricky);
  EXPECT_TRUE(db().tableExists("BM_BM"));
  // Dates go in as text both engines compare correctly (the demo has no sale of the day).
  db().exec("update XSD_ZB set RQ=? where 1=0", {QDateTime(QDate(2024, 3, 6), QTime(10, 0))});
  db().exec("insert into XSD_ZB(ID, RQ, ZDR) values(?, ?, ?)", {"X1", QDateTime(QDate(2024, 3, 6), QTime(23, 59, 59)), "a"});
  EXPECT_EQ(db().scalar("select count(*) from XSD_ZB where RQ >= ? and RQ < ?", {QDate(2024, 3, 6), QDate(2024, 3, 7)}).toInt(), 1);
  EXPECT_EQ(toDateTime(db().scalar("select RQ from XSD_ZB where ID='X1'")), QDateTime(QDate(2024, 3, 6), QTime(23, 59, 59)));
  // Searches ignore case on both engines.
  EXPECT_EQ(db().scalar("select count(*) from BM_YG where DLMC " + db().dialect().like() + " ?", {"ZHANG"}).toInt(), 1);
  // A null variant is NULL, an empty text is ''.
  db().exec("update BM_BM set FL=?, LX=? where BM='99'", {QVariant(), QString()});
  const Rows r = db().query("select FL, LX from BM_BM where BM='99'");
  EXPECT_TRUE(r.value(0, "FL").isNull());
  EXPECT_EQ(r.value(0, "LX").toString(), QString(""));
  EXPECT_FALSE(r.value(0, "LX").isNull());
}

TEST_P(DatabaseTest, TransactionsNestAsSavepoints) {
  {
    Database::Transaction outer(db());
    db().exec("insert into BM_BM(BM, MC) values('A1', 'a')");
    {
      Database::Transaction inner(db());
      db().exec("insert into BM_BM(BM, MC) values('A2', 'b')");
    }  // not committed: only the inner insert is undone
    EXPECT_EQ(db().transactionDepth(), 1);
    outer.commit();
  }
  EXPECT_EQ(db().scalar("select count(*) from BM_BM where BM in ('A1','A2')").toInt(), 1);
  {
    Database::Transaction t(db());
    db().exec("insert into BM_BM(BM, MC) values('A3', 'c')");
    EXPECT_THROW(db().exec("insert into BM_BM(BM, MC) values('A3', 'd')"), DbError);
  }  // rolled back by the guard
  EXPECT_EQ(db().scalar("select count(*) from BM_BM where BM='A3'").toInt(), 0);
  EXPECT_FALSE(db().inTransaction());
}

TEST_P(DatabaseTest, IgnoredErrorsDoNotSpoilTheTransaction) {
  const quint64 gen = db().generation();
  Database::Transaction t(db());
  db().exec("insert into BM_BM(BM, MC) values('B1', 'x')");
  QString why;
  EXPECT_FALSE(db().tryExec("insert into NO_SUCH_TABLE values(1)", {}, &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_FALSE(db().tryExec("insert into BM_BM(BM, MC) values('B1', 'again')", {}, &why));  // duplicate key
  EXPECT_EQ(db().generation(), gen);  // a constraint is no lost connection
  Rows rows;
  EXPECT_FALSE(db().tryQuery("select nothing from NO_SUCH_TABLE", {}, &rows));
  db().exec("insert into BM_BM(BM, MC) values('B2', 'y')");
  t.commit();
  EXPECT_EQ(db().scalar("select count(*) from BM_BM where BM in ('B1','B2')").toInt(), 2);
}

TEST_P(DatabaseTest, ACaughtFailureInsideATransactionFailsItsCommit) {
  {
    Database::Transaction t(db());
    db().exec("insert into BM_BM(BM, MC) values('C1', 'x')");
    EXPECT_THROW(db().exec("insert into BM_BM(BM, MC) values('C1', 'dup')"), DbError);  // caught by the caller
    EXPECT_THROW(t.commit(), DbError);
  }
  EXPECT_EQ(db().scalar("select count(*) from BM_BM where BM='C1'").toInt(), 0);
  // A nested guard that undoes its failed work leaves the outer one committable.
  {
    Database::Transaction outer(db());
    db().exec("insert into BM_BM(BM, MC) values('C2', 'x')");
    {
      Database::Transaction inner(db());
      EXPECT_THROW(db().exec("insert into BM_BM(BM, MC) values('C2', 'dup')"), DbError);
    }
    outer.commit();
  }
  EXPECT_EQ(db().scalar("select count(*) from BM_BM where BM='C2'").toInt(), 1);
  // Texts longer than their column are refused on both engines.
  EXPECT_THROW(db().exec("insert into BM_BM(BM, MC) values(?, 'x')", {"ABCDEFGHIJK"}), DbError);
}

TEST_P(DatabaseTest, ConditionalUpdateMustTouchOneRow) {
  db().exec("insert into XSD_ZB(ID, SH) values('D1', 'F')");
  db().execOne("update XSD_ZB set SH='T' where ID=? and SH='F'", {"D1"}, "单据已审核");
  try {
    db().execOne("update XSD_ZB set SH='T' where ID=? and SH='F'", {"D1"}, "单据已审核");
    FAIL() << "second audit passed";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbError::Kind::Conflict);
    EXPECT_EQ(e.text(), "单据已审核");
  }
}

TEST_P(DatabaseTest, ServerDateSetsTheBusinessDate) {
  app().BusinessDate = QDate(2000, 1, 1);
  const QDateTime now = GetServerDate();
  EXPECT_LT(qAbs(now.secsTo(QDateTime::currentDateTime())), 120);
  EXPECT_EQ(app().BusinessDate, now.date());
  EXPECT_EQ(TodayStr(), now.date().toString("yyyyMMdd"));
  EXPECT_EQ(now.time().msec(), 0);
}

TEST_P(DatabaseTest, AStatementErrorLeavesTheConnectionAlone) {
  const quint64 gen = db().generation();
  try {
    db().query("selec 1");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_FALSE(e.connectionLost());
  }
  EXPECT_EQ(db().generation(), gen);
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_EQ(db().scalar("select 1").toInt(), 1);
}

TEST_P(DatabaseTest, KeptStatementsFollowSchemaChanges) {
  const QString sql = "select * from BM_BM where BM=?";
  EXPECT_FALSE(db().query(sql, {"01"}).hasColumn("EXTRA1"));
  db().exec("alter table BM_BM add EXTRA1 integer");
  EXPECT_TRUE(db().query(sql, {"01"}).hasColumn("EXTRA1"));
  // A change made by another till reaches this one's kept statement too.
  auto other = testDb().connect();
  other->exec("alter table BM_BM add EXTRA2 integer");
  EXPECT_TRUE(db().query(sql, {"01"}).hasColumn("EXTRA2"));
  // A table dropped and made again by another connection.
  EXPECT_EQ(db().scalar("select count(*) from BM_JSFS where LX=?", {0}).toInt(), 1);
  other->exec("drop table BM_JSFS");
  other->exec("create table BM_JSFS (BM varchar(2), MC varchar(10), LX integer)");
  EXPECT_EQ(db().scalar("select count(*) from BM_JSFS where LX=?", {0}).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest, TILL_ENGINES);

TEST(DatabaseText, LostConnectionTexts) {
  EXPECT_TRUE(Database::isConnectionLostText("server closed the connection unexpectedly"));
  EXPECT_TRUE(Database::isConnectionLostText("no connection to the server\n"));
  EXPECT_TRUE(Database::isConnectionLostText("FATAL:  terminating connection due to administrator command"));
  EXPECT_TRUE(Database::isConnectionLostText("[DBNETLIB]连接失败"));
  EXPECT_FALSE(Database::isConnectionLostText("syntax error at or near \"selec\""));
  EXPECT_FALSE(Database::isConnectionLostText("duplicate key value violates unique constraint"));
}

// A file account set that is damaged, or is no database at all, is told in the program's words
// whether the damage shows at the connect or at a later statement; the engine's text is kept.
TEST(DatabaseText, ADamagedFileIsToldInThePlainWords) {
  QTemporaryDir dir;
  ConnectParams p;
  p.file = dir.filePath("shop.db");
  {
    Database d;
    ASSERT_TRUE(d.open(p));
    d.exec("create table T (A integer, B varchar(200))");
    for (int i = 0; i < 200; ++i) d.exec("insert into T values (?, ?)", {i, QString(150, u'x')});
    d.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    d.exec("PRAGMA journal_mode=DELETE");
  }
  const QByteArray good = [&] {
    QFile f(p.file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }();
  ASSERT_GT(good.size(), 3 * 4096);
  const struct Case {
    const char* what;
    qsizetype from;  // the bytes overwritten with noise, from here to the end of the second page
  } cases[] = {{"no database at all", 0}, {"a damaged page", 4096 + 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray damaged = good;
    for (qsizetype i = c.from; i < 2 * 4096; ++i) damaged[i] = char(0xA5 ^ (i * 7));
    QFile::remove(p.file + "-wal");
    QFile::remove(p.file + "-shm");
    QFile f(p.file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(damaged);
    f.close();
    Database d;
    QString error;
    if (!d.open(p, &error)) {
      EXPECT_EQ(error, Database::damagedFileText());
      continue;
    }
    try {
      d.query("select count(*), max(B) from T");
      FAIL() << "a damaged file was read";
    } catch (const DbError& e) {
      EXPECT_EQ(e.text(), Database::damagedFileText());
      EXPECT_FALSE(e.serverText().isEmpty());
    }
  }
}

// A connect's failure in the program's words, whatever the server or the client library said.
TEST(DatabaseText, ConnectFailuresInThePlainWords) {
  const QString refused = "数据库服务器拒绝了登录名或密码，请检查连接所用的登录名和密码！";
  const QString unreachable = "无法连接到数据库服务器，请检查网络、服务器地址和端口，以及数据库服务是否已经启动！";
  const struct Case {
    const char* engineText;
    bool passwordRefused;
    QString told;
  } cases[] = {
      {"connection to server at \"10.0.0.9\", port 5432 failed: FATAL:  password authentication failed for user \"shop\"",
       false, refused},
      {"connection to server at \"10.0.0.9\", port 5432 failed: fe_sendauth: no password supplied", false, refused},
      {"致命错误:  用户 \"shop\" Password 认证失败", true, refused},
      {"connection to server at \"10.0.0.9\", port 5432 failed: FATAL:  database \"zt01\" does not exist", false,
       "数据库服务器上没有要连接的数据库，请检查数据库名称！"},
      {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the server running on that host "
       "and accepting TCP/IP connections?",
       false, unreachable},
      {"could not translate host name \"shop.invalid\" to address: Name or service not known", false, unreachable},
      {"FATAL:  sorry, too many clients already", false, "数据库服务器现在不接受连接，请稍后再试！"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Database::connectFailureText(Engine::PostgreSQL, QString::fromUtf8(c.engineText), c.passwordRefused), c.told)
        << c.engineText;
  }
  EXPECT_EQ(Database::connectFailureText(Engine::SQLite, "file is not a database"), Database::damagedFileText());
  EXPECT_EQ(Database::connectFailureText(Engine::SQLite, "unable to open database file"),
            "账套的数据库文件打不开，请检查文件是否存在、是否有读写的权限！");
}

TEST(DatabaseRetry, ContentionRunsTheWorkAgainAFewTimes) {
  Database d;  // outside a transaction, as the documents' bookings run
  const struct Case {
    int contended;  // runs the server rolls back for a deadlock
    bool otherError;
    int runs;
    const char* thrown;  // null: the work got through
  } cases[] = {{0, false, 1, nullptr},
               {2, false, 3, nullptr},
               {3, false, 3, "其他收银台正在同时修改相同的数据，请稍后再试！"},
               {0, true, 1, "duplicate key"}};
  for (const Case& c : cases) {
    int runs = 0;
    QString thrown;
    try {
      d.retryOnContention([&] {
        if (++runs <= c.contended) throw DbError(DbError::Kind::Contention, "ERROR:  deadlock detected");
        if (c.otherError) throw DbError(DbError::Kind::Statement, "duplicate key");
      });
    } catch (const DbError& e) {
      thrown = e.text();
    }
    EXPECT_EQ(runs, c.runs) << c.contended;
    EXPECT_EQ(thrown, c.thrown ? QString::fromUtf8(c.thrown) : QString()) << c.contended;
  }
  // A file account set has waited out its busy time-out already: no second wait.
  int runs = 0;
  EXPECT_THROW(d.retryOnContention([&] {
    ++runs;
    throw DbError(DbError::Kind::LockTimeout, Database::lockTimeoutText());
  }),
               DbError);
  EXPECT_EQ(runs, 1);
}

// A file whose write lock another connection keeps past the busy time-out: the plain message.
TEST(DatabaseLocks, AFileHeldByAnotherConnectionIsToldInThePlainWords) {
  QTemporaryDir dir;
  ConnectParams p;
  p.file = dir.filePath("busy.db");
  Database holder, waiter;
  ASSERT_TRUE(holder.open(p));
  ASSERT_TRUE(waiter.open(p));
  holder.exec("create table T (A integer)");
  Database::Transaction held(holder);
  holder.exec("insert into T values (1)");
  waiter.exec("PRAGMA busy_timeout = 50");
  try {
    Database::Transaction tx(waiter);
    FAIL() << "the write lock was taken twice";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.lockTimeout()) << e.serverText().toStdString();
    EXPECT_EQ(e.text(), Database::lockTimeoutText());
    EXPECT_FALSE(e.serverText().isEmpty());
  }
  held.commit();
}

// ------------------------------------------------------------------ reconnect (a real server)

// A lost connection needs a server: these run on PostgreSQL only.
class ReconnectTest : public DbTest {
 protected:
  // A connection to the server's maintenance database.
  static bool openAdmin(Database& admin) {
    db::ConnectParams adminParams;
    std::string why;
    return test::postgresAvailable(&adminParams, &why) && admin.open(adminParams);
  }
  // Ends this test's own backend from a second connection.
  void killBackend() {
    const qint64 pid = db().scalar("select pg_backend_pid()").toLongLong();
    Database admin;
    ASSERT_TRUE(openAdmin(admin));
    admin.query("select pg_terminate_backend(?)", {pid});
  }
  // A connection of its own to the test database, on a line through a proxy of the test's own.
  struct ProxiedLine {
    explicit ProxiedLine(const db::ConnectParams& target) : proxy(target.host, quint16(target.port)) {
      db::ConnectParams p = target;
      p.port = proxy.port();
      opened = db.open(p);
    }
    test::TcpProxy proxy;
    Database db;
    bool opened = false;
  };
};

TEST_P(ReconnectTest, KilledBackendIsReopenedAndTheErrorReachesTheCaller) {
  const quint64 gen = db().generation();
  killBackend();
  LogCapture log;
  try {
    db().query("select count(*) from BM_SP");
    FAIL() << "the failed command reported success";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.connectionLost()) << e.text().toStdString();
    // Told in the program's words; the server's own text is kept and goes to the log.
    EXPECT_EQ(e.text(), Database::lostConnectionText());
    EXPECT_TRUE(e.serverText().contains("terminating connection")) << e.serverText().toStdString();
    EXPECT_TRUE(log.text().contains(e.serverText())) << log.text().toStdString();
    EXPECT_EQ(FailedActionText(e), "与数据库的连接中断了，刚才的操作没有完成，请重新操作！");
  }
  EXPECT_TRUE(db().isOpen());
  EXPECT_EQ(db().generation(), gen + 1);
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_EQ(db().scalar("select count(*) from BM_SP").toInt(), 6);
}

TEST_P(ReconnectTest, ATransactionLostByTheReconnectIsReportedAsFailed) {
  Database::Transaction t(db());
  db().exec("insert into BM_BM(BM, MC) values('R1', 'lost')");
  killBackend();
  EXPECT_THROW(db().exec("insert into BM_BM(BM, MC) values('R2', 'lost')"), DbError);
  // Nothing more of the lost transaction reaches the new connection, ignored or not.
  EXPECT_FALSE(db().tryExec("insert into BM_BM(BM, MC) values('R3', 'lost')"));
  EXPECT_THROW(db().exec("insert into BM_BM(BM, MC) values('R4', 'lost')"), DbError);
  try {
    t.commit();
    FAIL() << "a lost transaction was committed";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.connectionLost());
  }
  EXPECT_FALSE(db().inTransaction());
  EXPECT_EQ(db().scalar("select count(*) from BM_BM where BM like 'R%'").toInt(), 0);
}

TEST_P(ReconnectTest, ANetworkCutWithoutAServerMessageIsALostConnection) {
  ProxiedLine line(testDb().params());
  ASSERT_TRUE(line.opened);
  test::TcpProxy& proxy = line.proxy;
  Database& viaProxy = line.db;
  bool reopened = false;
  viaProxy.setReconnectHook([&](bool ok, const QString&) { reopened = ok; });
  EXPECT_EQ(viaProxy.scalar("select count(*) from BM_SP").toInt(), 6);
  proxy.cut();
  try {
    viaProxy.scalar("select count(*) from BM_SP");
    FAIL() << "a cut connection answered";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.connectionLost()) << e.text().toStdString();
  }
  EXPECT_TRUE(reopened);
  EXPECT_EQ(viaProxy.scalar("select count(*) from BM_SP").toInt(), 6);
}

TEST_P(ReconnectTest, AServerThatStaysDownShowsOneMessage) {
  Database admin;
  ASSERT_TRUE(openAdmin(admin));
  const QString name = testDb().params().database;
  admin.exec(QString("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(name));
  killBackend();
  EXPECT_THROW(db().query("select 1"), DbError);
  EXPECT_THROW(db().query("select 1"), DbError);  // still down: no second message
  admin.exec(QString("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(name));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.shown[0].text.startsWith(QString("重连数据库发生错误：\r")));
  EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Error);
  EXPECT_FALSE(msgs.shown[0].text.contains(testDb().params().password));
  EXPECT_FALSE(db().isOpen());
}

// The line breaks at the commit, before it reached the server or after the server answered it.
// The server's side of the line stays open, so the lost session would hold its row lock until
// the server noticed; the reconnect ends it, and what the database holds is final at once.
TEST_P(ReconnectTest, TheReconnectEndsTheLostSessionAndItsCommitIsFinal) {
  for (const auto when : {test::TcpProxy::Cut::Before, test::TcpProxy::Cut::AfterReply}) {
    const bool reached = when == test::TcpProxy::Cut::AfterReply;
    SCOPED_TRACE(reached);
    db().exec("update BM_BM set MC=? where BM='01'", {"总部"});
    ProxiedLine line(testDb().params());
    ASSERT_TRUE(line.opened);
    test::TcpProxy& proxy = line.proxy;
    Database& viaProxy = line.db;
    // A commit that reached the server is looked up after the reconnect and stands; one that did
    // not reach it is a lost connection that stored nothing.
    try {
      Database::Transaction tx(viaProxy);
      viaProxy.exec("update BM_BM set MC=? where BM='01'", {"改过"});
      proxy.cutAt("COMMIT", when);
      tx.commit();
      EXPECT_TRUE(reached) << "a commit that never reached the server was taken as done";
    } catch (const DbError& e) {
      EXPECT_FALSE(reached) << e.text().toStdString();
      EXPECT_TRUE(e.connectionLost()) << e.text().toStdString();
      EXPECT_FALSE(e.outcomeUnknown());
    }
    EXPECT_TRUE(proxy.cutDone());
    EXPECT_FALSE(viaProxy.inTransaction());
    EXPECT_TRUE(viaProxy.isOpen());
    // Another till takes the row at once: no session of the lost line holds it.
    db().exec("set lock_timeout = '3s'");
    {
      Database::Transaction tx(db());
      EXPECT_EQ(db().scalar("select MC from BM_BM where BM='01' for update").toString(), reached ? "改过" : "总部");
      tx.commit();
    }
    EXPECT_EQ(viaProxy.scalar("select MC from BM_BM where BM='01'").toString(), reached ? "改过" : "总部");
  }
}

// Two tills each hold a row the other one wants next: the server rolls one back, which runs again
// and gets through once the other one committed.
TEST_P(ReconnectTest, ADeadlockedTransactionRunsAgain) {
  db().exec("insert into BM_BM(BM, MC) values('X1', 'x')");
  db().exec("insert into BM_BM(BM, MC) values('Y1', 'y')");
  std::atomic<int> runs{0};
  std::barrier firstRowsHeld(2);
  const auto till = [&](Database& d, const char* first, const char* second) {
    d.exec("set deadlock_timeout = '50ms'");
    bool firstRun = true;
    d.retryOnContention([&] {
      ++runs;
      Database::Transaction tx(d);
      d.exec("update BM_BM set MC=MC where BM=?", {first});
      if (std::exchange(firstRun, false)) firstRowsHeld.arrive_and_wait();
      d.exec("update BM_BM set MC=MC||'+' where BM=?", {second});
      tx.commit();
    });
  };
  std::string otherError;
  std::thread other([&] {
    try {
      auto d = testDb().connect();
      till(*d, "Y1", "X1");
    } catch (const std::exception& e) {
      otherError = e.what();
      firstRowsHeld.arrive_and_drop();
    }
  });
  std::string ownError;
  try {
    till(db(), "X1", "Y1");
  } catch (const std::exception& e) {
    ownError = e.what();
    firstRowsHeld.arrive_and_drop();
  }
  other.join();
  EXPECT_EQ(ownError, "");
  EXPECT_EQ(otherError, "");
  EXPECT_EQ(runs.load(), 3);  // one of the two ran twice
  EXPECT_EQ(db().scalar("select MC from BM_BM where BM='X1'").toString(), "x+");
  EXPECT_EQ(db().scalar("select MC from BM_BM where BM='Y1'").toString(), "y+");
}

// A server that never answers the commit's line again: what became of it cannot be told.
TEST_P(ReconnectTest, ACommitWhoseOutcomeCannotBeReadIsSaidToBeUnknown) {
  ProxiedLine line(testDb().params());
  ASSERT_TRUE(line.opened);
  test::TcpProxy& proxy = line.proxy;
  Database& viaProxy = line.db;
  Database admin;
  ASSERT_TRUE(openAdmin(admin));
  const QString name = testDb().params().database;
  try {
    Database::Transaction tx(viaProxy);
    viaProxy.exec("update BM_BM set MC=? where BM='01'", {"改过"});
    admin.exec(QString("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(name));  // the reconnect fails
    proxy.cutAt("COMMIT", test::TcpProxy::Cut::AfterReply);
    tx.commit();
    FAIL() << "the commit's answer arrived";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.connectionLost());
    EXPECT_TRUE(e.outcomeUnknown());
  }
  admin.exec(QString("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(name));
  EXPECT_FALSE(viaProxy.isOpen());
  // Reconnected by hand, the connection runs statements again: nothing of the lost transaction
  // is left over to block them.
  ASSERT_TRUE(viaProxy.reopen());
  EXPECT_EQ(viaProxy.scalar("select MC from BM_BM where BM='01'").toString(), "改过");  // it had reached the server
}

// Every wait on the server has its bound: the session's lock time-out, and on both ends of the
// line the keepalive probes and the TCP user time-out that end a dead link within seconds.
TEST_P(ReconnectTest, EveryConnectionBoundsItsWaits) {
  ProxiedLine line(testDb().params());
  ASSERT_TRUE(line.opened);
  test::TcpProxy& proxy = line.proxy;
  Database& viaProxy = line.db;
  const Rows server = viaProxy.query(
      "select current_setting('lock_timeout') as lt, current_setting('tcp_keepalives_idle') as idle, "
      "current_setting('tcp_keepalives_interval') as iv, current_setting('tcp_keepalives_count') as n, "
      "current_setting('tcp_user_timeout') as ut, current_setting('client_min_messages') as cm");
  EXPECT_EQ(server.text(0, "lt"), "3s");
  EXPECT_EQ(server.text(0, "idle"), "5");
  EXPECT_EQ(server.text(0, "iv"), "2");
  EXPECT_EQ(server.text(0, "n"), "3");
  EXPECT_EQ(server.text(0, "ut"), "10000");  // milliseconds
  EXPECT_EQ(server.text(0, "cm"), "warning");
  // This end: the one socket of the process whose peer is the proxy's port.
  int found = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET ||
        ntohs(peer.sin_port) != proxy.port())
      continue;
    ++found;
    int keepalive = 0, idle = 0, interval = 0, count = 0;
    unsigned userTimeout = 0;
    socklen_t n = sizeof(int);
    getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &keepalive, &n);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &n);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &n);
    getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, &n);
    n = sizeof userTimeout;
    getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &n);
    EXPECT_EQ(keepalive, 1);
    EXPECT_EQ(idle, 5);
    EXPECT_EQ(interval, 2);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(userTimeout, 10000u);
  }
  EXPECT_EQ(found, 1);
}

// A row another till holds past the lock time-out: the wait ends, is run again like a deadlock,
// and then told in plain words; nothing of the waiting transaction stays.
TEST_P(ReconnectTest, ALockHeldPastTheTimeOutEndsTheWaitWithThePlainMessage) {
  db::ConnectParams p = testDb().params();
  p.lockTimeoutMs = 100;
  ASSERT_TRUE(db().open(p));
  EXPECT_EQ(db().scalar("select current_setting('lock_timeout')").toString(), "100ms");
  auto other = testDb().connect();
  Database::Transaction held(*other);
  other->exec("update BM_BM set MC=MC where BM='01'");
  int runs = 0;
  try {
    db().retryOnContention([&] {
      ++runs;
      Database::Transaction tx(db());
      db().exec("update BM_BM set MC=? where BM='0101'", {"改过"});
      db().exec("update BM_BM set MC=? where BM='01'", {"改过"});
      tx.commit();
    });
    FAIL() << "the held row was written";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.lockTimeout()) << e.serverText().toStdString();
    EXPECT_EQ(e.text(), "其他收银台正占用本次要修改的数据，请稍后再试！");
    EXPECT_EQ(e.code(), "55P03");
  }
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(db().inTransaction());
  held.rollback();
  EXPECT_EQ(db().scalar("select count(*) from BM_BM where MC=?", {"改过"}).toInt(), 0);
}

// Another program adds a column to a table this connection's kept statements read: a statement
// of a transaction that the server refuses for it ("cached plan must not change result type")
// makes the transaction fail as a changed table, and run again once, its statements prepared
// again, it gets through; outside a transaction the statement itself runs again.
TEST_P(ReconnectTest, ATableChangedByAnotherProgramRunsTheTransactionAgainOnce) {
  auto other = testDb().connect();
  const QString read = "select * from BM_BM where BM=?";
  int runs = 0;
  const auto work = [&] {
    ++runs;
    Database::Transaction tx(db());
    // The transaction's first statement goes with its begin, unprepared; the read after it is a
    // kept statement.
    db().scalar("select count(*) from BM_BM");
    const Rows r = db().query(read, {"01"});
    db().exec("update BM_BM set MC=? where BM=?", {r.text(0, "MC"), "01"});
    tx.commit();
  };
  db().runAgainAfterTableChange(work);
  EXPECT_EQ(runs, 1);
  other->exec("alter table BM_BM add EXTRA1 integer");
  db().runAgainAfterTableChange(work);
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(db().query(read, {"01"}).hasColumn("EXTRA1"));
  // Inside the caller's own transaction the change is told, in the program's words, and the
  // caller's transaction is what runs again.
  other->exec("alter table BM_BM add EXTRA2 integer");
  runs = 0;
  try {
    Database::Transaction outer(db());
    db().runAgainAfterTableChange(work);
    FAIL() << "a refused statement was taken";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.tableChanged()) << e.serverText().toStdString();
    EXPECT_EQ(e.code(), "0A000");
    EXPECT_EQ(e.text(), Database::tableChangedText());
  }
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(db().inTransaction());
  // A booking's runs again for contention take it as well.
  db().runAgainAfterTableChange(work);
  other->exec("alter table BM_BM add EXTRA3 integer");
  runs = 0;
  db().retryOnContention(work);
  EXPECT_EQ(runs, 2);
  other->exec("alter table BM_BM add EXTRA4 integer");
  EXPECT_TRUE(db().query(read, {"01"}).hasColumn("EXTRA4"));
}

// One action waits at most the answer bound in all, whatever it runs again and whatever the
// reconnect after a dead line takes, and then says why. Each case measures the action's longest
// wait: a row held by a till that stopped in its transaction, waited for by two runs of bookings
// one after the other; a line gone silent, the reconnect finding a server that answers; and every
// line silent, new ones too, so that the reconnect runs into its connect time-out.
TEST_P(ReconnectTest, EveryWaitOfAnActionEndsWithinTheAnswerBound) {
  constexpr int kBoundMs = 6000;
  const struct Case {
    const char* what;
    enum { HeldRow, SilentLine, SilentServer } stop;
    QString told;
  } cases[] = {{"a row held by a stopped till", Case::HeldRow, Database::lockTimeoutText()},
               {"a silent line", Case::SilentLine, Database::noAnswerText(4)},
               {"a silent line and server", Case::SilentServer, Database::noAnswerText(4)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProxiedLine line(testDb().params());
    ASSERT_TRUE(line.opened);
    db::ConnectParams p = line.db.params();
    p.answerTimeoutMs = kBoundMs;
    p.lockTimeoutMs = 1500;
    p.connectTimeoutSec = 15;
    ASSERT_TRUE(line.db.open(p));
    Database& till = line.db;
    bool reopened = false, reconnectTried = false;
    till.setReconnectHook([&](bool ok, const QString&) {
      reconnectTried = true;
      reopened = ok;
    });
    auto stopped = testDb().connect();
    std::optional<Database::Transaction> held;
    if (c.stop == Case::HeldRow) {
      held.emplace(*stopped);
      stopped->exec("update BM_BM set MC=MC where BM='01'");
    }
    const auto booking = [&] {
      till.retryOnContention([&] {
        Database::Transaction tx(till);
        till.exec("update BM_BM set MC=MC where BM=?", {"01"});
        tx.commit();
      });
    };
    QElapsedTimer waited;
    QString told;
    {
      const Database::ActionBound action(till);
      if (c.stop == Case::SilentLine) line.proxy.silence();
      if (c.stop == Case::SilentServer) line.proxy.silence(true);
      waited.start();
      try {
        booking();  // the claim of a number, say
        booking();  // then the booking itself
      } catch (const DbError& e) {
        told = e.text();
      }
    }
    const qint64 ms = waited.elapsed();
    EXPECT_EQ(told, c.told);
    EXPECT_LE(ms, kBoundMs + 1000) << "the action waited " << ms << " ms";
    EXPECT_EQ(reconnectTried, c.stop != Case::HeldRow);
    EXPECT_EQ(reopened, c.stop == Case::SilentLine);
    if (held) held->rollback();
    line.proxy.speak();
  }
}

// A till stopped while it waited for an answer (its process stopped, as by a debugger or a
// suspended machine), past the answer time-out and the server's idle bound: as it goes on it
// reads the answer that came meanwhile, and then what the server said when it ended the idle
// session, rather than taking the line for silent.
TEST_P(ReconnectTest, ATillStoppedWhileItWaitedReadsWhatTheServerSaid) {
  db::ConnectParams p = testDb().params();
  p.answerTimeoutMs = 1500;  // a statement waits one second
  p.idleInTransactionMs = 300;
  ASSERT_TRUE(db().open(p));
  Database::Transaction tx(db());
  db().exec("update BM_BM set MC=MC where BM='01'");
  // The whole process stops 0.2 s into the next statement's wait and goes on about two seconds
  // later; the server answers after half a second and ends the idle session 0.3 s after that.
  ASSERT_TRUE(QProcess::startDetached("/bin/sh", {"-c", QString("sleep 2; kill -CONT %1").arg(getpid())}));
  std::thread stopper([] {
    QThread::msleep(200);
    ::kill(::getpid(), SIGSTOP);
  });
  QVariant answer;
  QString error;
  try {
    answer = db().scalar("select 7 from pg_sleep(0.5)");
  } catch (const DbError& e) {
    error = e.text();
  }
  stopper.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(answer.toInt(), 7);
  try {
    db().exec("update BM_BM set MC=MC where BM='0101'");
    FAIL() << "a statement ran in a session the server ended";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.connectionLost());
    EXPECT_EQ(e.text(), Database::idleEndedText()) << e.serverText().toStdString();
  }
  EXPECT_THROW(tx.commit(), DbError);
  EXPECT_EQ(db().scalar("select 1").toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReconnectTest, testing::Values(Engine::PostgreSQL), till::test::engineName);

}  // namespace
