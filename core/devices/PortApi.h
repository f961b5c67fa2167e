#pragma once
// The USB printer ports of the till: the calls of the shop's printer-port library over the USB
// printer devices (USBn is the device of devicePath("USBn"), by default in /dev/usb).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace till::devices {

class PortApi {
 public:
  // True on failure: this computer has no USB printer devices (the folder usbPrinterDir() is
  // missing), so no USB port can be reached.
  bool LoadPortApi();
  // Lets go of the library (nothing stays open between calls).
  void release() { loaded_ = false; }
  bool loaded() const { return loaded_; }

  // The USB printer devices present now ("USB1" for lp0 ...).
  QStringList GetUSBPort() const;
  // True when the printer on the port is online: its device opens for writing. Any error is false.
  bool IsConnect(const QString& portName) const;
  // Sends the first `length` bytes to the printer on the port, bounded by the write time-out.
  // False with errorText() (see WriteToPort).
  bool SendData(const QString& portName, const QByteArray& bytes, int length);

  const QString& errorText() const { return error_; }

 private:
  bool loaded_ = false;
  QString error_;
};

}  // namespace till::devices
