/*
 * Drives the CUPS command-line tools through QProcess. run starts a program with an argument list,
 * feeds it input, and bounds both the start and the finish by the write time-out.
 * InstalledPrinters reads the output of lpstat, and PrintRawJob pipes the bytes to lp.
 */
#include "core/devices/RawPrinter.h"

#include "core/devices/DevicePort.h"

#include <QProcess>

namespace till::devices {
namespace {

// Runs a program of the print system; false with the reason when it did not end well in time.
bool run(QProcess& p, const QString& program, const QStringList& args, const QByteArray& input, QString* error) {
  const int timeout = writeTimeoutMs();
  p.setProgram(program);
  p.setArguments(args);
  p.start();
  if (!p.waitForStarted(timeout)) {
    if (error) *error = program + QStringLiteral("：") + p.errorString();
    return false;
  }
  if (!input.isEmpty()) p.write(input);
  // Closing stdin marks the end of the job; without it lp would keep waiting for input until the
  // time-out.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeout)) {
    // A hung program is killed and given up to a second to end before the failure is reported.
    p.kill();
    p.waitForFinished(1000);
    if (error) *error = program + QStringLiteral("：超时");
    return false;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (error) {
      const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
      *error = program + QStringLiteral("：") + (why.isEmpty() ? QStringLiteral("退出码 ") + QString::number(p.exitCode()) : why);
    }
    return false;
  }
  return true;
}

}  // namespace

std::optional<QStringList> InstalledPrinters() {
  QProcess p;
  if (!run(p, QStringLiteral("lpstat"), {QStringLiteral("-e")}, {}, nullptr)) return std::nullopt;
  QStringList names;
  for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n')) {
    const QString n = line.trimmed();
    if (!n.isEmpty()) names << n;
  }
  return names;
}

QString ChoosePrinter(const QString& name) {
  if (name.isEmpty()) return {};
  const std::optional<QStringList> installed = InstalledPrinters();
  // If lpstat fails, the configured name is passed through and lp decides. A name missing from the
  // list, compared without case, falls back to the default printer.
  if (!installed) return name;
  return installed->contains(name, Qt::CaseInsensitive) ? name : QString();
}

bool PrintRawJob(const QString& printerName, const QByteArray& bytes, QString* error) {
  QStringList args;
  if (!printerName.isEmpty()) args << QStringLiteral("-d") << printerName;
  args << QStringLiteral("-o") << QStringLiteral("raw");
  QProcess p;
  return run(p, QStringLiteral("lp"), args, bytes, error);
}

}  // namespace till::devices
