/*
 * Opens the till's cash drawer by the route in the settings' QXFS: a parallel port (LPT), a USB
 * port through PortApi, the printer driver as a raw job, a serial port (COM), or else QXSTR
 * started as a command line. QXSTR also picks the bytes sent, through DrawerCommand. Each failure
 * is shown as a warning, and nothing is returned to the caller.
 */
#include "core/devices/CashDrawer.h"

#include "core/AppState.h"
#include "core/devices/ComPort.h"
#include "core/devices/DevicePort.h"
#include "core/devices/PortApi.h"
#include "core/devices/RawPrinter.h"
#include "core/rules/Numbers.h"
#include "core/ui/Messages.h"

#include <QProcess>
#include <QRegularExpression>

namespace till {
namespace {

const QString kDrawerTitle = QStringLiteral("提示");

void showDrawerFailure(const QString& reason) {
  ui::warning(QStringLiteral("弹出钱箱失败！原因：") + reason, kDrawerTitle);
}

// The port a route names ("LPT2" in "LPT2"); the route itself when it names none.
QString portOfRoute(const QString& route, const QString& kind) {
  // Only the first match counts: route "PRN LPT2" with kind "LPT" gives "LPT2".
  const QRegularExpression re(kind + QStringLiteral("[0-9]+"));
  const QRegularExpressionMatch m = re.match(route);
  return m.hasMatch() ? m.captured(0) : route;
}

}  // namespace

QByteArray DrawerCommand(const QString& choice) {
  // Only the first two characters count: "05…" picks case 5, and a number that is none of the
  // cases gets the default bytes.
  switch (StrToIntSafe(choice.left(2))) {
    case 1: return QByteArray("\x1B\x70\x07", 3);
    case 2: return QByteArray("\x1B\x70\x00\x11\x08", 5);
    case 3: return QByteArray("\x1B\x70\x00\x05\xFF", 5);
    case 5: return QByteArray("\x1B\x70\x00\x3C\xFF", 5);
    case 6: return QByteArray("\x1B\x70\x00\x3C\xF0", 5);
    case 7: return QByteArray("\x1B\x70\x00\x64\x96", 5);
    default: return QByteArray("\x1B\x70\x00\x32\xC8", 5);
  }
}

bool StartCommandLine(const QString& commandLine, QString* error) {
  QStringList parts = QProcess::splitCommand(commandLine);
  // A blank command line starts nothing and still counts as success.
  if (parts.isEmpty()) return true;
  QProcess p;
  p.setProgram(parts.takeFirst());
  p.setArguments(parts);
  // The detached program gets null streams, so it neither waits for input nor writes into the
  // till's output.
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  if (p.startDetached()) return true;
  if (error) *error = QStringLiteral("未能启动程序") + p.program();
  return false;
}

void OpenCashDrawer() {
  const Settings& s = app().settings;
  const QString route = s.QXFS.trimmed();
  if (route.isEmpty()) return;  // no drawer configured
  const QByteArray command = DrawerCommand(s.QXSTR);
  QString error;

  // The tests run in this order: a route that names both "LPT" and "COM" goes to the parallel
  // port.
  if (route.contains(u"LPT")) {
    if (!devices::WriteToPort(portOfRoute(route, QStringLiteral("LPT")), command, &error)) showDrawerFailure(error);
    return;
  }
  if (route.contains(u"USB")) {
    devices::PortApi api;
    if (api.LoadPortApi()) {
      ui::warning(QStringLiteral("打开端口读写接口(PortApi.dll)失败！"), kDrawerTitle);
      return;
    }
    api.GetUSBPort();
    if (!api.IsConnect(route)) {
      ui::warning(QStringLiteral("打印机联机失败！"), kDrawerTitle);
      api.release();
      return;
    }
    if (!api.SendData(route, command, int(command.size()))) showDrawerFailure(api.errorText());
    return;
  }
  if (route == u"驱动") {
    if (!devices::PrintRawJob(QString(), command, &error))
      showDrawerFailure(QStringLiteral("没有正确安装打印机驱动程序！"));
    return;
  }
  if (route.contains(u"COM")) {
    // Only the last character picks the port: "COM3" gives port 3, "COM12" gives port 2, and a
    // route ending in a non-digit cannot be opened.
    const QChar last = route.back();
    bool ok = false;
    const int baud = s.QXBTL.trimmed().toInt(&ok);
    if (!ok) {
      showDrawerFailure(QStringLiteral("'") + s.QXBTL + QStringLiteral("'不是有效的整数"));
      return;
    }
    devices::ComPort* port = last.isDigit() ? &devices::comPort(last.digitValue()) : nullptr;
    if (!port || !port->com_init(baud)) {
      showDrawerFailure(devices::cannotOpenPortText(route));
      return;
    }
    if (!port->com_send(command, int(command.size()))) showDrawerFailure(port->errorText());
    return;
  }
  // Here QXSTR is the command line itself, the same setting that chose the drawer bytes above.
  if (!StartCommandLine(s.QXSTR, &error)) showDrawerFailure(error);
}

}  // namespace till
