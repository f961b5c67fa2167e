#pragma once
// Databases for tests: every database test runs once on SQLite and once on the PostgreSQL server
// the test script started (TILL_TEST_PGHOST, TILL_TEST_PGPORT, TILL_TEST_PGUSER,
// TILL_TEST_PGPASSWORD). Each test gets a database of its own, copied from a template made once
// per catalogue version: the catalogue's tables, with or without the demo data.

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Database.h"
#include "core/db/RowSet.h"
#include "core/ui/Messages.h"

#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace till::test {

using db::Engine;

// Test names end in "/SQLite" or "/PostgreSQL".
std::string engineName(const testing::TestParamInfo<Engine>& info);

#define TILL_ENGINES \
  testing::Values(till::db::Engine::SQLite, till::db::Engine::PostgreSQL), till::test::engineName

// Connection parameters of the test server's maintenance database; fails the test when the
// server is not configured (set TILL_TEST_SKIP_PG=1 to skip the PostgreSQL cases instead).
bool postgresAvailable(db::ConnectParams* params, std::string* why);

class TestDatabase {
 public:
  enum class Content { Empty, Schema, Demo };
  TestDatabase(Engine engine, Content content);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const db::ConnectParams& params() const { return params_; }
  // A second, independent connection to the same database.
  std::unique_ptr<db::Database> connect() const;
  // PostgreSQL: waits (at most `timeoutMs`) until a connection of this database waits for a lock;
  // false when none did. Two tills overlap for real once one of them waits on the other's row.
  bool waitForLockWaiter(int timeoutMs = 10000) const;

 private:
  db::ConnectParams params_;
  db::ConnectParams admin_;
  QTemporaryDir dir_;
  QString pgName_;
  bool ok_ = false;
  std::string error_;
};

// PostgreSQL: drops the role the login upkeep made to own the tables of `database` (dropped
// before), which outlives it on the server.
void dropOwnerRole(db::Database& admin, const QString& database);

// PostgreSQL: waits up to ten seconds until some session of the test database waits for a lock
// (a second till blocked on a row the first one holds). False when none did in that time.
bool waitForLockWait(const TestDatabase& db);

// Base of database tests: a fresh database opened as FormDM's MainConnection, a data root in a
// temporary folder with its Default.ini and PrintFormat.ini, a fresh program state and a
// recording message service (`msgs`).
class DbTest : public testing::TestWithParam<Engine> {
 protected:
  virtual TestDatabase::Content content() const { return TestDatabase::Content::Demo; }
  void SetUp() override;
  void TearDown() override;

  // A fixture that goes on after a skipped or failed set-up fails here instead of crashing.
  db::Database& db() {
    if (!dm_) throw std::logic_error("no test database (the set-up was skipped or failed)");
    return dm_->MainConnection;
  }
  Engine engine() const { return GetParam(); }
  const TestDatabase& testDb() const { return *testDb_; }
  QString appPath() const { return home_.path() + QStringLiteral("/"); }

  ui::ScopedRecordingMessages msgs;

 private:
  QTemporaryDir home_;
  std::unique_ptr<TestDatabase> testDb_;
  std::unique_ptr<TFormDM> dm_;
};

// A data root and settings files for tests without a database.
class AppStateScope {
 public:
  AppStateScope();
  ~AppStateScope();
  QString appPath() const { return home_.path() + QStringLiteral("/"); }

 private:
  QTemporaryDir home_;
};

// The texts of one column over the rows of a row set, in row order (codes by default).
inline QStringList columnTexts(const db::RowSet& rows, const char* field = "BM") {
  QStringList out;
  for (int r = 0; r < rows.rowCount(); ++r) out << rows.text(r, QString::fromLatin1(field));
  return out;
}

}  // namespace till::test
