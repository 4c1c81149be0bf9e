#pragma once
// Port names as the operator knows them ("COM1".."COM8") and the devices behind them.
// On Windows a name is used unchanged. Elsewhere:
//   1. an entry of the settings file's section [Ports] maps a name to a device
//      (COM3=/dev/ttyUSB0); names match without regard to case;
//   2. a name that is already a path (/dev/...) is used as it is;
//   3. "COMn" is the n-th serial port the system lists: real UARTs (ttyS*) first,
//      then USB adapters (ttyUSB*), then ACM devices (ttyACM*), then the rest,
//      each kind in number order;
//   4. anything else is used unchanged (and will most likely not open).
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace PortNames {
QString Resolve(const QString &name, const QMap<QString, QString> &map,
                const QStringList &systemPorts);
// The serial ports the system lists, as device paths, in the order above.
QStringList SystemPorts();
// Sorts device paths into that order.
QStringList Ordered(QStringList devices);
// Resolves with the [Ports] section of the settings file and the system's ports.
QString ResolveForOpen(const QString &name);
// The stable name of a device: the link in byIdDir (for USB adapters the
// system's /dev/serial/by-id, named after the adapter's maker, product and
// serial) that points at the same device node; the device itself when none does.
QString StableDevice(const QString &device,
                     const QString &byIdDir = QStringLiteral("/dev/serial/by-id"));

// A serial port of this machine as the system describes it.
struct PortInfo {
  QString device; // /dev/ttyUSB0
  QString maker;  // USB adapters: manufacturer, product and serial number
  QString product;
  QString serial;
};
QList<PortInfo> SystemPortInfos();

// What each port name (COM1..COM8) is on this machine, for the port list:
// "COM3 — /dev/ttyUSB0: FTDI FT232R USB UART, A6008isP", with "прибор был
// здесь" on the port whose device is lastSeenDevice, and "нет устройства" for
// a name with nothing behind it. map is the [Ports] section.
QStringList Describe(const QStringList &names, const QMap<QString, QString> &map,
                     const QList<PortInfo> &system, const QString &lastSeenDevice);
// The same with the settings file's [Ports] and the system's ports.
QStringList DescribeForDialog(const QStringList &names, const QString &lastSeenDevice);
} // namespace PortNames
