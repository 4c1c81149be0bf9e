/*
 * Opens, closes and reopens the one port through devices made by the factory. A name goes to the
 * by-id link remembered for it in this run, or else to PortNames' resolution. After a loss, the
 * timer retries the saved name and device every second until one opens. ClosePort stops that
 * retry.
 */
#include "link/SerialLink.h"

#include "link/PortNames.h"

#include <QFileInfo>
#include <grp.h>
#include <sys/stat.h>

SerialLink::SerialLink(PortFactory factory) : factory_(std::move(factory)) {
  ReconnectTimer.setInterval(kReconnectMs);
  connect(&ReconnectTimer, &QTimer::timeout, this, &SerialLink::ReconnectTimerTimer);
}

QString SerialLink::DeviceGroup(const QString &device) {
#ifndef Q_OS_WIN
  struct stat st {};
  // Empty when the device cannot be stat'ed, when its group id has no name, or on Windows.
  if (::stat(QFileInfo(device).absoluteFilePath().toLocal8Bit().constData(), &st) == 0) {
    if (const struct group *g = ::getgrgid(st.st_gid))
      return QString::fromLocal8Bit(g->gr_name);
  }
#else
  Q_UNUSED(device)
#endif
  return QString();
}

bool SerialLink::OpenPort(const QString &name) {
  if (PortOpened)
    ClosePort();
  // A name that was found on a USB adapter before goes to the same adapter,
  // whatever ttyUSB number it has now.
  const QString known = stable_.value(name);
  // The remembered link is used only while it exists; otherwise the name is resolved afresh.
  const QString device =
      !known.isEmpty() && QFileInfo::exists(known) ? known : PortNames::ResolveForOpen(name);
  PortDevice::OpenError error = PortDevice::OpenError::None;
  if (!OpenDevice(name, device, &error)) {
    Q_EMIT openFailed(device, error);
    return false;
  }
  ReconnectTimer.stop(); // the operator's port replaces the lost one
  const QString stable = PortNames::StableDevice(device, ByIdDir);
  if (stable != device)
    stable_.insert(name, stable);
  OpenedDevice = stable;
  Q_EMIT opened();
  return true;
}

bool SerialLink::OpenDevice(const QString &name, const QString &device,
                            PortDevice::OpenError *error) {
  // A fresh device for every attempt; assigning it destroys the previous one.
  PortHandle = factory_();
  QString errorText;
  if (!PortHandle->Open(device, error, &errorText)) {
    PortOpened = false;
    return false;
  }
  ConfigurePort();
  PortOpened = true;
  OpenedName = name;
  return true;
}

void SerialLink::LoseLine() {
  if (!PortOpened)
    return;
  // Saved before ClosePort clears them. The timer is started after ClosePort, because ClosePort
  // stops it.
  lostName_ = OpenedName;
  lostDevice_ = OpenedDevice;
  ClosePort();
  ReconnectTimer.start();
  Q_EMIT lost();
}

void SerialLink::ReconnectTimerTimer() {
  if (PortOpened) {
    ReconnectTimer.stop();
    return;
  }
  // Quietly: the loss is on show already, and a failure every second says nothing new.
  PortDevice::OpenError error = PortDevice::OpenError::None;
  if (!OpenDevice(lostName_, lostDevice_, &error))
    return;
  ReconnectTimer.stop();
  // lostDevice_ is already the stable path, so stable_ needs no update.
  OpenedDevice = lostDevice_;
  Q_EMIT opened();
  Q_EMIT reconnected();
}

void SerialLink::ConfigurePort() {
  if (PortHandle)
    PortHandle->Configure();
}

void SerialLink::ClosePort() {
  ReconnectTimer.stop();
  const bool wasOpen = PortOpened;
  PortOpened = false;
  // Cleared on every close, so the instrument must answer again before it counts as connected.
  DevConnected = false;
  OpenedName.clear();
  OpenedDevice.clear();
  if (wasOpen && PortHandle)
    PortHandle->Close();
  Q_EMIT closed();
}
