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

private:
  QSerialPort port_;
};
