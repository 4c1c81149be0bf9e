// r7310-sim: the simulated micro-ohmmeter 7310 on a pseudo-terminal.
// Prints the device path the program should open; with --link, also makes a
// symbolic link to it (re-pointed if the line is hung up and opened anew).
#include "InstrumentSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
// The self-pipe that brings a signal into the event loop: OnSignal writes one byte to the write
// end [1], and a socket notifier on the read end [0] wakes the loop. Both ends stay -1 when pipe()
// fails, and then no handler is installed.
int g_signalPipe[2] = {-1, -1};

// A signal can arrive in the middle of any code, so the handler only writes one byte and returns;
// the quit itself happens later, in the loop, through the notifier. The result of write() is
// deliberately discarded.
void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// The text is flushed at once, so that a script reading standard output through a pipe (which is
// block-buffered) gets the device path as soon as the line opens.
void Say(const QString &text) {
  std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stdout);
}

// QFile::link fails when a file already has the link's name, so the old link is removed first.
// This is what lets the link be re-pointed at the new slave device after each reopen.
bool MakeLink(const QString &link, const QString &target) {
  QFile::remove(link);
  return QFile::link(target, link);
}
} // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("r7310-sim"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Simulated micro-ohmmeter 7310 on a pseudo-terminal. Prints the device path."));
  parser.addHelpOption();
  const QCommandLineOption linkOpt(QStringLiteral("link"),
                                   QStringLiteral("Make a symbolic link <path> to the device."),
                                   QStringLiteral("path"));
  const QCommandLineOption serialOpt(QStringLiteral("serial"),
                                     QStringLiteral("Serial number field (default 0000004567)."),
                                     QStringLiteral("digits"));
  const QCommandLineOption resOpt(
      QStringLiteral("resistance"),
      QStringLiteral("Resistance field in microohms (default 0000012567)."),
      QStringLiteral("digits"));
  const QCommandLineOption curOpt(
      QStringLiteral("current"),
      QStringLiteral("Current field in microamperes (default 0000002000)."),
      QStringLiteral("digits"));
  const QCommandLineOption voltOpt(QStringLiteral("voltage"),
                                   QStringLiteral("Voltage field in volts (default 0000000012)."),
                                   QStringLiteral("digits"));
  const QCommandLineOption timeOpt(QStringLiteral("measure-ms"),
                                   QStringLiteral("Duration of a measurement (default 1500)."),
                                   QStringLiteral("ms"));
  const QCommandLineOption busyOpt(
      QStringLiteral("busy-letter"),
      QStringLiteral("Answer polls during a measurement with this letter (default b); "
                     "empty: do not answer them."),
      QStringLiteral("letter"));
  const QCommandLineOption splitOpt(QStringLiteral("split-ms"),
                                    QStringLiteral("Write each answer in two parts, <ms> apart."),
                                    QStringLiteral("ms"));
  const QCommandLineOption garbageOpt(QStringLiteral("garbage"),
                                      QStringLiteral("Write <text> before each answer."),
                                      QStringLiteral("text"));
  const QCommandLineOption unknownOpt(
      QStringLiteral("unknown"),
      QStringLiteral("Write a frame with an unknown letter before each answer."));
  const QCommandLineOption dropOpt(
      QStringLiteral("drop"), QStringLiteral("Drop the first <n> answers."), QStringLiteral("n"));
  const QCommandLineOption skipOpt(
      QStringLiteral("skip-first"),
      QStringLiteral("Leave the first answer with each of these letters unanswered (e.g. v)."),
      QStringLiteral("letters"));
  const QCommandLineOption unaskedOpt(
      QStringLiteral("unasked"),
      QStringLiteral("Write this frame, nobody asked for, after each answer (e.g. ~#0000001234)."),
      QStringLiteral("frame"));
  const QCommandLineOption hangOpt(
      QStringLiteral("hangup-after"),
      QStringLiteral("Hang the line up after <n> command frames; a new line opens 2 s later."),
      QStringLiteral("n"));
  const QCommandLineOption verboseOpt(QStringLiteral("verbose"),
                                      QStringLiteral("Print every command frame received."));
  parser.addOptions({linkOpt, serialOpt, resOpt, curOpt, voltOpt, timeOpt, busyOpt, splitOpt,
                     garbageOpt, unknownOpt, dropOpt, skipOpt, unaskedOpt, hangOpt, verboseOpt});
  // process() handles --help by itself and exits on an unknown option, so the code below only sees
  // valid options.
  parser.process(app);

  InstrumentSim sim;
  if (parser.isSet(serialOpt))
    sim.serialField = parser.value(serialOpt).toLatin1();
  if (parser.isSet(resOpt))
    sim.resistanceField = parser.value(resOpt).toLatin1();
  if (parser.isSet(curOpt))
    sim.currentField = parser.value(curOpt).toLatin1();
  if (parser.isSet(voltOpt))
    sim.voltageField = parser.value(voltOpt).toLatin1();
  if (parser.isSet(timeOpt))
    sim.measureMs = parser.value(timeOpt).toInt();
  // An empty value gives '\0', which makes the simulator leave polls unanswered during a
  // measurement. Only the first byte of a longer value is used: for example, "--busy-letter xy"
  // gives 'x'.
  if (parser.isSet(busyOpt)) {
    const QByteArray b = parser.value(busyOpt).toLatin1();
    sim.busyLetter = b.isEmpty() ? '\0' : b.at(0);
  }
  // toInt() returns 0 for text that is not a number, so "--split-ms abc" leaves answers unsplit.
  if (parser.isSet(splitOpt))
    sim.faults.splitDelayMs = parser.value(splitOpt).toInt();
  // These fields are set whether or not their option is given. An absent option yields an empty
  // value, which leaves the garbage, the skip letters and the unasked frame off.
  sim.faults.garbage = parser.value(garbageOpt).toLatin1();
  sim.faults.unknownFrames = parser.isSet(unknownOpt);
  if (parser.isSet(dropOpt))
    sim.faults.dropAnswers = parser.value(dropOpt).toInt();
  sim.faults.skipNextOf = parser.value(skipOpt).toLatin1();
  sim.faults.unasked = parser.value(unaskedOpt).toLatin1();
  if (parser.isSet(hangOpt))
    sim.faults.hangUpAfterFrames = parser.value(hangOpt).toInt();
  const QString link = parser.value(linkOpt);

  // Start-up and every reopen after a hang-up share this lambda. It opens a new pseudo-terminal,
  // prints its path and points the link at it. It returns false when either the open or the link
  // fails.
  auto openLine = [&]() -> bool {
    if (!sim.Open()) {
      std::fprintf(stderr, "r7310-sim: no pseudo-terminal available\n");
      return false;
    }
    Say(sim.SlavePath());
    if (!link.isEmpty() && !MakeLink(link, sim.SlavePath())) {
      std::fprintf(stderr, "r7310-sim: cannot make the link %s\n", link.toLocal8Bit().constData());
      return false;
    }
    return true;
  };
  if (!openLine())
    return 1;

  if (parser.isSet(verboseOpt)) {
    QObject::connect(&sim, &InstrumentSim::frameReceived, &app, [](const QByteArray &frame) {
      std::fprintf(stderr, "r7310-sim: <- %s\n", frame.constData());
    });
  }
  // The simulator keeps its readings and faults across the hang-up. If the reopen 2 s later fails,
  // the loop ends with exit code 1.
  QObject::connect(&sim, &InstrumentSim::hungUp, &app, [&] {
    std::fprintf(stderr, "r7310-sim: line hung up\n");
    QTimer::singleShot(2000, &app, [&] {
      if (!openLine())
        QCoreApplication::exit(1);
    });
  });

  // SIGINT and SIGTERM end the loop, so that the link is removed on the way out.
  if (::pipe(g_signalPipe) == 0) {
    // The notifier belongs to app. Its activation quits the loop, and the link is then removed
    // below, after exec() returns.
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // SIGHUP also ends the loop the same way.
    std::signal(SIGHUP, OnSignal);
  }
  // rc is 0 after a quit caused by a signal, and 1 after a failed reopen.
  const int rc = QCoreApplication::exec();
  if (!link.isEmpty())
    QFile::remove(link);
  return rc;
}
