/*
 * Backs the account-set editor. ZTSetup keeps the GG_ZT rows of the local file in a row set,
 * writes them back through post, and drives connecting, creating, filling and maintaining the
 * current row's database on FormDM->MainConnection. File rows (DBType 0) work on the SQLite path
 * from DBName1; other rows go to PostgreSQL through planConnect and an AccountSetConnector waited
 * on in a local event loop. createDatabase chains create, connect, tables and initial data,
 * stopping at the first failure. Free functions compact a SQLite file, checking the copy before
 * swapping it in, and tell whether a server address is this computer.
 */
#include "admin/accountsets/AccountSetEditor.h"

#include "admin/login/AccountSetConnector.h"
#include "admin/login/Login.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/SecretStore.h"
#include "core/db/Dialect.h"
#include "core/db/Schema.h"
#include "core/ui/Messages.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkInterface>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace till::admin {

namespace {

// The hourglass while a connection or a statement runs.
class WaitCursor {
 public:
  // The destructor restores the cursor, so every return and every exception drops the hourglass.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The business date when the application has a valid one, else the calendar date; it dates new
// rows and stamps their default database names.
QDate today() { return app().BusinessDate.isValid() ? app().BusinessDate : QDate::currentDate(); }

// The indexes every new account set gets besides those of the catalogue (errors ignored: a table
// the catalogue lacks, an index it already made).
const char* const kExtraIndexes[] = {
    "Create index INDEX_BM_YP_JP   on BM_YP(JP)",     "Create index INDEX_BM_SP_JP   on BM_SP(JP)",
    "Create index INDEX_BM_SP_HH   on BM_SP(HH)",     "Create index INDEX_BM_YP_TM   on BM_YP(TM)",
    "Create index INDEX_BM_SP_TM   on BM_SP(TM)",     "Create index INDEX_BM_CP_TM   on BM_CP(TM)",
    "Create index INDEX_XSD_ZB_ZDR on XSD_ZB(ZDR)",   "Create index INDEX_XTD_ZB_ZDR on XTD_ZB(ZDR)",
    "Create index INDEX_GG_QX_ZJF on GG_QX(ZJF)",     "Create index INDEX_XSD_ZB_DWBM on XSD_ZB(DWBM)",
};

// ---------------------------------------------------------------- compacting a file

// The number of rows of every table of a SQLite file, by table name.
std::map<QString, qint64> tableCounts(db::Database& d) {
  // Used to compare a file before and after compacting; any difference in names or counts fails
  // the compaction.
  std::map<QString, qint64> counts;
  const db::Rows names =
      d.query(QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite%' order by name"));
  for (int r = 0; r < names.size(); ++r) {
    const QString name = names.text(r, QStringLiteral("name"));
    // Names come from the file itself: written as delimited identifiers ("" inside doubled).
    counts[name] = d.scalar(QStringLiteral("select count(*) from ") + db::quotePgIdentifier(name)).toLongLong();
  }
  return counts;
}

bool syncPath(const QString& path, bool directory) {
  // fsync needs a descriptor: files are opened read-write, folders read-only with O_DIRECTORY.
  // Syncing the folder makes a rename inside it durable.
  const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDWR);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void removeSqliteFiles(const QString& path) {
  // The rollback journal is removed as well as the WAL files.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
}

// Must be called straight after the failing call, before anything else can change errno.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Puts `from` in the place of `to` atomically; across file systems through a copy beside `to`.
bool replaceFile(const QString& from, const QString& to, QString* error) {
  // On one file system, rename swaps `to` in a single step. EXDEV (a different device) is the only
  // failure handled by copying; any other error is returned.
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  if (errno != EXDEV) {
    *error = systemError();
    return false;
  }
  // The copy is made beside `to` so the final rename stays on one file system. For example,
  // backup/temp.db on another disk is copied to data.db.compact, synced, then renamed over
  // data.db.
  const QString beside = to + QStringLiteral(".compact");
  QFile::remove(beside);
  if (!QFile::copy(from, beside) || !syncPath(beside, false)) {
    *error = QStringLiteral("无法复制到[%1]").arg(beside);
    QFile::remove(beside);
    return false;
  }
  if (::rename(QFile::encodeName(beside).constData(), QFile::encodeName(to).constData()) != 0) {
    *error = systemError();
    QFile::remove(beside);
    return false;
  }
  // The source is removed only after the swap has succeeded.
  QFile::remove(from);
  return true;
}

}  // namespace

bool serverIsThisComputer(const QVariant& serverAddress, const QList<QHostAddress>& localAddresses) {
  const QString text = serverAddress.toString().trimmed();
  if (serverAddress.isNull() || text.isEmpty()) return true;  // a local socket
  const QHostAddress a(text);
  if (a.isNull()) return false;
  if (a.isLoopback()) return true;
  for (const QHostAddress& l : localAddresses)
    if (l.isEqual(a, QHostAddress::TolerantConversion)) return true;
  return false;
}

bool compactSqliteFile(const QString& path, const QString& tempPath, QString* error) {
  QString err;
  // The temp file and its companions are removed first so VACUUM INTO starts with no file there;
  // one that cannot be deleted stops the compaction.
  removeSqliteFiles(tempPath);
  if (QFileInfo::exists(tempPath)) {
    *error = QStringLiteral("无法删除临时文件[%1]").arg(tempPath);
    return false;
  }
  db::Database src;
  db::ConnectParams p;
  p.engine = db::Engine::SQLite;
  p.file = path;
  if (!src.open(p, &err)) {
    *error = err;
    return false;
  }
  bool replaced = false;
  try {
    // Leaving WAL mode needs the only connection to the file; the exclusive lock then keeps every
    // other connection out until the copy has taken the file's place.
    if (src.scalar(QStringLiteral("PRAGMA journal_mode=DELETE")).toString().compare(u"delete", Qt::CaseInsensitive) != 0)
      throw db::DbError(db::DbError::Kind::Statement, QStringLiteral("数据库正在被其他程序使用"));
    // Exclusive locking mode keeps a lock once taken. The empty exclusive transaction takes it now
    // and holds it through the vacuum and the swap.
    src.scalar(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    src.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    src.exec(QStringLiteral("COMMIT"));
    // Counted under the lock, so no other connection can change them before the copy is compared.
    const std::map<QString, qint64> before = tableCounts(src);
    // Writes a compacted copy to the temp path and leaves the original untouched until
    // replaceFile.
    src.exec(QStringLiteral("VACUUM INTO ?"), {tempPath});
    {
      db::Database copy;
      db::ConnectParams cp = p;
      cp.file = tempPath;
      // Opened read-only in its own scope, so the copy is closed before it is synced and renamed.
      cp.readOnly = true;
      if (!copy.open(cp, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
      const QString check = copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
      if (check != u"ok") throw db::DbError(db::DbError::Kind::Statement, QStringLiteral("压缩后的数据库检查未通过：") + check);
      if (tableCounts(copy) != before)
        throw db::DbError(db::DbError::Kind::Statement, QStringLiteral("压缩后的数据库记录数与原数据库不一致"));
    }
    // The copy reaches the disk before it takes the original's place; the folder sync afterwards
    // makes the rename survive a crash.
    if (!syncPath(tempPath, false)) throw db::DbError(db::DbError::Kind::Statement, systemError());
    if (!replaceFile(tempPath, path, &err)) throw db::DbError(db::DbError::Kind::Statement, err);
    replaced = true;
    // The result is ignored: the swap has already happened.
    syncPath(QFileInfo(path).absolutePath(), true);
  } catch (const db::DbError& e) {
    src.close();
    // After the swap the temp name no longer holds the copy, so it is removed only on failures
    // before that.
    if (!replaced) removeSqliteFiles(tempPath);
    *error = e.text();
    return false;
  }
  src.close();
  return true;
}

// ---------------------------------------------------------------- ZTSetup

ZTSetup::ZTSetup(QWidget* window) : window_(window) {
  // A replaceable lookup, defaulting to every interface address; CreateSQLServerDB passes its
  // result to serverIsThisComputer.
  localAddresses = [] { return QNetworkInterface::allAddresses(); };
  // Setting a row's Default to 1 clears it on other rows with a different MC. For example, with A
  // at 1, setting B to 1 puts A at 0, while rows sharing B's name keep theirs. While
  // settingDefault_ is set, changes made inside the hook return at once.
  rows_.setChangeHook(QStringLiteral("Default"), [this](db::RowSet& rs, int row, int) {
    if (settingDefault_ || rs.integer(row, QStringLiteral("Default")) != 1) return;
    settingDefault_ = true;
    const QString name = rs.text(row, QStringLiteral("MC"));
    for (int r = 0; r < rs.rowCount(); ++r)
      if (r != row && rs.text(r, QStringLiteral("MC")) != name && rs.integer(r, QStringLiteral("Default")) != 0)
        rs.setValue(r, QStringLiteral("Default"), 0);
    settingDefault_ = false;
  });
}

ZTSetup::~ZTSetup() { close(); }

bool ZTSetup::open() {
  // CM_MAX from the Public section of the default ini, 0 without an ini; CreateTable adds size
  // columns only when it is positive.
  cmMax_ = app().DefaultIni ? app().DefaultIni->readInteger(QStringLiteral("Public"), QStringLiteral("CM_MAX"), 0) : 0;
  db::Database& zt = FormDM->ZTConnection;
  QString err;
  // The local file is opened only when it is closed, and openedLocal_ records that, so close()
  // shuts only what this editor opened.
  if (!zt.isOpen()) {
    if (!FormDM->openLocalFile(&err)) {
      ui::warning(QStringLiteral("读取账套配置信息失败！原因：") + err, QStringLiteral("提示："), window_);
      return false;
    }
    openedLocal_ = true;
  }
  try {
    // The list has no key of its own: rows are written back by the file's row number.
    rows_.setTable(QStringLiteral("GG_ZT"), {QStringLiteral("rowid")});
    rows_.open(zt, QStringLiteral("select rowid, * from GG_ZT order by XH"));
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("读取账套配置信息失败！原因：") + e.text(), QStringLiteral("提示："), window_);
    return false;
  }
  // The first row becomes current, or -1 when the list is empty.
  setCurrent(rows_.isEmpty() ? -1 : 0);
  return true;
}

void ZTSetup::close() {
  // Pending edits are saved silently on close; a save error is swallowed and the rows are closed
  // anyway.
  if (rows_.active() && rows_.hasPendingChanges()) {
    try {
      rows_.save(FormDM->ZTConnection);
    } catch (const db::DbError&) {
    }
  }
  rows_.close();
  if (openedLocal_ && FormDM) FormDM->closeLocalFile();
  openedLocal_ = false;
}

void ZTSetup::setCurrent(int row) { rows_.setCurrentRow(row); }

int ZTSetup::appendRow() {
  const int r = rows_.appendRow();
  const QDate day = today();
  const QString stamp = day.toString(QStringLiteral("yyyyMMdd"));
  // XH takes the row count, i.e. the new row's 1-based position: a third row gets 3. The names are
  // "MyDB" plus the yyyyMMdd day, with ".db" for the file.
  const QList<QPair<const char*, QVariant>> values = {
      {"XH", rows_.rowCount()},
      {"MC", QString()},
      {"RQ", QDateTime(day, QTime(0, 0))},
      {"DBType", 0},
      {"DBName1", QStringLiteral("MyDB") + stamp + QStringLiteral(".db")},
      {"DBName2", QStringLiteral("MyDB") + stamp},
      {"ServerName", QStringLiteral("127.0.0.1")},
      {"UserID", QStringLiteral("sa")},
      {"UserPass", QString()},
      {"TimeOut", 15},
      {"LineNo", 1},
      {"Default", 0},
      {"ZTType", 0},
      {"Detail", QString()},
  };
  for (const auto& [name, v] : values) rows_.setValue(r, QLatin1String(name), v);
  setCurrent(r);
  // Saved at once, so the new row gets its rowid from the file.
  post();
  return current();
}

void ZTSetup::renumberFrom(int row) {
  // Rewrites XH as the 1-based position, touching only rows that differ. For example, after
  // deleting index 1 of XH 1,2,3, the row now at index 1 goes from 3 to 2.
  for (int r = std::max(row, 0); r < rows_.rowCount(); ++r)
    if (rows_.integer(r, QStringLiteral("XH")) != r + 1) rows_.setValue(r, QStringLiteral("XH"), r + 1);
}

void ZTSetup::deleteCurrent() {
  const int row = current();
  if (row < 0) return;
  rows_.deleteRow(row);
  // The current row stays at the same index, or moves to the last row; it is -1 when the list
  // became empty, and renumberFrom clamps that to 0.
  const int next = std::min(row, rows_.rowCount() - 1);
  renumberFrom(next);
  setCurrent(next);
  post();
}

bool ZTSetup::post() {
  if (!rows_.active() || !rows_.hasPendingChanges()) return true;
  const int cur = current();
  // Whether the current row is new, and otherwise its rowid, are kept so that row can be found
  // again after the refresh reloads the list.
  const bool newCurrent = cur >= 0 && rows_.state(cur) == db::RowState::Inserted;
  const QVariant curId = cur >= 0 ? rows_.value(cur, QStringLiteral("rowid")) : QVariant();
  bool inserted = false;
  for (int r = 0; r < rows_.rowCount(); ++r) inserted = inserted || rows_.state(r) == db::RowState::Inserted;
  try {
    rows_.save(FormDM->ZTConnection);
    if (inserted) {
      // New rows get their row number from the file.
      rows_.refresh();
      int at = -1;
      qint64 best = -1;
      for (int r = 0; r < rows_.rowCount(); ++r) {
        const qint64 id = rows_.integer(r, QStringLiteral("rowid"));
        // A new current row is taken to be the one with the highest rowid; any other current row
        // is found by its old rowid. When neither matches, the old index is kept, clamped to the
        // list.
        if (newCurrent ? id > best : id == curId.toLongLong()) {
          at = r;
          best = id;
        }
      }
      setCurrent(at >= 0 ? at : std::min(cur, rows_.rowCount() - 1));
    }
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("保存失败！原因：") + e.text(), QStringLiteral("提示："), window_);
    return false;
  }
  return true;
}

QVariant ZTSetup::field(const QString& name) const {
  const int r = current();
  return r < 0 ? QVariant() : rows_.value(r, name);
}

void ZTSetup::setField(const QString& name, const QVariant& value) {
  const int r = current();
  if (r >= 0) rows_.setValue(r, name, value);
}

void ZTSetup::setPassword(const QString& plain) {
  // Never kept in the clear: when no key can be made the password is not kept at all.
  setField(QStringLiteral("UserPass"), plain.isEmpty() ? QString() : SecretStore::instance().protect(plain));
}

// A stored value that cannot be turned back gives "".
QString ZTSetup::password() const { return revealAccountSetPassword(field(QStringLiteral("UserPass")).toString()); }

bool ZTSetup::serverRow() const { return field(QStringLiteral("DBType")).toInt() != 0; }

// The page's captions and its maintenance button follow the row type: log clearing for servers,
// compacting for files.
ZTSetup::PageState ZTSetup::ShowDatabase() const {
  PageState s;
  s.server = serverRow();
  s.caption = QStringLiteral("请配置[") + field(QStringLiteral("MC")).toString() + QStringLiteral("]数据库");
  s.maintainCaption = s.server ? QStringLiteral("清除数据库日志") : QStringLiteral("压缩修复数据库");
  return s;
}

QString ZTSetup::databaseFile(QString* refusal) const {
  return accountSetFilePath(field(QStringLiteral("DBName1")).toString().trimmed(), refusal);
}

// True means refused, after a warning; on false, `path` holds the account set's file path.
bool ZTSetup::refuseFile(QString& path) const {
  QString refusal;
  path = databaseFile(&refusal);
  if (!path.isEmpty()) return false;
  ui::warning(refusal, QStringLiteral("提示："), window_);
  return true;
}

bool ZTSetup::ask(const QString& text, const QString& title) const { return ui::askYesNo(text, title, false, window_); }

// ---------------------------------------------------------------- connections

bool ZTSetup::ConnectAccessDB(bool openIt) {
  // Checks the name, the path and that the file exists, then always closes MainConnection. With
  // `openIt` false it only validates, which lets compactDatabase work on a file this connection no
  // longer holds.
  if (field(QStringLiteral("DBName1")).toString().trimmed().isEmpty()) {
    ui::warning(QStringLiteral("[数据库]没有填写！"), QStringLiteral("提示："), window_);
    return false;
  }
  QString path;
  if (refuseFile(path)) return false;
  if (!QFileInfo(path).isFile()) {
    ui::warning(QStringLiteral("数据库") + path + QStringLiteral("不存在！"), QStringLiteral("提示："), window_);
    return false;
  }
  FormDM->MainConnection.close();
  if (!openIt) return true;
  db::ConnectParams p;
  p.engine = db::Engine::SQLite;
  p.file = path;
  QString err;
  if (!FormDM->MainConnection.open(p, &err)) {
    ui::warning(QStringLiteral("数据库链接失败！原因：") + err, QStringLiteral("提示："), window_);
    return false;
  }
  return true;
}

// The checks run in order and the last empty field wins the message: with all three blank, the
// server is named. Mode 0 connects to the postgres database for creating, 1 to the row's database,
// and 2 to the row's database without the sa/admin rule.
bool ZTSetup::ConnectSQLServerDB(int mode) {
  QString missing;
  if (field(QStringLiteral("DBName2")).toString().trimmed().isEmpty()) missing = QStringLiteral("数据库");
  if (field(QStringLiteral("UserID")).toString().trimmed().isEmpty()) missing = QStringLiteral("用户名");
  if (field(QStringLiteral("ServerName")).toString().trimmed().isEmpty()) missing = QStringLiteral("服务器");
  if (!missing.isEmpty()) {
    ui::warning(u'[' + missing + QStringLiteral("]没有填写！"), QStringLiteral("提示："), window_);
    return false;
  }
  const QString user = field(QStringLiteral("UserID")).toString();
  if (mode != 2 && user != u"sa" && user != u"admin") {
    ui::warning(QStringLiteral("[用户名]必须是[sa]或[admin]！"), QStringLiteral("提示："), window_);
    return false;
  }
  return connectServer(mode == 0 ? QStringLiteral("postgres") : field(QStringLiteral("DBName2")).toString());
}

// Builds an AccountSet from the row's server fields but with `database` in place of DBName2, so
// the service line and address lookup of planConnect apply as at login.
bool ZTSetup::connectServer(const QString& database) {
  FormDM->MainConnection.close();
  AccountSet set;
  set.DBType = 1;
  set.MC = field(QStringLiteral("MC")).toString();
  set.ServerName = field(QStringLiteral("ServerName")).toString();
  set.DBName2 = database;
  set.UserID = field(QStringLiteral("UserID")).toString();
  set.TimeOut = field(QStringLiteral("TimeOut")).toInt();
  set.LineNo = field(QStringLiteral("LineNo")).toInt();
  ConnectPlan plan = planConnect(set);  // the service line, then the server-address lookup
  if (plan.kind == ConnectPlan::Kind::GiveUp) return false;
  if (plan.kind == ConnectPlan::Kind::Refused) {
    ui::warning(plan.message, QStringLiteral("提示："), window_);
    return false;
  }
  plan.params.database = database;
  plan.params.password = password();  // as stored in the row: no login-name rule here
  // Making, upgrading or clearing a database runs statements that may take minutes (a table
  // rewritten, an index built): the server's answers are waited for without a time-out.
  plan.params.answerTimeoutMs = 0;
  bool ok = false;
  QString reason;
  {
    WaitCursor wait;
    AccountSetConnector connector;
    QEventLoop loop;
    connect(&connector, &AccountSetConnector::finished, &loop, [&](bool done, const QString& why) {
      ok = done;
      reason = why;
      loop.quit();
    });
    connector.start(FormDM->MainConnection, plan.params, set.timeoutSeconds());
    // start may finish before it returns; the loop runs only while the connector is still busy,
    // else it would wait for a signal already sent.
    if (connector.busy()) loop.exec();
  }
  if (!ok) {
    ui::warning(QStringLiteral("数据库连接失败！原因：") + reason, QStringLiteral("提示："), window_);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- creating databases

bool ZTSetup::CreateAccessDB() {
  // Opening SQLite on a missing path creates the empty file; the handle closes on return, and the
  // tables come later through ConnectAccessDB.
  if (field(QStringLiteral("DBName1")).toString().trimmed().isEmpty()) {
    ui::warning(QStringLiteral("[数据库文件]没有填写！"), QStringLiteral("提示："), window_);
    return false;
  }
  QString path;
  if (refuseFile(path)) return false;
  if (QFileInfo::exists(path)) {
    if (!ask(QStringLiteral("数据库") + path + QStringLiteral("已存在，您确信要重新创建吗?"))) return false;
    FormDM->MainConnection.close();
    removeSqliteFiles(path);
    if (QFileInfo::exists(path)) {
      ui::warning(QStringLiteral("创建数据库失败！原因：无法删除") + path, QStringLiteral("提示："), window_);
      return false;
    }
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  db::Database d;
  db::ConnectParams p;
  p.engine = db::Engine::SQLite;
  p.file = path;
  QString err;
  if (!d.open(p, &err)) {
    ui::warning(QStringLiteral("创建数据库失败！原因：") + err, QStringLiteral("提示："), window_);
    return false;
  }
  return true;
}

bool ZTSetup::CreateSQLServerDB() {
  if (!ConnectSQLServerDB(0)) return false;
  db::Database& m = FormDM->MainConnection;
  try {
    // A database is created at the server itself, as the shop's instructions have it.
    const QVariant server = m.scalar(QStringLiteral("select host(inet_server_addr())"));
    if (!serverIsThisComputer(server, localAddresses ? localAddresses() : QList<QHostAddress>())) {
      ui::warning(QStringLiteral("请在服务器(即PostgreSQL所在的计算机)上执行创建数据的操作！"), QStringLiteral("提示："), window_);
      return false;
    }
    if (!ask(QStringLiteral("您确信要新建数据库吗?"))) return false;
    const QString name = field(QStringLiteral("DBName2")).toString();
    if (!m.scalar(QStringLiteral("select 1 from pg_database where datname=?"), {name}).isNull() &&
        ask(QStringLiteral("数据库") + name + QStringLiteral("已存在，您确信要重新创建吗?"))) {
      WaitCursor wait;
      // A database name cannot be a bound parameter, so it is quoted as an identifier.
      m.exec(QStringLiteral("DROP DATABASE ") + db::quotePgIdentifier(name));
    }
    WaitCursor wait;
    db::createPostgresDatabase(m, name);
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("创建数据库失败！原因：") + e.text(), QStringLiteral("提示："), window_);
    return false;
  }
  return true;
}

db::Catalogue ZTSetup::catalogue() const {
  // The catalogue kept in the local file (the upgrade may have added to it); the program's own
  // when the file is closed or holds none.
  db::Database& zt = FormDM->ZTConnection;
  // The file's catalogue is used only when TB_ZB exists and has rows.
  if (zt.isOpen() && zt.tableExists(QStringLiteral("TB_ZB")) &&
      zt.scalar(QStringLiteral("select count(*) from TB_ZB")).toInt() > 0)
    return db::Catalogue::fromDatabase(zt);
  return db::Catalogue::builtIn();
}

QString ZTSetup::GetSQL(const QString& table) {
  const db::Catalogue cat = catalogue();
  const db::TableDef* t = cat.table(table);
  if (!t) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("表目录中没有表[%1]").arg(table));
  // An unknown table throws a Usage DbError; the dialect follows the row type.
  return db::createTableSql(*t, *db::makeDialect(serverRow() ? db::Engine::PostgreSQL : db::Engine::SQLite));
}

bool ZTSetup::CreateTable() {
  db::Database& m = FormDM->MainConnection;
  // Each question of the table step is asked with Yes and No; No stops it and CreateTable returns
  // false.
  const auto question = [this](const QString& text) { return ask(text, QStringLiteral("提示")); };
  WaitCursor wait;
  try {
    const db::Catalogue cat = catalogue();
    if (!db::createTables(m, cat.accountSetTables(), question, 0)) return false;
    // tryExec ignores errors, as the list above allows.
    for (const char* sql : kExtraIndexes) m.tryExec(QLatin1String(sql));
    if (cmMax_ > 0) db::addSizeColumns(m, cmMax_);
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("创建系统表失败！原因：") + e.text(), QStringLiteral("提示"), window_);
    return false;
  }
  return true;
}

bool ZTSetup::InputData(bool demo) {
  db::Database& m = FormDM->MainConnection;
  const auto question = [this](const QString& text) { return ask(text, QStringLiteral("提示")); };
  WaitCursor wait;
  try {
    return db::loadInitialData(m, catalogue(), demo, question);
  } catch (const db::DbError& e) {
    // Copying the catalogue failed.
    ui::error(e.text(), QStringLiteral("提示："), window_);
    return false;
  }
}

bool ZTSetup::createDatabase(bool demo, const QString& buttonCaption) {
  FormDM->MainConnection.close();
  // A server row creates the database through the postgres connection, then connects to the new
  // one; a file row creates the file, then opens it. && stops at the first failure.
  const bool made = serverRow() ? CreateSQLServerDB() && ConnectSQLServerDB(1) : CreateAccessDB() && ConnectAccessDB(true);
  if (!made || !CreateTable() || !InputData(demo)) return false;
  ui::info(buttonCaption + QStringLiteral("成功！"), QStringLiteral("提示："), window_);
  return true;
}

// ---------------------------------------------------------------- maintenance

bool ZTSetup::compactDatabase() {
  if (!ask(QStringLiteral("您确信要压缩修复数据库吗？"), QStringLiteral("提示"))) return false;
  if (!ConnectAccessDB(false)) return false;
  // The temp copy goes to AppPath + "backup/temp.db". When that folder is on another file system,
  // replaceFile copies it back beside the original.
  const QString backup = app().AppPath + QStringLiteral("backup");
  QDir().mkpath(backup);
  QString err;
  bool ok = false;
  {
    WaitCursor wait;
    ok = compactSqliteFile(databaseFile(), backup + QStringLiteral("/temp.db"), &err);
  }
  if (!ok) {
    ui::warning(QStringLiteral("压缩修复数据库失败，原因：") + err, QStringLiteral("提示："), window_);
    return false;
  }
  ui::info(QStringLiteral("压缩修复数据库成功！"), QStringLiteral("提示："), window_);
  return true;
}

bool ZTSetup::clearServerLog() {
  // The server cleans one database at a time, from a connection to that database.
  if (!ConnectSQLServerDB(1)) return false;
  // Vacuuming needs the clients gone; No stops here with the connection left open.
  if (!ask(QStringLiteral("您确信客户端已经全部退出了吗?"))) return false;
  try {
    WaitCursor wait;
    db::Database& m = FormDM->MainConnection;
    // The account set's own tables (the server's shared catalogues are not the shop's to clean).
    QStringList tables;
    // format('%I.%I') quotes each name, so the list can go straight into VACUUM. Only tables of
    // the current schema owned by the current user are listed.
    const db::Rows r = m.query(QStringLiteral("select format('%I.%I', schemaname, tablename) as T from pg_tables "
                                              "where schemaname = current_schema() and tableowner = current_user order by 1"));
    for (int i = 0; i < r.size(); ++i) tables << r.text(i, QStringLiteral("T"));
    // Skipped when the list is empty, since VACUUM with no tables would process the whole
    // database.
    if (!tables.isEmpty()) m.exec(QStringLiteral("VACUUM (FULL, ANALYZE) ") + tables.join(QStringLiteral(", ")));
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("清除数据库日志失败！原因：") + e.text(), QStringLiteral("提示："), window_);
    return false;
  }
  ui::info(QStringLiteral("清除数据库日志成功！"), QStringLiteral("提示："), window_);
  return true;
}

// Upgrades use mode 2, free of the sa/admin rule; the user manager needs a server row.
bool ZTSetup::connectForUpgrade() { return serverRow() ? ConnectSQLServerDB(2) : ConnectAccessDB(true); }

bool ZTSetup::connectForUserManager() { return serverRow() && ConnectSQLServerDB(1); }

void ZTSetup::showServerAddress() {
  // Uses the row's service line. The address is shown only when ResolveServerName returns false,
  // with the name it left in `server`.
  if (current() < 0 || !serverRow()) return;
  SetServiceLine(field(QStringLiteral("LineNo")).toInt());
  QString server = field(QStringLiteral("ServerName")).toString();
  if (ResolveServerName(server)) return;
  ui::info(QStringLiteral("您的服务器IP:") + server, QStringLiteral("提示："), window_);
}

QString ZTSetup::GetIp(int index) {
  QStringList ips;
  const auto collect = [&ips](const QList<QHostAddress>& list) {
    for (const QHostAddress& a : list)
      if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !ips.contains(a.toString()))
        ips << a.toString();
  };
  // IPv4, non-loopback, de-duplicated in order; the host name's addresses come first, and
  // interface addresses are used only when the lookup gave none. ips.value gives "" for an index
  // out of range.
  collect(QHostInfo::fromName(GetComputeName()).addresses());
  if (ips.isEmpty()) collect(QNetworkInterface::allAddresses());
  return ips.value(index);
}

// A host name set in the application overrides the system's.
QString ZTSetup::GetComputeName() { return app().HostName.isEmpty() ? QHostInfo::localHostName() : app().HostName; }

}  // namespace till::admin
