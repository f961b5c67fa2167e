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

// ---- the partners' pieces

// Every character and every two characters in a row of the partners' searched columns (and the
// birthday, which the member register's "全部" searches), lower-cased, with the partner's kind and
// code: a search of one or two characters reads the partners of one kind holding them in code
// order, however far from the first partner they lie.
const QString kPieces = QStringLiteral("BM_WLDW_SEARCH_PIECES");
const QString kPieceCode = QStringLiteral("BM");  // the partners' code, the pieces' CODE
const QStringList& pieceColumns() {
  static const QStringList columns{"BM", "MC", "DZ", "DH", "SJ", "CZ", "JP", "SR"};
  return columns;
}
const char* const kPieceTriggersSqlite[] = {"_AI", "_AD", "_AU"};
const char* const kPieceTriggersPg[] = {"_KEEP", "_KEEP_AU", "_KEEP_TR"};

// "old.MC is not new.MC or …" (SQLite) / "OLD.MC is distinct from NEW.MC or …" (PostgreSQL): an
// update that changes what the pieces hold.
QString piecesChanged(const QString& differs) {
  QStringList columns = pieceColumns();
  columns << QStringLiteral("DWLX");
  QStringList tests;
  for (const QString& c : columns)
    tests << QStringLiteral("old.%1 %2 new.%1").arg(c, differs);
  return tests.join(QStringLiteral(" or "));
}

void dropPieces(Database& db) {
  if (db.engine() == Engine::PostgreSQL) {
    db.tryExec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kPieces));
    for (const char* tr : kPieceTriggersPg)
      db.tryExec(QStringLiteral("DROP TRIGGER IF EXISTS %1%2 ON BM_WLDW").arg(kPieces, QLatin1String(tr)));
    db.tryExec(QStringLiteral("DROP FUNCTION IF EXISTS %1_KEEP()").arg(kPieces));
    return;
  }
  for (const char* tr : kPieceTriggersSqlite) db.tryExec(QStringLiteral("DROP TRIGGER IF EXISTS ") + kPieces + QLatin1String(tr));
  db.tryExec(QStringLiteral("DROP TABLE IF EXISTS ") + kPieces);
}

// The statements that make the pieces afresh: the table, its triggers on BM_WLDW and its rows.
QStringList piecesSql(Database& db) {
  const QString columns = QStringLiteral("KIND integer not null, PIECE text not null, CODE text not null");
  const QString byCode = QStringLiteral("CREATE INDEX %1_CODE ON %1(CODE)").arg(kPieces);
  if (db.engine() == Engine::PostgreSQL) {
    // The function runs with the rights of the account set's owner, so a login of the back office
    // that may write the partners but was never given the pieces still writes them.
    const QString schema = db.scalar(QStringLiteral("select quote_ident(current_schema())")).toString();
    // The pieces of the row `%1` ("NEW." in the function, "W." of the partners read by `%3`).
    const QString pieces = QStringLiteral(
        "select distinct coalesce(%1DWLX,0), substr(V.v,N.n,L.l), %1BM from %3unnest(array[%2]) V(v) "
        "cross join lateral generate_series(1,length(V.v)) N(n) cross join (values (1),(2)) L(l)");
    const auto values = [](const QString& row) {
      QStringList list;
      for (const QString& c : pieceColumns()) list << QStringLiteral("lower(%1%2)").arg(row, c);
      return list.join(u',');
    };
    // The partners stay as they are from the fill to the triggers; the keys are made after the
    // fill, which is quicker than keeping them row by row.
    return {QStringLiteral("LOCK TABLE BM_WLDW IN SHARE ROW EXCLUSIVE MODE"),
            QStringLiteral("CREATE TABLE %1(%2)").arg(kPieces, columns),
            QStringLiteral("INSERT INTO %1(KIND,PIECE,CODE) %2 where W.BM is not null")
                .arg(kPieces, pieces.arg(QStringLiteral("W."), values(QStringLiteral("W.")),
                                         QStringLiteral("BM_WLDW W cross join lateral "))),
            QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (KIND,PIECE,CODE)").arg(kPieces), byCode,
            // Every write of the partners: rows inserted (COPY too), updated or deleted, and the
            // whole table emptied (TRUNCATE, as the back office does before it loads its partners
            // again). A piece that is there already stays (a row written while the triggers were
            // off, or twice by one statement).
            QStringLiteral("CREATE OR REPLACE FUNCTION %1_KEEP() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                           "SET search_path = %2, pg_temp AS $$ BEGIN "
                           "IF TG_OP = 'TRUNCATE' THEN TRUNCATE %1; RETURN NULL; END IF; "
                           "IF TG_OP <> 'INSERT' THEN DELETE FROM %1 WHERE CODE = OLD.BM; END IF; "
                           "IF TG_OP <> 'DELETE' AND NEW.BM IS NOT NULL THEN INSERT INTO %1(KIND,PIECE,CODE) %3 "
                           "ON CONFLICT DO NOTHING; END IF; "
                           "RETURN NULL; END $$")
                .arg(kPieces, schema, pieces.arg(QStringLiteral("NEW."), values(QStringLiteral("NEW.")), QString())),
            QStringLiteral("CREATE TRIGGER %1_KEEP AFTER INSERT OR DELETE ON BM_WLDW FOR EACH ROW EXECUTE FUNCTION %1_KEEP()")
                .arg(kPieces),
            QStringLiteral("CREATE TRIGGER %1_KEEP_AU AFTER UPDATE OF %2,DWLX ON BM_WLDW FOR EACH ROW WHEN (%3) "
                           "EXECUTE FUNCTION %1_KEEP()")
                .arg(kPieces, pieceColumns().join(u','), piecesChanged(QStringLiteral("is distinct from"))),
            QStringLiteral("CREATE TRIGGER %1_KEEP_TR AFTER TRUNCATE ON BM_WLDW FOR EACH STATEMENT EXECUTE FUNCTION %1_KEEP()")
                .arg(kPieces),
            QStringLiteral("ANALYZE ") + kPieces};
  }
  // Triggers cannot number the characters with a recursive query: json_each of a list as long as
  // the value ("[0,0,…,0]", keys 0…length) does.
  const QString pieces = QStringLiteral(
                             "select %1, substr(V.v,J.key,L.n), %2 from (%3) V "
                             "join json_each('['||replace(hex(zeroblob(length(V.v))),'00','0,')||'0]') J on J.key>=1 "
                             "cross join (select 1 as n union all select 2) L where V.v<>''");
  QStringList newValues, allValues;  // the searched values of the new row, of every row
  for (const QString& c : pieceColumns()) {
    newValues << QStringLiteral("select lower(new.%1) as v").arg(c);
    allValues << QStringLiteral("select coalesce(DWLX,0) as k, BM as c, lower(%1) as v from BM_WLDW where BM is not null").arg(c);
  }
  const QString insertNew =
      QStringLiteral("INSERT OR IGNORE INTO %1(KIND,PIECE,CODE) %2 and new.BM is not null;")
          .arg(kPieces, pieces.arg(QStringLiteral("coalesce(new.DWLX,0)"), QStringLiteral("new.BM"),
                                   newValues.join(QStringLiteral(" union all "))));
  const QString deleteOld = QStringLiteral("DELETE FROM %1 WHERE CODE=old.BM;").arg(kPieces);
  return {QStringLiteral("CREATE TABLE %1(%2, primary key(KIND,PIECE,CODE)) WITHOUT ROWID").arg(kPieces, columns), byCode,
          QStringLiteral("CREATE TRIGGER %1_AI AFTER INSERT ON BM_WLDW BEGIN %2 END").arg(kPieces, insertNew),
          QStringLiteral("CREATE TRIGGER %1_AD AFTER DELETE ON BM_WLDW BEGIN %2 END").arg(kPieces, deleteOld),
          QStringLiteral("CREATE TRIGGER %1_AU AFTER UPDATE OF %2,DWLX ON BM_WLDW WHEN %3 BEGIN %4 %5 END")
              .arg(kPieces, pieceColumns().join(u','), piecesChanged(QStringLiteral("is not")), deleteOld, insertNew),
          QStringLiteral("INSERT OR IGNORE INTO %1(KIND,PIECE,CODE) %2 order by 1,2,3")
              .arg(kPieces, pieces.arg(QStringLiteral("V.k"), QStringLiteral("V.c"), allValues.join(QStringLiteral(" union all "))))};
}

// Makes the pieces afresh in one transaction: all of them or, when a step fails (an SQLite
// without json_each, a server refusing the function), none, and the searches read the partners.
void createPieces(Database& db) {
  if (!db.tableExists(QStringLiteral("BM_WLDW"))) return;
  dropPieces(db);
  try {
    Database::Transaction tx(db);
    for (const QString& sql : piecesSql(db)) db.exec(sql);
    tx.commit();
  } catch (const DbError&) {
    dropPieces(db);
    return;
  }
  // Every login of the account set searches them, and the back office's logins write them.
  shareWithAccountSetLogins(db, {kPieces}, {kPieces + QStringLiteral("_KEEP")});
}

// The pieces and all their triggers are there (a table of the partners made again has lost its
// triggers: its pieces no longer follow it).
bool piecesComplete(Database& db) {
  if (db.engine() == Engine::PostgreSQL)
    return db.scalar(QStringLiteral("select count(*) from pg_trigger where tgrelid = to_regclass('bm_wldw') and "
                                    "tgname in ('bm_wldw_search_pieces_keep','bm_wldw_search_pieces_keep_au',"
                                    "'bm_wldw_search_pieces_keep_tr') and "
                                    "tgenabled <> 'D' and to_regclass('bm_wldw_search_pieces') is not null"))
               .toInt() == 3;
  QVariantList names{kPieces};
  for (const char* tr : kPieceTriggersSqlite) names << kPieces + QLatin1String(tr);
  return db.scalar(QStringLiteral("select count(*) from sqlite_master where (type='table' and name=?) or "
                                  "(type='trigger' and tbl_name='BM_WLDW' and name in (?,?,?))"),
                   names)
             .toInt() == names.size();
}

// Every partner has pieces (its code is one): partners written while the triggers did not fire
// (a restore or a replication in replica mode, triggers disabled meanwhile) have none, and the
// searches would not find them. One look-up of the pieces' code index per partner.
bool piecesInStep(Database& db) {
  Rows r;
  return db.tryQuery(QStringLiteral("select count(*) from BM_WLDW W where W.BM is not null and W.BM <> '' and "
                                    "not exists (select 1 from %1 P where P.CODE = W.BM)")
                         .arg(kPieces),
                     {}, &r) &&
         !r.empty() && r.value(0, 0).toLongLong() == 0;
}

void makeSearchStructures(Database& db, bool keepComplete) {
  if (!keepComplete || !piecesComplete(db) || !piecesInStep(db)) createPieces(db);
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
  refreshStatistics(db);
  // The server's statistics of the searched tables, which the upgrade may just have filled.
  if (db.engine() == Engine::PostgreSQL)
    for (const SearchedTable& t : searchedTables())
      if (db.tableExists(t.table)) refreshStatisticsOf(db, t.table);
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

std::optional<ShortSearch> partnerShortSearch(Database& db, int kind, const QStringList& columns,
                                              const QString& pattern) {
  if (pattern.size() < 3 || !pattern.startsWith(u'%') || !pattern.endsWith(u'%') || columns.isEmpty()) return {};
  const QString text = pattern.mid(1, pattern.size() - 2);
  if (text.contains(u'%') || text.contains(u'_') || text.toUcs4().size() > 2) return {};
  for (const QString& c : columns)
    if (!pieceColumns().contains(c, Qt::CaseInsensitive)) return {};
  if (!piecesComplete(db)) return {};
  ShortSearch s;
  // On the server each piece reads its partner by code (a subquery it may not fold into the
  // join): otherwise the server's plan may read the partners of the kind in code order beside
  // the pieces, which costs the partners before the first match again.
  // The partners come first in the statement, so that the server locks them before the pieces,
  // in the order of the back office's reload (TRUNCATE of the partners, whose trigger empties the
  // pieces): a search then waits for a reload to end and never deadlocks with it. That first
  // reference joins no row (on false), costs nothing and renames its columns, which the caller's
  // conditions name without the table.
  if (db.engine() == Engine::PostgreSQL) {
    const int columns = db.scalar(QStringLiteral("select count(*) from pg_attribute where attrelid = to_regclass('bm_wldw') "
                                                 "and attnum > 0 and not attisdropped"))
                            .toInt();
    QStringList renamed;
    for (int i = 1; i <= columns; ++i) renamed << QStringLiteral("W0_%1").arg(i);
    s.from = QStringLiteral("BM_WLDW W0(%1) right join %2 P on false cross join lateral "
                            "(select * from BM_WLDW where BM_WLDW.BM=P.CODE offset 0) BM_WLDW")
                 .arg(renamed.join(u','), kPieces);
  } else {
    s.from = QStringLiteral("%1 P join BM_WLDW on BM_WLDW.BM=P.CODE").arg(kPieces);
  }
  s.columns = QStringLiteral("BM_WLDW.*");
  s.key = QStringLiteral("P.CODE");
  s.keyColumn = kPieceCode;
  s.pieces = SqlCondition(QStringLiteral("P.KIND=? and P.PIECE=lower(?)"), {kind, text});
  return s;
}

}  // namespace till::db
