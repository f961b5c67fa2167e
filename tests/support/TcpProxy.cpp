#include "tests/support/TcpProxy.h"

#include <QEventLoop>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

namespace till::test {

TcpProxy::TcpProxy(const QString& targetHost, quint16 targetPort) {
  QSemaphore ready;
  thread_ = QThread::create([this, &ready, targetHost, targetPort] {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    port_ = server.serverPort();
    QObject hub;  // parent of every forwarded socket pair
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &hub, targetHost, targetPort] {
      while (QTcpSocket* in = server.nextPendingConnection()) {
        in->setParent(&hub);
        auto* out = new QTcpSocket(&hub);
        out->connectToHost(targetHost, targetPort);
        QObject::connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
        QObject::connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
        QObject::connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
        QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
      }
    });
    QEventLoop loop;
    loop_ = &loop;
    hub_ = &hub;
    ready.release();
    loop.exec();
  });
  thread_->start();
  ready.acquire();
}

TcpProxy::~TcpProxy() {
  QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
  thread_->wait();
  delete thread_;
}

void TcpProxy::cut() {
  QMetaObject::invokeMethod(
      hub_,
      [this] {
        for (QTcpSocket* s : hub_->findChildren<QTcpSocket*>()) s->abort();
        qDeleteAll(hub_->findChildren<QTcpSocket*>());
      },
      Qt::BlockingQueuedConnection);
}

}  // namespace till::test
