#include "link/DeviceSearch.h"

#include "app/MainModel.h"

namespace {
constexpr int kLastPort = 8;
constexpr int kWaitMs = 2000;
} // namespace

DeviceSearch::DeviceSearch(MainModel &m) : m_(m) {
  TimerFind.setInterval(kWaitMs);
  connect(&TimerFind, &QTimer::timeout, this, &DeviceSearch::TimerFindTimer);
}

QString DeviceSearch::PortNameFor(int n) {
  QString name = QStringLiteral("COM0");
  name[3] = QChar(QLatin1Char(static_cast<char>('0' + n)));
  return name;
}

bool DeviceSearch::Open(const QString &name) {
  m_.link.PortOpened = m_.link.OpenPort(name);
  // The instrument is only heard through the poll. When the port could not be
  // opened at start-up the poll never started: a port opened here starts it.
  if (m_.link.PortOpened && !m_.ReadTimer.isActive())
    m_.ReadTimer.start();
  return m_.link.PortOpened;
}

void DeviceSearch::ButCheckConnectClick() {
  // A check replaces a search still waiting on a port.
  TimerFind.stop();
  m_.dialog.LabInformCon.text = QString();
  if (Open(m_.dialog.ComboCom.Text()))
    m_.dialog.LabInformCon.text = QStringLiteral("Порт открыт");
  m_.dialog.Changed();
  m_.view.Changed();
}

bool DeviceSearch::OpenNextFrom() {
  for (; FindPort <= kLastPort; ++FindPort) {
    if (Open(PortNameFor(FindPort)))
      return true;
  }
  return false;
}

void DeviceSearch::ButFindDevClick() {
  TimerFind.stop();
  m_.dialog.LabInformCon.text = QString();
  FindPort = 1;
  // The first port to open is tried without "Идет поиск".
  if (OpenNextFrom())
    TimerFind.start();
  else
    m_.dialog.LabInformCon.text = QStringLiteral("Прибор не найден");
  m_.dialog.Changed();
  m_.view.Changed();
}

void DeviceSearch::TimerFindTimer() {
  TimerFind.stop();
  if (m_.link.DevConnected) {
    // Found: the port stays open; the cycle has already shown "Прибор подключен".
    m_.dialog.ComboCom.Select(FindPort - 1);
    m_.dialog.Changed();
    return;
  }
  ++FindPort;
  if (OpenNextFrom()) {
    m_.dialog.LabInformCon.text = QStringLiteral("Идет поиск");
    TimerFind.start();
  } else {
    m_.dialog.LabInformCon.text = QStringLiteral("Прибор не найден");
  }
  m_.dialog.Changed();
  m_.view.Changed();
}
