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
// and the structures of the substring searches (Search.h).
// A failed table asks "创建系统表<name>失败！原因：<reason>继续吗？"; no answer ends with false.
// With `cmMax` above 0 the line tables get the size columns as well (addSizeColumns).
bool createTables(Database& db, const QList<const TableDef*>& tables, const ContinueQuestion& ask, int cmMax = 0);
// The size columns of the line tables that exist: CMFB varchar(200) and C1 … C<cmMax> integer
// (errors ignored).
void addSizeColumns(Database& db, int cmMax);

// Creates the tables that are missing and adds the missing columns and indexes of existing ones;
// drops nothing. Used on the local account-set file and by tests.
void ensureTables(Database& db, const QList<const TableDef*>& tables);

// Names of the base tables a formal (not demo) database starts without.
bool isBaseTable(const QString& table);

// Loads the initial-data file of every table (":/ShareDATA/<table>.csv", or `dataDir`/<table>.csv
// when a folder is given), one transaction per table, copying the fields the table has.
// A failed table asks "导入<name>失败！原因：<reason>。继续吗？". Then copies the catalogue into
// GG_TB_ZB / GG_TB_MX when the database has them.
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
