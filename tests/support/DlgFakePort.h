#pragma once
// A port device for dialog tests: only the devices listed in the shared set open;
// what is written is recorded. The set and the log are shared by every device the
// factory makes, so a test can change them while the model opens and closes ports.
#include "link/PortDevice.h"

#include <QSet>
#include <QStringList>
#include <memory>

struct DlgFakePorts {
  QSet<QString> openable;
  // Every device asked to open, in order, and whether it opened.
  QStringList tried;
  QStringList opened;
  int closes = 0;
};

class DlgFakePort : public PortDevice {
public:
  explicit DlgFakePort(std::shared_ptr<DlgFakePorts> ports) : ports_(std::move(ports)) {}
  bool Open(const QString &device, OpenError *error, QString *errorText) override;
  void Configure() override {}
  QByteArray ReadAvailable() override { return {}; }
  bool Write(const QByteArray &, int) override { return true; }
  void Close() override { ++ports_->closes; }

  // A factory for MainModel that makes devices sharing these ports.
  static PortFactory Factory(std::shared_ptr<DlgFakePorts> ports);

private:
  std::shared_ptr<DlgFakePorts> ports_;
};
