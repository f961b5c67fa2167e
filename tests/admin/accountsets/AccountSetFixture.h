#pragma once
// Shared by the account-set editor, upgrade and server-login tests: the local file open with an
// empty list, the server's "sa" login (creates databases and logins, as the editor requires),
// rows of the list pointing at the test server, and databases made by a test dropped again.

#include "admin/accountsets/AccountSetEditor.h"
#include "core/DataModule.h"
#include "core/db/Schema.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>

#include <atomic>

namespace till::test {

// The server login "sa" with the test server's password; made once per server.
inline bool ensureSaRole(std::string* why) {
  db::ConnectParams p;
  if (!postgresAvailable(&p, why)) return false;
  db::Database admin;
  QString err;
  if (!admin.open(p, &err)) {
    *why = err.toStdString();
    return false;
  }
  admin.query(QStringLiteral("select pg_advisory_lock(774412)"));
  if (admin.scalar(QStringLiteral("select 1 from pg_roles where rolname='sa'")).isNull())
    admin.exec(admin.scalar(QStringLiteral("select format('CREATE ROLE sa LOGIN CREATEDB CREATEROLE PASSWORD %L', "
                                           "CAST(? AS text))"),
                            {p.password})
                   .toString());
  admin.query(QStringLiteral("select pg_advisory_unlock(774412)"));
  return true;
}

// A database name of the test server no other test uses.
inline QString uniqueDatabaseName(const char* stem) {
  static std::atomic<int> seq{0};
  return QStringLiteral("till_%1_%2_%3").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid()).arg(seq++);
}

// Drops the server databases a test made, when it ends.
class ServerDatabases {
 public:
  ~ServerDatabases() {
    if (names_.isEmpty()) return;
    db::ConnectParams p;
    std::string why;
    if (!postgresAvailable(&p, &why)) return;
    db::Database admin;
    if (!admin.open(p)) return;
    for (const QString& n : names_) {
      try {
        db::dropPostgresDatabase(admin, n);
      } catch (const db::DbError&) {
      }
      dropOwnerRole(admin, n);
    }
  }
  QString add(const char* stem) {
    names_ << uniqueDatabaseName(stem);
    return names_.back();
  }

 private:
  QStringList names_;
};

// A database test with the local file open and an empty list of account sets.
class AccountSetTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    QString err;
    ASSERT_TRUE(FormDM->openLocalFile(&err)) << err.toStdString();
    FormDM->ZTConnection.exec(QStringLiteral("delete from GG_ZT"));
  }
  void TearDown() override {
    if (FormDM) FormDM->closeLocalFile();
    DbTest::TearDown();
  }
  db::Database& zt() { return FormDM->ZTConnection; }

  // Makes the current row of `s` a server account set on the test server, as "sa".
  void pointAtServer(admin::ZTSetup& s, const QString& database, const QString& user = QStringLiteral("sa")) {
    std::string why;
    ASSERT_TRUE(ensureSaRole(&why)) << why;
    db::ConnectParams p;
    ASSERT_TRUE(postgresAvailable(&p, &why)) << why;
    s.setField(QStringLiteral("DBType"), 1);
    s.setField(QStringLiteral("ServerName"), QStringLiteral("%1,%2").arg(p.host).arg(p.port));
    s.setField(QStringLiteral("DBName2"), database);
    s.setField(QStringLiteral("UserID"), user);
    s.setPassword(p.password);
    s.setField(QStringLiteral("TimeOut"), 10);
  }
  // Makes the current row a file account set named `file`.
  void pointAtFile(admin::ZTSetup& s, const QString& file) {
    s.setField(QStringLiteral("DBType"), 0);
    s.setField(QStringLiteral("DBName1"), file);
  }
  // Points the current row at a new database of this test's engine.
  void pointAtNew(admin::ZTSetup& s, ServerDatabases& made, const char* stem) {
    if (engine() == db::Engine::PostgreSQL) pointAtServer(s, made.add(stem));
    else pointAtFile(s, QLatin1String(stem));
  }
};

}  // namespace till::test
