/*
 * Runs outside programs synchronously with fixed arguments and writes embedded resources to disk.
 * RunAndWait starts a QProcess with all three standard streams on the null device. It waits first
 * for the start and then for the end, and sorts the outcome into finished, not started, timed out
 * or crashed. ExtractResourceToFile copies ":/type/name" through a QSaveFile, then leaves the file
 * readable by all and writable only by its owner.
 */
#include "core/Process.h"

#include <QFile>
#include <QProcess>
#include <QSaveFile>

namespace till {

RunResult RunAndWait(const QString& program, const QStringList& args, int timeoutMs, const QString& workingDir) {
  RunResult result;
  QProcess proc;
  proc.setProgram(program);
  proc.setArguments(args);
  if (!workingDir.isEmpty()) proc.setWorkingDirectory(workingDir);
  proc.setStandardInputFile(QProcess::nullDevice());
  proc.setStandardOutputFile(QProcess::nullDevice());
  proc.setStandardErrorFile(QProcess::nullDevice());
  proc.start();
  // With no limit the start wait is capped at 30 s; otherwise it lasts at least 1 ms.
  if (!proc.waitForStarted(timeoutMs < 0 ? 30000 : std::max(timeoutMs, 1))) {
    result.status = RunResult::Status::NotStarted;
    result.error = proc.errorString();
    // A process still starting after that wait goes on to the finish wait, which sets the final
    // status.
    if (proc.state() == QProcess::NotRunning) return result;
  }
  if (proc.state() != QProcess::NotRunning && !proc.waitForFinished(timeoutMs)) {
    // Still running: it is ended, so it cannot go on behind the caller's back.
    result.status = RunResult::Status::TimedOut;
    // The id is read before the kill, since processId gives 0 once no process is running.
    result.pid = proc.processId();
    proc.kill();
    proc.waitForFinished(5000);
    return result;
  }
  if (proc.exitStatus() == QProcess::CrashExit) {
    result.status = RunResult::Status::Crashed;
    result.error = proc.errorString();
  } else {
    result.status = RunResult::Status::Finished;
    result.exitCode = proc.exitCode();
  }
  return result;
}

bool ExtractResourceToFile(const QString& type, const QString& name, const QString& path) {
  // A "/" in type or name would reach another resource folder, so it is refused.
  if (type.contains(u'/') || name.contains(u'/') || type.isEmpty() || name.isEmpty() || path.isEmpty()) return false;
  QFile res(QStringLiteral(":/") + type + QLatin1Char('/') + name);
  if (!res.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = res.readAll();
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (out.write(data) != data.size()) {
    out.cancelWriting();
    return false;
  }
  if (!out.commit()) return false;
  // Owner read and write, group and others read only; no execute bit.
  return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ReadOther);
}

}  // namespace till
