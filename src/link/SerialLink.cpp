#include "link/SerialLink.h"

#include "link/PortNames.h"

#include <QFileInfo>
#include <grp.h>
#include <sys/stat.h>

SerialLink::SerialLink(PortFactory factory) : factory_(std::move(factory)) {}

QString SerialLink::DeviceGroup(const QString &device) {
#ifndef Q_OS_WIN
  struct stat st {};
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
  const QString device = PortNames::ResolveForOpen(name);
  PortHandle = factory_();
  PortDevice::OpenError error = PortDevice::OpenError::None;
  QString errorText;
  if (!PortHandle->Open(device, &error, &errorText)) {
    PortOpened = false;
    Q_EMIT openFailed(device, error);
    return false;
  }
  ConfigurePort();
  PortOpened = true;
  OpenedName = name;
  Q_EMIT opened();
  return true;
}

void SerialLink::ConfigurePort() {
  if (PortHandle)
    PortHandle->Configure();
}

void SerialLink::ClosePort() {
  const bool wasOpen = PortOpened;
  PortOpened = false;
  DevConnected = false;
  OpenedName.clear();
  if (wasOpen && PortHandle)
    PortHandle->Close();
  Q_EMIT closed();
}
