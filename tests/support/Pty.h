#pragma once
// A pseudo-terminal pair for tests: the program opens SlavePath() as its serial
// port; the test reads and writes the master side.
#include <QByteArray>
#include <QString>

class Pty {
public:
  Pty();
  ~Pty();
  Pty(const Pty &) = delete;
  Pty &operator=(const Pty &) = delete;

  bool IsOpen() const { return master_ >= 0; }
  QString SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }

  // Everything the program has written so far (non-blocking).
  QByteArray ReadAll();
  void Write(const QByteArray &data);
  // Hangs up: closes the master side.
  void Close();

private:
  int master_ = -1;
  QString slavePath_;
};
