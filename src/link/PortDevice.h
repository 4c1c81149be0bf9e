#pragma once
// One serial port as the program needs it: open a device exclusively, set the
// fixed line settings, take what has already arrived without waiting, write with
// a time limit, close. The real one is QtPortDevice; tests may use others.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class PortDevice {
public:
  enum class OpenError { None, NotFound, InUse, Permission, Other };

  virtual ~PortDevice() = default;
  // Opens the device for reading and writing, exclusively. On failure, says why
  // (errorText is the system's own text, for the operator).
  virtual bool Open(const QString &device, OpenError *error, QString *errorText) = 0;
  // 9600 baud, 8 data bits, no parity, one stop bit, no flow control, DTR and RTS
  // low. Results are not checked: the port counts as open whatever the driver says.
  virtual void Configure() = 0;
  // Bytes that have already arrived; never waits. Empty when none.
  virtual QByteArray ReadAvailable() = 0;
  // Writes all bytes within timeoutMs; false when the write fails or times out.
  virtual bool Write(const QByteArray &data, int timeoutMs) = 0;
  virtual void Close() = 0;
  // The device went away under the open port (unplugged, hung up, a read or
  // write error of a removed device): it will not work again until reopened.
  virtual bool Gone() const { return false; }
};

using PortFactory = std::function<std::unique_ptr<PortDevice>()>;
