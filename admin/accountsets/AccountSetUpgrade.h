#pragma once
// The account-set upgrade, without widgets: the upgrade script (lines for the local account-set
// file after "[ZT]", lines for the account set's database after "[DB]"), running it line by line,
// and the version stamp the settings loader compares at every login.

#include "core/db/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace till::admin {

// The script the upgrade dialog starts with, for an account set on `engine` (the "[ZT]" lines go
// to the local file, which is always a SQLite file).
QStringList builtInUpgradeScript(db::Engine engine);

struct ScriptFailure {
  int line = 0;  // 1-based line of the script
  QString statement;
  QString reason;
};

struct UpgradeResult {
  int ran = 0;          // statements that succeeded
  int skipped = 0;      // "[ZT]" statements while the local file was closed
  int alreadyDone = 0;  // statements that failed because their change is there already
  QList<ScriptFailure> failures;  // statements that failed for any other reason
  QStringList madeTables;         // tables of the catalogue the account set lacked
  QStringList addedColumns;       // "TABLE.COLUMN" of the catalogue the account set's tables lacked
};

// True when a statement failed because what it adds is there already (a column, table, index or
// keyed row of an earlier run of the upgrade), by the engine's error text.
bool AlreadyInPlace(const QString& reason);

// Runs the script in order. "[DB]" and "[ZT]" (alone on a line) switch the target, which starts
// as the account set's database `db`; empty lines are skipped; every other line is one statement,
// run on its own. A failed statement is counted as already done or noted as a failure, and the
// next line runs. "[ZT]" statements are skipped while `zt` is null or closed.
UpgradeResult runUpgradeScript(const QStringList& lines, db::Database& db, db::Database* zt);

// SQLite holds text to its declared width by a CHECK of the table: the document-number columns
// of an older file account set are widened by making each such table again, with the wider
// column, its rows and its indexes, all in one transaction (nothing changes when it fails). The
// server's columns are altered by the script. False with the reason when it failed.
bool widenNumberColumns(db::Database& db, QString* error);

// Stamps GG_XTBL.SoftVersion with the program's version where it is empty or begins with "Ver";
// false when the statement failed.
bool stampSoftVersion(db::Database& db);

// Gives every front-desk kind missing a global format the one that comes with the program
// (StoreShippedPrintFormats); a failure is noted in the result.
void storeMissingPrintFormats(db::Database& db, UpgradeResult& result);

// Brings the account set's tables up to the program's catalogue: the tables, columns and indexes
// it lacks (bringTablesUp), each also listed in the account set's own catalogue (GG_TB_ZB /
// GG_TB_MX) where it is not yet. The back office's own tables, columns and rows stay as they are.
void upgradeTables(db::Database& db, UpgradeResult& result);

// The whole of "开始升级[&S]" on the account set's database `db`, the "[ZT]" lines going to `zt`,
// on PostgreSQL as the owner of the account set's tables when the login is a member of that role:
// the tables (upgradeTables), the script, the document numbers widened, the indexes, search
// structures and statistics (upgradeLookupIndexes), the tables the upgrade made shared with the
// account set's logins, the navigator pages, the version stamp and the missing print formats.
UpgradeResult UpgradeAccountSet(db::Database& db, db::Database* zt, const QStringList& script);

// Runs one statement on MainConnection; false on any error.
bool ExecuteStatement(const QString& sql);

// What the dialog says at the end: "账套升级成功！" when nothing failed; otherwise a heading that
// the upgrade did not complete with the count of the failures, then each failure with its line
// number (a line of the script) or its statement (a step of the upgrade's own) and its reason.
// A statement that failed because its change is there already is no failure.
QString upgradeReport(const UpgradeResult& result);

// The lines of a script file (UTF-8, or GBK written on an older system); false with the reason.
bool readScriptFile(const QString& path, QStringList* lines, QString* error);

}  // namespace till::admin
