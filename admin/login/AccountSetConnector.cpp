/*
 * Opens a database connection for the login forms without blocking the event loop. start resets
 * the state and opens a SQLite file at once; for PostgreSQL it starts the tick timer and probes
 * either straight away or after an asynchronous QHostInfo lookup. probeResolved starts a
 * non-blocking libpq connect, then waitForSocket and probeStep alternate, with a fresh
 * QSocketNotifier for each step, in whichever direction PQconnectPoll asks for. When the handshake
 * succeeds, the probe connection is dropped and target_->open makes the real connection. finish
 * and abort share the cleanup (timer, lookup, probe); only finish emits signals, and tick fails
 * the connect once the tick count reaches the time-out.
 */
#include "admin/login/AccountSetConnector.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <libpq-fe.h>

#include <vector>

namespace till::admin {

Q_LOGGING_CATEGORY(lcConnect, "till.db")

// The handshake with the server, driven by socket notifiers.
struct AccountSetConnector::Probe {
  PGconn* conn = nullptr;
  QSocketNotifier* notifier = nullptr;

  void dropNotifier() {
    // The notifier may be the sender of the signal being handled: delete it later.
    if (notifier) {
      notifier->setEnabled(false);
      notifier->deleteLater();
      notifier = nullptr;
    }
  }
  ~Probe() {
    dropNotifier();
    if (conn) PQfinish(conn);
  }
};

AccountSetConnector::AccountSetConnector(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &AccountSetConnector::tick);
}

AccountSetConnector::~AccountSetConnector() { abort(); }

// abort comes first, so a connect still running is dropped without a finished signal. A timeout
// below 1 becomes 15 (0 → 15), and params_ carries the same value to the real open.
void AccountSetConnector::start(db::Database& target, const db::ConnectParams& params, int timeoutSec) {
  abort();
  busy_ = true;
  counter_ = 0;
  timeout_ = timeoutSec < 1 ? 15 : timeoutSec;
  target_ = &target;
  params_ = params;
  params_.connectTimeoutSec = timeout_;
  emit progress(0);
  // A file database opens synchronously: finished is emitted before start returns and the timer
  // never starts.
  if (params_.engine == db::Engine::SQLite) {
    openTarget();
    return;
  }
  timer_.start(tickMs_);
  const QString host = params_.host.trimmed();
  // No lookup is needed for an empty host, a socket directory path starting with '/', or a literal
  // IP address (QHostAddress parses it, so it is not null); these go straight to the probe with
  // lookup id -1 and no hostaddr.
  if (host.isEmpty() || host.startsWith(u'/') || !QHostAddress(host).isNull()) {
    probeResolved(-1, QString(), QString());
    return;
  }
  // Host names are looked up without blocking; libpq then gets the address.
  lookupId_ = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
    QString address;
    for (const QHostAddress& a : info.addresses())
      if (address.isEmpty() || a.protocol() == QAbstractSocket::IPv4Protocol) {
        address = a.toString();
        if (a.protocol() == QAbstractSocket::IPv4Protocol) break;
      }
    probeResolved(info.lookupId(), address,
                  address.isEmpty() ? QStringLiteral("无法解析服务器地址[%1]").arg(params_.host) : QString());
  });
}

void AccountSetConnector::probeResolved(int lookupId, const QString& address, const QString& error) {
  // Drops a stale result: after abort or finish busy_ is false, and a lookup from an earlier start
  // carries an older id. An id of -1 marks the direct path, which has nothing to match.
  if (!busy_ || (lookupId >= 0 && lookupId != lookupId_)) return;
  lookupId_ = -1;
  if (!error.isEmpty()) {
    finish(false, error);
    return;
  }
  std::vector<QByteArray> keys, values;
  // Empty values are left out, so libpq applies its own defaults for them. The QByteArrays in keys
  // and values own the bytes that k and v point to, until PQconnectStartParams has read them.
  const auto add = [&](const char* k, const QString& v) {
    if (v.isEmpty()) return;
    keys.emplace_back(k);
    values.push_back(v.toUtf8());
  };
  add("host", params_.host.trimmed());
  // Passes the looked-up address so that libpq does not resolve the name again; on the direct path
  // the address is empty and the key is skipped.
  add("hostaddr", address);
  add("port", params_.port > 0 ? QString::number(params_.port) : QString());
  add("dbname", params_.database);
  add("user", params_.user);  // none: libpq takes the operating-system user
  add("password", params_.password);
  add("client_encoding", QStringLiteral("UTF8"));
  std::vector<const char*> k, v;
  for (size_t i = 0; i < keys.size(); ++i) {
    k.push_back(keys[i].constData());
    v.push_back(values[i].constData());
  }
  // libpq reads both arrays up to a null entry; the 0 argument means dbname is not expanded as a
  // connection string.
  k.push_back(nullptr);
  v.push_back(nullptr);
  probe_ = std::make_unique<Probe>();
  probe_->conn = PQconnectStartParams(k.data(), v.data(), 0);
  if (!probe_->conn) {
    finish(false, QStringLiteral("内存不足"));
    return;
  }
  if (PQstatus(probe_->conn) == CONNECTION_BAD) {
    finish(false, probeError());
    return;
  }
  // Per libpq: the first wait is for the socket to become writable.
  waitForSocket(false);
}

// Logs libpq's own message and turns it into the program's text. The password is blamed when the
// server asked for one and none was given, or when one was sent and the message does not contain
// "does not exist", so that a missing database or role is not blamed on the password.
QString AccountSetConnector::probeError() const {
  if (!probe_ || !probe_->conn) return db::Database::connectFailureText(db::Engine::PostgreSQL, QString());
  // The server's (or the client library's) own words go to the log; the operator reads the
  // program's.
  const QString why = QString::fromUtf8(PQerrorMessage(probe_->conn)).trimmed();
  qCWarning(lcConnect).noquote() << "connect failed:" << why;
  const bool passwordRefused =
      PQconnectionNeedsPassword(probe_->conn) || (PQconnectionUsedPassword(probe_->conn) && !why.contains(u"does not exist"));
  return db::Database::connectFailureText(db::Engine::PostgreSQL, why, passwordRefused);
}

// Watches for reading or writing according to `read`. A negative descriptor means libpq has no
// socket, which ends the connect as a failure.
void AccountSetConnector::waitForSocket(bool read) {
  // The socket may change between steps (another address, a retry without TLS).
  const int fd = PQsocket(probe_->conn);
  if (fd < 0) {
    finish(false, probeError());
    return;
  }
  probe_->notifier = new QSocketNotifier(qintptr(fd), read ? QSocketNotifier::Read : QSocketNotifier::Write, this);
  connect(probe_->notifier, &QSocketNotifier::activated, this, &AccountSetConnector::probeStep);
}

// The old notifier is dropped first (deleted later, since it sent this signal), then the handshake
// advances one step. OK frees the probe before the real open; READING waits for input, and any
// other in-progress status waits for the socket to become writable.
void AccountSetConnector::probeStep() {
  if (!probe_ || !probe_->conn) return;
  probe_->dropNotifier();
  const PostgresPollingStatusType st = PQconnectPoll(probe_->conn);
  if (st == PGRES_POLLING_OK) {
    probe_.reset();
    openTarget();
    return;
  }
  if (st == PGRES_POLLING_FAILED) {
    finish(false, probeError());
    return;
  }
  waitForSocket(st == PGRES_POLLING_READING);
}

// The real open is synchronous; `reason` is filled when it fails and goes out with finished.
void AccountSetConnector::openTarget() {
  QString reason;
  const bool ok = target_->open(params_, &reason);
  finish(ok, reason);
}

// With a 15-second time-out, ticks 1 to 14 emit 6, 13, … 93, and the 15th tick fails with
// "连接服务器超时(15秒)".
void AccountSetConnector::tick() {
  if (!busy_) return;
  ++counter_;
  if (counter_ >= timeout_) {
    finish(false, QStringLiteral("连接服务器超时(%1秒)").arg(timeout_));
    return;
  }
  emit progress(percent());
}

void AccountSetConnector::finish(bool ok, const QString& reason) {
  timer_.stop();
  if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
  lookupId_ = -1;
  probe_.reset();
  busy_ = false;
  // Setting counter_ to timeout_ makes percent() read 100 after the end, whether the connect
  // succeeded or failed.
  counter_ = timeout_;
  emit progress(100);
  emit finished(ok, reason);
}

// Same cleanup as finish but with no signal; counter_ keeps the value it had reached.
void AccountSetConnector::abort() {
  timer_.stop();
  if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
  lookupId_ = -1;
  probe_.reset();
  busy_ = false;
}

}  // namespace till::admin
