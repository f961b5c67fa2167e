#include "bench/Session.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/db/Search.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace till::bench {
namespace {

struct State {
  std::unique_ptr<ui::ScopedRecordingMessages> messages;
  std::unique_ptr<QTemporaryDir> home;
  std::unique_ptr<TFormDM> dm;
  std::optional<Engine> engine;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

db::Database& openSession(Engine engine) {
  State& s = state();
  if (s.engine == engine && s.dm && s.dm->MainConnection.isOpen()) return s.dm->MainConnection;
  closeSession();
  const db::ConnectParams params = ensureAccountSet(engine);
  resetAppState();
  s.messages = std::make_unique<ui::ScopedRecordingMessages>();
  s.home = std::make_unique<QTemporaryDir>();
  setAppPath(s.home->path());
  app().DefaultIni = std::make_unique<IniFile>(s.home->path() + QStringLiteral("/Default.ini"));
  app().PrintFormatIni = std::make_unique<IniFile>(s.home->path() + QStringLiteral("/PrintFormat.ini"));
  s.dm = std::make_unique<TFormDM>();
  FormDM = s.dm.get();
  QString err;
  if (!s.dm->MainConnection.open(params, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
  // The set is upgraded as a shop's account set is (indexes and search structures made since it
  // was generated, and the statistics the upgrade gathers).
  db::upgradeLookupIndexes(s.dm->MainConnection);
  s.engine = engine;
  LoginState& l = app().login;
  l.DBType = int(engine);
  l.LoginName = QStringLiteral("user1");
  l.StaffCode = QStringLiteral("0001");
  l.StaffID = QStringLiteral("01");
  l.StaffName = QStringLiteral("收银1");
  l.DeptCode = QString::fromLatin1(kCashierDept);
  l.RightsDoc = QStringLiteral("'XSD1','XSD2','XSD5','XSD6'");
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
  if (s.dm) s.dm->MainConnection.close();
  FormDM = nullptr;
  s.dm.reset();
  app().DefaultIni.reset();
  app().PrintFormatIni.reset();
  s.home.reset();
  s.engine.reset();
  s.messages.reset();
}

ui::RecordingMessages& sessionMessages() {
  State& s = state();
  if (!s.messages) s.messages = std::make_unique<ui::ScopedRecordingMessages>();
  return *s.messages;
}

}  // namespace till::bench
