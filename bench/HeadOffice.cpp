/*
 * Builds a head-office PostgreSQL database beside the bench server's generated set and downloads
 * its goods through the program's exchange. ensureHeadOffice makes it once under an advisory lock:
 * a temporary database gets BM_SP copied page by page from the set, plus BENCH_NAMES holding each
 * code's generated name, and is then renamed into place. setHeadOfficeNames rewrites the names
 * from BENCH_NAMES. downloadGoods points the JK ini section at that database and runs the
 * download.
 */
#include "bench/HeadOffice.h"

#include "admin/headoffice/HeadOfficeExchange.h"
#include "core/AppState.h"
#include "core/SecretStore.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Schema.h"

#include <cstdio>

namespace till::bench {
namespace {

// The name is the set's database name plus "_ho" (e.g. "x" becomes "x_ho"); ensureAccountSet makes
// the set exist first.
db::ConnectParams headOfficeParams() {
  db::ConnectParams p = ensureAccountSet(Engine::PostgreSQL);
  p.database += QStringLiteral("_ho");
  return p;
}

// The head office's database with the goods of the server's set, and beside them their names as
// generated (BENCH_NAMES), made once.
void ensureHeadOffice(db::Database& ho) {
  const db::ConnectParams p = headOfficeParams();
  db::ConnectParams admin = p;
  admin.database = QStringLiteral("postgres");
  admin.answerTimeoutMs = 0;
  db::Database a;
  QString err;
  if (!a.open(admin, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
  // Serialises the processes that check for and build the database, so only one of them builds it.
  a.query(QStringLiteral("select pg_advisory_lock(774413)"));
  if (a.scalar(QStringLiteral("select 1 from pg_database where datname=?"), {p.database}).isNull()) {
    std::fprintf(stderr, "making the head office %s\n", qPrintable(p.database));
    // The database is filled under a temporary name and renamed only after the commit, so the
    // existence check never finds a half-made one; a leftover from an interrupted run is dropped
    // first.
    const QString tmp = p.database + QStringLiteral("_new");
    db::dropPostgresDatabase(a, tmp);
    db::createPostgresDatabase(a, tmp);
    {
      db::Database d;
      db::ConnectParams tp = admin;
      tp.database = tmp;
      if (!d.open(tp, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
      d.exec(db::createTableSql(*db::Catalogue::builtIn().table(QStringLiteral("BM_SP")), d.dialect()));
      db::Database& set = benchDatabase(Engine::PostgreSQL);
      const QStringList columns = d.columnNames(QStringLiteral("BM_SP"));
      db::Database::Transaction tx(d);
      BulkInsert ins(d, QStringLiteral("BM_SP"), columns);
      // Keyset paging by BM: each page of 20,000 rows continues after the last code read, and a
      // short page ends the loop. For example, 200,000 goods give ten full pages and then an empty
      // eleventh.
      QVariant after = QString();
      for (;;) {
        const db::Rows page = set.query(QStringLiteral("select %1 from BM_SP where BM>? order by BM limit 20000").arg(columns.join(u',')),
                                        {after});
        for (const QVariantList& row : page.data()) ins.add(row);
        if (page.size() < 20000) break;
        after = page.value(page.size() - 1, QStringLiteral("BM"));
      }
      ins.finish();
      // Keeps the generated names so that setHeadOfficeNames can restore them.
      d.exec(QStringLiteral("create table BENCH_NAMES as select BM, MC from BM_SP"));
      d.exec(QStringLiteral("alter table BENCH_NAMES add primary key (BM)"));
      tx.commit();
    }
    a.exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(tmp, p.database));
  }
  a.query(QStringLiteral("select pg_advisory_unlock(774413)"));
  db::ConnectParams hp = p;
  hp.answerTimeoutMs = 0;
  if (!ho.open(hp, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
}

}  // namespace

void setHeadOfficeNames(HeadOfficeNames names) {
  db::Database ho;
  ensureHeadOffice(ho);
  // Only differing rows are written. Changed keeps the first 48 characters plus "*" and touches
  // only rows still as generated, so calling it twice changes nothing.
  ho.exec(names == HeadOfficeNames::AsGenerated
              ? QStringLiteral("update BM_SP set MC=N.MC from BENCH_NAMES N where N.BM=BM_SP.BM and BM_SP.MC is distinct from N.MC")
              : QStringLiteral("update BM_SP set MC=left(N.MC,48)||'*' from BENCH_NAMES N where N.BM=BM_SP.BM and "
                               "BM_SP.MC is not distinct from N.MC"));
  ho.exec(QStringLiteral("VACUUM ANALYZE BM_SP"));
}

int downloadGoods() {
  const db::ConnectParams p = headOfficeParams();
  IniFile& ini = *app().DefaultIni;
  // The exchange reads the head office's connection from this section; the password is stored
  // protected.
  ini.writeString(QStringLiteral("JK"), QStringLiteral("Server"), p.host + u',' + QString::number(p.port));
  ini.writeString(QStringLiteral("JK"), QStringLiteral("User"), p.user);
  ini.writeString(QStringLiteral("JK"), QStringLiteral("Password"), SecretStore::instance().protect(p.password));
  ini.writeString(QStringLiteral("JK"), QStringLiteral("Dbname"), p.database);
  int rows = 0;
  admin::HeadOfficeExchange exchange([&rows](const QString& line) {
    // The count is the second space-separated word of the "商品: " progress line; it stays 0 if no
    // such line comes.
    if (line.startsWith(QStringLiteral("商品: "))) rows = line.section(u' ', 1, 1).toInt();
  });
  admin::ExchangeTable goods;
  goods.TableName = QStringLiteral("BM_SP");
  goods.DisplayName = QStringLiteral("商品");
  if (!exchange.Download({goods}, false)) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("the download did not finish"));
  return rows;
}

}  // namespace till::bench
