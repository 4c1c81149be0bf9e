#include "link/SerialLink.h"

#include "app/MainModel.h"
#include "link/PortNames.h"

#include <QFileInfo>
#include <grp.h>
#include <sys/stat.h>

namespace {
// For a device we may not open: which group must the user join?
QString PermissionHint(const QString &device) {
  QString group;
#ifndef Q_OS_WIN
  struct stat st {};
  if (::stat(QFileInfo(device).absoluteFilePath().toLocal8Bit().constData(), &st) == 0) {
    if (const struct group *g = ::getgrgid(st.st_gid))
      group = QString::fromLocal8Bit(g->gr_name);
  }
#endif
  if (group.isEmpty())
    return QStringLiteral(" (нет доступа к %1)").arg(device);
  return QStringLiteral(" (нет доступа к %1: добавьте пользователя в группу %2 и войдите заново)")
      .arg(device, group);
}
} // namespace

SerialLink::SerialLink(MainModel &m, PortFactory factory) : m_(m), factory_(std::move(factory)) {}

bool SerialLink::OpenPort(const QString &name) {
  if (PortOpened)
    ClosePort();
  const QString device = PortNames::ResolveForOpen(name);
  PortHandle = factory_();
  PortDevice::OpenError error = PortDevice::OpenError::None;
  QString errorText;
  if (!PortHandle->Open(device, &error, &errorText)) {
    QString text = QStringLiteral("Невозможно открыть COM порт");
    if (error == PortDevice::OpenError::Permission)
      text += PermissionHint(device);
    m_.view.SetStatus(0, text);
    PortOpened = false;
    return false;
  }
  ConfigurePort();
  PortOpened = true;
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
  if (wasOpen && PortHandle)
    PortHandle->Close();
  m_.view.StatusPanel[0] = QStringLiteral("Порт закрыт");
  m_.view.StatusPanel[1] = QStringLiteral("Откл");
  m_.dialog.LabInformCon.text = QStringLiteral("Порт закрыт");
  m_.view.StatusPanel[3] = QString();
  m_.dialog.LabSerNum.text = QString();
  m_.view.Changed();
  m_.dialog.Changed();
}
