// One till of its own, for the tests that run several tills on one database at once (each till a
// process, as in a shop): the demo shop's cashier logs in to the PostgreSQL database named on the
// command line and sells and takes returns, round after round, through the tickets' own logic.
//
//   till_test_worker DATABASE TILL ROUNDS [SECONDS]
//
// Every ticket is marked: its remark BZ is "T<till>R<round>N<lines>" and each of its lines carries
// that mark followed by "L<row>" in PZMC, so the test can tell whose rows a ticket holds. One line
// of output per booked ticket, "XSD <id> <mark> <ms>" or "XTD <id> <mark> <ms>" (how long its
// finalize or approval took); one per message the till showed, "MSG <ms> <text>"; "DONE" at the
// end. With SECONDS the till goes on round after round until that time has passed. The server is the test server of the environment
// (TILL_TEST_PGHOST and the rest). Exit code 0 when the till could work, 2 when it could not log in.

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "frontdesk/returns/ReturnTicket.h"
#include "tests/frontdesk/returns/ReturnFixture.h"
#include "tests/support/WorkerTill.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace till;
using namespace till::frontdesk;

namespace {

void say(const QString& line) { test::WorkerSay(line); }

void reportMessages(ui::ScopedRecordingMessages& msgs, qint64 ms) {
  for (const QString& text : msgs.texts()) say(QStringLiteral("MSG %1 ").arg(ms) + text);
  msgs.clear();
}

// Marks the ticket's header and goods lines.
QString mark(SalesTicket& t, int till, int round) {
  db::RowSet& l = t.lines();
  int n = 0;
  for (int r = 0; r < l.rowCount(); ++r)
    if (!l.text(r, QStringLiteral("SPBM")).isEmpty()) ++n;
  const QString m = QStringLiteral("T%1R%2N%3").arg(till).arg(round).arg(n);
  t.setHeaderValue(QStringLiteral("BZ"), m);
  for (int r = 0; r < l.rowCount(); ++r) l.setValue(r, QStringLiteral("PZMC"), m + QStringLiteral("L%1").arg(r));
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QStringList args = application.arguments();
  if (args.size() != 4 && args.size() != 5) {
    std::fputs("usage: till_test_worker DATABASE TILL ROUNDS [SECONDS]\n", stderr);
    return 2;
  }
  const int till = args[2].toInt();
  const int rounds = args[3].toInt();
  const qint64 untilMs = args.size() == 5 ? args[4].toLongLong() * 1000 : -1;
  QElapsedTimer running;
  running.start();

  test::WorkerTill worker;
  if (!worker.open(args[1], till)) return 2;
  TFormDM& dm = worker.dm();
  LoginState& l = app().login;
  l.LoginName = QStringLiteral("zhang");
  l.StaffCode = QStringLiteral("0001");
  l.StaffID = QStringLiteral("01");
  l.StaffName = QStringLiteral("张收银");
  l.RightsDoc = QStringLiteral("'XSD1','XSD2','XSD5','XSD6','XTD1','XTD2','XTD5','XTD6'");
  l.RightsOther = QLatin1String(test::kCashierOtherRights);
  l.RightsDept = QStringLiteral("'0101','0102'");
  app().DefaultIni->writeString(QStringLiteral("Public"), QStringLiteral("JSFS"), QStringLiteral("01"));
  app().DefaultIni->writeBool(QStringLiteral("XSD_POS"), QStringLiteral("Sound"), false);
  ui::ScopedRecordingMessages msgs;
  test::FakeTicketUi ui;
  test::FakePrinter printer;
  test::FakeReturnDialogs dialogs;
  try {
    LoadSettings();
    GetServerDate();
    app().settings.RT = 0;
    SalesTicket sale(&ui, &printer, dm.MainConnection);
    // The cashier takes what is due in cash.
    ui.pay = [&sale](SalesPayment& p) {
      p.lines().setText(p.lines().find(QStringLiteral("BM"), QStringLiteral("01")), QStringLiteral("SK"),
                        QString::number(sale.headerNumber(QStringLiteral("YJS")), 'f', 2));
      return p.Confirm();
    };
    sale.Create();
    ReturnTicket ret(&ui, &dialogs, &printer, dm.MainConnection);
    ret.Create();
    QString booked;
    sale.saving().bookingHook = [&](db::Database&) { booked = sale.TicketId; };
    ret.bookingHook = [&](db::Database&) { booked = ret.ticket().TicketId; };
    QElapsedTimer took;
    for (int round = 0; untilMs >= 0 ? running.elapsed() < untilMs : round < rounds; ++round) {
      // A sale of the accessory, every other one with the speaker too; every third one saved
      // before it is finalized.
      sale.entry().EntryBoxEnter(QStringLiteral("6900000000024"));
      if (round % 2) sale.entry().EntryBoxEnter(QStringLiteral("6900000000062"));
      const QString m = mark(sale, till, round);
      took.start();
      if (round % 3 == 0) sale.saving().SaveTicket(false);
      if (sale.saving().Finalize(true))
        say(QStringLiteral("XSD ") + booked + u' ' + m + QStringLiteral(" %1").arg(took.elapsed()));  // the next ticket is open
      else
        sale.NewTicket();
      reportMessages(msgs, took.elapsed());

      // Every other round a return of the accessory, paid back in cash.
      if (round % 2) continue;
      ret.EntryBoxEnter(QStringLiteral("6900000000024"));
      const QString rm = mark(ret.ticket(), till, round);
      const QString due = QString::number(ret.ticket().headerNumber(QStringLiteral("YJS")), 'f', 2);
      dialogs.settleWith = [due](ReturnSettlement& s) {
        s.lines().setText(s.lines().find(QStringLiteral("BM"), QStringLiteral("01")), QStringLiteral("JSJE"), due);
        return s.Confirm();
      };
      took.start();
      if (ret.Approve())
        say(QStringLiteral("XTD ") + booked + u' ' + rm + QStringLiteral(" %1").arg(took.elapsed()));
      else
        ret.ticket().NewTicket();
      msgs.shown.erase(std::remove_if(msgs.shown.begin(), msgs.shown.end(),
                                      [](const ui::Message& s) { return s.text == u"审核成功！"; }),
                       msgs.shown.end());
      reportMessages(msgs, took.elapsed());
    }
  } catch (const db::DbError& e) {
    say(QStringLiteral("MSG ") + e.text());
  }
  say(QStringLiteral("DONE"));
  return 0;
}
