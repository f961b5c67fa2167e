#pragma once
// Creating the tables of a database from the catalogue and loading its initial data.

#include "core/db/Catalogue.h"
#include "core/db/Database.h"

#include <functional>

namespace till::db {

// The create-table statement of one table for an engine; throws DbError(Usage) when a name is no
// identifier, a type is unknown or a default clause is not a plain literal.
QString createTableSql(const TableDef& t, const Dialect& d);
QStringList createIndexSql(const TableDef& t);
// A column name as it goes into a statement (a reserved word quoted).
QString sqlColumnName(const QString& name, const Dialect& d);

// Asked after a failure: the text of the question; return true to go on with the next table.
using ContinueQuestion = std::function<bool(const QString& question)>;

// Drops and creates every table of `tables` in order, then their indexes (index errors ignored)
// and the structures of the substring searches (Search.h), then the statistics (refreshStatistics).
// A failed table asks "创建系统表<name>失败！原因：<reason>继续吗？"; no answer ends with false.
// With `cmMax` above 0 the line tables get the size columns as well (addSizeColumns).
bool createTables(Database& db, const QList<const TableDef*>& tables, const ContinueQuestion& ask, int cmMax = 0);
// The size columns of the line tables that exist: CMFB varchar(200) and C1 … C<cmMax> integer
// (errors ignored).
void addSizeColumns(Database& db, int cmMax);

// What bringing tables up to the catalogue did: the tables made, the columns added to tables
// that were there ("TABLE.COLUMN"), and each statement that failed with its reason.
struct TablesBroughtUp {
  QStringList madeTables;
  QStringList addedColumns;
  struct Failure {
    QString statement;
    QString reason;
  };
  QList<Failure> failures;
};
// Creates the tables that are missing and adds the missing columns and indexes of existing ones
// (an added column takes the catalogue's type and default, never not-null: the table holds rows).
// Drops, alters and writes nothing else: columns, tables and rows the catalogue does not know
// stay as they are. A failed step is noted and the next one runs.
TablesBroughtUp bringTablesUp(Database& db, const QList<const TableDef*>& tables);
// The same for the local account-set file, where the first failure is thrown (DbError).
void ensureTables(Database& db, const QList<const TableDef*>& tables);
// The tables ("TABLE") and the columns of existing tables ("TABLE.COLUMN") of `tables` that the
// database lacks, in the catalogue's order; in `noRight` the tables that are there but that this
// login may not read (PostgreSQL). Throws DbError.
QStringList missingFromDatabase(Database& db, const QList<const TableDef*>& tables, QStringList* noRight = nullptr);

// PostgreSQL: tables and functions (without arguments, by name) that this login made in an
// account set made by another login are given to the account set's owner (the owner of GG_XTBL)
// where the server lets this login do so, else granted to him with the right to grant them on;
// and every login that holds rights on GG_XTBL (the logins of the login upkeep) gets those rights
// on them too. Nothing on SQLite. Errors are ignored: a structure nobody else may use still
// serves this login.
void shareWithAccountSetLogins(Database& db, const QStringList& tables, const QStringList& functions = {});

// SQLite: gathers the statistics the planner chooses its indexes by (ANALYZE of each table, not
// of the tables virtual tables keep their rows in), after the program built or changed the
// structure of a file account set. Nothing on PostgreSQL, whose server keeps its own. Errors are
// ignored.
void refreshStatistics(Database& db);
// After a bulk write of one table (a download): its statistics gathered afresh on either engine,
// so that the planner keeps reading it by the indexes that suit (a lookup by key by the key), and
// on PostgreSQL the pending entries of its trigram indexes merged into them. Outside a
// transaction only. Errors are ignored (a login that may not do so leaves it to the server).
void refreshStatisticsOf(Database& db, const QString& table);

// Names of the base tables a formal (not demo) database starts without.
bool isBaseTable(const QString& table);

// Loads the initial-data file of every table (":/ShareDATA/<table>.csv", or `dataDir`/<table>.csv
// when a folder is given), one transaction per table, copying the fields the table has.
// A failed table asks "导入<name>失败！原因：<reason>。继续吗？". Then copies the catalogue into
// GG_TB_ZB / GG_TB_MX when the database has them and gathers the statistics.
bool loadInitialData(Database& db, const Catalogue& cat, bool demo, const ContinueQuestion& ask,
                     const QString& dataDir = {});

// Loads one CSV text into a table (inside the caller's transaction when one is open).
// Returns the number of rows written.
int loadCsvIntoTable(Database& db, const TableDef& t, const QString& csvText);

// Writes the catalogue into TB_ZB / TB_MX / TB_SY of the local account-set file, keeping the
// tables, columns and indexes listed there that `cat` lacks (what an upgrade added).
void writeCatalogue(Database& db, const Catalogue& cat);
// Copies the catalogue into an account set's GG_TB_ZB / GG_TB_MX.
void copyCatalogueToAccountSet(Database& db, const Catalogue& cat);

// PostgreSQL: creates a database UTF-8 with byte-order collation (`name` must be an identifier
// or is quoted as one). `admin` is connected to another database of the same server.
void createPostgresDatabase(Database& admin, const QString& name);
void dropPostgresDatabase(Database& admin, const QString& name);
QString quotePgIdentifier(const QString& name);

}  // namespace till::db
