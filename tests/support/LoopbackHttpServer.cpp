/*
 * Runs a QTcpServer with its own event loop on a separate thread. The constructor blocks until
 * that thread has set port_ and loop_. Each connection buffers bytes until the headers and a
 * Content-Length body are complete. The request is then recorded under mutex_, the handler is
 * called on the server thread, and the reply is sent with Connection: close. requests() and
 * received() return copies under the same mutex. The destructor queues a quit and joins the
 * thread.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace till::test {

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  QSemaphore ready;
  // Blocks the constructor until the thread has set port_ and loop_, so port() and the
  // destructor's quit are valid once construction returns.
  thread_ = QThread::create([this, &ready] {
    QTcpServer server;
    // Port 0 lets the system choose a free port.
    server.listen(QHostAddress::LocalHost, 0);
    port_ = server.serverPort();
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        // One buffer per socket, freed on disconnect, because a request may arrive over several
        // reads.
        auto* buffer = new QByteArray;
        QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
          delete buffer;
          s->deleteLater();
        });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          buffer->append(s->readAll());
          const int end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          const QByteArray head = buffer->left(end);
          int length = 0;
          for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
          // Example: headers ending at offset 100 with Content-Length 5 need 109 bytes before the
          // request is handled.
          if (buffer->size() < end + 4 + length) return;
          const QByteArray body = buffer->mid(end + 4, length);
          // The request line "POST /x HTTP/1.1" gives method "POST" and target "/x".
          const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
          const QString target = QString::fromLatin1(first.value(1));
          {
            QMutexLocker lock(&mutex_);
            requests_ << target;
            received_ << Request{first.value(0), target, head, body};
          }
          // The handler runs on the server thread, outside the lock.
          const Reply r = handler_(target, body);
          buffer->clear();
          auto send = [s, r] {
            QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: text/plain; charset=utf-8\r\n" +
                             "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
            s->write(out);
            s->disconnectFromHost();
          };
          // The socket is the timer's context, so a delayed reply is dropped if the socket goes
          // first.
          if (r.delayMs > 0) QTimer::singleShot(r.delayMs, s, send);
          else send();
        });
      }
    });
    QEventLoop loop;
    loop_ = &loop;
    ready.release();
    loop.exec();
  });
  thread_->start();
  ready.acquire();
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Queued, since the loop belongs to the server thread. wait then joins that thread.
  QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
  thread_->wait();
  delete thread_;
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::received() const {
  QMutexLocker lock(&mutex_);
  return received_;
}

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const {
  for (const QByteArray& line : head.split('\n')) {
    const int colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) return line.mid(colon + 1).trimmed();
  }
  return {};
}

QStringList LoopbackHttpServer::requests() const {
  QMutexLocker lock(&mutex_);
  return requests_;
}

}  // namespace till::test
