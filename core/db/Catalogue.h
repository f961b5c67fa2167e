#pragma once
// The table catalogue: one row per table (`TB_ZB`) and one per column (`TB_MX`), from which the
// tables of both engines are created. It ships as resources/catalogue.txt and is seeded into the
// local account-set file; new account sets get a copy in `GG_TB_ZB`/`GG_TB_MX`.
//
// File format (UTF-8, one table per block, "#" starts a comment):
//   [TABLE_NAME] display name | attribute=value | ...
//   COLUMN | type | flags | default | remark
//   index INDEX_NAME (COL1,COL2)
// Table attributes: IsType, IsExecute, IsEnd, UpDownFlag, BillName, IsUse (default T) and the
// word `local` for tables of the local account-set file. Types: varchar(n), numeric(p,s),
// integer, int, smallint, bit, identity, datetime, text, image, float. Flags, separated by
// blanks: `key` marks a not-null column (the not-null columns form the primary key);
// `code=TABLE` says the column holds codes (`BM`) of that master table of the catalogue — a goods
// item, a partner, a colour, a department, a staff member, a category or a code table — which is
// where the check for codes in use looks. The default is empty, "@@datetime" or
// "default <number or 'text'>".

#include "core/db/Database.h"

#include <QList>
#include <QString>
#include <optional>

namespace till::db {

class Dialect;

struct ColumnDef {
  QString name;       // MC
  QString type;       // LX: varchar, numeric, integer, identity, ...
  int width = 0;      // KD
  int decimals = 0;   // XSW
  bool allowNull = true;
  QString defaultClause;  // MR
  QString remark;         // SM
  QString codeOf;         // the master table whose codes the column holds (`code=`); "" none
};

struct IndexDef {
  QString name;
  QStringList columns;
  bool unique = false;
};

struct TableDef {
  int id = 0;
  QString name;
  QString displayName;
  int isType = 0;
  QString isUse = QStringLiteral("T");
  int isExecute = 0;
  int isEnd = 0;
  int upDownFlag = 0;
  QString billName;
  bool local = false;  // a table of the local account-set file, not of an account set
  QList<ColumnDef> columns;
  QList<IndexDef> indexes;

  const ColumnDef* column(const QString& name) const;  // case-insensitive
  QStringList keyColumns() const;
};

class Catalogue {
 public:
  // Parses the catalogue text; throws DbError(Usage) naming the line of the first fault.
  static Catalogue parse(const QString& text);
  // The catalogue the program carries (":/catalogue.txt"), parsed once.
  static const Catalogue& builtIn();
  // Reads TB_ZB / TB_MX / TB_SY of a database (the local account-set file).
  static Catalogue fromDatabase(Database& db);

  const QList<TableDef>& tables() const { return tables_; }
  const TableDef* table(const QString& name) const;  // case-insensitive
  QList<const TableDef*> accountSetTables() const;    // IsUse "T", not local, in ID order
  QList<const TableDef*> localTables() const;
  QString fingerprint() const;  // changes whenever a table, column or index changes

  // This catalogue and what `other` lists beyond it (the rows an upgrade added to a stored
  // catalogue): its other tables after this catalogue's (given the next free ID when theirs is
  // taken), and for a table of both its other columns and indexes after this catalogue's.
  Catalogue withAdditionsOf(const Catalogue& other) const;

 private:
  QList<TableDef> tables_;
};

bool isIdentifier(const QString& name);

// A number as the program's catalogue says `table`.`column` keeps it, for a statement of the
// program's own that writes it: at the column's decimals (AtColumnScale; money keeps four), so a
// figure is stored as it was rounded, without binary noise, on both engines. A column that is no
// decimal column of the catalogue takes the number as it is.
double StoredNumber(const QString& table, const QString& column, double value);

}  // namespace till::db
