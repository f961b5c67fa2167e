#pragma once
// Outside programs for tests: small shell scripts in a temporary folder put first on PATH while
// the object lives (a fake `lp`, a fake `lpstat`, a fake drawer program ...).

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace till::test {

class FakePrograms {
 public:
  FakePrograms();
  ~FakePrograms();
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

  QString dir() const { return dir_.path(); }
  QString path(const QString& name) const { return dir_.path() + u'/' + name; }

  // Writes an executable script of that name (the body follows "#!/bin/sh").
  void add(const QString& name, const QString& body);
  // A fake `lp`: its arguments go one per line into lp.args, its input into lp.data; it ends with
  // the exit code.
  void addLp(int exitCode = 0);
  // A fake `lpstat -e` that lists these printers.
  void addLpstat(const QStringList& printers);

  // The contents of a file in the folder ("" when missing).
  QByteArray read(const QString& name) const;
  QStringList lines(const QString& name) const;

 private:
  QTemporaryDir dir_;
  QByteArray oldPath_;
};

}  // namespace till::test
