#include "core/db/Database.h"

#include "core/db/Dialect.h"
#include "core/db/UniqueKey.h"

#include <QAtomicInt>
#include <QHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QThread>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace till::db {

Q_LOGGING_CATEGORY(lcDb, "till.db")

DbError::DbError(Kind kind, const QString& text, QString serverText, QString code)
    : std::runtime_error(text.toStdString()),
      kind_(kind),
      text_(text),
      serverText_(std::move(serverText)),
      code_(std::move(code)) {}

QString FailedActionText(const DbError& e) {
  if (e.outcomeUnknown()) return e.text() + QStringLiteral("，无法确认刚才的操作是否已经完成，请重新连接数据库后查看！");
  if (e.connectionLost()) return e.text() + QStringLiteral("，刚才的操作没有完成，请重新操作！");
  return e.text();
}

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

// The process's one watchdog over the waits for a server's answer: a wait still armed when its
// time is up has its socket shut down (not closed: the connection's owner closes it), which ends
// the call blocked on it as a broken line would. Entries are removed under the lock before their
// connection may close the socket, so a socket number is never shut down after its reuse.
class AnswerWatchdog {
 public:
  using Clock = std::chrono::steady_clock;
  static AnswerWatchdog& instance() {
    // Never destroyed: connections of static objects may still disarm at exit.
    static AnswerWatchdog* dog = new AnswerWatchdog;
    return *dog;
  }
  quint64 arm(int socket, Clock::time_point due, std::atomic<bool>* late) {
    const std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { watch(); });
    const quint64 id = ++next_;
    const bool earliest = armed_.empty() || due < earliestDue();
    armed_.emplace(id, Entry{socket, due, late, false});
    if (earliest) wake_.notify_one();
    return id;
  }
  void disarm(quint64 id) {
    const std::lock_guard lock(mutex_);
    armed_.erase(id);
  }

 private:
  struct Entry {
    int socket;
    Clock::time_point due;
    std::atomic<bool>* late;
    bool graced;  // the answer had come when the time was up: its reader was given a moment
  };
  // What the server sent (an answer, its error before it ended the session, or its close) waits
  // on the socket to be read.
  static bool answerWaiting(int socket) {
    pollfd p{socket, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP)) != 0;
  }
  // A process that was stopped (or starved) while it waited finds its time up as it goes on,
  // with the answer already there: the reader gets this moment to take it before the line is shut.
  static constexpr std::chrono::milliseconds kLateReaderGrace{250};
  Clock::time_point earliestDue() const {
    Clock::time_point t = Clock::time_point::max();
    for (const auto& [id, e] : armed_) t = std::min(t, e.due);
    return t;
  }
  void watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (armed_.empty()) wake_.wait(lock);
      else wake_.wait_until(lock, earliestDue());
      const Clock::time_point now = Clock::now();
      for (auto it = armed_.begin(); it != armed_.end();) {
        if (it->second.due > now) {
          ++it;
          continue;
        }
        if (!it->second.graced && answerWaiting(it->second.socket)) {
          it->second.graced = true;
          it->second.due = now + kLateReaderGrace;
          ++it;
          continue;
        }
        it->second.late->store(true);
        ::shutdown(it->second.socket, SHUT_RDWR);
        it = armed_.erase(it);
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<quint64, Entry> armed_;
  quint64 next_ = 0;
  std::thread thread_;
};

// The socket of a server connection, -1 when there is none.
PGconn* serverConnection(const QSqlDatabase& db) {
  if (!db.isValid() || !db.driver()) return nullptr;
  // The server's driver hands out its PGconn* (named "PGconn*" or "pg_conn*", as the build of the
  // driver names it).
  const QVariant handle = db.driver()->handle();
  if (db.driverName() != u"QPSQL" || !handle.isValid() || handle.metaType().sizeOf() != int(sizeof(void*)))
    return nullptr;
  return *static_cast<PGconn* const*>(handle.constData());
}

int serverSocket(const QSqlDatabase& db) {
  PGconn* conn = serverConnection(db);
  return conn ? PQsocket(conn) : -1;
}

// What the server says outside an answer: its warnings, and the last word of a session it ends
// (sent while the till was not waiting, read with the next statement, whose own error then only
// says that the line closed). `ended` keeps the SQLSTATE of that last word.
void receiveNotice(void* ended, const PGresult* result) {
  const QString message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
  const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0) && state) {
    *static_cast<QString*>(ended) = QString::fromLatin1(state);
    qCWarning(lcDb).noquote() << "server:" << message;
  } else {
    qCInfo(lcDb).noquote() << "server:" << message;
  }
}

}  // namespace

Database::AnswerWait::AnswerWait(Database& db) : db_(db) {
  db_.waitStarted_ = AnswerWatchdog::Clock::now();
  if (db_.answerWatch_ != 0 || db_.engine() != Engine::PostgreSQL || db_.params_.answerTimeoutMs <= 0) return;
  const int socket = serverSocket(db_.db_);
  if (socket < 0) return;
  db_.answerLate_.store(false);
  db_.armedStart_ = db_.waitStarted_;
  db_.armedDue_ = db_.answerDue(db_.waitStarted_);
  db_.answerWatch_ = AnswerWatchdog::instance().arm(socket, db_.armedDue_, &db_.answerLate_);
  armed_ = true;
}

Database::AnswerWait::~AnswerWait() {
  if (armed_) db_.disarmAnswerWait();
  db_.lastAnswer_ = AnswerWatchdog::Clock::now();
}

void Database::disarmAnswerWait() {
  if (answerWatch_ == 0) return;
  AnswerWatchdog::instance().disarm(answerWatch_);
  answerWatch_ = 0;
}

std::chrono::milliseconds Database::reconnectReserve() const {
  return std::min(std::chrono::milliseconds(params_.answerTimeoutMs / 3), std::chrono::milliseconds(5000));
}

Database::Clock::time_point Database::answerDue(Clock::time_point start) const {
  using std::chrono::milliseconds;
  const milliseconds bound(params_.answerTimeoutMs);
  // The reconnect's own statements share what the lost wait left, and get a moment each.
  if (reconnectDeadline_) return std::max(*reconnectDeadline_, start + std::min(bound, milliseconds(1000)));
  // A statement leaves the reconnect its part of the bound; in an action, of the action's time,
  // but a statement begun when that is nearly used up still gets a moment to answer.
  const milliseconds own = bound - reconnectReserve();
  Clock::time_point due = start + own;
  if (actionDepth_ > 0)
    due = std::min(due, std::max(actionDeadline_ - reconnectReserve(), start + std::min(own, milliseconds(1000))));
  return due;
}

std::chrono::milliseconds Database::actionTimeLeft() const {
  if (actionDepth_ == 0 || params_.answerTimeoutMs <= 0) return std::chrono::milliseconds::max();
  return std::chrono::duration_cast<std::chrono::milliseconds>(actionDeadline_ - reconnectReserve() - Clock::now());
}

Database::ActionBound::ActionBound(Database& db) : db_(db) {
  if (db_.actionDepth_ == 0) db_.actionDeadline_ = Clock::now() + std::chrono::milliseconds(std::max(0, db_.params_.answerTimeoutMs));
  ++db_.actionDepth_;
}

Database::ActionBound::~ActionBound() { --db_.actionDepth_; }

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
  closeConnection();  // a transaction lost by a reconnect stays lost until its guards end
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
    // A dead link ends within seconds on both sides: keepalive probes and the TCP user time-out
    // for this end, the same settings of the server's session for the other; lock waits end
    // with the lock time-out. Given at the connect, they cost no statement.
    const int idle = kDeadLinkSeconds / 2, interval = kDeadLinkSeconds / 5, userTimeoutMs = kDeadLinkSeconds * 1000;
    QString session = QStringLiteral("-c client_min_messages=warning -c tcp_keepalives_idle=%1 "
                                     "-c tcp_keepalives_interval=%2 -c tcp_keepalives_count=3 -c tcp_user_timeout=%3")
                          .arg(idle)
                          .arg(interval)
                          .arg(userTimeoutMs);
    if (params.lockTimeoutMs > 0) session += QStringLiteral(" -c lock_timeout=%1").arg(params.lockTimeoutMs);
    if (params.idleInTransactionMs > 0)
      session += QStringLiteral(" -c idle_in_transaction_session_timeout=%1").arg(params.idleInTransactionMs);
    db_.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;keepalives_interval=%3;"
                                         "keepalives_count=3;tcp_user_timeout=%4;options='%5'")
                              .arg(t)
                              .arg(idle)
                              .arg(interval)
                              .arg(userTimeoutMs)
                              .arg(session));
  } else {
    db_.setDatabaseName(params.file);
    db_.setConnectOptions(params.readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000")
                                          : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  }
  if (!db_.open()) {
    const QString why = errorText(db_.lastError());
    qCWarning(lcDb).noquote() << "connect failed:" << why;
    if (error) *error = connectFailureText(params.engine, why);
    db_.close();
    return false;
  }
  ++generation_;
  static std::atomic<quint64> openings{0};
  openingId_ = ++openings;
  schemaVersion_ = -1;
  txDepth_ = 0;
  failedLevel_ = 0;
  reconnectFailed_ = false;
  // Session settings go straight to the driver: a transaction lost by a reconnect blocks the
  // program's own statements, not the opening of the new connection.
  // A file opened read-only is left as it is (its journal mode stays).
  const QStringList setup = pg || params.readOnly ? QStringList{}
                                                 : QStringList{QStringLiteral("PRAGMA journal_mode=WAL"),
                                                               QStringLiteral("PRAGMA synchronous=NORMAL")};
  for (const QString& sql : setup) {
    QSqlQuery q(db_);
    if (!q.exec(sql)) {
      const QString why = errorText(q.lastError());
      qCWarning(lcDb).noquote() << "connect failed:" << why;
      if (error) *error = connectFailureText(params.engine, why);
      q = QSqlQuery();
      db_.close();
      return false;
    }
  }
  endedState_.clear();
  if (PGconn* conn = serverConnection(db_)) PQsetNoticeReceiver(conn, &receiveNotice, &endedState_);
  rememberSession();
  return true;
}

void Database::rememberSession() {
  sessionPid_.clear();
  sessionStart_.clear();
  if (engine() != Engine::PostgreSQL) return;
  // The process number alone may be reused after a server restart: the start time tells the
  // session apart.
  const AnswerWait wait(*this);
  QSqlQuery q(db_);
  if (q.exec(QStringLiteral("select pid, backend_start::text from pg_stat_activity where pid = pg_backend_pid()")) &&
      q.next()) {
    sessionPid_ = q.value(0).toString();
    sessionStart_ = q.value(1).toString();
  }
}

void Database::endLostSession(const QString& pid, const QString& started) {
  if (pid.isEmpty() || engine() != Engine::PostgreSQL) return;
  // The lost session may still be running this connection's last statements (a commit among
  // them) or sit in its transaction holding row locks until the server notices the broken line.
  // Ended here and waited for (at most five seconds), what it did is final. Straight to the
  // driver: a transaction lost by the reconnect blocks the program's own statements.
  // After a lost line the wait takes what is left of the reconnect's time.
  qint64 waitMs = 5000;
  if (reconnectDeadline_)
    waitMs = std::clamp<qint64>(
        std::chrono::duration_cast<std::chrono::milliseconds>(*reconnectDeadline_ - Clock::now()).count(), 100, 5000);
  const AnswerWait wait(*this);
  QSqlQuery q(db_);
  if (q.prepare(QStringLiteral("select pg_terminate_backend(pid, CAST(? AS bigint)) from pg_stat_activity "
                               "where pid = CAST(? AS integer) and backend_start::text = ?"))) {
    q.bindValue(0, waitMs);
    q.bindValue(1, pid);
    q.bindValue(2, started);
    q.exec();
  }
}

bool Database::reopen(QString* error) { return open(params_, error); }

void Database::closeConnection() {
  disarmAnswerWait();
  clearStatementCache();
  if (db_.isValid() && db_.isOpen()) db_.close();
  txDepth_ = 0;
  failedLevel_ = 0;
}

void Database::close() {
  if (isOpen() && engine() == Engine::SQLite && !params_.readOnly && txDepth_ == 0) {
    // A file account set keeps its statistics current as it grows: SQLite analyses the tables
    // this connection's statements used whose statistics are missing or far behind, a bounded
    // sample of each. Another till writing makes it give up at once rather than wait. A
    // connection taken out of WAL (the compaction, whose copy has taken the file's place) leaves
    // the file alone.
    clearStatementCache();
    QSqlQuery mode(db_);
    if (mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next() &&
        mode.value(0).toString().compare(u"wal", Qt::CaseInsensitive) == 0) {
      mode = QSqlQuery();
      for (const char* sql : {"PRAGMA busy_timeout=0", "PRAGMA analysis_limit=400", "PRAGMA optimize"}) {
        QSqlQuery q(db_);
        q.exec(QLatin1String(sql));
      }
    }
  }
  closeConnection();
  lostDepth_ = 0;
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
    case QMetaType::QString: {
      // An empty text is stored as '' (the drivers would write NULL for a null QString).
      const QString s = v.toString();
      if (s.isNull()) return QStringLiteral("");
      // No text holds a NUL: PostgreSQL stores none, and its driver, which writes the values into
      // the statement's text, would end the statement there.
      if (s.contains(QChar(u'\0'))) return QString(s).remove(QChar(u'\0'));
      return v;
    }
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

void Database::ensureUsable() {
  if (lostDepth_ > 0) {
    // The transaction this statement belongs to went with the lost connection: nothing of it may
    // reach the new one, or half a document would be saved.
    throw DbError(DbError::Kind::ConnectionLost, lostConnectionText());
  }
  if (!isOpen()) {
    // A server connection that went bad while idle is reopened once; one that a failed reconnect
    // left closed stays closed until the operator reconnects.
    if (engine() == Engine::PostgreSQL && db_.isValid() && !reconnectFailed_) handleLost(QStringLiteral("connection closed"));
    throw DbError(DbError::Kind::ConnectionLost, lostConnectionText());
  }
}

QSqlQuery& Database::run(const QString& sql, const QVariantList& args) {
  readAhead_.clear();  // answers read before this statement may be older than what it does
  ensureUsable();
  if (beginPending_ || savepointsPending_ > 0) pipeline({});  // the transaction's begin first, on its own
  const AnswerWait wait(*this);
  // SQLite prepares against this connection's copy of the schema and, after another connection
  // changed the schema, prepares the statement again by itself at its run; the driver sizes the
  // first row by the columns from before that, so a statement whose columns follow the table's
  // shape ("*") must be prepared against the schema as it is. Its version is asked first (a kept
  // statement: no parsing); after a change the kept statements are dropped and the schema is read
  // afresh.
  if (engine() == Engine::SQLite && sql.contains(u'*')) {
    static const QString probeSql = QStringLiteral("PRAGMA schema_version");
    QSqlQuery* probe = prepared_.value(probeSql);
    if (!probe) {
      probe = new QSqlQuery(db_);
      probe->setForwardOnly(true);
      probe->prepare(probeSql);
      prepared_.insert(probeSql, probe);
    }
    if (probe->exec() && probe->next()) {
      const qint64 version = probe->value(0).toLongLong();
      probe->finish();
      if (version != schemaVersion_) {
        if (schemaVersion_ >= 0) clearStatementCache();
        QSqlQuery reload(db_);
        reload.exec(QStringLiteral("select count(*) from sqlite_master"));
        reload.finish();
        schemaVersion_ = version;
      }
    }
  }
  if (args.isEmpty()) {
    // Statements without values (DDL, transaction control) are not kept; DDL may change what
    // kept statements see, so they are prepared afresh.
    const QString head = sql.trimmed().left(8).toLower();
    if (head.startsWith(u"create") || head.startsWith(u"alter") || head.startsWith(u"drop")) clearStatementCache();
    adhoc_ = std::make_unique<QSqlQuery>(db_);
    adhoc_->setForwardOnly(true);
    adhoc_->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!adhoc_->exec(sql)) {
      const QSqlError err = adhoc_->lastError();
      adhoc_.reset();
      fail(err, sql);
    }
    return *adhoc_;
  }
  // Statements with values are prepared once per connection and kept. The server's driver
  // reports a change of the schema under a kept statement, and the statement is prepared again.
  for (int attempt = 0;; ++attempt) {
    QSqlQuery* q = prepared_.value(sql);
    const bool kept = q != nullptr;
    if (!q) {
      if (prepared_.size() >= 128) clearStatementCache();
      auto fresh = std::make_unique<QSqlQuery>(db_);
      fresh->setForwardOnly(true);
      fresh->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
      if (!fresh->prepare(sql)) {
        const QSqlError err = fresh->lastError();
        fresh.reset();
        fail(err, sql);
      }
      q = fresh.release();
      prepared_.insert(sql, q);
    }
    for (int i = 0; i < args.size(); ++i) q->bindValue(i, bindable(args[i]));
    if (q->exec()) return *q;
    const QSqlError err = q->lastError();
    prepared_.remove(sql);
    delete q;
    // Another connection changed a table under a kept statement (a column added: "cached plan
    // must not change result type", whatever the server's language): the kept statements are
    // prepared again. Outside a transaction this one runs again at once; a transaction the
    // server has rolled back may be run again by its caller (runAgainAfterTableChange).
    const bool changed = kept && engine() == Engine::PostgreSQL && err.nativeErrorCode() == u"0A000";
    // Inside the transaction the server now refuses every statement, the freeing of kept ones
    // too: they are dropped once it has ended.
    if (changed && inTransaction()) staleStatements_ = true;
    else if (changed) clearStatementCache();
    if (changed && attempt == 0 && !inTransaction()) continue;
    fail(err, sql, changed);
  }
}

int Database::execBatch(const QString& sql, const std::vector<QVariantList>& rows) {
  if (rows.empty()) return 0;
  readAhead_.clear();
  ensureUsable();
  if (beginPending_ || savepointsPending_ > 0) pipeline({});
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  {
    const AnswerWait wait(*this);
    if (!q.prepare(sql)) fail(q.lastError(), sql);
  }
  int affected = 0;
  for (const QVariantList& row : rows) {
    for (int i = 0; i < row.size(); ++i) q.bindValue(i, bindable(row[i]));
    // The answer time-out bounds each row's round trip: a batch of any size may take its time.
    const AnswerWait wait(*this);
    if (!q.exec()) fail(q.lastError(), sql);
    affected += q.numRowsAffected();
  }
  return affected;
}

void Database::clearStatementCache() {
  qDeleteAll(prepared_);
  prepared_.clear();
  adhoc_.reset();
}

void Database::fail(const QSqlError& err, const QString& sql, bool tableChanged) {
  const QString text = errorText(err);
  const QString state = err.nativeErrorCode();
  const bool pg = engine() == Engine::PostgreSQL;
  // The engine's own words go to the log, with the statement (values are bound, never in it);
  // what the user reads is said below. A failure that tryExec expects is no warning.
  if (tryDepth_ > 0)
    qCDebug(lcDb).noquote() << "ignored:" << state << text << "in:" << sql.left(200);
  else
    qCWarning(lcDb).noquote() << state << text << "in:" << sql.left(200);
  // Only a server connection can be lost: by its SQLSTATE class, by the client library's state
  // (its texts may be translated) or by the texts that say so.
  const bool late = answerLate_.exchange(false);
  const QString ended = std::exchange(endedState_, {});
  const bool lost = pg && (late || state.startsWith(u"08") || state.startsWith(u"57P0") || state == u"25P03" ||
                           !ended.isEmpty() || !db_.isOpen() || isConnectionLostText(text));
  if (lost) {
    // The server ends a session that sat idle inside its transaction past the bound; what it
    // says may be lost with the line, but the pause before this statement tells.
    const bool idleEnded =
        txDepth_ > 0 && (state == u"25P03" || ended == u"25P03" || text.contains(QStringLiteral("idle-in-transaction")) ||
                         (params_.idleInTransactionMs > 0 &&
                          waitStarted_ - lastAnswer_ >= std::chrono::milliseconds(params_.idleInTransactionMs)));
    // The seconds the lost wait was given (rounded; at least one).
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(armedDue_ - armedStart_).count();
    handleLost(text);
    const QString told = late        ? noAnswerText(std::max<int>(1, int((waited + 500) / 1000)))
                         : idleEnded ? idleEndedText()
                                     : lostConnectionText();
    throw DbError(DbError::Kind::ConnectionLost, told, text, state);
  }
  // A statement that failed inside a transaction (and not inside the savepoint of tryExec) spoils
  // it: its commit fails on both engines, as PostgreSQL would roll it back anyway.
  if (txDepth_ > 0 && tryDepth_ == 0) failedLevel_ = failedLevel_ == 0 ? txDepth_ : std::min(failedLevel_, txDepth_);
  if (tableChanged) throw DbError(DbError::Kind::TableChanged, tableChangedText(), text, state);
  // A file account set whose file is damaged, or is no database at all (SQLITE_CORRUPT,
  // SQLITE_NOTADB).
  if (const int primary = state.toInt() & 0xff; !pg && (primary == 11 || primary == 26))
    throw DbError(DbError::Kind::Statement, damagedFileText(), text, state);
  // A unique key's refusal names the key's fields rather than the engine's constraint.
  if (const QString key = UniqueKeyText(err, engine()); !key.isEmpty())
    throw DbError(DbError::Kind::Statement, key, text, state);
  if (pg && (state == u"40001" || state == u"40P01"))
    throw DbError(DbError::Kind::Contention, contentionText(), text, state);
  // A lock that stayed held: the server's lock time-out, or a file whose write lock another
  // connection kept past the busy time-out (SQLITE_BUSY, SQLITE_LOCKED).
  const int primary = state.toInt() & 0xff;
  if ((pg && state == u"55P03") || (!pg && (primary == 5 || primary == 6)))
    throw DbError(DbError::Kind::LockTimeout, lockTimeoutText(), text, state);
  throw DbError(DbError::Kind::Statement, text, text, state);
}

void Database::handleLost(const QString& reason) {
  Q_UNUSED(reason);
  // Close and open again at once; the failed statement is not repeated and an open transaction
  // is gone (its guard notices the new generation and reports the loss). The wait of the lost
  // line ends here; the reconnect, its connect time-out and its own statements take what is
  // left of the answer time-out since that wait began (or of the action's time).
  const Clock::time_point lostFrom = answerWatch_ != 0 ? armedStart_ : Clock::now();
  std::optional<Clock::time_point> deadline;
  if (params_.answerTimeoutMs > 0) {
    deadline = lostFrom + std::chrono::milliseconds(params_.answerTimeoutMs);
    if (actionDepth_ > 0) deadline = std::min(*deadline, actionDeadline_);
  }
  disarmAnswerWait();
  clearStatementCache();
  if (db_.isValid()) db_.close();
  ++losses_;
  lostDepth_ += txDepth_;
  txDepth_ = 0;
  beginPending_ = false;
  savepointsPending_ = 0;
  failedLevel_ = 0;
  const QString lostPid = sessionPid_, lostStart = sessionStart_;
  QString err;
  ConnectParams p = params_;
  const int connectTimeoutSec = params_.connectTimeoutSec;
  if (deadline) {
    // libpq waits whole seconds, two at the least.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*deadline - Clock::now()).count();
    p.connectTimeoutSec = int(std::clamp<qint64>(left, 2, connectTimeoutSec < 1 ? 15 : connectTimeoutSec));
  }
  reconnectDeadline_ = lossDeadline_ = deadline;
  const bool reopened = open(p, &err);
  params_.connectTimeoutSec = connectTimeoutSec;
  if (reopened) endLostSession(lostPid, lostStart);
  else reconnectFailed_ = true;
  reconnectDeadline_.reset();
  if (reconnectHook_) reconnectHook_(reopened, err);
}

Rows Database::query(const QString& sql, const QVariantList& args) {
  if (Rows ahead; takeReadAhead(sql, args, &ahead)) return ahead;
  if (Answer a; runAfterBegin(sql, args, &a)) return a.rows;
  const AnswerWait wait(*this);  // the rows too may come in while they are read
  QSqlQuery& q = run(sql, args);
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
  const QSqlError err = q.lastError();
  q.finish();
  if (err.isValid()) fail(err, sql);
  return Rows(std::move(cols), std::move(data));
}

QVariant Database::scalar(const QString& sql, const QVariantList& args) {
  if (Rows ahead; takeReadAhead(sql, args, &ahead)) return ahead.empty() ? QVariant() : ahead.value(0, 0);
  if (Answer a; runAfterBegin(sql, args, &a)) return a.rows.empty() ? QVariant() : a.rows.value(0, 0);
  const AnswerWait wait(*this);
  QSqlQuery& q = run(sql, args);
  QVariant v;
  if (q.next()) v = q.value(0);
  const QSqlError err = q.lastError();
  q.finish();
  if (err.isValid()) fail(err, sql);
  return v;
}

int Database::exec(const QString& sql, const QVariantList& args) {
  if (Answer a; runAfterBegin(sql, args, &a)) return a.affected;
  QSqlQuery& q = run(sql, args);
  const int n = q.numRowsAffected();
  q.finish();
  return n;
}

void Database::execOne(const QString& sql, const QVariantList& args, const QString& failText) {
  const int n = exec(sql, args);
  if (n != 1) throw DbError(DbError::Kind::Conflict, failText);
}

bool Database::trySavepoint(const std::function<void()>& work, QString* error) {
  const bool inTx = inTransaction();
  const QString sp = QStringLiteral("till_try_%1").arg(++savepointSeq_);
  try {
    if (inTx) rawExec(QStringLiteral("SAVEPOINT ") + sp);
  } catch (const DbError& e) {
    if (error) *error = e.text();
    return false;
  }
  ++tryDepth_;
  try {
    work();
    --tryDepth_;
    if (inTx) rawExec(QStringLiteral("RELEASE SAVEPOINT ") + sp);
    return true;
  } catch (const DbError& e) {
    if (tryDepth_ > 0) --tryDepth_;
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

bool Database::tryExec(const QString& sql, const QVariantList& args, QString* error) {
  return trySavepoint([&] { exec(sql, args); }, error);
}

bool Database::tryQuery(const QString& sql, const QVariantList& args, Rows* rows, QString* error) {
  return trySavepoint(
      [&] {
        Rows r = query(sql, args);
        if (rows) *rows = std::move(r);
      },
      error);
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

QString Database::contentionText() { return QStringLiteral("其他收银台正在同时修改相同的数据，请稍后再试！"); }

QString Database::lockTimeoutText() { return QStringLiteral("其他收银台正占用本次要修改的数据，请稍后再试！"); }

QString Database::lostConnectionText() { return QStringLiteral("与数据库的连接中断了"); }

QString Database::noAnswerText(int seconds) {
  return QStringLiteral("数据库%1秒没有应答，").arg(seconds) + lostConnectionText();
}

QString Database::idleEndedText() { return QStringLiteral("本次操作中途停顿太久，已被数据库中止，") + lostConnectionText(); }

QString Database::tableChangedText() {
  return QStringLiteral("数据库的表结构刚被其他程序修改过，请稍后再试！");
}

QString Database::damagedFileText() {
  return QStringLiteral("账套的数据库文件已经损坏（或不是账套的数据库文件），请用备份的账套文件恢复！");
}

QString Database::connectFailureText(Engine engine, const QString& engineText, bool passwordRefused) {
  const QString low = engineText.toLower();
  if (engine == Engine::SQLite) {
    if (low.contains(QLatin1String("malformed")) || low.contains(QLatin1String("not a database")))
      return damagedFileText();
    return QStringLiteral("账套的数据库文件打不开，请检查文件是否存在、是否有读写的权限！");
  }
  if (passwordRefused || low.contains(QLatin1String("password authentication failed")) ||
      low.contains(QLatin1String("authentication failed")) || low.contains(QLatin1String("no password supplied")) ||
      (low.contains(QLatin1String("role ")) && low.contains(QLatin1String("does not exist"))))
    return QStringLiteral("数据库服务器拒绝了登录名或密码，请检查连接所用的登录名和密码！");
  if (low.contains(QLatin1String("database ")) && low.contains(QLatin1String("does not exist")))
    return QStringLiteral("数据库服务器上没有要连接的数据库，请检查数据库名称！");
  if (low.contains(QLatin1String("too many")) || low.contains(QLatin1String("not accepting connections")) ||
      low.contains(QLatin1String("starting up")) || low.contains(QLatin1String("shutting down")))
    return QStringLiteral("数据库服务器现在不接受连接，请稍后再试！");
  return QStringLiteral("无法连接到数据库服务器，请检查网络、服务器地址和端口，以及数据库服务是否已经启动！");
}

void Database::retryOnContention(const std::function<void()>& work, int attempts) {
  if (inTransaction()) {
    work();
    return;
  }
  // The runs together stay within the answer time-out: none begins once too little is left.
  const ActionBound bound(*this);
  bool ranAgainForChange = false;
  for (int attempt = 1;; ++attempt) {
    try {
      work();
      return;
    } catch (const DbError& e) {
      if (e.tableChanged() && !std::exchange(ranAgainForChange, true)) {
        --attempt;
        continue;
      }
      const bool again = e.contention() || (e.lockTimeout() && engine() == Engine::PostgreSQL);
      if (!again) throw;
      // A moment's pause first, longer each time: the till that won takes the rows the rolled
      // back one let go of, instead of the two meeting again at once.
      const int pauseMs = QRandomGenerator::global()->bounded(10, 40) * attempt;
      if (attempt >= attempts || actionTimeLeft() < std::chrono::milliseconds(pauseMs + 100))
        throw DbError(e.kind(), e.contention() ? contentionText() : lockTimeoutText(), e.serverText(), e.code());
      QThread::msleep(pauseMs);
    }
  }
}

void Database::runAgainAfterTableChange(const std::function<void()>& work) {
  if (inTransaction()) {
    work();
    return;
  }
  try {
    work();
  } catch (const DbError& e) {
    if (!e.tableChanged()) throw;
    work();  // its statements are prepared again
  }
}

bool Database::committedOnServer(const QVariant& xid, bool* known) {
  *known = false;
  if (xid.isNull() || !isOpen()) return false;
  // The reconnect ended the lost session and waited for it, so the server's record of the
  // transaction is final: "committed" or "aborted" ("in progress" only when that wait ran out).
  // Asked within what the reconnect had left.
  reconnectDeadline_ = lossDeadline_;
  const auto reconnectDone = qScopeGuard([this] { reconnectDeadline_.reset(); });
  const AnswerWait wait(*this);
  QSqlQuery q(db_);
  q.setForwardOnly(true);
  if (!q.prepare(QStringLiteral("select txid_status(CAST(? AS bigint))"))) return false;
  q.bindValue(0, xid);
  if (!q.exec() || !q.next()) return false;
  const QString status = q.value(0).toString();
  *known = status == u"committed" || status == u"aborted";
  return status == u"committed";
}

// ---------------------------------------------------------------- Transaction

Database::Transaction::Transaction(Database& db)
    : db_(db), level_(db.txDepth_ + 1), generation_(db.generation_), losses_(db.losses_) {
  if (level_ == 1 && db_.engine() == Engine::PostgreSQL) {
    // Should the line break at the commit, the reconnect looks up what became of the transaction
    // by its id. Begun with its first statement, it costs no round trip of its own; the id comes
    // with it (a transaction that then writes nothing holds one all the same).
    // In an action with less time left than a lock wait may take, this transaction's lock waits
    // end within that time (told as any lock time-out), set in the same round trip.
    db_.ensureUsable();
    const auto left = db_.actionTimeLeft();
    const int lockMs = db_.params_.lockTimeoutMs;
    const bool shorter = left != std::chrono::milliseconds::max() && (lockMs <= 0 || left.count() < lockMs);
    db_.beginPending_ = true;
    db_.beginXid_ = QVariant();
    db_.beginLockMs_ = shorter ? int(std::max<qint64>(100, left.count())) : 0;
  } else if (level_ == 1) {
    db_.rawExec(QStringLiteral("BEGIN IMMEDIATE"));
  } else if (db_.engine() == Engine::PostgreSQL) {
    db_.ensureUsable();
    ++db_.savepointsPending_;  // sent with the level's first statement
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

bool Database::Transaction::lostByReconnect() {
  if (generation_ == db_.generation_ && losses_ == db_.losses_) return false;
  active_ = false;
  if (db_.lostDepth_ > 0) --db_.lostDepth_;
  return true;
}

void Database::Transaction::commit() {
  if (!active_) throw DbError(DbError::Kind::Usage, QStringLiteral("事务已经结束"));
  if (lostByReconnect())
    throw DbError(DbError::Kind::ConnectionLost, lostConnectionText());
  if (db_.txDepth_ != level_) throw DbError(DbError::Kind::Usage, QStringLiteral("内层事务尚未结束"));
  if (db_.failedLevel_ != 0 && db_.failedLevel_ >= level_)
    throw DbError(DbError::Kind::Statement, QStringLiteral("事务中有语句执行失败，数据没有保存"));  // the guard rolls back
  active_ = false;
  if ((level_ == 1 && db_.beginPending_) || (level_ > 1 && db_.savepointsPending_ > 0)) {
    // Nothing was sent at this level (it is the innermost): nothing to commit.
    if (level_ == 1) db_.beginPending_ = false;
    else --db_.savepointsPending_;
    db_.txDepth_ = level_ - 1;
    return;
  }
  // The server's id of the transaction, read at its begin (or now, when the begin gave none).
  QVariant xid = level_ == 1 && xid_.isNull() ? db_.beginXid_ : xid_;
  bool commitSent = false;
  try {
    if (level_ == 1) {
      if (db_.engine() == Engine::PostgreSQL && xid.isNull())
        xid = db_.scalar(QStringLiteral("select txid_current_if_assigned()"));
      commitSent = true;
      db_.rawExec(QStringLiteral("COMMIT"));
    } else {
      db_.rawExec(QStringLiteral("RELEASE SAVEPOINT till_tx_%1").arg(level_));
    }
  } catch (DbError& e) {
    if (generation_ == db_.generation_ && losses_ == db_.losses_) {
      try {
        db_.rawExec(level_ == 1 ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK TO SAVEPOINT till_tx_%1").arg(level_));
      } catch (const DbError&) {
      }
      db_.txDepth_ = level_ - 1;
      if (db_.failedLevel_ >= level_) db_.failedLevel_ = 0;
      throw;
    }
    if (db_.lostDepth_ > 0) --db_.lostDepth_;  // the connection went with it, reopened or not
    if (commitSent && e.connectionLost()) {
      bool known = false;
      if (db_.committedOnServer(xid, &known)) {
        qCInfo(lcDb) << "the commit of transaction" << xid.toString() << "reached the server before the line broke";
        return;
      }
      // Nothing was written (no id), or the server has no final word on it.
      if (!known && !xid.isNull()) e.setOutcomeUnknown();
    }
    throw;
  }
  db_.txDepth_ = level_ - 1;
}

void Database::Transaction::rollback() {
  if (!active_) return;
  if (lostByReconnect()) return;  // the connection was reopened: nothing left to undo
  active_ = false;
  db_.txDepth_ = level_ - 1;
  if (db_.failedLevel_ >= level_) db_.failedLevel_ = 0;
  if (level_ == 1 && db_.beginPending_) {
    db_.beginPending_ = false;  // never begun on the server
    db_.savepointsPending_ = 0;
  } else if (level_ > 1 && db_.savepointsPending_ > 0) {
    --db_.savepointsPending_;  // its savepoint was never sent
  } else if (level_ == 1) {
    db_.rawExec(QStringLiteral("ROLLBACK"));
    if (std::exchange(db_.staleStatements_, false)) db_.clearStatementCache();
  } else {
    db_.rawExec(QStringLiteral("ROLLBACK TO SAVEPOINT till_tx_%1").arg(level_));
    db_.rawExec(QStringLiteral("RELEASE SAVEPOINT till_tx_%1").arg(level_));
  }
}

}  // namespace till::db
