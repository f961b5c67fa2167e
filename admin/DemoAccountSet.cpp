/*
 * Builds a fresh SQLite account-set file from the built-in catalogue. When the local GG_ZT list is
 * empty, it also makes a demo file and registers it as row 1, marked as the default. Failures come
 * back as false, with the reason in the optional `error` text: a refused open, a stopped step or a
 * DbError.
 */
#include "admin/DemoAccountSet.h"

#include "core/AppPaths.h"
#include "core/db/Catalogue.h"
#include "core/db/Schema.h"

#include <QDateTime>
#include <QFile>

namespace till::admin {

bool createFileAccountSet(const QString& path, bool demo, QString* error) {
  // The old file's write-ahead and shared-memory companions go too, so nothing of an earlier
  // database under this name is left beside the new one.
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
  db::Database db;
  db::ConnectParams p;
  p.engine = db::Engine::SQLite;
  p.file = path;
  if (!db.open(p, error)) return false;
  QString failure;
  // Answers every question of the table and data steps with No, and keeps the question's text as
  // the reason later handed back through `error`.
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

bool ensureDemoAccountSet(db::Database& zt, QString* error) {
  try {
    // Any row at all means the list is already set up, so the demo is only ever added to an empty
    // list.
    if (zt.scalar(QStringLiteral("select count(*) from GG_ZT")).toInt() > 0) return true;
    if (!createFileAccountSet(dataDir() + QStringLiteral("demo.db"), true, error)) return false;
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
