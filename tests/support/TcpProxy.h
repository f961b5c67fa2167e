#pragma once
// A TCP forwarder on 127.0.0.1 for tests, on a thread of its own: connections to port() are
// passed on to the target. cut() drops every open connection without a word, as a broken network
// cable does; new connections are still forwarded. cutAt() breaks one connection at a chosen
// message of its client. silence() makes the line go silent instead: nothing passes any more and
// nothing is closed, as when a router drops every packet both ways or a relay hangs.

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
  // How the line breaks: Close drops the client's side; Silence keeps both sides open and passes
  // nothing more between them, a close of either side included.
  enum class Break { Close, Silence };
  void cutAt(const QByteArray& bytes, Cut when, int skip = 0, Break how = Break::Close);
  // The same at the client's `n`-th message from now on (0 the next one), whatever it holds: each
  // statement of a client goes to the server in a message of its own. cutDone() tells whether the
  // cut came.
  void cutAtMessage(int n, Cut when, Break how = Break::Close);
  bool cutDone();

  // Every open connection goes silent at once (as Break::Silence); with `newConnectionsToo` the
  // connections made from now on are accepted and never answered, until speak() lets new ones
  // pass again (the silent ones stay silent).
  void silence(bool newConnectionsToo = false);
  void speak();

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
  Break how_ = Break::Close;
  int skip_ = 0;
  bool silentNew_ = false;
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
