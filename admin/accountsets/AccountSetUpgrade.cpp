/*
 * Builds and runs the upgrade of an account set. builtInUpgradeScript produces statements grouped
 * under [ZT] and [DB] markers. A marker says whether the lines after it go to the local file
 * (GG_ZT and its TB_ZB/TB_MX catalogue) or to the account set's database. Each statement is
 * written so that running it again does no harm: guarded inserts, IF NOT EXISTS, or errors that
 * AlreadyInPlace recognises. runUpgradeScript executes the lines one by one and collects failures
 * instead of stopping. UpgradeAccountSet fixes the order: it takes the table owner's role on
 * PostgreSQL, brings the tables up to the built-in catalogue, runs the script, widens the SQLite
 * number columns, then does the indexes, the sharing of new tables, the navigator, the version
 * stamp and the print formats.
 */
#include "admin/accountsets/AccountSetUpgrade.h"

#include "admin/accountsets/NavigatorPages.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Schema.h"
#include "core/db/Search.h"
#include "core/print/PrintFormats.h"
#include "core/text/Gbk.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <functional>
#include <memory>

namespace till::admin {

namespace {

const QString kZT = QStringLiteral("[ZT]");
const QString kDB = QStringLiteral("[DB]");

// A text constant of the script as an SQL literal.
QString lit(QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; }

// A key column is the only kind declared NOT NULL. Every other column allows null.
db::ColumnDef column(const char* name, const char* type, int width, int decimals, bool key = false) {
  db::ColumnDef c;
  c.name = QLatin1String(name);
  c.type = QLatin1String(type);
  c.width = width;
  c.decimals = decimals;
  c.allowNull = !key;
  return c;
}

// The catalogue row of a table, added once (in TB_ZB locally, GG_TB_ZB in the database).
QString tableRow(const QString& zb, const db::TableDef& t, bool withIsUse) {
  QString cols = QStringLiteral("ID,TableName,DisplayName,IsType,");
  QString vals = QStringLiteral("%1,%2,%3,%4,").arg(t.id).arg(lit(t.name), lit(t.displayName)).arg(t.isType);
  if (withIsUse) {
    cols += QStringLiteral("IsUse,");
    vals += lit(t.isUse) + u',';
  }
  cols += QStringLiteral("IsExecute,IsEnd,UpDownFlag,BillName");
  vals += QStringLiteral("%1,%2,%3,%4").arg(t.isExecute).arg(t.isEnd).arg(t.upDownFlag).arg(lit(t.billName));
  return QStringLiteral("insert into %1(%2) select %3 where not exists (select 1 from %1 where TableName=%4)")
      .arg(zb, cols, vals, lit(t.name));
}

// The catalogue row of a column, added once (TB_MX locally, GG_TB_MX in the database). `xh` 0:
// after the table's last column, as the columns of this catalogue are numbered one by one.
QString columnRow(const QString& mx, const QString& table, int xh, const db::ColumnDef& c) {
  // With `xh` 0 the position is worked out inside the same statement. For example, if JBD_MX
  // already has XH up to 12, the new row gets 13. A column already catalogued under that MC is not
  // added again.
  const QString pos = xh > 0 ? QString::number(xh)
                             : QStringLiteral("(select coalesce(max(XH),0)+1 from %1 where TableName=%2)").arg(mx, lit(table));
  return QStringLiteral("insert into %1(TableName,XH,MC,LX,KD,XSW,AllowNull,MR,SM) select %2,%3,%4,%5,%6,%7,%8,'',''"
                        " where not exists (select 1 from %1 where TableName=%2 and MC=%4)")
      .arg(mx, lit(table), pos, lit(c.name), lit(c.type))
      .arg(c.width)
      .arg(c.decimals)
      .arg(c.allowNull ? 1 : 0);
}

// A column added to a table of the account set (again on PostgreSQL without a failure).
QString addColumn(const QString& table, const db::ColumnDef& c, const db::Dialect& d) {
  // On SQLite there is no IF NOT EXISTS. A second run fails with "duplicate column name", which
  // AlreadyInPlace counts as already done.
  return QStringLiteral("alter table %1 add %2%3 %4 null")
      .arg(table, d.engine() == db::Engine::PostgreSQL ? QStringLiteral("column if not exists ") : QString(), c.name,
           d.columnType(c.type, c.width, c.decimals));
}

QString createTable(const db::TableDef& t, const db::Dialect& d) {
  QString sql = db::createTableSql(t, d);
  // Expects createTableSql's text to begin with exactly "CREATE TABLE ". Those leading characters
  // are replaced, which makes creation repeatable.
  sql.replace(0, QStringLiteral("CREATE TABLE ").size(), QStringLiteral("CREATE TABLE IF NOT EXISTS "));
  return sql;
}

// A table the script catalogues: used, executed in the upload, with or without the end mark.
db::TableDef scriptTable(int id, const char* name, const char* displayName, int isType, int isEnd,
                         QList<db::ColumnDef> columns) {
  // Every script table is marked in use ("T") and executed in the upload (1). The upload direction
  // and the document name keep the TableDef defaults.
  db::TableDef t;
  t.id = id;
  t.name = QLatin1String(name);
  t.displayName = QString::fromUtf8(displayName);
  t.isType = isType;
  t.isUse = QStringLiteral("T");
  t.isExecute = 1;
  t.isEnd = isEnd;
  t.columns = std::move(columns);
  return t;
}

db::TableDef settlementNotices() {
  return scriptTable(2125, "XSD_TZ", "销售出库单结算通知表", 2, 1,
                     {column("id", "varchar", 255, 0, true), column("bill_no", "varchar", 255, 0),
                      column("trade_no", "varchar", 255, 0), column("trade_type", "varchar", 255, 0),
                      column("pay_amount", "numeric", 16, 4), column("currency_type", "varchar", 255, 0),
                      column("device_info", "varchar", 255, 0), column("time_end", "varchar", 255, 0),
                      column("settlement_id", "varchar", 255, 0), column("settlement_type", "varchar", 255, 0),
                      column("add_date", "datetime", 0, 0)});
}

db::TableDef webGridLayouts() {
  return scriptTable(9340, "GG_TB_BL", "显示格式定义表(BS版)", 9, 0,
                     {column("id", "varchar", 255, 0, true), column("employee_id", "varchar", 255, 0),
                      column("component", "varchar", 255, 0), column("sn", "int", 0, 0),
                      column("column_name", "varchar", 255, 0), column("column_title", "varchar", 255, 0),
                      column("width", "int", 0, 0), column("is_visible", "int", 0, 0),
                      column("add_date", "datetime", 0, 0)});
}

// The document tables whose numbers were once kept in 16 characters, with the width of ID now.
QList<std::pair<QString, int>> widenedNumberColumns() {
  // Tables that the built-in catalogue lacks, or that have no ID column, are left out of both the
  // catalogue update and the widening.
  QList<std::pair<QString, int>> out;
  for (const char* t : {"DFD_ZB", "BHD_ZB", "BHD_MX", "CLD_ZB", "CLD_MX", "JBD_ZB", "JBD_MX"}) {
    const QString table = QLatin1String(t);
    const db::TableDef* def = db::Catalogue::builtIn().table(table);
    const db::ColumnDef* id = def ? def->column(QStringLiteral("ID")) : nullptr;
    if (id) out.push_back({table, id->width});
  }
  return out;
}

// One position per column, in column order. The loops below index these arrays by the tables'
// column counts: 11 columns for XSD_TZ and 9 for GG_TB_BL.
const int kXSD_TZ_XH[] = {10, 20, 30, 40, 50, 60, 70, 80, 85, 86, 90};
const int kGG_TB_BL_XH[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};

}  // namespace

QStringList builtInUpgradeScript(db::Engine engine) {
  // The dialect supplies the engine's column types for the added columns and tables.
  const std::unique_ptr<db::Dialect> d = db::makeDialect(engine);
  QStringList s;
  // Emits the same catalogue statements twice: once after [ZT] for the local TB_ZB/TB_MX, and once
  // after [DB] for the database's GG_TB_ZB/GG_TB_MX. It always leaves the script in the [DB]
  // section.
  const auto both = [&s](const std::function<QStringList(const QString& zb, const QString& mx)>& lines) {
    s << kZT << lines(QStringLiteral("TB_ZB"), QStringLiteral("TB_MX"));
    s << kDB << lines(QStringLiteral("GG_TB_ZB"), QStringLiteral("GG_TB_MX"));
  };

  // 1. Tables that end the list of the upload.
  both([](const QString& zb, const QString&) {
    return QStringList{QStringLiteral("update %1 set IsEnd=1 where TableName in ('DHD_MX','BHD_MX','BHD_ZB','GG_LOG','GG_LOG_BF')")
                           .arg(zb)};
  });
  // 2. Document names.
  both([](const QString& zb, const QString&) {
    QStringList l;
    l << QStringLiteral("update %1 set BillName='调价单' where TableName='TJD_ZB'").arg(zb)
      << QStringLiteral("update %1 set BillName='转账单' where TableName='ZZD_ZB'").arg(zb)
      << QStringLiteral("update %1 set BillName='交接班单',DisplayName='交接班单主表' where TableName='JBD_ZB'").arg(zb);
    for (const auto& [table, name] : {std::pair{"JBD_MX", "交接班单明细表"}, std::pair{"JZPZ_ZB", "记账凭证主表"},
                                      std::pair{"JZPZ_MX", "记账凭证明细表"}, std::pair{"JZPZ_MB", "记账凭证模板表"}})
      l << QStringLiteral("update %1 set DisplayName='%2' where TableName='%3'").arg(zb, QString::fromUtf8(name), QLatin1String(table));
    return l;
  });
  // 3. Print-format kinds.
  s << kDB;
  for (const auto& [shortName, name] : {std::pair{"TJD", "调价单"}, std::pair{"ZZD", "转账单"}, std::pair{"JBD", "交接班单"},
                                        std::pair{"JZPZ", "记账凭证"}})
    s << QStringLiteral("update GG_PZ set FullName='%1' where ShortName='%2'").arg(QString::fromUtf8(name), QLatin1String(shortName));
  // 4. The account sets' names in the current spelling.
  s << kZT;
  for (const auto& [from, to] : {std::pair{"我的帐套", "我的账套"}, std::pair{"演示帐套", "演示账套"}, std::pair{"联网帐套", "联网账套"}})
    s << QStringLiteral("update GG_ZT set MC='%1' where MC='%2'").arg(QString::fromUtf8(to), QString::fromUtf8(from));
  // 5. The quantity of a handover line.
  const db::ColumnDef sl = column("SL", "int", 0, 0);
  both([&sl](const QString&, const QString& mx) { return QStringList{columnRow(mx, QStringLiteral("JBD_MX"), 0, sl)}; });
  // Because `both` ends in the [DB] section, the column is added in the account set's database.
  s << addColumn(QStringLiteral("JBD_MX"), sl, *d);
  // 6. The right to see the members of every department.
  s << QStringLiteral("insert into GG_QX(ZJF,MC) select 'SEE_ALL_HY','查看所有部门会员权'"
                      " where not exists (select 1 from GG_QX where ZJF='SEE_ALL_HY')");
  // 7. The settlement notices of the payment program.
  const db::TableDef tz = settlementNotices();
  both([&tz](const QString& zb, const QString& mx) {
    QStringList l{tableRow(zb, tz, zb == u"TB_ZB")};
    for (int i = 0; i < tz.columns.size(); ++i) l << columnRow(mx, tz.name, kXSD_TZ_XH[i], tz.columns[i]);
    return l;
  });
  // Still in the [DB] section, so the table is made in the database and not in the local file.
  s << createTable(tz, *d);
  // 8. The grid layouts of the web edition (catalogued locally only).
  const db::TableDef bl = webGridLayouts();
  // GG_TB_BL is catalogued only locally. The explicit [DB] marker before its creation switches the
  // target back to the database.
  s << kZT << tableRow(QStringLiteral("TB_ZB"), bl, true);
  for (int i = 0; i < bl.columns.size(); ++i) s << columnRow(QStringLiteral("TB_MX"), bl.name, kGG_TB_BL_XH[i], bl.columns[i]);
  s << kDB << createTable(bl, *d);
  // 9. The full-amount discount of a member level.
  const db::ColumnDef fd = column("full_discount", "numeric", 16, 4);
  both([&fd](const QString&, const QString& mx) { return QStringList{columnRow(mx, QStringLiteral("BM_HYJB"), 0, fd)}; });
  s << addColumn(QStringLiteral("BM_HYJB"), fd, *d);
  // 10. The company's contact person.
  const db::ColumnDef lxr = column("LXR", "varchar", 255, 0);
  both([&lxr](const QString&, const QString& mx) { return QStringList{columnRow(mx, QStringLiteral("GG_XTBL"), 0, lxr)}; });
  s << addColumn(QStringLiteral("GG_XTBL"), lxr, *d);
  // 11. Document numbers as long as the program draws them (account sets made with narrower ones).
  both([](const QString&, const QString& mx) {
    QStringList l;
    for (const auto& [table, width] : widenedNumberColumns())
      l << QStringLiteral("update %1 set KD=%2 where TableName='%3' and MC='ID' and KD<%2").arg(mx).arg(width).arg(table);
    return l;
  });
  // The server's columns are altered here; a file account set's tables are made again after the
  // script (widenNumberColumns).
  if (engine == db::Engine::PostgreSQL)
    for (const auto& [table, width] : widenedNumberColumns())
      s << QStringLiteral("alter table %1 alter column ID type %2").arg(table, d->columnType(QStringLiteral("varchar"), width, 0));
  return s;
}

// Substring match that ignores case. Any message containing one of these texts counts as "already
// in place".
bool AlreadyInPlace(const QString& reason) {
  // SQLite's texts, and PostgreSQL's in English and in Chinese (duplicate column, table, index,
  // object or key).
  static const char* const texts[] = {"duplicate column name", "already exists", "UNIQUE constraint failed",
                                      "duplicate key value violates unique constraint", "已经存在", "已存在",
                                      "重复键违反唯一约束"};
  for (const char* t : texts)
    if (reason.contains(QString::fromUtf8(t), Qt::CaseInsensitive)) return true;
  return false;
}

// Lines before the first marker go to `db`, because `local` starts false. Local lines are counted
// as skipped when there is no open local file. A failure keeps its 1-based index in `lines`, which
// counts blank and marker lines too.
UpgradeResult runUpgradeScript(const QStringList& lines, db::Database& db, db::Database* zt) {
  UpgradeResult r;
  bool local = false;
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    if (line == kDB || line == kZT) {
      local = line == kZT;
      continue;
    }
    if (local && (!zt || !zt->isOpen())) {
      ++r.skipped;
      continue;
    }
    QString err;
    if ((local ? *zt : db).tryExec(line, {}, &err)) ++r.ran;
    else if (AlreadyInPlace(err)) ++r.alreadyDone;
    else r.failures.push_back({i + 1, line, err});
  }
  return r;
}

// Only SQLite tables are rebuilt; other engines return true at once. All tables share one
// transaction, and its commit is reached only when every table went through. The CHECK gives the
// stored width. For example, `CHECK (length(ID) <= 16)` against a catalogue width of 20 causes a
// rebuild with 20 in both the check and `ID VARCHAR(…)`. A table without the check, or already
// wide enough, is left alone.
bool widenNumberColumns(db::Database& db, QString* error) {
  if (db.engine() != db::Engine::SQLite) return true;
  static const QRegularExpression type(QStringLiteral("([(,]\\s*ID VARCHAR\\()(\\d+)\\)"));  // the column's type
  static const QRegularExpression check(QStringLiteral("CHECK \\(length\\(ID\\) <= (\\d+)\\)"));
  try {
    db::Database::Transaction tx(db);
    for (const auto& [table, width] : widenedNumberColumns()) {
      QString sql = db.scalar(QStringLiteral("select sql from sqlite_master where type='table' and name=?"), {table}).toString();
      const QRegularExpressionMatch limit = check.match(sql);
      if (!limit.hasMatch() || limit.captured(1).toInt() >= width) continue;  // missing or wide enough
      const QString head = QStringLiteral("CREATE TABLE %1 (").arg(table);
      const QRegularExpressionMatch declared = type.match(sql);
      // The statement must start with this program's own `CREATE TABLE name (` text, and the
      // type's digits must come before the check's digits. Otherwise the replacements below would
      // change the wrong text, so the whole widening stops with an error.
      if (!sql.startsWith(head) || !declared.hasMatch() || declared.capturedStart(2) > limit.capturedStart(1))
        throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("表[%1]的定义无法识别").arg(table));
      // The statement this program made, with the wider width in the check and in the type.
      const QString w = QString::number(width);
      // The later position, the check's number, is replaced first, so the type's offset found
      // earlier still holds.
      sql.replace(limit.capturedStart(1), limit.capturedLength(1), w);
      sql.replace(declared.capturedStart(2), declared.capturedLength(2), w);
      const QString wide = table + QStringLiteral("_WIDE");
      sql.replace(0, head.size(), QStringLiteral("CREATE TABLE %1 (").arg(wide));
      // Indexes are read before the drop, because dropping the table removes them from
      // sqlite_master. Automatic indexes have no sql and are excluded.
      const db::Rows indexes =
          db.query(QStringLiteral("select sql from sqlite_master where type='index' and tbl_name=? and sql is not null"), {table});
      // A `_WIDE` table left over from an earlier attempt is dropped first. The copy by `SELECT *`
      // relies on the new table having the same columns in the same order, which it does because
      // it comes from the same statement.
      db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + wide);
      db.exec(sql);
      db.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(wide, table));
      db.exec(QStringLiteral("DROP TABLE ") + table);
      db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(wide, table));
      for (int i = 0; i < indexes.size(); ++i) db.exec(indexes.text(i, QStringLiteral("sql")));
    }
    tx.commit();
  } catch (const db::DbError& e) {
    if (error) *error = e.text();
    return false;
  }
  return true;
}

bool stampSoftVersion(db::Database& db) {
  // Fills in the version only where it is empty, null or begins with "Ver". Any other stored
  // version is kept.
  return db.tryExec(QStringLiteral("update GG_XTBL set SoftVersion=? where SoftVersion is null or SoftVersion=''"
                                   " or substr(SoftVersion,1,3)='Ver'"),
                    {QLatin1String(kSoftVersion)});
}

void storeMissingPrintFormats(db::Database& db, UpgradeResult& result) {
  try {
    StoreShippedPrintFormats(db);
  } catch (const db::DbError& e) {
    result.failures.push_back({0, QStringLiteral("GG_PZ"), e.text()});
  }
}

namespace {

// The account set's own catalogue lists a table or column the upgrade added (rows already there,
// the back office's, stay as they are).
void catalogueAddition(db::Database& db, const db::TableDef& t, const QList<const db::ColumnDef*>& columns, bool wholeTable) {
  // Does nothing when the database has no catalogue tables. When the table's own ID is already
  // taken, the table gets max(ID)+1; for example, with 2125 taken and the largest ID 9400, it gets
  // 9401. Existing rows are matched ignoring case. New columns go after the last XH. tryExec
  // results are ignored.
  if (!db.tableExists(QStringLiteral("GG_TB_ZB")) || !db.tableExists(QStringLiteral("GG_TB_MX"))) return;
  if (wholeTable && db.scalar(QStringLiteral("select count(*) from GG_TB_ZB where upper(TableName)=upper(?)"), {t.name}).toInt() == 0) {
    int id = t.id;
    if (db.scalar(QStringLiteral("select count(*) from GG_TB_ZB where ID=?"), {id}).toInt() > 0)
      id = db.scalar(QStringLiteral("select coalesce(max(ID),0)+1 from GG_TB_ZB")).toInt();
    db.tryExec(QStringLiteral("insert into GG_TB_ZB(ID,TableName,DisplayName,IsType,IsUse,IsExecute,IsEnd,UpDownFlag,BillName) "
                              "values(?,?,?,?,?,?,?,?,?)"),
               {id, t.name, t.displayName, t.isType, t.isUse, t.isExecute, t.isEnd, t.upDownFlag, t.billName});
  }
  for (const db::ColumnDef* c : columns) {
    if (db.scalar(QStringLiteral("select count(*) from GG_TB_MX where upper(TableName)=upper(?) and upper(MC)=upper(?)"),
                  {t.name, c->name})
            .toInt() > 0)
      continue;
    const int xh = db.scalar(QStringLiteral("select coalesce(max(XH),0)+1 from GG_TB_MX where TableName=?"), {t.name}).toInt();
    db.tryExec(QStringLiteral("insert into GG_TB_MX(TableName,XH,MC,LX,KD,XSW,AllowNull,MR,SM) values(?,?,?,?,?,?,?,?,?)"),
               {t.name, xh, c->name, c->type, c->width, c->decimals, c->allowNull ? 1 : 0, c->defaultClause, c->remark});
  }
}

// The tables of the account set's schema (PostgreSQL: those the upgrade makes are shared).
QStringList serverTables(db::Database& db) {
  // Empty on SQLite. UpgradeAccountSet then finds no made tables and shares an empty list.
  QStringList names;
  if (db.engine() != db::Engine::PostgreSQL) return names;
  const db::Rows r = db.query(QStringLiteral("select tablename from pg_tables where schemaname = current_schema()"));
  for (int i = 0; i < r.size(); ++i) names << r.text(i, QStringLiteral("tablename"));
  return names;
}

// PostgreSQL: a login of the login upkeep, a member of the role that owns the account set's
// tables, upgrades as that role: it may alter the tables, and what it makes is the owner's like
// the rest. The login's own role again afterwards. Nothing for the owner itself or a superuser.
class AsAccountSetOwner {
 public:
  // The query returns the owner of gg_xtbl only for a login that is not a superuser, is not the
  // owner, and is a member of the owner's role. quote_ident keeps the role name usable in SET
  // ROLE. A failed SET leaves `set_` false, so no RESET follows.
  explicit AsAccountSetOwner(db::Database& db) : db_(db) {
    if (db.engine() != db::Engine::PostgreSQL) return;
    const QVariant owner = db.scalar(QStringLiteral(
        "select quote_ident(pg_get_userbyid(c.relowner)) from pg_class c, pg_roles u where c.oid = to_regclass('gg_xtbl') "
        "and u.rolname = current_user and not u.rolsuper and c.relowner <> u.oid and pg_has_role(c.relowner, 'MEMBER')"));
    if (!owner.isNull()) set_ = db.tryExec(QStringLiteral("SET ROLE ") + owner.toString());
  }
  // Resets only when the role was set and the connection is still open. Copying is deleted because
  // every copy would reset the role again.
  ~AsAccountSetOwner() {
    if (set_ && db_.isOpen()) db_.tryExec(QStringLiteral("RESET ROLE"));
  }
  AsAccountSetOwner(const AsAccountSetOwner&) = delete;
  AsAccountSetOwner& operator=(const AsAccountSetOwner&) = delete;

 private:
  db::Database& db_;
  bool set_ = false;
};

}  // namespace

void upgradeTables(db::Database& db, UpgradeResult& result) {
  const db::Catalogue& cat = db::Catalogue::builtIn();
  // A made table is catalogued with all its columns. Each added column comes as "table.column" and
  // is split at the first dot.
  const db::TablesBroughtUp up = db::bringTablesUp(db, cat.accountSetTables());
  for (const db::TablesBroughtUp::Failure& f : up.failures) result.failures.push_back({0, f.statement, f.reason});
  result.madeTables << up.madeTables;
  result.addedColumns << up.addedColumns;
  for (const QString& name : up.madeTables) {
    const db::TableDef* t = cat.table(name);
    QList<const db::ColumnDef*> columns;
    for (const db::ColumnDef& c : t->columns) columns << &c;
    catalogueAddition(db, *t, columns, true);
  }
  for (const QString& added : up.addedColumns) {
    const db::TableDef* t = cat.table(added.section(u'.', 0, 0));
    catalogueAddition(db, *t, {t->column(added.section(u'.', 1))}, false);
  }
}

UpgradeResult UpgradeAccountSet(db::Database& db, db::Database* zt, const QStringList& script) {
  // The role is held until the function returns, which covers every step below. `before` is taken
  // before any change, so `made` lists exactly the tables the upgrade created.
  const AsAccountSetOwner owner(db);
  const QStringList before = serverTables(db);
  UpgradeResult r;
  upgradeTables(db, r);
  const UpgradeResult ran = runUpgradeScript(script, db, zt);
  r.ran = ran.ran;
  r.skipped = ran.skipped;
  r.alreadyDone = ran.alreadyDone;
  r.failures << ran.failures;
  QString widenError;
  // Runs after the script, whose catalogue updates already carry the new widths. A failure is
  // reported by a description, since it has no line.
  if (!widenNumberColumns(db, &widenError)) r.failures.push_back({0, QStringLiteral("单号字段加宽"), widenError});
  db::upgradeLookupIndexes(db);
  QStringList made;
  for (const QString& t : serverTables(db))
    if (!before.contains(t)) made << t;
  db::shareWithAccountSetLogins(db, made);
  UnpackNavigator(app().AppPath);
  stampSoftVersion(db);
  storeMissingPrintFormats(db, r);
  return r;
}

bool ExecuteStatement(const QString& sql) { return mainDb().tryExec(sql); }

QString upgradeReport(const UpgradeResult& result) {
  // Shows at most 20 failures, each statement and reason cut to 200 characters, separated by "\r".
  // For example, 25 failures show 20 entries and then the total of 25.
  if (result.failures.isEmpty()) return QStringLiteral("账套升级成功！");
  QString text = QStringLiteral("账套升级没有全部完成！共%1项没有执行成功：").arg(result.failures.size());
  const int shown = std::min<int>(int(result.failures.size()), 20);
  for (int i = 0; i < shown; ++i) {
    const ScriptFailure& f = result.failures[i];
    // A line of the script by its number; a step of the upgrade's own (tables, columns, formats)
    // by its statement.
    text += (f.line > 0 ? QStringLiteral("\r第%1行：").arg(f.line) : QStringLiteral("\r语句：")) + f.statement.left(200) +
            QStringLiteral("\r原因：") + f.reason.left(200);
  }
  if (result.failures.size() > shown) text += QStringLiteral("\r……共%1行").arg(result.failures.size());
  return text;
}

// Decodes the file as UTF-8 and falls back to GBK when UTF-8 decoding reports an error. A leading
// byte-order mark is removed. CRLF becomes LF before the split, while a lone CR stays in its line.
// `error` must be non-null for the failure path.
bool readScriptFile(const QString& path, QStringList* lines, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = f.errorString();
    return false;
  }
  const QByteArray bytes = f.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = fromGbk(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  *lines = text.split(u'\n');
  return true;
}

}  // namespace till::admin
