/*
 * Runs the proxy on its own thread. The constructor starts that thread with a QTcpServer on a free
 * localhost port, a hub object and an event loop, and waits until they exist. Each accepted client
 * socket gets a server-side socket to the target, both children of the hub, and readyRead handlers
 * forward bytes both ways while checking the armed cut. Every public method changes the cut state
 * through a blocking queued call on the hub, so that state is only touched on the proxy thread and
 * the caller returns once the change is in place.
 */
#include "tests/support/TcpProxy.h"

#include <QEventLoop>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace till::test {

namespace {

// Drops the client's side of a pair and leaves the server's side open and unread.
void breakClientSide(QTcpSocket* in, QTcpSocket* out) {
  // Disconnecting both directions removes the forwarding and the passing-on of disconnected, so
  // nothing the server sends later reaches the dropped client.
  QObject::disconnect(in, nullptr, out, nullptr);
  QObject::disconnect(out, nullptr, in, nullptr);
  in->abort();
}

// From now on whatever either side sends is read and dropped, and a side that closes is not
// passed on: both ends keep a line that carries nothing.
void silencePair(QTcpSocket* in, QTcpSocket* out) {
  QObject::disconnect(in, nullptr, out, nullptr);
  QObject::disconnect(out, nullptr, in, nullptr);
  // `out` is null for a connection accepted while silentNew_ is set, which never got a server
  // side.
  for (QTcpSocket* s : {in, out}) {
    if (!s) continue;
    s->setProperty("silent", true);
    QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
    // Drains what was already buffered, since readyRead only fires again when more data arrives.
    // The "silent" mark keeps silence() from silencing a pair twice.
    s->readAll();
  }
}

// The pair of a client's socket: the server's side, kept as the client socket's property.
QTcpSocket* serverSideOf(QTcpSocket* in) { return in->property("serverSide").value<QTcpSocket*>(); }

void breakPair(QTcpSocket* in, QTcpSocket* out, TcpProxy::Break how) {
  if (how == TcpProxy::Break::Silence) silencePair(in, out);
  else breakClientSide(in, out);
}

}  // namespace

TcpProxy::TcpProxy(const QString& targetHost, quint16 targetPort) {
  QSemaphore ready;
  // `ready` is captured by reference; the constructor stays in acquire() until the thread releases
  // it.
  thread_ = QThread::create([this, &ready, targetHost, targetPort] {
    QTcpServer server;
    // Port 0 lets the system pick a free port, which port() reports.
    server.listen(QHostAddress::LocalHost, 0);
    port_ = server.serverPort();
    QObject hub;  // parent of every forwarded socket pair
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server, &hub, targetHost, targetPort] {
      while (QTcpSocket* in = server.nextPendingConnection()) {
        in->setParent(&hub);
        in->setProperty("client", true);
        if (silentNew_) {
          silencePair(in, nullptr);
          continue;
        }
        auto* out = new QTcpSocket(&hub);
        // Kept so silence() can find each client's partner.
        in->setProperty("serverSide", QVariant::fromValue(out));
        out->connectToHost(targetHost, targetPort);
        QObject::connect(in, &QTcpSocket::readyRead, out, [this, in, out] {
          const QByteArray data = in->readAll();
          // A message is one readyRead's worth of data. skip_ counts down only for matching data
          // and fires when it was 0: with skip 2, matches one and two leave it 1 and 0, and the
          // third cuts.
          if (armed_ && data.contains(trigger_) && skip_-- == 0) {
            // Disarmed so one arming cuts once; done_ is what cutDone() reports.
            trigger_.clear();
            armed_ = false;
            done_ = true;
            if (when_ == Cut::Before) {
              breakPair(in, out, how_);
              return;
            }
            // how_ + 1 is stored so that the property's default of 0 means no cut is waiting for
            // the reply.
            out->setProperty("swallowReply", int(how_) + 1);
          }
          out->write(data);
        });
        QObject::connect(out, &QTcpSocket::readyRead, in, [in, out] {
          // The whole reply is read and dropped before the pair breaks, so none of it reaches the
          // client.
          if (const int swallow = out->property("swallowReply").toInt()) {
            out->readAll();
            breakPair(in, out, TcpProxy::Break(swallow - 1));
            return;
          }
          in->write(out->readAll());
        });
        // A close of either side is passed on, until breakPair's disconnects remove these
        // connections.
        QObject::connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
        QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
      }
    });
    QEventLoop loop;
    // Set before release(), so the caller sees them once the constructor returns.
    loop_ = &loop;
    hub_ = &hub;
    ready.release();
    loop.exec();
  });
  thread_->start();
  ready.acquire();
}

TcpProxy::~TcpProxy() {
  // Queued so quit runs on the proxy thread; when exec returns, the thread's server and hub are
  // destroyed, and with the hub every socket.
  QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
  thread_->wait();
  delete thread_;
}

void TcpProxy::cut() {
  QMetaObject::invokeMethod(
      hub_,
      [this] {
        for (QTcpSocket* s : hub_->findChildren<QTcpSocket*>()) s->abort();
        // Deleting the sockets also removes their handlers; the server stays listening, so new
        // connections are forwarded.
        qDeleteAll(hub_->findChildren<QTcpSocket*>());
      },
      Qt::BlockingQueuedConnection);
}

void TcpProxy::cutAt(const QByteArray& bytes, Cut when, int skip, Break how) {
  QMetaObject::invokeMethod(
      hub_,
      [this, bytes, when, skip, how] {
        trigger_ = bytes;
        // An empty `bytes` disarms.
        armed_ = !bytes.isEmpty();
        done_ = false;
        when_ = when;
        how_ = how;
        skip_ = skip;
      },
      Qt::BlockingQueuedConnection);
}

void TcpProxy::cutAtMessage(int n, Cut when, Break how) {
  QMetaObject::invokeMethod(
      hub_,
      [this, n, when, how] {
        trigger_.clear();  // every message holds the empty text
        armed_ = true;
        done_ = false;
        when_ = when;
        how_ = how;
        // skip_ = n makes the n-th message from now cut, with 0 the next one.
        skip_ = n;
      },
      Qt::BlockingQueuedConnection);
}

void TcpProxy::silence(bool newConnectionsToo) {
  QMetaObject::invokeMethod(
      hub_,
      [this, newConnectionsToo] {
        silentNew_ = newConnectionsToo;
        for (QTcpSocket* s : hub_->findChildren<QTcpSocket*>())
          if (s->property("client").toBool() && !s->property("silent").toBool()) silencePair(s, serverSideOf(s));
      },
      Qt::BlockingQueuedConnection);
}

void TcpProxy::speak() {
  QMetaObject::invokeMethod(hub_, [this] { silentNew_ = false; }, Qt::BlockingQueuedConnection);
}

bool TcpProxy::cutDone() {
  bool done = false;
  QMetaObject::invokeMethod(
      hub_,
      [this, &done] {
        done = done_;
        // Reading disarms, so `check` and the next `prepare` run uncut.
        armed_ = false;  // a cut that did not come does not come later
      },
      Qt::BlockingQueuedConnection);
  return done;
}

int CutAtEachMessage(TcpProxy& proxy, const std::function<void()>& prepare, const std::function<bool()>& act,
                     const std::function<void(const MessageCut& cut, bool acted)>& check, int most) {
  int cuts = 0;
  for (const auto when : {TcpProxy::Cut::Before, TcpProxy::Cut::AfterReply}) {
    // When an attempt is not cut, the action sent at most n messages, so a larger n would not cut
    // either. An action of three messages is cut at 0, 1 and 2, ends at 3, and counts 6 over both
    // modes.
    for (int n = 0; n < most; ++n) {
      SCOPED_TRACE(testing::Message() << (when == TcpProxy::Cut::Before ? "cut before message " : "cut after the reply to message ")
                                      << n);
      prepare();
      proxy.cutAtMessage(n, when);
      bool acted = false;
      try {
        // Caught so that `check` still sees the attempt.
        acted = act();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the action let out: " << e.what();
      }
      const MessageCut cut{when, n, proxy.cutDone()};
      check(cut, acted);
      if (!cut.cut) break;
      ++cuts;
    }
  }
  return cuts;
}

}  // namespace till::test
