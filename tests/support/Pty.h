#pragma once
// A pseudo-terminal standing in for a serial port: the device side is `path` (what the till
// opens), the test reads what arrived on the master side.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace till::test {

struct Pty {
  int master = -1, slave = -1;
  QString path;
  Pty() {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = QString::fromLocal8Bit(name);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // What arrived within a short wait, once `count` bytes are there or the wait is over.
  QByteArray read(int count, int waitMs = 3000) {
    QByteArray got;
    QDeadlineTimer deadline(waitMs);
    while (got.size() < count && !deadline.hasExpired()) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, int(deadline.remainingTime())) <= 0) break;
      char buf[64];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, n);
    }
    return got;
  }
};

}  // namespace till::test
