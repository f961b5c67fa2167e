#pragma once
// Opens an account set's database without freezing the form that waits for it, while a one-second
// timer drives the percent the form shows.
//
// A SQLite file opens at once. A PostgreSQL server is first reached by a complete, non-blocking
// handshake (host lookup, TCP, TLS negotiation, authentication) on the main thread's event loop;
// only when the server has answered is the connection of the program opened (a QSqlDatabase must
// be opened in the thread that uses it), which then takes no longer than a normal login, bounded
// by the account set's time-out. A server that never answers runs the percent up to 100% and
// fails with a time-out.

#include "core/db/Database.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace till::admin {

class AccountSetConnector : public QObject {
  Q_OBJECT
 public:
  explicit AccountSetConnector(QObject* parent = nullptr);
  ~AccountSetConnector() override;

  // Interval of the progress timer; one second in the program.
  void setTickInterval(int ms) { tickMs_ = ms; }

  // Starts opening `target` with `params`; `timeoutSec` below 1 counts as 15. `finished` follows
  // (for a SQLite file before start() returns).
  void start(db::Database& target, const db::ConnectParams& params, int timeoutSec);
  // Gives up a connect that is still running; `finished` is not emitted.
  void abort();
  bool busy() const { return busy_; }

  int counter() const { return counter_; }
  int timeoutSeconds() const { return timeout_; }
  // The whole part of counter ÷ time-out × 100.
  int percent() const { return timeout_ > 0 ? counter_ * 100 / timeout_ : 0; }
  static QString percentText(int percent) { return QString::number(percent) + u'%'; }

 signals:
  void progress(int percent);
  // ok: `target` is open. Otherwise `reason` says why (never with the password).
  void finished(bool ok, const QString& reason);

 private:
  struct Probe;
  void tick();
  void probeResolved(int lookupId, const QString& address, const QString& error);
  void probeStep();
  void waitForSocket(bool read);
  QString probeError() const;
  void openTarget();
  void finish(bool ok, const QString& reason);

  int tickMs_ = 1000;
  QTimer timer_;
  bool busy_ = false;
  int counter_ = 0;
  int timeout_ = 15;
  db::Database* target_ = nullptr;
  db::ConnectParams params_;
  std::unique_ptr<Probe> probe_;
  int lookupId_ = -1;
};

}  // namespace till::admin
