#pragma once
// An HTTP server on 127.0.0.1 for tests, on a thread of its own (the program's HTTP client blocks
// the calling thread while it waits). Answers every request with the configured reply.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <functional>

class QEventLoop;

namespace till::test {

class LoopbackHttpServer {
 public:
  struct Reply {
    int status = 200;
    QByteArray body;
    int delayMs = 0;  // wait before answering
  };
  // The handler gets the request target ("/path?query") and the body.
  using Handler = std::function<Reply(const QString& target, const QByteArray& body)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();

  quint16 port() const { return port_; }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  QStringList requests() const;  // request targets in order

  // Everything of a request as it arrived.
  struct Request {
    QByteArray method;
    QString target;
    QByteArray head;  // the request line and header lines
    QByteArray body;
    QByteArray header(const QByteArray& name) const;  // value of a header line, name without regard to case
  };
  QList<Request> received() const;

 private:
  Handler handler_;
  QThread* thread_ = nullptr;
  QEventLoop* loop_ = nullptr;
  quint16 port_ = 0;
  mutable QMutex mutex_;
  QStringList requests_;
  QList<Request> received_;
};

}  // namespace till::test
