#pragma once
// The program's one serial port: opening it by name with the fixed line
// settings, closing it, and the texts that show the port's state in the main
// window's status bar and in the settings dialog.
#include "link/PortDevice.h"

#include <QString>
#include <memory>

class MainModel;

class SerialLink {
public:
  explicit SerialLink(MainModel &m, PortFactory factory);

  // Name of the port opened at start-up, as stored in the settings file.
  QString PortName;
  // The port last opened (closed after a failed open); null before any open.
  std::unique_ptr<PortDevice> PortHandle;
  bool PortOpened = false;
  // The instrument has answered since the port was opened.
  bool DevConnected = false;

  // Closes an open port first, then opens the named one. On failure panel 0
  // reads "Невозможно открыть COM порт" (with a hint when access was denied).
  // Callers store the result in PortOpened.
  bool OpenPort(const QString &name);
  void ConfigurePort();
  void ClosePort();

  // A write of n bytes must finish within 100 ms per byte plus 10 ms.
  static int WriteTimeoutMs(int bytes) { return 100 * bytes + 10; }

private:
  MainModel &m_;
  PortFactory factory_;
};
