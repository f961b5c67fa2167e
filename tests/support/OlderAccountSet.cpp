/*
 * Strips from a database what lies beyond the built-in catalogue, inside one transaction, and
 * returns a note for each thing dropped. On SQLite it reads sqlite_master. Otherwise it reads the
 * PostgreSQL system catalogues of the current schema. On either engine it drops triggers,
 * uncatalogued tables and indexes, and on PostgreSQL also functions and extensions. Then, on both
 * engines, each catalogued account-set table that is empty is dropped whole. In each remaining
 * table, a nullable non-identity column holding only NULL or its default is dropped. Structures
 * are noted as "structure <name>", empty tables by their bare name and columns as "table.column".
 */
#include "tests/support/OlderAccountSet.h"

#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Schema.h"

#include <QRegularExpression>

namespace till::test {
namespace {

// A name the catalogue does not know, or one it marks local, counts as not catalogued.
bool catalogued(const QString& table) {
  const db::TableDef* t = db::Catalogue::builtIn().table(table);
  return t && !t->local;
}

// Runs each statement the query gives in its first column; notes "structure <second column>".
void dropEach(db::Database& db, const QString& query, QStringList& gone) {
  // Each row holds a statement in column 0 and the name to note in column 1.
  const db::Rows r = db.query(query);
  for (int i = 0; i < r.size(); ++i) {
    db.exec(r.value(i, 0).toString());
    gone << QStringLiteral("structure ") + r.value(i, 1).toString();
  }
}

// The rows of the column are all NULL or its default.
bool holdsNothing(db::Database& db, const db::TableDef& t, const db::ColumnDef& c) {
  const QString col = db::sqlColumnName(c.name, db.dialect());
  // Only a clause of the form "default <value>" is compared. Its value goes into the SQL as
  // written. Without such a clause, only non-NULL values count.
  static const QRegularExpression literal(QStringLiteral("^default\\s+(.+)$"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = literal.match(c.defaultClause.trimmed());
  // Example: table T, column C with "default 0" gives "select count(*) from T where C is not null
  // and not (C = 0)". A result of 0 means every row holds NULL or 0.
  QString sql = QStringLiteral("select count(*) from %1 where %2 is not null").arg(t.name, col);
  if (m.hasMatch()) sql += QStringLiteral(" and not (%1 = %2)").arg(col, m.captured(1));
  return db.scalar(sql).toInt() == 0;
}

}  // namespace

QStringList takeAwayWhatTheProgramAdds(db::Database& db) {
  QStringList gone;
  // Every drop below is committed together by tx.commit() at the end.
  db::Database::Transaction tx(db);
  if (db.engine() == db::Engine::SQLite) {
    // Triggers first (they name columns), then the search tables (with their own tables), then
    // every other table beside the catalogue's, then the indexes of the catalogue's tables.
    dropEach(db, QStringLiteral("select 'DROP TRIGGER ' || name, name from sqlite_master where type='trigger'"), gone);
    // Matched by the text of their CREATE statement.
    dropEach(db,
             QStringLiteral("select 'DROP TABLE ' || name, name from sqlite_master where type='table' and "
                            "sql like 'CREATE VIRTUAL TABLE%'"),
             gone);
    const db::Rows tables =
        db.query(QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%'"));
    for (int i = 0; i < tables.size(); ++i) {
      const QString t = tables.text(i, QStringLiteral("name"));
      if (catalogued(t)) continue;
      db.exec(QStringLiteral("DROP TABLE ") + t);
      gone << QStringLiteral("structure ") + t;
    }
    // SQLite stores no sql for the indexes it makes for constraints, so only indexes created by a
    // statement are dropped.
    dropEach(db, QStringLiteral("select 'DROP INDEX ' || name, name from sqlite_master where type='index' and sql is not null"),
             gone);
  } else {
    // Limits every query of this branch to the current schema.
    const QString here = QStringLiteral("to_regnamespace(current_schema())");
    dropEach(db,
             QStringLiteral("select format('DROP TRIGGER %I ON %I', t.tgname, c.relname), t.tgname from pg_trigger t "
                            "join pg_class c on c.oid = t.tgrelid where not t.tgisinternal and c.relnamespace = ") +
                 here,
             gone);
    const db::Rows tables = db.query(QStringLiteral("select tablename from pg_tables where schemaname = current_schema()"));
    for (int i = 0; i < tables.size(); ++i) {
      const QString t = tables.text(i, QStringLiteral("tablename"));
      if (catalogued(t)) continue;
      // CASCADE also removes objects that depend on the table.
      db.exec(QStringLiteral("DROP TABLE %1 CASCADE").arg(db::quotePgIdentifier(t)));
      gone << QStringLiteral("structure ") + t;
    }
    // Functions that belong to an extension (deptype 'e') are skipped here. Dropping the extension
    // next removes them.
    dropEach(db,
             QStringLiteral("select 'DROP FUNCTION ' || p.oid::regprocedure::text, p.proname from pg_proc p where "
                            "p.pronamespace = %1 and not exists (select 1 from pg_depend d where d.objid = p.oid and "
                            "d.deptype = 'e')")
                 .arg(here),
             gone);
    // plpgsql is kept.
    dropEach(db,
             QStringLiteral("select format('DROP EXTENSION %I CASCADE', extname), extname from pg_extension where "
                            "extname <> 'plpgsql'"),
             gone);
    // Indexes that back a constraint, such as a primary key or unique key, are kept.
    dropEach(db,
             QStringLiteral("select 'DROP INDEX ' || i.indexrelid::regclass::text, i.indexrelid::regclass::text from pg_index i "
                            "join pg_class c on c.oid = i.indrelid where c.relnamespace = %1 and not exists "
                            "(select 1 from pg_constraint k where k.conindid = i.indexrelid)")
                 .arg(here),
             gone);
  }
  // Runs for both engines. Account-set tables missing from the database are skipped.
  for (const db::TableDef* t : db::Catalogue::builtIn().accountSetTables()) {
    if (!db.tableExists(t->name)) continue;
    if (db.scalar(QStringLiteral("select count(*) from ") + t->name).toInt() == 0) {
      db.exec(QStringLiteral("DROP TABLE ") + t->name);
      gone << t->name;
      continue;
    }
    const QStringList have = db.columnNames(t->name);
    for (const db::ColumnDef& c : t->columns) {
      // Only nullable, non-identity columns that the table actually has, matched without regard to
      // case, are candidates.
      if (!c.allowNull || c.type == u"identity" || !have.contains(c.name, Qt::CaseInsensitive)) continue;
      if (!holdsNothing(db, *t, c)) continue;
      db.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(t->name, db::sqlColumnName(c.name, db.dialect())));
      gone << t->name + u'.' + c.name;
    }
  }
  // Nothing is committed until every drop above has run.
  tx.commit();
  return gone;
}

}  // namespace till::test
