#pragma once
// A TCP forwarder on 127.0.0.1 for tests, on a thread of its own: connections to port() are
// passed on to the target. cut() drops every open connection without a word, as a broken network
// cable does; new connections are still forwarded. cutAt() breaks one connection at a chosen
// message of its client.

#include <QByteArray>
#include <QString>
#include <QThread>

#include <functional>

class QEventLoop;

namespace till::test {

class TcpProxy {
 public:
  TcpProxy(const QString& targetHost, quint16 targetPort);
  ~TcpProxy();
  quint16 port() const { return port_; }
  void cut();

  // When a client sends data that holds `bytes` (a statement's text such as "COMMIT") for the
  // time after `skip` more, its line breaks: Before — the data never reaches the server;
  // AfterReply — the server gets it and answers, and the answer never reaches the client. Only
  // the client's side is dropped: the server's side stays open, as a cable that broke on the way
  // leaves it, until the server ends the session itself.
  enum class Cut { Before, AfterReply };
  void cutAt(const QByteArray& bytes, Cut when, int skip = 0);
  // The same at the client's `n`-th message from now on (0 the next one), whatever it holds: each
  // statement of a client goes to the server in a message of its own. cutDone() tells whether the
  // cut came.
  void cutAtMessage(int n, Cut when);
  bool cutDone();

 private:
  QThread* thread_ = nullptr;
  QEventLoop* loop_ = nullptr;
  QObject* hub_ = nullptr;
  quint16 port_ = 0;
  // Only touched on the proxy's thread.
  QByteArray trigger_;  // empty: any message
  bool armed_ = false;
  bool done_ = false;
  Cut when_ = Cut::Before;
  int skip_ = 0;
};

// Where an attempt of CutAtEachMessage had its line cut, and whether the cut came at all.
struct MessageCut {
  TcpProxy::Cut when = TcpProxy::Cut::Before;
  int message = 0;  // the client's message of the attempt, from 0
  bool cut = false;
};

// Runs an action once for each message its client sends, the line cut at that message: first
// before the message reaches the server, then after the server answered it. `prepare` sets each
// attempt up (its own messages are not counted), `act` runs the action (an exception it lets out
// fails the test), and `check` looks at what the attempt left, after the cut is disarmed. A mode
// ends with the attempt that was not cut, which `check` sees as well. Returns how many attempts
// were cut.
int CutAtEachMessage(TcpProxy& proxy, const std::function<void()>& prepare, const std::function<bool()>& act,
                     const std::function<void(const MessageCut& cut, bool acted)>& check, int most = 300);

}  // namespace till::test
