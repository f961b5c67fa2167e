#pragma once
// A TCP forwarder on 127.0.0.1 for tests, on a thread of its own: connections to port() are
// passed on to the target. cut() drops every open connection without a word, as a broken network
// cable does; new connections are still forwarded.

#include <QString>
#include <QThread>

class QEventLoop;

namespace till::test {

class TcpProxy {
 public:
  TcpProxy(const QString& targetHost, quint16 targetPort);
  ~TcpProxy();
  quint16 port() const { return port_; }
  void cut();

 private:
  QThread* thread_ = nullptr;
  QEventLoop* loop_ = nullptr;
  QObject* hub_ = nullptr;
  quint16 port_ = 0;
};

}  // namespace till::test
