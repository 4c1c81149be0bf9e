/*
 * Opens a non-blocking pseudo-terminal master, grants and unlocks it, and records the slave path
 * for the program to open. If any step fails, master_ stays -1, so IsOpen is false and ReadAll,
 * Write and Close do nothing. The line is made raw so bytes pass unchanged in both directions.
 */
#include "support/Pty.h"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

Pty::Pty() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0)
    return;
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    ::close(master_);
    master_ = -1;
    return;
  }
  slavePath_ = QString::fromLocal8Bit(::ptsname(master_));
  // Raw bytes both ways; the program sets the line up as a serial port.
  termios tio{};
  if (::tcgetattr(master_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
  }
}

Pty::~Pty() {
  Close();
}

QByteArray Pty::ReadAll() {
  QByteArray out;
  if (master_ < 0)
    return out;
  char buf[4096];
  // Reads until a call returns no data: 0, or an error such as EAGAIN on the non-blocking
  // descriptor. Only EINTR retries.
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<int>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    break;
  }
  return out;
}

void Pty::Write(const QByteArray &data) {
  qsizetype done = 0;
  // EINTR and EAGAIN retry, so Write returns only when everything is written or another error
  // occurs.
  while (master_ >= 0 && done < data.size()) {
    const ssize_t n =
        ::write(master_, data.constData() + done, static_cast<size_t>(data.size() - done));
    if (n > 0)
      done += n;
    else if (n < 0 && errno != EINTR && errno != EAGAIN)
      break;
  }
}

void Pty::Close() {
  if (master_ >= 0)
    ::close(master_);
  master_ = -1;
}
