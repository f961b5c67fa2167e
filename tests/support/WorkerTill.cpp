/*
 * Gives a worker process one till: open checks the test server, resets the program state into a
 * temporary data root, points the global FormDM at this till's own data module and connects it;
 * the destructor closes that connection and unhooks FormDM. WorkerSay writes the worker's output
 * lines.
 */
#include "tests/support/WorkerTill.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/IniFile.h"
#include "tests/support/TestDb.h"

#include <QTextStream>

#include <cstdio>

namespace till::test {

bool WorkerTill::open(const QString& database, int till) {
  db::ConnectParams params;
  std::string why;
  if (!postgresAvailable(&params, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
  }
  // The server's connection parameters are kept; only the database is swapped for the one named.
  params.database = database;
  resetAppState();
  setAppPath(home_.path());
  app().DefaultIni = std::make_unique<IniFile>(app().AppPath + QStringLiteral("Default.ini"));
  app().PrintFormatIni = std::make_unique<IniFile>(app().AppPath + QStringLiteral("PrintFormat.ini"));
  FormDM = &dm_;
  QString err;
  if (!dm_.MainConnection.open(params, &err)) {
    std::fprintf(stderr, "%s\n", qPrintable(err));
    return false;
  }
  app().login.DBType = int(db::Engine::PostgreSQL);
  app().login.DeptCode = QStringLiteral("0101");
  app().HostName = QStringLiteral("TILL-%1").arg(till);
  return true;
}

WorkerTill::~WorkerTill() {
  dm_.MainConnection.close();
  // Cleared only while it still points at this till, so a newer owner stays set.
  if (FormDM == &dm_) FormDM = nullptr;
}

void WorkerSay(const QString& line) {
  // One stream for all calls; Qt::endl flushes each line, so the test reads it at once.
  static QTextStream out(stdout);
  QString l = line;
  // A line break inside a message would otherwise split it into two output lines.
  l.replace(u'\n', u' ').replace(u'\r', u' ');
  out << l << Qt::endl;
}

}  // namespace till::test
