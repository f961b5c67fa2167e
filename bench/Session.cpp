/*
 * Keeps one benchmark session in a function-local static State: the recorded messages, a temporary
 * home folder, the data module with its main connection, the engine and link flags, and the delay
 * proxy process. openSession reuses the open connection when the engine and link match; otherwise
 * it closes everything, resets the application state, points the paths and ini files at a fresh
 * temporary folder, opens and upgrades the connection, and fills in the login and settings.
 * closeSession tears this down but leaves the proxy running, because the proxy lives for the whole
 * run and only stopLink ends it.
 */
#include "bench/Session.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/db/Search.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

namespace till::bench {
namespace {

// The session's parts: the messages, home folder and data module live until closeSession, while
// the proxy and its port last until stopLink.
struct State {
  std::unique_ptr<ui::ScopedRecordingMessages> messages;
  std::unique_ptr<QTemporaryDir> home;
  std::unique_ptr<TFormDM> dm;
  std::optional<Engine> engine;
  bool link = false;
  std::unique_ptr<QProcess> proxy;
  quint16 proxyPort = 0;
};

State& state() {
  static State s;
  return s;
}

// The delay proxy in front of the server, started once for the run.
quint16 linkPort(const db::ConnectParams& server) {
  State& s = state();
  // The proxy is started only once, so later calls return the saved port whatever `server` they
  // pass.
  if (s.proxy) return s.proxyPort;
  {
    QTcpServer probe;  // a free port for the proxy to listen on
    // Listening on port 0 lets the system pick a free port. The probe server closes at the end of
    // the block so that the proxy can listen on that port.
    probe.listen(QHostAddress::LocalHost, 0);
    s.proxyPort = probe.serverPort();
  }
  s.proxy = std::make_unique<QProcess>();
  s.proxy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  s.proxy->start(QStringLiteral("python3"), {QStringLiteral(TILL_BENCH_PROXY), QStringLiteral("--to"),
                                             server.host + u':' + QString::number(server.port), QStringLiteral("--listen"),
                                             QString::number(s.proxyPort), QStringLiteral("--delay-ms"),
                                             QString::number(linkDelayMs())});
  if (!s.proxy->waitForStarted()) throw db::DbError(db::DbError::Kind::Connect, QStringLiteral("the delay proxy did not start"));
  // Polls up to 100 times, with a 100 ms connect wait and a 50 ms pause each time, about 15
  // seconds at most. If the proxy never listens, it returns anyway.
  for (int i = 0; i < 100; ++i) {  // until it listens
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, s.proxyPort);
    if (probe.waitForConnected(100)) break;
    QThread::msleep(50);
  }
  return s.proxyPort;
}

}  // namespace

// An unset or non-numeric variable gives 0.
double linkDelayMs() { return qEnvironmentVariable("TILL_BENCH_LINK_MS").toDouble(); }

db::Database& openSession(Engine engine, bool throughLink) {
  State& s = state();
  // Reuses the connection only when the engine, the link flag and an open connection all match.
  if (s.engine == engine && s.link == throughLink && s.dm && s.dm->MainConnection.isOpen()) return s.dm->MainConnection;
  closeSession();
  db::ConnectParams params = ensureAccountSet(engine);
  if (throughLink) {
    // A link is allowed only on PostgreSQL with a positive delay.
    if (engine != Engine::PostgreSQL || linkDelayMs() <= 0)
      throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("a link needs a server and TILL_BENCH_LINK_MS"));
    params.host = QStringLiteral("127.0.0.1");
    // The connection goes to the local proxy, which forwards to the original host and port.
    params.port = linkPort(params);
  }
  resetAppState();
  s.messages = std::make_unique<ui::ScopedRecordingMessages>();
  s.home = std::make_unique<QTemporaryDir>();
  setAppPath(s.home->path());
  app().DefaultIni = std::make_unique<IniFile>(s.home->path() + QStringLiteral("/Default.ini"));
  app().PrintFormatIni = std::make_unique<IniFile>(s.home->path() + QStringLiteral("/PrintFormat.ini"));
  s.dm = std::make_unique<TFormDM>();
  // The global data module pointer is set here and cleared in closeSession before the module is
  // destroyed.
  FormDM = s.dm.get();
  QString err;
  if (!s.dm->MainConnection.open(params, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
  // The set is upgraded as a shop's account set is (indexes and search structures made since it
  // was generated, and the statistics the upgrade gathers).
  db::upgradeLookupIndexes(s.dm->MainConnection);
  // Engine and link are recorded only after opening and upgrading succeed. closeSession has reset
  // them, so a failed open is never reused.
  s.engine = engine;
  s.link = throughLink;
  LoginState& l = app().login;
  l.DBType = int(engine);
  l.LoginName = QStringLiteral("user1");
  l.StaffCode = QStringLiteral("0001");
  l.StaffID = QStringLiteral("01");
  l.StaffName = QStringLiteral("收银1");
  l.DeptCode = QString::fromLatin1(kCashierDept);
  l.RightsDoc = QStringLiteral("'XSD1','XSD2','XSD5','XSD6','XTD1','XTD2','XTD5','XTD6','CZD1','CZD2','CZD3','CZD5','CZD6','CZD7'");
  l.RightsOther = QStringLiteral("'POS_SEE_KCSL','HY_SG','CanUsePFJ','SJTZ','SPTZ','JETJ','POS_AllowArrears','POS_DeleteSP','SEE_ALL_HY','HY_SEE','SEE_GHS'");
  l.RightsDept = QStringLiteral("'0101'");
  app().HostName = QStringLiteral("BENCH");
  app().DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("JSFS"), QStringLiteral("01"));
  app().DefaultIni->writeBool(QStringLiteral("XSD_POS"), QStringLiteral("Sound"), false);
  LoadSettings();
  GetServerDate();
  return s.dm->MainConnection;
}

void closeSession() {
  State& s = state();
  // Closes the connection, clears the global pointer and destroys the module before the ini files,
  // then removes the temporary folder, and drops the messages last.
  if (s.dm) s.dm->MainConnection.close();
  FormDM = nullptr;
  s.dm.reset();
  app().DefaultIni.reset();
  app().PrintFormatIni.reset();
  s.home.reset();
  s.engine.reset();
  s.messages.reset();
}

void stopLink() {
  State& s = state();
  if (!s.proxy) return;
  s.proxy->kill();
  // Waits for the killed process to finish before releasing the QProcess.
  s.proxy->waitForFinished();
  s.proxy.reset();
}

ui::RecordingMessages& sessionMessages() {
  State& s = state();
  // Created on demand, so the messages can be read even without an open session.
  if (!s.messages) s.messages = std::make_unique<ui::ScopedRecordingMessages>();
  return *s.messages;
}

}  // namespace till::bench
