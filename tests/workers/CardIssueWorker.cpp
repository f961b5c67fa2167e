// One till issuing cards to new members, for the tests that run several tills on one database at
// once (each till a process, as in a shop): the demo shop's manager logs in to the PostgreSQL
// database named on the command line and, round after round, starts a new member in the card
// issue's logic, chooses the category, which draws the member's code and first card, names him
// and saves him with his cards.
//
//   till_test_card_worker DATABASE TILL ROUNDS CATEGORY
//
// The member of round R is named "T<till>R<R>"; every other round he gets a second card, numbered
// "C<till>R<R>". One line of output per member saved, "MEMBER <code> <name>"; one per message the
// till showed, "MSG <text>"; "DONE" at the end. The server is the test server of the environment
// (TILL_TEST_PGHOST and the rest). Exit code 0 when the till could work, 2 when it could not log in.

#include "core/AppState.h"
#include "core/Settings.h"
#include "core/ui/Messages.h"
#include "members/cards/CardIssue.h"
#include "tests/support/WorkerTill.h"

#include <QApplication>

#include <cstdio>

using namespace till;
using test::WorkerSay;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QStringList args = application.arguments();
  if (args.size() != 5) {
    std::fputs("usage: till_test_card_worker DATABASE TILL ROUNDS CATEGORY\n", stderr);
    return 2;
  }
  const int till = args[2].toInt();
  const int rounds = args[3].toInt();
  const QString category = args[4];
  test::WorkerTill worker;
  if (!worker.open(args[1], till)) return 2;
  LoginState& l = app().login;
  l.LoginName = QStringLiteral("li");
  l.StaffCode = QStringLiteral("0002");
  l.StaffID = QStringLiteral("02");
  l.StaffName = QStringLiteral("李店长");
  l.RightsOther = QStringLiteral("'HY_SEE','HY_BJ','HY_FK'");
  ui::ScopedRecordingMessages msgs;
  try {
    LoadSettings();
    GetServerDate();
    members::CardIssue issue;
    issue.prepare();
    for (int round = 0; round < rounds; ++round) {
      issue.openMember(QString());
      issue.chooseCategory(category);
      const QString name = QStringLiteral("T%1R%2").arg(till).arg(round);
      issue.member().setText(0, QStringLiteral("MC"), name);
      issue.member().setText(0, QStringLiteral("SJ"), QStringLiteral("139%1").arg(till * 10000 + round, 8, 10, QChar(u'0')));
      if (round % 2) {
        const int r = issue.appendCard();
        issue.cards().setText(r, QStringLiteral("CARD"), QStringLiteral("C%1R%2").arg(till).arg(round));
      }
      if (issue.save(true)) WorkerSay(QStringLiteral("MEMBER ") + issue.memberCode() + u' ' + name);
      for (const QString& text : msgs.texts()) WorkerSay(QStringLiteral("MSG ") + text);
      msgs.clear();
    }
  } catch (const db::DbError& e) {
    WorkerSay(QStringLiteral("MSG ") + e.text());
  }
  WorkerSay(QStringLiteral("DONE"));
  return 0;
}
