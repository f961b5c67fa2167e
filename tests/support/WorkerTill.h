#pragma once
// A till of its own in a test worker process (tests/workers), for the tests that run several
// tills on one database at once: a fresh program state in a temporary data root with its
// Default.ini and PrintFormat.ini, and the account set's connection to a database of the test
// server of the environment (TILL_TEST_PGHOST and the rest), in department 0101 on the computer
// "TILL-<till>". The worker logs its operator in; the connection closes with it.

#include "core/DataModule.h"

#include <QString>
#include <QTemporaryDir>

namespace till::test {

class WorkerTill {
 public:
  WorkerTill() = default;
  ~WorkerTill();
  WorkerTill(const WorkerTill&) = delete;
  WorkerTill& operator=(const WorkerTill&) = delete;

  // False, with the reason on stderr, when the server or the database cannot be reached.
  bool open(const QString& database, int till);
  TFormDM& dm() { return dm_; }

 private:
  QTemporaryDir home_;
  TFormDM dm_;
};

// One line of the worker's output, its line breaks made blanks.
void WorkerSay(const QString& line);

}  // namespace till::test
