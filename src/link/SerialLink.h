#pragma once
// The program's one serial port: opening it by name with the fixed line
// settings and closing it. It says what happened to the port as signals; what
// the windows show of it is the presenter's business.
#include "link/PortDevice.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class SerialLink : public QObject {
  Q_OBJECT
public:
  explicit SerialLink(PortFactory factory);

  // Name of the port opened at start-up, as stored in the settings file.
  QString PortName;
  // The port last opened (closed after a failed open); null before any open.
  std::unique_ptr<PortDevice> PortHandle;
  bool PortOpened = false;
  // The instrument has answered since the port was opened.
  bool DevConnected = false;
  // The name the open port was opened by (empty while none is open).
  QString OpenedName;

  // Closes an open port first, then opens the named one. Callers store the
  // result in PortOpened. A port that opens ends a reconnection; one that
  // fails leaves it going.
  bool OpenPort(const QString &name);
  void ConfigurePort();
  // Closes the port for good: no reconnection follows.
  void ClosePort();

  // The device went away under the open port (or a write to it failed): the
  // port is closed, and the same device is tried again every ReconnectMs
  // until it opens. Does nothing when no port is open.
  void LoseLine();
  // Tries the lost device once (the reconnection timer does this).
  void ReconnectTimerTimer();
  bool Reconnecting() const { return ReconnectTimer.isActive(); }
  QTimer ReconnectTimer;
  static constexpr int kReconnectMs = 1000;
  // The device path a name was opened on; for a USB adapter its stable name
  // under /dev/serial/by-id, kept for the run so that the adapter is found again
  // when it comes back under another ttyUSB number.
  QString OpenedDevice;
  // Where the system keeps the stable names of USB serial adapters.
  QString ByIdDir = QStringLiteral("/dev/serial/by-id");

  // The port is open and can be written to and read from.
  bool Ready() const { return PortOpened && PortHandle; }

  // A write of n bytes must finish within 100 ms per byte plus 10 ms.
  static int WriteTimeoutMs(int bytes) { return 100 * bytes + 10; }

  // The group whose members may open the device, if the system says (for the
  // hint when access was refused).
  static QString DeviceGroup(const QString &device);

Q_SIGNALS:
  // The named port could not be opened: the device it resolved to, and why.
  void openFailed(const QString &device, PortDevice::OpenError error);
  // The port was closed (also when it was not open): no instrument any more.
  void closed();
  // A port was opened (also by the reconnection).
  void opened();
  // The device went away under the open port; closed() came just before.
  void lost();
  // The lost device is open again.
  void reconnected();

private:
  // Opens the device; on success the port is configured and counts as open.
  bool OpenDevice(const QString &name, const QString &device, PortDevice::OpenError *error);

  PortFactory factory_;
  // Stable device names found for port names in this run.
  QHash<QString, QString> stable_;
  // The port name and device the reconnection tries.
  QString lostName_;
  QString lostDevice_;
};
