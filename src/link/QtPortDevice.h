#pragma once
// The real serial port, through QSerialPort.
#include "link/PortDevice.h"

#include <QSerialPort>

class QtPortDevice : public PortDevice {
public:
  bool Open(const QString &device, OpenError *error, QString *errorText) override;
  void Configure() override;
  QByteArray ReadAvailable() override;
  bool Write(const QByteArray &data, int timeoutMs) override;
  void Close() override;
  bool Gone() const override { return gone_; }

private:
  // Errors that mean the device is no longer there.
  void NoteError();

  QSerialPort port_;
  bool gone_ = false;
};
