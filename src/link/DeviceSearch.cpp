#include "link/DeviceSearch.h"

#include "link/SerialLink.h"

namespace {
constexpr int kLastPort = 8;
constexpr int kWaitMs = 2000;
} // namespace

DeviceSearch::DeviceSearch(SerialLink &link) : link_(link) {
  TimerFind.setInterval(kWaitMs);
  connect(&TimerFind, &QTimer::timeout, this, &DeviceSearch::TimerFindTimer);
}

QString DeviceSearch::PortNameFor(int n) {
  QString name = QStringLiteral("COM0");
  name[3] = QChar(QLatin1Char(static_cast<char>('0' + n)));
  return name;
}

bool DeviceSearch::Open(const QString &name) {
  link_.PortOpened = link_.OpenPort(name);
  if (link_.PortOpened)
    Q_EMIT portOpened();
  return link_.PortOpened;
}

void DeviceSearch::ButCheckConnectClick(const QString &portName) {
  // A check replaces a search still waiting on a port.
  TimerFind.stop();
  before_.clear();
  Q_EMIT started();
  Q_EMIT checked(Open(portName));
}

bool DeviceSearch::OpenNextFrom() {
  for (; FindPort <= kLastPort; ++FindPort) {
    if (Open(PortNameFor(FindPort)))
      return true;
  }
  return false;
}

void DeviceSearch::ButFindDevClick() {
  // The port that worked before the search is given back if nothing is found
  // (a search started again while one runs keeps the first one's).
  if (!TimerFind.isActive())
    before_ = link_.PortOpened ? link_.OpenedName : QString();
  TimerFind.stop();
  Q_EMIT started();
  FindPort = 1;
  // The first port to open is tried without "Идет поиск".
  if (OpenNextFrom())
    TimerFind.start();
  else
    NothingFound();
}

void DeviceSearch::NothingFound() {
  if (!before_.isEmpty())
    Open(before_);
  before_.clear();
  Q_EMIT notFound();
}

void DeviceSearch::TimerFindTimer() {
  TimerFind.stop();
  if (link_.DevConnected) {
    // Found: the port stays open; the cycle has already announced the instrument.
    before_.clear();
    Q_EMIT found(FindPort);
    return;
  }
  ++FindPort;
  if (OpenNextFrom()) {
    Q_EMIT searching();
    TimerFind.start();
  } else {
    NothingFound();
  }
}
