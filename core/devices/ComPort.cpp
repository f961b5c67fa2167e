/*
 * Keeps one ComPort per COM number in a registry that lives for the run. comPort hands out that
 * shared object, com_init opens its DevicePort, com_send writes a prefix of the bytes and com_rest
 * closes it; each open or send records its own error text.
 */
#include "core/devices/ComPort.h"

#include <map>
#include <memory>

namespace till::devices {
namespace {

std::map<int, std::unique_ptr<ComPort>>& ports() {
  static std::map<int, std::unique_ptr<ComPort>> all;
  return all;
}

}  // namespace

bool ComPort::com_init(int speed) {
  error_.clear();
  com_rest();
  // A number below 1 or a negative speed is reported like a port that cannot be opened, without
  // touching any device.
  if (number_ < 1 || speed < 0 || !port_.open(devicePath(name()), speed)) {
    error_ = cannotOpenPortText(name());
    return false;
  }
  return true;
}

bool ComPort::com_send(const QByteArray& bytes, int length) {
  error_.clear();
  if (!port_.write(bytes.left(length < 0 ? 0 : length), writeTimeoutMs())) {
    error_ = port_.isOpen() ? writeFailedText(name(), port_) : cannotOpenPortText(name());
    return false;
  }
  return true;
}

void ComPort::com_rest() { port_.close(writeTimeoutMs()); }

ComPort& comPort(int number) {
  std::unique_ptr<ComPort>& p = ports()[number];
  if (!p) p = std::make_unique<ComPort>(number);
  return *p;
}

void closeComPorts() {
  for (auto& [n, p] : ports()) p->com_rest();
}

}  // namespace till::devices
