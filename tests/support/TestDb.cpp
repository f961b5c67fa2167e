/*
 * Provides test databases for both engines from cached templates. A template's name joins the
 * catalogue fingerprint, the test program's modification time and the content, and it is built
 * once under a lock (a lock file for SQLite, an advisory lock on PostgreSQL). It is built under a
 * temporary name and renamed when finished, so no test copies a half-built one. Each TestDatabase
 * then gets its own copy: a file for SQLite, a database made from the template on PostgreSQL,
 * dropped again with its owner role. DbTest adds the program's global state and the data module's
 * main connection; AppStateScope sets up the same global state without a database.
 */
#include "tests/support/TestDb.h"

#include "core/AppPaths.h"
#include "core/db/Catalogue.h"
#include "core/db/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

namespace till::test {

// Gives each engine's parameterised test cases a readable name.
std::string engineName(const testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

// `params` must not be null; `why` may be.
bool postgresAvailable(db::ConnectParams* params, std::string* why) {
  const QString host = qEnvironmentVariable("TILL_TEST_PGHOST");
  if (host.isEmpty()) {
    if (why) *why = "no PostgreSQL test server: run scripts/test.sh, or set TILL_TEST_PGHOST/PORT/USER/PASSWORD";
    return false;
  }
  params->engine = Engine::PostgreSQL;
  params->host = host;
  params->port = qEnvironmentVariableIntValue("TILL_TEST_PGPORT");
  // An unset or non-numeric port reads as 0, which selects 5432.
  if (params->port <= 0) params->port = 5432;
  params->user = qEnvironmentVariable("TILL_TEST_PGUSER");
  params->password = qEnvironmentVariable("TILL_TEST_PGPASSWORD");
  // The maintenance database, used to create, rename and drop test databases.
  params->database = QStringLiteral("postgres");
  params->connectTimeoutSec = 10;
  return true;
}

namespace {

const char* contentName(TestDatabase::Content c) {
  switch (c) {
    case TestDatabase::Content::Empty: return "empty";
    case TestDatabase::Content::Schema: return "schema";
    case TestDatabase::Content::Demo: return "demo";
  }
  // Returned for a value outside the three kinds.
  return "x";
}

// Fills a new database with the catalogue's tables (and the demo data).
void fill(db::Database& d, TestDatabase::Content c) {
  if (c == TestDatabase::Content::Empty) return;
  const db::Catalogue& cat = db::Catalogue::builtIn();
  QString failure;
  // Keeps the text it is handed so that the DbError thrown below carries it.
  const auto stop = [&failure](const QString& q) {
    failure = q;
    return false;
  };
  if (!db::createTables(d, cat.accountSetTables(), stop)) throw db::DbError(db::DbError::Kind::Usage, failure);
  if (c == TestDatabase::Content::Demo) {
    if (!db::loadInitialData(d, cat, true, stop)) throw db::DbError(db::DbError::Kind::Usage, failure);
  } else {
    db::copyCatalogueToAccountSet(d, cat);
  }
}

QString cacheDir() {
  QString dir = qEnvironmentVariable("TILL_TEST_CACHE");
  // The cache is shared by every test process, hence the lock below.
  if (dir.isEmpty()) dir = QDir::temp().filePath(QStringLiteral("till-test-cache"));
  QDir().mkpath(dir);
  return dir;
}

std::atomic<int> g_seq{0};

}  // namespace

TestDatabase::TestDatabase(Engine engine, Content content) {
  // Templates follow the catalogue and the program that filled them (a rebuilt test program
  // makes new ones).
  const QString built = QString::number(
      QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toSecsSinceEpoch() % 1000000, 36);
  const QString tpl =
      QStringLiteral("till_tpl_%1_%2_%3").arg(db::Catalogue::builtIn().fingerprint(), built, contentName(content));
  try {
    if (engine == Engine::SQLite) {
      const QString tplFile = QDir(cacheDir()).filePath(tpl + QStringLiteral(".db"));
      {
        QLockFile lock(tplFile + QStringLiteral(".lock"));
        // A lock older than two minutes counts as stale, so a crashed builder does not block the
        // others.
        lock.setStaleLockTime(120000);
        lock.lock();
        // Checked under the lock, so only the first process builds the template.
        if (!QFile::exists(tplFile)) {
          const QString tmp = tplFile + QStringLiteral(".new");
          QFile::remove(tmp);
          {
            db::Database d;
            db::ConnectParams p;
            p.file = tmp;
            QString err;
            if (!d.open(p, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
            fill(d, content);
            // The checkpoint and the DELETE journal mode put the whole database in the one file,
            // so the later copy needs no -wal file beside it.
            d.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            d.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
          }
          QFile::rename(tmp, tplFile);
        }
      }
      params_.engine = Engine::SQLite;
      params_.file = dir_.filePath(QStringLiteral("test.db"));
      if (!QFile::copy(tplFile, params_.file)) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("copy failed"));
      // Makes the copy writable whatever permissions the template file has.
      QFile::setPermissions(params_.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      ok_ = true;
      return;
    }

    // Without a server, ok_ stays false and error_ says why.
    if (!postgresAvailable(&admin_, &error_)) return;
    db::Database admin;
    QString err;
    // One process builds a template at a time; the others wait on the advisory lock as long as
    // the build takes on a loaded machine, neither the program's lock time-out for the rows of a
    // till nor its answer time-out (the test's own time-out bounds the wait).
    db::ConnectParams patient = admin_;
    patient.lockTimeoutMs = 0;
    patient.answerTimeoutMs = 0;
    if (!admin.open(patient, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
    // A session lock: should a throw skip the unlock, it ends when `admin` closes its connection.
    admin.query(QStringLiteral("select pg_advisory_lock(774411)"));
    if (admin.scalar(QStringLiteral("select 1 from pg_database where datname=?"), {tpl}).isNull()) {
      const QString tmp = tpl + QStringLiteral("_new");
      // Removes what an interrupted build left behind.
      db::dropPostgresDatabase(admin, tmp);
      db::createPostgresDatabase(admin, tmp);
      {
        db::Database d;
        db::ConnectParams p = patient;
        p.database = tmp;
        if (!d.open(p, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
        fill(d, content);
      }
      // The inner scope closed the build connection first, since PostgreSQL does not rename a
      // database with open sessions.
      admin.exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(tmp, tpl));
    }
    admin.query(QStringLiteral("select pg_advisory_unlock(774411)"));
    // The process id, a per-process sequence and the milliseconds modulo 100000 keep the names of
    // parallel tests apart.
    pgName_ = QStringLiteral("till_t_%1_%2_%3")
                  .arg(QCoreApplication::applicationPid())
                  .arg(g_seq.fetch_add(1))
                  .arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    admin.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(pgName_, tpl));
    params_ = admin_;
    params_.database = pgName_;
    ok_ = true;
  } catch (const db::DbError& e) {
    error_ = e.text().toStdString();
  }
}

TestDatabase::~TestDatabase() {
  if (pgName_.isEmpty()) return;
  db::Database admin;
  if (admin.open(admin_)) {
    try {
      // Drop errors are ignored, so the owner role is still dropped.
      db::dropPostgresDatabase(admin, pgName_);
    } catch (const db::DbError&) {
    }
    dropOwnerRole(admin, pgName_);
  }
}

void dropOwnerRole(db::Database& admin, const QString& database) {
  // 57 characters plus "_owner" make 63, PostgreSQL's longest identifier.
  admin.tryExec(QStringLiteral("DROP ROLE IF EXISTS ") + db::quotePgIdentifier(database.left(57) + QStringLiteral("_owner")));
}

std::unique_ptr<db::Database> TestDatabase::connect() const {
  auto d = std::make_unique<db::Database>();
  QString err;
  // Every call opens a new connection, and a failure throws.
  if (!d->open(params_, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
  return d;
}

bool TestDatabase::waitForLockWaiter(int timeoutMs) const {
  auto watch = connect();
  QElapsedTimer t;
  t.start();
  // Polls every 2 ms for a session in this database that is waiting on a lock, to tell that
  // another connection is blocked. It needs PostgreSQL.
  while (watch->scalar(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                      "and wait_event_type='Lock'"))
             .toInt() == 0) {
    if (t.elapsed() >= timeoutMs) return false;
    QThread::msleep(2);
  }
  return true;
}

// ---------------------------------------------------------------- fixtures

void DbTest::SetUp() {
  if (GetParam() == Engine::PostgreSQL && qEnvironmentVariable("TILL_TEST_SKIP_PG") == u"1")
    GTEST_SKIP() << "PostgreSQL cases skipped (TILL_TEST_SKIP_PG=1)";
  resetAppState();
  setAppPath(home_.path());
  // Global state comes first, then the database, then the data module, which is made the global
  // FormDM before it connects.
  app().DefaultIni = std::make_unique<IniFile>(appPath() + QStringLiteral("Default.ini"));
  app().PrintFormatIni = std::make_unique<IniFile>(appPath() + QStringLiteral("PrintFormat.ini"));
  testDb_ = std::make_unique<TestDatabase>(GetParam(), content());
  ASSERT_TRUE(testDb_->ok()) << testDb_->error();
  dm_ = std::make_unique<TFormDM>();
  FormDM = dm_.get();
  QString err;
  ASSERT_TRUE(dm_->MainConnection.open(testDb_->params(), &err)) << err.toStdString();
  // The engine is stored as its int value.
  app().login.DBType = int(GetParam());
}

void DbTest::TearDown() {
  // Closed before testDb_ drops the PostgreSQL database, which cannot be dropped while a session
  // is open. The null checks cover a SetUp that stopped part way.
  if (dm_) dm_->MainConnection.close();
  FormDM = nullptr;
  dm_.reset();
  testDb_.reset();
  app().DefaultIni.reset();
  app().PrintFormatIni.reset();
  resetAppState();
}

// Polls like waitForLockWaiter, with a fixed limit of 10 seconds.
bool waitForLockWait(const TestDatabase& db) {
  auto watch = db.connect();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10000) {
    if (watch->scalar(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                     "and wait_event_type='Lock'"))
            .toInt() > 0)
      return true;
    QThread::msleep(2);
  }
  return false;
}

AppStateScope::AppStateScope() {
  resetAppState();
  setAppPath(home_.path());
  app().DefaultIni = std::make_unique<IniFile>(appPath() + QStringLiteral("Default.ini"));
  app().PrintFormatIni = std::make_unique<IniFile>(appPath() + QStringLiteral("PrintFormat.ini"));
}

AppStateScope::~AppStateScope() {
  app().DefaultIni.reset();
  app().PrintFormatIni.reset();
  resetAppState();
}

}  // namespace till::test
