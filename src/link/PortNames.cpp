/*
 * Maps the operator's port names to device paths and builds the captions of the port list. Ordered
 * puts the system's serial ports in a fixed order. Resolve tries a [Ports] map entry, then a path,
 * then an index into that ordered list. ResolveForOpen and DescribeForDialog supply the settings
 * file and the live port list, and Describe adds what the system reports about each device a name
 * reaches.
 */
#include "link/PortNames.h"

#include "settings/IniFile.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>

namespace {
int KindRank(const QString &base) {
  if (base.startsWith(QLatin1String("ttyS")))
    return 0;
  if (base.startsWith(QLatin1String("ttyUSB")))
    return 1;
  if (base.startsWith(QLatin1String("ttyACM")))
    return 2;
  return 3;
}

// The digits at the end as a number, or -1 when there are none, so an unnumbered name sorts first
// within its kind.
int TrailingNumber(const QString &base) {
  static const QRegularExpression digits(QStringLiteral("(\\d+)$"));
  const auto m = digits.match(base);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

QStringList PortNames::Ordered(QStringList devices) {
  // Only file names are compared, and the number compares as a number: ttyUSB10, ttyS1, ttyUSB2
  // sort to ttyS1, ttyUSB2, ttyUSB10. Equal file names keep their input order.
  std::stable_sort(devices.begin(), devices.end(), [](const QString &a, const QString &b) {
    const QString ba = QFileInfo(a).fileName(), bb = QFileInfo(b).fileName();
    const int ka = KindRank(ba), kb = KindRank(bb);
    if (ka != kb)
      return ka < kb;
    const int na = TrailingNumber(ba), nb = TrailingNumber(bb);
    if (na != nb)
      return na < nb;
    return ba < bb;
  });
  return devices;
}

QStringList PortNames::SystemPorts() {
  QStringList devices;
  for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
    devices << info.systemLocation();
  return Ordered(devices);
}

QString PortNames::Resolve(const QString &name, const QMap<QString, QString> &map,
                           const QStringList &systemPorts) {
#ifdef Q_OS_WIN
  Q_UNUSED(map);
  Q_UNUSED(systemPorts);
  return name;
#else
  // Among keys equal but for case, the first in key order with a non-blank value wins. A blank
  // value falls through to the rules below.
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    if (it.key().compare(name, Qt::CaseInsensitive) == 0 && !it.value().trimmed().isEmpty())
      return it.value().trimmed();
  }
  if (name.startsWith(QLatin1Char('/')))
    return name;
  // Matches a number without a leading zero, in any case, so COM0 and COM03 do not match.
  static const QRegularExpression com(QStringLiteral("^COM([1-9]\\d*)$"),
                                      QRegularExpression::CaseInsensitiveOption);
  const auto m = com.match(name);
  if (m.hasMatch()) {
    const int n = m.captured(1).toInt();
    // COM2 with [/dev/ttyS0, /dev/ttyUSB0] gives /dev/ttyUSB0. COM3 is past the end, and the name
    // comes back unchanged.
    if (n >= 1 && n <= systemPorts.size())
      return systemPorts[n - 1];
  }
  return name;
#endif
}

QString PortNames::ResolveForOpen(const QString &name) {
#ifdef Q_OS_WIN
  return name;
#else
  const IniFile ini(SettingsFile::Path());
  const auto map = ini.ReadSection(QStringLiteral("Ports"));
  // Listing the system's ports costs a scan; only do it when it can matter.
  for (auto it = map.constBegin(); it != map.constEnd(); ++it)
    if (it.key().compare(name, Qt::CaseInsensitive) == 0 && !it.value().trimmed().isEmpty())
      return it.value().trimmed();
  if (name.startsWith(QLatin1Char('/')))
    return name;
  // Resolve repeats the map and path checks, which fail again, and then indexes the scanned list.
  return Resolve(name, map, SystemPorts());
#endif
}

QString PortNames::StableDevice(const QString &device, const QString &byIdDir) {
  const QString target = QFileInfo(device).canonicalFilePath();
  // A device that does not exist has an empty canonical path, and one already inside byIdDir
  // counts as stable. Either is returned as given.
  if (target.isEmpty() || QFileInfo(device).absolutePath() == QDir(byIdDir).absolutePath())
    return device;
  const QDir dir(byIdDir);
  // The first link in name order that leads to the same node wins. A missing byIdDir lists
  // nothing.
  for (const QFileInfo &entry : dir.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
    if (entry.canonicalFilePath() == target)
      return entry.absoluteFilePath();
  }
  return device;
}

QList<PortNames::PortInfo> PortNames::SystemPortInfos() {
  QList<PortInfo> ports;
  for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
    PortInfo p;
    p.device = info.systemLocation();
    p.maker = info.manufacturer().trimmed();
    p.product = info.description().trimmed();
    p.serial = info.serialNumber().trimmed();
    ports << p;
  }
  return ports;
}

namespace {
// The same device node, however either path leads to it.
bool SameDevice(const QString &a, const QString &b) {
  if (a.isEmpty() || b.isEmpty())
    return false;
  if (a == b)
    return true;
  // Compares where both paths lead, so a by-id link and the ttyUSB node behind it are one device.
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}
} // namespace

QStringList PortNames::Describe(const QStringList &names, const QMap<QString, QString> &map,
                                const QList<PortInfo> &system, const QString &lastSeenDevice) {
  QStringList devices;
  for (const PortInfo &p : system)
    devices << p.device;
  devices = Ordered(devices);
  const QString dash = QStringLiteral(" \u2014 ");
  QStringList captions;
  for (const QString &name : names) {
    const QString device = Resolve(name, map, devices);
    QString caption = name;
    const PortInfo *info = nullptr;
    for (const PortInfo &p : system)
      if (SameDevice(p.device, device))
        info = &p;
    // Resolve gave back the bare name: there is no map entry, it is not a path, and no listed port
    // has its number.
    if (device == name && !device.startsWith(QLatin1Char('/'))) {
      caption += dash + QStringLiteral("нет устройства");
    } else {
      caption += dash + device;
      // A path with no listed port is still shown, and it is marked only when no file exists
      // there.
      if (!info && !QFileInfo::exists(device))
        caption += QStringLiteral(" (нет устройства)");
      if (info) {
        QStringList parts;
        // Empty and repeated fields are skipped: maker and product both FTDI with serial A1 give
        // ": FTDI, A1".
        for (const QString &part : {info->maker, info->product, info->serial})
          if (!part.isEmpty() && !parts.contains(part))
            parts << part;
        if (!parts.isEmpty())
          caption += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
      }
    }
    // Checked for every name, so all names that reach that device carry the mark. An empty
    // lastSeenDevice marks none.
    if (SameDevice(device, lastSeenDevice))
      caption += dash + QStringLiteral("прибор был здесь");
    captions << caption;
  }
  return captions;
}

QStringList PortNames::DescribeForDialog(const QStringList &names, const QString &lastSeenDevice) {
  const IniFile ini(SettingsFile::Path());
  return Describe(names, ini.ReadSection(QStringLiteral("Ports")), SystemPortInfos(),
                  lastSeenDevice);
}
