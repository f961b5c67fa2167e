/*
 * Maps till port names to device files through the Devices section of Default.ini and writes bytes
 * to them without blocking. devicePath prefers a configured file over the default one. DevicePort
 * opens the file non-blocking, puts a serial line into raw mode, writes under a deadline and
 * bounds the drain on close. WriteToPort chains open, write and close, and turns each failure into
 * the text the shop sees.
 */
#include "core/devices/DevicePort.h"

#include "core/AppState.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace till::devices {
namespace {

const QString kSection = QStringLiteral("Devices");

QString setting(const QString& key) {
  return app().DefaultIni ? app().DefaultIni->readString(kSection, key).trimmed() : QString();
}

// Only these rates have a termios constant here; any other positive baud makes DevicePort::open
// fail.
bool speedOf(int baud, speed_t* s) {
  switch (baud) {
    case 1200: *s = B1200; return true;
    case 1800: *s = B1800; return true;
    case 2400: *s = B2400; return true;
    case 4800: *s = B4800; return true;
    case 9600: *s = B9600; return true;
    case 19200: *s = B19200; return true;
    case 38400: *s = B38400; return true;
    case 57600: *s = B57600; return true;
    case 115200: *s = B115200; return true;
    default: return false;
  }
}

// A device whose reader went away (a pipe, a pseudo-terminal) gives EPIPE instead of ending the
// program with SIGPIPE. Set once, only when nobody handles the signal yet.
void ignoreSigpipe() {
  // The static initializer runs the check once per process; a handler that is already installed is
  // left alone.
  static const bool done = [] {
    struct sigaction old {};
    if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Waits a little for a device that is not ready; a device without readiness reports (a parallel
// port) is polled in short steps.
void waitWritable(int fd, int ms) {
  pollfd p{fd, POLLOUT, 0};
  // A ready result is still followed by a sleep of up to 5 ms, so a device that always reports
  // ready but refuses bytes does not make the write loop spin.
  if (::poll(&p, 1, ms) > 0 && (p.revents & POLLOUT)) ::poll(nullptr, 0, ms < 5 ? ms : 5);
}

}  // namespace

QString devicePortKey(const QString& portName) {
  static const QRegularExpression re(QStringLiteral("^\\s*(COM|LPT|USB)([0-9]{1,3})\\s*$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(portName);
  if (!m.hasMatch()) return {};
  const int n = m.captured(2).toInt();
  // Leading zeros vanish through toInt: " com03 " gives COM3, while COM0 or COM000 gives an empty
  // key.
  return n < 1 ? QString() : m.captured(1).toUpper() + QString::number(n);
}

QString defaultDevicePath(const QString& portName) {
  const QString key = devicePortKey(portName);
  if (key.isEmpty()) return {};
  const QString kind = key.left(3);
  // Port numbers start at 1 and device files at 0: LPT1 becomes /dev/lp0, and USB2 becomes <USB
  // folder>/lp1.
  const QString index = QString::number(key.mid(3).toInt() - 1);
  if (kind == u"COM") return QStringLiteral("/dev/ttyS") + index;
  if (kind == u"LPT") return QStringLiteral("/dev/lp") + index;
  return usbPrinterDir() + QStringLiteral("/lp") + index;
}

QString devicePath(const QString& portName) {
  const QString key = devicePortKey(portName);
  if (key.isEmpty()) return {};
  const QString configured = setting(key);
  return configured.isEmpty() ? defaultDevicePath(portName) : configured;
}

QString usbPrinterDir() {
  QString dir = setting(QStringLiteral("USBDir"));
  if (dir.isEmpty()) dir = QStringLiteral("/dev/usb");
  while (dir.size() > 1 && dir.endsWith(u'/')) dir.chop(1);
  return dir;
}

int writeTimeoutMs() {
  const int ms = app().DefaultIni ? app().DefaultIni->readInteger(kSection, QStringLiteral("WriteTimeout"), kDefaultWriteTimeoutMs)
                               : kDefaultWriteTimeoutMs;
  // Zero or negative settings fall back to 3000 ms.
  return ms < 1 ? kDefaultWriteTimeoutMs : ms;
}

DevicePort::~DevicePort() { close(); }

bool DevicePort::open(const QString& path, int baud) {
  close();
  path_ = path;
  error_.clear();
  timedOut_ = false;
  if (path.isEmpty()) {
    error_ = QStringLiteral("没有设备文件");
    return false;
  }
  speed_t speed = B0;
  // An unsupported baud fails before the file is touched; baud 0 leaves the speed unset.
  if (baud > 0 && !speedOf(baud, &speed)) {
    error_ = QStringLiteral("不支持的波特率") + QString::number(baud);
    return false;
  }
  ignoreSigpipe();
  const QByteArray p = path.toLocal8Bit();
  int fd;
  // O_NONBLOCK keeps open from waiting for a carrier or a busy printer, O_NOCTTY keeps a serial
  // line from becoming the controlling terminal, and EINTR is retried.
  do fd = ::open(p.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_APPEND | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = systemError(errno);
    return false;
  }
  if (::isatty(fd)) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
      error_ = systemError(errno);
      ::close(fd);
      return false;
    }
    ::cfmakeraw(&t);
    // CLOCAL ignores the modem lines and both kinds of flow control are cleared, so a device
    // without handshake wires still receives data.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (baud > 0) {
      ::cfsetispeed(&t, speed);
      ::cfsetospeed(&t, speed);
    }
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
      error_ = systemError(errno);
      ::close(fd);
      return false;
    }
  }
  fd_ = fd;
  return true;
}

bool DevicePort::write(const QByteArray& bytes, int timeoutMs) {
  error_.clear();
  timedOut_ = false;
  if (fd_ < 0) {
    error_ = QStringLiteral("设备没有打开");
    return false;
  }
  QDeadlineTimer deadline(timeoutMs);
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, size_t(left));
    if (n > 0) {
      data += n;
      left -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      error_ = systemError(errno);
      return false;
    }
    // Reached on EAGAIN or a zero-byte write: with the deadline spent the call fails as a
    // time-out, otherwise it waits at most the remaining time.
    const qint64 remaining = deadline.remainingTime();
    if (remaining <= 0) {
      timedOut_ = true;
      error_ = QStringLiteral("超时");
      return false;
    }
    waitWritable(fd_, int(remaining));
  }
  return true;
}

void DevicePort::close(int timeoutMs) {
  if (fd_ < 0) return;
  if (::isatty(fd_)) {
    // Closing a serial line waits until its output has gone out; bound that wait.
    QDeadlineTimer deadline(timeoutMs);
    int queued = 0;
    while (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && !deadline.hasExpired()) ::poll(nullptr, 0, 5);
    if (queued > 0) ::tcflush(fd_, TCOFLUSH);
  }
  ::close(fd_);
  fd_ = -1;
}

QString cannotOpenPortText(const QString& portName) {
  return QStringLiteral("未能打开") + portName + QStringLiteral("端口！");
}

QString writeFailedText(const QString& portName, const DevicePort& port) {
  if (port.timedOut()) return portName + QStringLiteral("端口写入超时！");
  return portName + QStringLiteral("端口写入失败：") + port.errorString();
}

bool WriteToPort(const QString& portName, const QByteArray& bytes, QString* error) {
  DevicePort port;
  if (!port.open(devicePath(portName))) {
    if (error) *error = cannotOpenPortText(portName);
    return false;
  }
  const int timeout = writeTimeoutMs();
  if (!port.write(bytes, timeout)) {
    if (error) *error = writeFailedText(portName, port);
    return false;
  }
  // Closing with the time-out lets the bytes drain; the destructor's zero-time close would flush
  // them instead.
  port.close(timeout);
  return true;
}

}  // namespace till::devices
