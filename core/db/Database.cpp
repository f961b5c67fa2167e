#include "core/db/Database.h"

#include "core/db/Dialect.h"

#include <QAtomicInt>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace till::db {

DbError::DbError(Kind kind, const QString& text)
    : std::runtime_error(text.toStdString()), kind_(kind), text_(text) {}

// ---------------------------------------------------------------- Rows

Rows::Rows(QStringList columns, std::vector<QVariantList> data)
    : columns_(std::move(columns)), data_(std::move(data)) {}

int Rows::columnIndex(const QString& name) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QVariant Rows::value(int row, int col) const {
  if (row < 0 || row >= size() || col < 0 || col >= columns_.size()) return {};
  return data_[size_t(row)][col];
}

QVariant Rows::value(int row, const QString& col) const {
  const int c = columnIndex(col);
  if (c < 0) throw DbError(DbError::Kind::Usage, QStringLiteral("查询结果中没有字段[%1]").arg(col));
  return value(row, c);
}

QString Rows::text(int row, const QString& col) const {
  const QVariant v = value(row, col);
  return v.isNull() ? QString() : v.toString();
}

double Rows::number(int row, const QString& col) const { return toNumber(value(row, col)); }

qint64 Rows::integer(int row, const QString& col) const {
  const QVariant v = value(row, col);
  bool ok = false;
  const qint64 i = v.toLongLong(&ok);
  if (ok) return i;
  return qint64(toNumber(v));
}

QDateTime Rows::dateTime(int row, const QString& col) const { return toDateTime(value(row, col)); }

bool Rows::flag(int row, const QString& col) const { return toFlag(value(row, col)); }

bool toFlag(const QVariant& v) {
  if (v.isNull()) return false;
  const QString s = v.toString().trimmed();
  return s.compare(u"T", Qt::CaseInsensitive) == 0 || s.compare(u"true", Qt::CaseInsensitive) == 0 ||
         (!s.isEmpty() && s != u"0" && s.toDouble() != 0);
}

QDateTime toDateTime(const QVariant& v) {
  if (v.isNull()) return {};
  if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
  if (v.metaType().id() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
  const QString s = v.toString().trimmed();
  for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm",
                        "yyyy-MM-dd", "yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd"}) {
    const QDateTime d = QDateTime::fromString(s, QLatin1String(f));
    if (d.isValid()) return d;
  }
  return QDateTime::fromString(s, Qt::ISODate);
}

QDate toDate(const QVariant& v) { return toDateTime(v).date(); }

double toNumber(const QVariant& v) {
  if (v.isNull()) return 0;
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? d : 0;
}

// ---------------------------------------------------------------- Database

namespace {
QAtomicInt g_connectionSeq;

QString errorText(const QSqlError& e) {
  QString t = e.databaseText().trimmed();
  if (t.isEmpty()) t = e.driverText().trimmed();
  if (t.isEmpty()) t = e.text().trimmed();
  return t;
}
}  // namespace

Database::Database(QString connectionName) : name_(std::move(connectionName)) {
  if (name_.isEmpty()) name_ = QStringLiteral("till-db-%1").arg(g_connectionSeq.fetchAndAddRelaxed(1) + 1);
  dialect_ = makeDialect(Engine::SQLite);
}

Database::~Database() {
  close();
  db_ = QSqlDatabase();
  if (QSqlDatabase::contains(name_)) QSqlDatabase::removeDatabase(name_);
}

const Dialect& Database::dialect() const { return *dialect_; }

bool Database::open(const ConnectParams& params, QString* error) {
  close();
  params_ = params;
  dialect_ = makeDialect(params.engine);
  db_ = QSqlDatabase();
  if (QSqlDatabase::contains(name_)) QSqlDatabase::removeDatabase(name_);
  const bool pg = params.engine == Engine::PostgreSQL;
  db_ = QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name_);
  if (pg) {
    db_.setHostName(params.host);
    if (params.port > 0) db_.setPort(params.port);
    db_.setDatabaseName(params.database);
    db_.setUserName(params.user);
    db_.setPassword(params.password);
    const int t = params.connectTimeoutSec < 1 ? 15 : params.connectTimeoutSec;
    db_.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(t));
  } else {
    db_.setDatabaseName(params.file);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  }
  if (!db_.open()) {
    if (error) *error = errorText(db_.lastError());
    db_.close();
    return false;
  }
  ++generation_;
  txDepth_ = 0;
  try {
    if (pg) {
      rawExec(QStringLiteral("SET client_min_messages TO warning"));
    } else {
      rawExec(QStringLiteral("PRAGMA journal_mode=WAL"));
      rawExec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
  } catch (const DbError& e) {
    if (error) *error = e.text();
    db_.close();
    return false;
  }
  return true;
}

bool Database::reopen(QString* error) { return open(params_, error); }

void Database::close() {
  if (db_.isValid() && db_.isOpen()) db_.close();
  txDepth_ = 0;
}

bool Database::isOpen() const { return db_.isValid() && db_.isOpen(); }

QVariant Database::bindable(const QVariant& v) const {
  if (v.isNull()) return QVariant(QMetaType::fromType<QString>());
  switch (v.metaType().id()) {
    case QMetaType::QDateTime:
      return v.toDateTime().toString(QLatin1String(kDateTimeFormat));
    case QMetaType::QDate:
      return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
      return v.toBool() ? 1 : 0;
    case QMetaType::QString:
      // An empty text is stored as '' (the drivers would write NULL for a null QString).
      if (v.toString().isNull()) return QStringLiteral("");
      return v;
    default:
      return v;
  }
}

bool Database::isConnectionLostText(const QString& text) {
  static const char* const markers[] = {
      "server closed the connection", "no connection to the server", "terminating connection",
      "connection to server",         "could not connect",           "could not send data",
      "could not receive data",       "connection not open",         "ssl syscall error",
      "broken pipe",                  "connection reset",            "database connection is closed",
      "driver not loaded",            "connection is bad"};
  const QString low = text.toLower();
  for (const char* m : markers)
    if (low.contains(QLatin1String(m))) return true;
  return text.contains(QStringLiteral("连接失败"));
}

void Database::rawExec(const QString& sql) { run(sql, {}); }

QSqlQuery Database::run(const QString& sql, const QVariantList& args) {
  if (!isOpen()) {
    // A connection that a failed reconnect left closed: the statement fails like a lost connection.
    throw DbError(DbError::Kind::ConnectionLost, QStringLiteral("数据库连接失败：连接已关闭"));
  }
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
  bool ok;
  if (args.isEmpty()) {
    ok = q.exec(sql);
  } else {
    ok = q.prepare(sql);
    if (ok) {
      for (const QVariant& a : args) q.addBindValue(bindable(a));
      ok = q.exec();
    }
  }
  if (!ok) fail(q.lastError(), sql);
  return q;
}

void Database::fail(const QSqlError& err, const QString& /*sql*/) {
  const QString text = errorText(err);
  const QString state = err.nativeErrorCode();
  const bool pg = params_.engine == Engine::PostgreSQL;
  const bool lost = isConnectionLostText(text) || err.type() == QSqlError::ConnectionError ||
                    (pg && (state.startsWith(u"08") || state.startsWith(u"57P0")));
  if (lost) {
    handleLost(text);
    throw DbError(DbError::Kind::ConnectionLost, text);
  }
  throw DbError(DbError::Kind::Statement, text);
}

void Database::handleLost(const QString& reason) {
  Q_UNUSED(reason);
  // Close and open again at once; the failed statement is not repeated and an open transaction
  // is gone (its guard notices the new generation and reports the loss).
  if (db_.isValid()) db_.close();
  txDepth_ = 0;
  QString err;
  const bool reopened = reopen(&err);
  if (reconnectHook_) reconnectHook_(reopened, err);
}

Rows Database::query(const QString& sql, const QVariantList& args) {
  QSqlQuery q = run(sql, args);
  QStringList cols;
  const QSqlRecord rec = q.record();
  cols.reserve(rec.count());
  for (int i = 0; i < rec.count(); ++i) cols << rec.fieldName(i);
  std::vector<QVariantList> data;
  while (q.next()) {
    QVariantList row;
    row.reserve(cols.size());
    for (int i = 0; i < cols.size(); ++i) row << q.value(i);
    data.push_back(std::move(row));
  }
  if (q.lastError().isValid()) fail(q.lastError(), sql);
  return Rows(std::move(cols), std::move(data));
}

QVariant Database::scalar(const QString& sql, const QVariantList& args) {
  QSqlQuery q = run(sql, args);
  if (q.next()) return q.value(0);
  if (q.lastError().isValid()) fail(q.lastError(), sql);
  return {};
}

int Database::exec(const QString& sql, const QVariantList& args) {
  QSqlQuery q = run(sql, args);
  return q.numRowsAffected();
}

void Database::execOne(const QString& sql, const QVariantList& args, const QString& failText) {
  const int n = exec(sql, args);
  if (n != 1) throw DbError(DbError::Kind::Conflict, failText);
}

bool Database::tryExec(const QString& sql, const QVariantList& args, QString* error) {
  if (!inTransaction()) {
    try {
      exec(sql, args);
      return true;
    } catch (const DbError& e) {
      if (error) *error = e.text();
      return false;
    }
  }
  const QString sp = QStringLiteral("till_try_%1").arg(++savepointSeq_);
  try {
    rawExec(QStringLiteral("SAVEPOINT ") + sp);
  } catch (const DbError& e) {
    if (error) *error = e.text();
    return false;
  }
  try {
    exec(sql, args);
    rawExec(QStringLiteral("RELEASE SAVEPOINT ") + sp);
    return true;
  } catch (const DbError& e) {
    if (error) *error = e.text();
    if (!e.connectionLost()) {
      try {
        rawExec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
        rawExec(QStringLiteral("RELEASE SAVEPOINT ") + sp);
      } catch (const DbError&) {
      }
    }
    return false;
  }
}

bool Database::tryQuery(const QString& sql, const QVariantList& args, Rows* rows, QString* error) {
  const bool inTx = inTransaction();
  const QString sp = QStringLiteral("till_try_%1").arg(++savepointSeq_);
  try {
    if (inTx) rawExec(QStringLiteral("SAVEPOINT ") + sp);
    Rows r = query(sql, args);
    if (inTx) rawExec(QStringLiteral("RELEASE SAVEPOINT ") + sp);
    if (rows) *rows = std::move(r);
    return true;
  } catch (const DbError& e) {
    if (error) *error = e.text();
    if (inTx && !e.connectionLost()) {
      try {
        rawExec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp);
        rawExec(QStringLiteral("RELEASE SAVEPOINT ") + sp);
      } catch (const DbError&) {
      }
    }
    return false;
  }
}

qint64 Database::lastInsertId(const QString& table, const QString& identityColumn) {
  static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!ident.match(table).hasMatch() || !ident.match(identityColumn).hasMatch())
    throw DbError(DbError::Kind::Usage, QStringLiteral("非法的表名或字段名"));
  if (engine() == Engine::PostgreSQL)
    return scalar(QStringLiteral("select currval(pg_get_serial_sequence(?, ?))"), {table.toLower(), identityColumn.toLower()})
        .toLongLong();
  return scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();
}

bool Database::tableExists(const QString& table) {
  if (engine() == Engine::PostgreSQL)
    return !scalar(QStringLiteral("select 1 from information_schema.tables where table_schema = current_schema() "
                                  "and table_name = lower(?)"),
                   {table})
                .isNull();
  return !scalar(QStringLiteral("select 1 from sqlite_master where type='table' and lower(name)=lower(?)"), {table})
              .isNull();
}

QStringList Database::columnNames(const QString& table) {
  QStringList out;
  if (engine() == Engine::PostgreSQL) {
    const Rows r = query(QStringLiteral("select column_name from information_schema.columns where table_schema = "
                                        "current_schema() and table_name = lower(?) order by ordinal_position"),
                         {table});
    for (int i = 0; i < r.size(); ++i) out << r.text(i, QStringLiteral("column_name"));
    return out;
  }
  const Rows r = query(QStringLiteral("select name from pragma_table_info(?)"), {table});
  for (int i = 0; i < r.size(); ++i) out << r.text(i, QStringLiteral("name"));
  return out;
}

// ---------------------------------------------------------------- Transaction

Database::Transaction::Transaction(Database& db) : db_(db), level_(db.txDepth_ + 1), generation_(db.generation_) {
  if (level_ == 1) {
    db_.rawExec(db_.engine() == Engine::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    db_.txGeneration_ = db_.generation_;
  } else {
    db_.rawExec(QStringLiteral("SAVEPOINT till_tx_%1").arg(level_));
  }
  db_.txDepth_ = level_;
}

Database::Transaction::~Transaction() {
  if (!active_) return;
  try {
    rollback();
  } catch (...) {
  }
}

void Database::Transaction::commit() {
  if (!active_) throw DbError(DbError::Kind::Usage, QStringLiteral("事务已经结束"));
  if (generation_ != db_.generation_) {
    active_ = false;
    throw DbError(DbError::Kind::ConnectionLost, QStringLiteral("数据库连接失败，事务已被取消，数据没有保存"));
  }
  if (db_.txDepth_ != level_) throw DbError(DbError::Kind::Usage, QStringLiteral("内层事务尚未结束"));
  active_ = false;
  try {
    if (level_ == 1)
      db_.rawExec(QStringLiteral("COMMIT"));
    else
      db_.rawExec(QStringLiteral("RELEASE SAVEPOINT till_tx_%1").arg(level_));
  } catch (const DbError&) {
    if (generation_ == db_.generation_) {
      try {
        db_.rawExec(level_ == 1 ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK TO SAVEPOINT till_tx_%1").arg(level_));
      } catch (const DbError&) {
      }
      db_.txDepth_ = level_ - 1;
    }
    throw;
  }
  db_.txDepth_ = level_ - 1;
}

void Database::Transaction::rollback() {
  if (!active_) return;
  active_ = false;
  if (generation_ != db_.generation_) return;  // the connection was reopened: nothing left to undo
  db_.txDepth_ = level_ - 1;
  if (level_ == 1) {
    db_.rawExec(QStringLiteral("ROLLBACK"));
  } else {
    db_.rawExec(QStringLiteral("ROLLBACK TO SAVEPOINT till_tx_%1").arg(level_));
    db_.rawExec(QStringLiteral("RELEASE SAVEPOINT till_tx_%1").arg(level_));
  }
}

}  // namespace till::db
