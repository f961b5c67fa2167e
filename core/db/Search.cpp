#include "core/db/Search.h"

#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Schema.h"
#include "core/text/TypedText.h"

#include <QHash>
#include <QMutex>

#include <algorithm>

namespace till::db {
namespace {

// One FTS5 table per searched column: a trigram's rows are then that column's rows only (the
// digits of the codes and barcodes would otherwise weigh on every search of the initials).
QString ftsName(const QString& table, const QString& column) { return table + QStringLiteral("_SEARCH_") + column; }

const char* const kTriggers[] = {"_AI", "_AD", "_AU"};

// The FTS5 table of one searched column, its three triggers and its rows, made afresh.
void createSqliteSearch(Database& db, const QString& table, const QString& column) {
  const QString fts = ftsName(table, column);
  const auto dropAll = [&] {
    for (const char* tr : kTriggers) db.tryExec(QStringLiteral("DROP TRIGGER IF EXISTS ") + fts + QLatin1String(tr));
    db.tryExec(QStringLiteral("DROP TABLE IF EXISTS ") + fts);
  };
  dropAll();
  const QString insertNew = QStringLiteral("INSERT INTO %1(rowid,%2) VALUES (new.rowid,new.%2);").arg(fts, column);
  const QString deleteOld = QStringLiteral("INSERT INTO %1(%1,rowid,%2) VALUES ('delete',old.rowid,old.%2);").arg(fts, column);
  const QStringList steps{
      QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%3', content_rowid='rowid', tokenize='trigram')")
          .arg(fts, column, table),
      QStringLiteral("CREATE TRIGGER %1_AI AFTER INSERT ON %2 BEGIN %3 END").arg(fts, table, insertNew),
      QStringLiteral("CREATE TRIGGER %1_AD AFTER DELETE ON %2 BEGIN %3 END").arg(fts, table, deleteOld),
      QStringLiteral("CREATE TRIGGER %1_AU AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END").arg(fts, column, table, deleteOld, insertNew),
      QStringLiteral("INSERT INTO %1(%1) VALUES ('rebuild')").arg(fts)};
  for (const QString& sql : steps) {
    if (db.tryExec(sql)) continue;
    // Triggers without their table would make every write of the table fail.
    dropAll();
    return;
  }
}

// The FTS5 tables of the columns and their three triggers each are there. A table dropped and
// made again loses its triggers, and its FTS5 tables no longer follow it: they answer no search.
bool sqliteSearchComplete(Database& db, const QString& table, const QStringList& columns) {
  QStringList tables, triggers;
  QVariantList names;
  for (const QString& c : columns) {
    tables << QStringLiteral("?");
    names << ftsName(table, c);
  }
  for (const QString& c : columns)
    for (const char* tr : kTriggers) {
      triggers << QStringLiteral("?");
      names << ftsName(table, c) + QLatin1String(tr);
    }
  return db.scalar(QStringLiteral("select count(*) from sqlite_master where (type='table' and name in (%1)) or "
                                  "(type='trigger' and name in (%2))")
                       .arg(tables.join(u','), triggers.join(u',')),
                   names)
             .toInt() == names.size();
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
    for (const QString& c : t.columns)
      if (!keepComplete || !sqliteSearchComplete(db, t.table, {c})) createSqliteSearch(db, t.table, c);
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

QString ContainsPattern(const QString& text) { return u'%' + TypedText(text, kWidestBoxText) + u'%'; }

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

bool hasNoCase(const QString& text) {
  for (const QChar c : text) {
    if (c.isSurrogate()) return false;
    const QChar::Category cat = c.category();
    if (cat == QChar::Letter_Uppercase || cat == QChar::Letter_Lowercase || cat == QChar::Letter_Titlecase ||
        c.toLower() != c || c.toUpper() != c || c.toTitleCase() != c)
      return false;
  }
  return true;
}

SqlCondition substringTest(Database& db, const QString& table, const QString& alias, const QStringList& columns,
                           const QString& pattern) {
  if (db.engine() == Engine::PostgreSQL) {
    // ILIKE lower-cases the column and the pattern for every row; a pattern without letters that
    // have a case finds the same rows with LIKE, several times quicker.
    const QString like = hasNoCase(pattern) ? QStringLiteral("LIKE") : db.dialect().like();
    if (hasTrigram(pattern)) return plainSubstringTest(like, alias, columns, pattern);
    // A trigram index given no three characters in a row reads every one of its entries, worse
    // than reading the table. The server's plan for a text it knows avoids that, but the plan it
    // keeps for a prepared statement does not know the text and takes the index: the columns are
    // written so that no index applies (coalesce of the column alone: the same value, not copied).
    const QString prefix = alias.isEmpty() ? QString() : alias + u'.';
    QStringList unindexed;
    for (const QString& c : columns) unindexed << QStringLiteral("coalesce(%1%2,null)").arg(prefix, c);
    return plainSubstringTest(like, QString(), unindexed, pattern);
  }
  const SqlCondition plain = plainSubstringTest(db.dialect().like(), alias, columns, pattern);
  if (!hasTrigram(pattern)) return plain;
  const SearchedTable* t = searchedTable(table);
  if (!t || columns.isEmpty()) return plain;
  QStringList names;  // the columns as the searched table spells them (the names of their structures)
  for (const QString& c : columns) {
    const auto it = std::find_if(t->columns.begin(), t->columns.end(),
                                 [&c](const QString& known) { return known.compare(c, Qt::CaseInsensitive) == 0; });
    if (it == t->columns.end()) return plain;
    names << *it;
  }
  if (!sqliteSearchComplete(db, t->table, names) || !sqliteReadsSearchTables(db, ftsName(t->table, names.first())))
    return plain;
  // The candidates of every column from its trigram table, then the plain test on them.
  QStringList lookups;
  SqlCondition c;
  for (const QString& col : names) {
    lookups << QStringLiteral("select rowid from %1 where %2 LIKE ?").arg(ftsName(t->table, col), col);
    c.args << pattern;
  }
  const QString prefix = alias.isEmpty() ? QString() : alias + u'.';
  c.sql = QStringLiteral("%1rowid in (%2) and (%3)").arg(prefix, lookups.join(QStringLiteral(" union ")), plain.sql);
  c.args << plain.args;
  return c;
}

}  // namespace till::db
