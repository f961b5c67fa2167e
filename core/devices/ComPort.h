#pragma once
// The serial ports of the till (cash drawer, customer display): one port object per device, with
// the three calls of the shop's serial-port library. COMn is the device of devicePath("COMn").

#include "core/devices/DevicePort.h"

#include <QByteArray>
#include <QString>

namespace till::devices {

class ComPort {
 public:
  explicit ComPort(int number) : number_(number) {}
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  int number() const { return number_; }
  QString name() const { return QStringLiteral("COM") + QString::number(number_); }
  bool isOpen() const { return port_.isOpen(); }

  // Opens the port at the speed (opened again when it was open); speed 0 leaves the line's speed
  // as it is. False when it cannot.
  bool com_init(int speed);
  // Sends the first `length` bytes, bounded by the write time-out. False on an error or the
  // time-out, with errorText() (see WriteToPort).
  bool com_send(const QByteArray& bytes, int length);
  // Closes the port.
  void com_rest();

  const QString& errorText() const { return error_; }

 private:
  int number_;
  DevicePort port_;
  QString error_;
};

// The one port object of COM<number> (created at first use, kept for the run).
ComPort& comPort(int number);
// Closes every serial port that is open (program end, tests).
void closeComPorts();

}  // namespace till::devices
