#pragma once
// A port for the cycle's tests: what the instrument "sent" waits in `incoming`
// until the program reads it; what the program writes is kept in `written`.
#include "link/PortDevice.h"

#include <QByteArray>
#include <QList>

struct FakeLine {
  QByteArray incoming;
  QList<QByteArray> written;
  int reads = 0;
  bool failWrites = false;
  bool opened = false;
  // The device went away: the port says so after its next read.
  bool gone = false;

  // The command letters written, and forget them.
  QByteArray TakeLetters() {
    QByteArray letters;
    for (const QByteArray &f : written)
      letters += f.size() > 1 ? f.at(1) : '?';
    written.clear();
    return letters;
  }
};

class FakePort : public PortDevice {
public:
  explicit FakePort(FakeLine &line) : line_(line) {}
  bool Open(const QString &, OpenError *error, QString *) override {
    *error = OpenError::None;
    line_.opened = true;
    return true;
  }
  void Configure() override {}
  QByteArray ReadAvailable() override {
    ++line_.reads;
    QByteArray data;
    data.swap(line_.incoming);
    return data;
  }
  bool Write(const QByteArray &data, int) override {
    if (line_.failWrites)
      return false;
    line_.written << data;
    return true;
  }
  void Close() override { line_.opened = false; }
  bool Gone() const override { return line_.gone; }

private:
  FakeLine &line_;
};
