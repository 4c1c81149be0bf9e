/*
 * Each device records every open attempt in the shared tried list. Only names in openable succeed
 * and are added to opened; any other name fails with NotFound and a fixed error text.
 */
#include "support/DlgFakePort.h"

bool DlgFakePort::Open(const QString &device, OpenError *error, QString *errorText) {
  ports_->tried << device;
  if (!ports_->openable.contains(device)) {
    if (error)
      *error = OpenError::NotFound;
    if (errorText)
      *errorText = QStringLiteral("No such file or directory");
    return false;
  }
  ports_->opened << device;
  return true;
}

PortFactory DlgFakePort::Factory(std::shared_ptr<DlgFakePorts> ports) {
  return [ports = std::move(ports)] { return std::make_unique<DlgFakePort>(ports); };
}
