#include "core/db/Search.h"

#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Schema.h"

#include <QHash>
#include <QMutex>

namespace till::db {
namespace {

QString ftsName(const QString& table) { return table + QStringLiteral("_SEARCH"); }

const char* const kTriggers[] = {"_AI", "_AD", "_AU"};

// The FTS5 table of one searched table, its three triggers and its rows, made afresh.
void createSqliteSearch(Database& db, const SearchedTable& t) {
  const QString fts = ftsName(t.table);
  const QString cols = t.columns.join(u',');
  const auto prefixed = [&t](const char* p) {
    QStringList l;
    for (const QString& c : t.columns) l << QLatin1String(p) + c;
    return l.join(u',');
  };
  const auto dropAll = [&] {
    for (const char* tr : kTriggers) db.tryExec(QStringLiteral("DROP TRIGGER IF EXISTS ") + fts + QLatin1String(tr));
    db.tryExec(QStringLiteral("DROP TABLE IF EXISTS ") + fts);
  };
  dropAll();
  const QString insertNew = QStringLiteral("INSERT INTO %1(rowid,%2) VALUES (new.rowid,%3);").arg(fts, cols, prefixed("new."));
  const QString deleteOld =
      QStringLiteral("INSERT INTO %1(%1,rowid,%2) VALUES ('delete',old.rowid,%3);").arg(fts, cols, prefixed("old."));
  const QStringList steps{
      QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%3', content_rowid='rowid', tokenize='trigram')")
          .arg(fts, cols, t.table),
      QStringLiteral("CREATE TRIGGER %1_AI AFTER INSERT ON %2 BEGIN %3 END").arg(fts, t.table, insertNew),
      QStringLiteral("CREATE TRIGGER %1_AD AFTER DELETE ON %2 BEGIN %3 END").arg(fts, t.table, deleteOld),
      QStringLiteral("CREATE TRIGGER %1_AU AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END").arg(fts, cols, t.table, deleteOld, insertNew),
      QStringLiteral("INSERT INTO %1(%1) VALUES ('rebuild')").arg(fts)};
  for (const QString& sql : steps) {
    if (db.tryExec(sql)) continue;
    // Triggers without their table would make every write of the table fail.
    dropAll();
    return;
  }
}

// The FTS5 table and its three triggers are there. A table dropped and made again loses its
// triggers, and its FTS5 table no longer follows it: it answers no search then.
bool sqliteSearchComplete(Database& db, const SearchedTable& t) {
  const QString fts = ftsName(t.table);
  QVariantList names{fts};
  for (const char* tr : kTriggers) names << fts + QLatin1String(tr);
  return db.scalar(QStringLiteral("select count(*) from sqlite_master where (type='table' and name=?) or "
                                  "(type='trigger' and name in (?,?,?))"),
                   names)
             .toInt() == 4;
}

// Whether this connection reads FTS5 tables (an SQLite built without FTS5 opening an account set
// made by one with it does not), asked once per opening of the connection.
bool sqliteReadsSearchTables(Database& db, const QString& fts) {
  static QMutex guard;
  static QHash<quint64, bool> known;
  {
    const QMutexLocker lock(&guard);
    const auto it = known.constFind(db.openingId());
    if (it != known.constEnd()) return *it;
  }
  Rows none;
  const bool reads = db.tryQuery(QStringLiteral("select rowid from %1 limit 0").arg(fts), {}, &none);
  const QMutexLocker lock(&guard);
  known.insert(db.openingId(), reads);
  return reads;
}

const SearchedTable* searchedTable(const QString& table) {
  for (const SearchedTable& t : searchedTables())
    if (t.table.compare(table, Qt::CaseInsensitive) == 0) return &t;
  return nullptr;
}

void makeSearchStructures(Database& db, bool keepComplete) {
  if (db.engine() == Engine::PostgreSQL) {
    if (!db.tryExec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"))) return;
    for (const SearchedTable& t : searchedTables()) {
      if (!db.tableExists(t.table)) continue;
      for (const QString& c : t.columns)
        db.tryExec(QStringLiteral("CREATE INDEX IF NOT EXISTS SEARCH_%1_%2 ON %1 USING gin (%2 gin_trgm_ops)").arg(t.table, c));
    }
    return;
  }
  for (const SearchedTable& t : searchedTables()) {
    if (!db.tableExists(t.table)) continue;
    if (keepComplete && sqliteSearchComplete(db, t)) continue;
    createSqliteSearch(db, t);
  }
}

}  // namespace

const QList<SearchedTable>& searchedTables() {
  // The columns of the goods and partner filters, the entry box's initials and the customer box.
  static const QList<SearchedTable> tables{
      {QStringLiteral("BM_SP"), {"BM", "TM", "MC", "JP", "PZMC", "CDMC", "HWBH"}},
      {QStringLiteral("BM_WLDW"), {"BM", "MC", "DZ", "DH", "SJ", "CZ", "JP"}}};
  return tables;
}

void createSearchStructures(Database& db) { makeSearchStructures(db, false); }

void upgradeLookupIndexes(Database& db) {
  for (const TableDef* t : Catalogue::builtIn().accountSetTables()) {
    if (!db.tableExists(t->name)) continue;
    for (const QString& ix : createIndexSql(*t)) db.tryExec(ix);
  }
  // Structures already complete stay: refilling one reads the whole table again.
  makeSearchStructures(db, true);
}

bool hasTrigram(const QString& pattern) {
  // Characters, not UTF-16 units: the trigram structures count characters, and two characters
  // outside the basic plane give them no trigram.
  int run = 0;
  for (const QChar c : pattern) {
    if (c.isLowSurrogate()) continue;
    run = c == u'%' || c == u'_' ? 0 : run + 1;
    if (run >= 3) return true;
  }
  return false;
}

SqlCondition plainSubstringTest(const QString& like, const QString& alias, const QStringList& columns,
                                const QString& pattern) {
  const QString prefix = alias.isEmpty() ? QString() : alias + u'.';
  SqlCondition plain;
  QStringList tests;
  for (const QString& c : columns) {
    tests << prefix + c + u' ' + like + QStringLiteral(" ?");
    plain.args << pattern;
  }
  plain.sql = tests.join(QStringLiteral(" or "));
  return plain;
}

SqlCondition substringTest(Database& db, const QString& table, const QString& alias, const QStringList& columns,
                           const QString& pattern) {
  const SqlCondition plain = plainSubstringTest(db.dialect().like(), alias, columns, pattern);
  if (db.engine() != Engine::SQLite || !hasTrigram(pattern)) return plain;
  const SearchedTable* t = searchedTable(table);
  if (!t) return plain;
  for (const QString& c : columns)
    if (!t->columns.contains(c, Qt::CaseInsensitive)) return plain;
  const QString fts = ftsName(t->table);
  if (!sqliteSearchComplete(db, *t) || !sqliteReadsSearchTables(db, fts)) return plain;
  // The candidates of every column from the trigram table, then the plain test on them.
  QStringList lookups;
  SqlCondition c;
  for (const QString& col : columns) {
    lookups << QStringLiteral("select rowid from %1 where %2 LIKE ?").arg(fts, col);
    c.args << pattern;
  }
  const QString prefix = alias.isEmpty() ? QString() : alias + u'.';
  c.sql = QStringLiteral("%1rowid in (%2) and (%3)").arg(prefix, lookups.join(QStringLiteral(" union ")), plain.sql);
  c.args << plain.args;
  return c;
}

}  // namespace till::db
