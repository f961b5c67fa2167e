#pragma once
// The ports the till's devices hang on: receipt printer, cash drawer and customer display. A port
// name of the shop's settings ("COM2", "LPT1", "USB1") stands for a device file:
//
//   COMn  Devices/COMn of Default.ini, else /dev/ttyS(n-1)
//   LPTn  Devices/LPTn, else /dev/lp(n-1)
//   USBn  Devices/USBn, else <Devices/USBDir, default /dev/usb>/lp(n-1)
//
// A device is opened without waiting (no carrier wait on a serial line, no blocking on a busy
// printer) and every write is bounded by the time-out Devices/WriteTimeout (milliseconds, default
// 3000), so a missing, switched-off or jammed device fails the one operation and the till goes on.

#include <QByteArray>
#include <QString>

namespace till::devices {

// The device file of a port name ("" when the text names no port). Names ignore case.
QString devicePath(const QString& portName);
// The key of a port name in the section Devices ("COM3" for " com03 "); "" when the text names
// no port.
QString devicePortKey(const QString& portName);
// The device file of a port name when Devices holds none for it.
QString defaultDevicePath(const QString& portName);
// Devices/USBDir: the folder of the USB printer devices.
QString usbPrinterDir();
// Devices/WriteTimeout in milliseconds (values below 1 give the default 3000).
inline constexpr int kDefaultWriteTimeoutMs = 3000;
int writeTimeoutMs();

class DevicePort {
 public:
  DevicePort() = default;
  ~DevicePort();
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  // Opens the device file for writing. A terminal (serial line) is put into raw mode, without
  // flow control, at `baud` when it is above 0. False with errorString() on failure.
  bool open(const QString& path, int baud = 0);
  bool isOpen() const { return fd_ >= 0; }
  const QString& path() const { return path_; }

  // Writes all bytes, waiting at most `timeoutMs` in all. False on an error or the time-out
  // (timedOut() tells which); what was written stays written.
  bool write(const QByteArray& bytes, int timeoutMs);
  // Waits at most `timeoutMs` for a serial line to send what it holds (the rest is dropped) and
  // closes the device.
  void close(int timeoutMs = 0);

  const QString& errorString() const { return error_; }
  bool timedOut() const { return timedOut_; }

 private:
  int fd_ = -1;
  QString path_;
  QString error_;
  bool timedOut_ = false;
};

// Opens the device of a port name, writes the bytes, lets them drain and closes it. The error
// texts are those the shop sees after "原因：": "未能打开" + port + "端口！" when the port cannot
// be opened (or the name is no port), port + "端口写入超时！" after the time-out, port +
// "端口写入失败：" + the system's reason otherwise.
bool WriteToPort(const QString& portName, const QByteArray& bytes, QString* error);

// "未能打开" + port + "端口！"
QString cannotOpenPortText(const QString& portName);
// The error text of a failed write on a port (see WriteToPort).
QString writeFailedText(const QString& portName, const DevicePort& port);

}  // namespace till::devices
