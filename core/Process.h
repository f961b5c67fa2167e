#pragma once
// Outside programs and the program's own resources: a program run with an argument list (never
// through a shell) and waited for up to a time-out, and an embedded resource written to a file.

#include <QString>
#include <QStringList>

namespace till {

struct RunResult {
  enum class Status {
    Finished,    // ended by itself: exitCode is its exit code
    NotStarted,  // could not be started (missing, not executable): error says why
    TimedOut,    // still running when the time-out passed; it was ended (killed)
    Crashed      // ended by a signal
  };
  Status status = Status::NotStarted;
  int exitCode = 0;
  QString error;
  qint64 pid = 0;  // of a program that timed out
  bool finished() const { return status == Status::Finished; }
};

// Starts `program` with `args` (no console, output discarded) and waits until it ends or
// `timeoutMs` passes (-1: no limit); one still running then is ended. A program that did not start
// or did not end in time is told apart from one that ended with an exit code.
RunResult RunAndWait(const QString& program, const QStringList& args, int timeoutMs, const QString& workingDir = {});

// Writes the embedded resource ":/<type>/<name>" to `path` (replacing it whole, or not at all).
// The file is never made executable. False on any error.
bool ExtractResourceToFile(const QString& type, const QString& name, const QString& path);

}  // namespace till
