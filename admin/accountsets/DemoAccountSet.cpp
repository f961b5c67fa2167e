#include "admin/accountsets/DemoAccountSet.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/IniFile.h"
#include "core/db/Catalogue.h"
#include "core/db/Schema.h"

#include <QDateTime>
#include <QFile>

namespace till::admin {

bool createFileAccountSet(const QString& path, bool demo, QString* error) {
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
  db::Database db;
  db::ConnectParams p;
  p.engine = db::Engine::SQLite;
  p.file = path;
  if (!db.open(p, error)) return false;
  QString failure;
  const auto stop = [&failure](const QString& q) {
    failure = q;
    return false;
  };
  try {
    const db::Catalogue& cat = db::Catalogue::builtIn();
    if (!db::createTables(db, cat.accountSetTables(), stop) || !db::loadInitialData(db, cat, demo, stop)) {
      if (error) *error = failure;
      return false;
    }
  } catch (const db::DbError& e) {
    if (error) *error = e.text();
    return false;
  }
  return true;
}

namespace {

// A till set up on the demo works as a shop's till does: cash (the demo's payment method 01) is the
// default payment method, so F11 fills the amount due and a new top-up starts on cash, and a
// receipt prints after each sale. What the data root's settings already say stays.
void setUpDemoTill() {
  IniFile* ini = app().DefaultIni.get();
  if (!ini) return;
  if (!ini->valueExists(QStringLiteral("Public"), QStringLiteral("JSFS")))
    ini->writeString(QStringLiteral("Public"), QStringLiteral("JSFS"), QStringLiteral("01"));
  if (!ini->valueExists(QStringLiteral("POS"), QStringLiteral("DY")))
    ini->writeBool(QStringLiteral("POS"), QStringLiteral("DY"), true);
}

}  // namespace

bool ensureDemoAccountSet(db::Database& zt, QString* error) {
  try {
    if (zt.scalar(QStringLiteral("select count(*) from GG_ZT")).toInt() > 0) return true;
    if (!createFileAccountSet(dataDir() + QStringLiteral("demo.db"), true, error)) return false;
    setUpDemoTill();
    zt.exec(QStringLiteral("insert into GG_ZT(XH, MC, RQ, DBType, DBName1, DBName2, ServerName, UserID, TimeOut, LineNo, "
                           "\"Default\", ZTType, Detail) values(1, ?, ?, 0, ?, '', '127.0.0.1', '', 15, 1, 1, 1, ?)"),
            {QStringLiteral("演示账套"), QDateTime::currentDateTime(), QStringLiteral("demo.db"),
             QStringLiteral("演示数据")});
  } catch (const db::DbError& e) {
    if (error) *error = e.text();
    return false;
  }
  return true;
}

}  // namespace till::admin
