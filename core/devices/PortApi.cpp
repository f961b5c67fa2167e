/*
 * Provides the printer-port calls over USB printer device files. Loading checks the USB folder,
 * GetUSBPort lists its lpN files under USB names, and each connection test or send opens the
 * device anew through DevicePort and WriteToPort.
 */
#include "core/devices/PortApi.h"

#include "core/devices/DevicePort.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace till::devices {

bool PortApi::LoadPortApi() {
  loaded_ = QFileInfo(usbPrinterDir()).isDir();
  return !loaded_;
}

QStringList PortApi::GetUSBPort() const {
  QStringList ports;
  static const QRegularExpression re(QStringLiteral("^lp([0-9]+)$"));
  const QStringList names = QDir(usbPrinterDir()).entryList(QDir::System | QDir::Files, QDir::Name);
  for (const QString& n : names) {
    const QRegularExpressionMatch m = re.match(n);
    // lp0 becomes USB1, matching the numbering of defaultDevicePath.
    if (m.hasMatch()) ports << QStringLiteral("USB") + QString::number(m.captured(1).toInt() + 1);
  }
  return ports;
}

bool PortApi::IsConnect(const QString& portName) const {
  DevicePort port;
  return port.open(devicePath(portName));
}

bool PortApi::SendData(const QString& portName, const QByteArray& bytes, int length) {
  error_.clear();
  if (!WriteToPort(portName, bytes.left(length < 0 ? 0 : length), &error_)) return false;
  return true;
}

}  // namespace till::devices
