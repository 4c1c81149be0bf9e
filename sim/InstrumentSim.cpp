/*
 * Plays the instrument on a pseudo-terminal. Open creates the master side and holds the slave
 * open. OnReadable cuts the incoming bytes into 14-byte frames that start at "~", and OnFrame
 * records each frame and answers according to the letter at index 1. Answer builds a "~", the
 * letter and a 10-byte field, applies the settings in faults (dropping, skipping, garbage, extra
 * frames, split delivery), and hands the result to Send. An 's' or 't' sets measuring_ until
 * measureTimer_ fires, and split bytes wait in tail_ until tailTimer_ flushes them.
 */
#include "InstrumentSim.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int kCommandSize = 14;
constexpr int kFieldSize = 10;

// Cuts the field to 10 bytes and pads it with '0' on the left, so "4567" becomes "0000004567".
QByteArray Field(const QByteArray &raw) {
  QByteArray f = raw.left(kFieldSize);
  return f.rightJustified(kFieldSize, '0');
}
} // namespace

InstrumentSim::InstrumentSim(QObject *parent) : QObject(parent) {
  measureTimer_.setSingleShot(true);
  connect(&measureTimer_, &QTimer::timeout, this, [this] { measuring_ = false; });
  tailTimer_.setSingleShot(true);
  connect(&tailTimer_, &QTimer::timeout, this, &InstrumentSim::FlushTail);
}

InstrumentSim::~InstrumentSim() {
  CloseFds();
}

bool InstrumentSim::Open() {
  // Closes any earlier descriptors and notifier first, so calling Open again starts a fresh line
  // without leaking them.
  CloseFds();
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0)
    return false;
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    CloseFds();
    return false;
  }
  char name[128] = {};
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    CloseFds();
    return false;
  }
  slavePath_ = QString::fromLocal8Bit(name);
  termios tio{};
  if (::tcgetattr(master_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
  }
  // Holds the slave side open itself, so the line exists whether or not the program currently has
  // it open.
  holder_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
  notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &InstrumentSim::OnReadable);
  input_.clear();
  return true;
}

void InstrumentSim::HangUp() {
  if (!IsOpen())
    return;
  CloseFds();
  tail_.clear();
  tailTimer_.stop();
  Q_EMIT hungUp();
}

void InstrumentSim::CloseFds() {
  delete notifier_;
  notifier_ = nullptr;
  if (holder_ >= 0)
    ::close(holder_);
  holder_ = -1;
  if (master_ >= 0)
    ::close(master_);
  master_ = -1;
}

QByteArray InstrumentSim::ReceivedLetters() const {
  QByteArray letters;
  for (const QByteArray &f : received_)
    letters += f.at(1);
  return letters;
}

void InstrumentSim::OnReadable() {
  char buf[4096];
  // The master is non-blocking: reads continue until one returns zero or an error other than
  // EINTR, which drains all that is waiting.
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      input_.append(buf, static_cast<qsizetype>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    break;
  }
  // Frames start at "~"; anything before one is noise.
  for (;;) {
    const qsizetype start = input_.indexOf('~');
    if (start < 0) {
      input_.clear();
      return;
    }
    input_.remove(0, start);
    // A partial frame stays in input_ until more bytes arrive.
    if (input_.size() < kCommandSize)
      return;
    const QByteArray frame = input_.left(kCommandSize);
    input_.remove(0, kCommandSize);
    OnFrame(frame);
    // A hang-up triggered by the frame closed the master, so parsing stops.
    if (!IsOpen())
      return;
  }
}

void InstrumentSim::OnFrame(const QByteArray &frame) {
  received_.append(frame);
  Q_EMIT frameReceived(frame);
  // Counts every frame received so far. The frame that reaches the count is recorded but not
  // answered, and the count resets to -1 so the hang-up happens once.
  if (faults.hangUpAfterFrames >= 0 && received_.size() >= faults.hangUpAfterFrames) {
    faults.hangUpAfterFrames = -1;
    HangUp();
    return;
  }
  const char letter = frame.at(1);
  switch (letter) {
  case '&':
    // An idle poll gets "*". During a measurement it gets busyLetter, or no answer when busyLetter
    // is 0.
    if (!measuring_)
      Answer('*', QByteArray());
    else if (busyLetter != 0)
      Answer(busyLetter, QByteArray());
    return;
  case 'y':
    Answer('y', serialField);
    return;
  case 's':
  case 't':
    measuring_ = true;
    measureTimer_.start(measureMs);
    Answer(letter, QByteArray());
    return;
  case 'w':
    Answer('w', resistanceField);
    return;
  case 'v':
    Answer('v', currentField);
    return;
  case '#':
    Answer('#', voltageField);
    return;
  default:
    return; // not a command of the instrument
  }
}

void InstrumentSim::Answer(char letter, const QByteArray &field) {
  if (faults.dropAnswers > 0) {
    --faults.dropAnswers;
    return;
  }
  if (const qsizetype at = faults.skipNextOf.indexOf(letter); at >= 0) {
    faults.skipNextOf.remove(at, 1);
    return;
  }
  QByteArray out = faults.garbage;
  if (faults.unknownFrames)
    out += QByteArray("~q") + Field(QByteArray());
  out += '~';
  out += letter;
  out += Field(field);
  out += faults.unasked;
  if (faults.splitDelayMs > 0 || !tail_.isEmpty()) {
    if (tail_.isEmpty()) {
      // The frame's first five bytes now, the rest later.
      const qsizetype head = out.size() - kFieldSize + 3;
      Send(out.left(head));
      tail_ = out.mid(head);
      tailTimer_.start(faults.splitDelayMs);
    } else {
      // While a tail is pending, later answers join it, so bytes keep their order.
      tail_ += out;
    }
    return;
  }
  Send(out);
}

void InstrumentSim::FlushTail() {
  // Copies and clears the tail before sending, so tail_ is empty again once the flush is done.
  const QByteArray tail = tail_;
  tail_.clear();
  Send(tail);
}

void InstrumentSim::WriteRaw(const QByteArray &bytes) {
  Send(bytes);
}

void InstrumentSim::Send(const QByteArray &bytes) {
  qsizetype done = 0;
  // Loops over partial writes and stops once the master is closed.
  while (master_ >= 0 && done < bytes.size()) {
    const ssize_t n =
        ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n > 0)
      done += n;
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break; // the line is full or gone: the rest is lost, as on a real line
  }
}
