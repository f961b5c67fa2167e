/*
 * Puts a temporary folder first on PATH while the object lives, and restores the old PATH in the
 * destructor, so the scripts written there by add shadow real programs of the same name. addLp and
 * addLpstat are fixed scripts. read and lines return what a script wrote into the folder.
 */
#include "tests/support/FakePrograms.h"

#include <QFile>
#include <QStringList>

namespace till::test {

FakePrograms::FakePrograms() : oldPath_(qgetenv("PATH")) {
  // ':' is the POSIX path separator.
  qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + oldPath_);
}

FakePrograms::~FakePrograms() { qputenv("PATH", oldPath_); }

void FakePrograms::add(const QString& name, const QString& body) {
  QFile f(path(name));
  // A file that cannot be opened is silently skipped, so no script exists under that name.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  f.write("#!/bin/sh\n" + body.toUtf8() + '\n');
  f.close();
  // Owner may read, write and run; group may read and run; others get nothing.
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
}

void FakePrograms::addLp(int exitCode) {
  const QString d = dir();
  // %1 is the folder and %2 the exit code. A nonzero code also writes an error line to stderr.
  add(QStringLiteral("lp"), QStringLiteral("printf '%s\\n' \"$@\" > '%1/lp.args'\ncat > '%1/lp.data'\n"
                                            "[ %2 -eq 0 ] || echo 'lp: no such destination' >&2\nexit %2")
                                .arg(d)
                                .arg(exitCode));
}

void FakePrograms::addLpstat(const QStringList& printers) {
  QString body;
  for (const QString& p : printers) body += QStringLiteral("printf '%s\\n' '") + p + QStringLiteral("'\n");
  add(QStringLiteral("lpstat"), body + QStringLiteral("exit 0"));
}

QByteArray FakePrograms::read(const QString& name) const {
  QFile f(path(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList FakePrograms::lines(const QString& name) const {
  QString text = QString::fromUtf8(read(name));
  // Only one trailing newline is dropped, so the last line gives no empty entry. A missing or
  // empty file gives an empty list.
  if (text.endsWith(u'\n')) text.chop(1);
  return text.isEmpty() ? QStringList() : text.split(u'\n');
}

}  // namespace till::test
