#include "link/QtPortDevice.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <unistd.h>

bool QtPortDevice::Open(const QString &device, OpenError *error, QString *errorText) {
  port_.setPortName(device);
  gone_ = false;
  if (port_.open(QIODevice::ReadWrite)) { // QSerialPort opens exclusively (lock + TIOCEXCL)
    *error = OpenError::None;
    return true;
  }
  switch (port_.error()) {
  case QSerialPort::DeviceNotFoundError:
    *error = OpenError::NotFound;
    break;
  case QSerialPort::PermissionError:
    // QSerialPort reports a port held by another opener as a permission error
    // too; whether we may open the device file at all tells the two apart.
    *error =
        ::access(QFileInfo(device).absoluteFilePath().toLocal8Bit().constData(), R_OK | W_OK) != 0
            ? OpenError::Permission
            : OpenError::InUse;
    break;
  default:
    *error = OpenError::Other;
    break;
  }
  *errorText = port_.errorString();
  port_.clearError();
  return false;
}

void QtPortDevice::Configure() {
  port_.setBaudRate(QSerialPort::Baud9600);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  // On a pseudo-terminal these fail ("Inappropriate ioctl"); not checked.
  port_.setDataTerminalReady(false);
  port_.setRequestToSend(false);
  port_.clearError();
}

QByteArray QtPortDevice::ReadAvailable() {
  if (!port_.isOpen()) {
    gone_ = true; // closed under us after an error
    return {};
  }
  // Take in what the driver holds now, without waiting, then hand over all of it.
  port_.waitForReadyRead(0);
  QByteArray data = port_.readAll();
  NoteError();
  return data;
}

bool QtPortDevice::Write(const QByteArray &data, int timeoutMs) {
  if (!port_.isOpen())
    return false;
  if (port_.write(data) != data.size()) {
    NoteError();
    return false;
  }
  const QDeadlineTimer deadline(timeoutMs);
  while (port_.bytesToWrite() > 0) {
    if (!port_.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
      NoteError();
      return false;
    }
  }
  return port_.error() == QSerialPort::NoError;
}

void QtPortDevice::NoteError() {
  switch (port_.error()) {
  case QSerialPort::ResourceError: // the device node went away, or the line hung up
  case QSerialPort::ReadError:
  case QSerialPort::WriteError:
    gone_ = true;
    break;
  case QSerialPort::TimeoutError: // a read that found nothing waiting
    port_.clearError();
    break;
  default:
    break;
  }
}

void QtPortDevice::Close() {
  if (port_.isOpen())
    port_.close();
  port_.clearError();
}
