#pragma once
// The program's command line, read before any window system is touched, so
// that --help and --version work without a display:
//   --port DEVICE    the port for this run (a device path or "COMn"); the
//                    settings file keeps its own
//   --settings FILE  another settings file
//   --version, --help
// The window system's own options (-platform, -style, ...) pass through to it.
#include <QString>
#include <QStringList>

struct CommandLine {
  // Go on and start the program; otherwise exit with exitCode after printing
  // out (to standard output) and err (to standard error).
  bool run = true;
  int exitCode = 0;
  QString out;
  QString err;

  QString port;
  QString settings;

  // args[0] is the program. Needs a QCoreApplication (for the usage text).
  static CommandLine Parse(const QStringList &args);
};
