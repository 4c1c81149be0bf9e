#pragma once
// A simulated micro-ohmmeter 7310 on a pseudo-terminal. It speaks the
// instrument's wire protocol: 14-byte command frames in, 12-byte answer frames
// out ("~", the answer letter, ten decimal digits).
//
//   "&" poll       "*" when idle; during a measurement the busy frame (or nothing)
//   "y"            the serial number
//   "s" / "t"      acknowledged with "s" / "t", then a measurement of measureMs
//   "w"            the resistance field;  "v" the current field;  "#" the voltage field
//   anything else  no answer
// Value fields are sent as they are set: any ten bytes, digits or not.
//
// It runs on the thread that creates it, driven by the event loop (a socket
// notifier on the master side and timers), so tests run it beside the program
// in one thread. Faults can be switched on at any time; a log keeps every
// command frame received.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

class InstrumentSim : public QObject {
  Q_OBJECT
public:
  explicit InstrumentSim(QObject *parent = nullptr);
  ~InstrumentSim() override;

  // Readings, as raw ten-character value fields (any bytes: any field can be played).
  QByteArray serialField = "0000004567";
  QByteArray resistanceField = "0000012567";
  QByteArray currentField = "0000002000";
  QByteArray voltageField = "0000000012";
  // How long a resistance measurement takes.
  int measureMs = 1500;
  // The answer to a poll during a measurement: a frame with this letter, or
  // none at all when 0.
  char busyLetter = 'b';

  struct Faults {
    // Each answer is written in two parts, the rest splitDelayMs after the first 5 bytes.
    int splitDelayMs = 0;
    // Written before each answer.
    QByteArray garbage;
    // A frame with an unknown letter ("~q0000000000") before each answer.
    bool unknownFrames = false;
    // The next n answers are not sent (the commands still take effect).
    int dropAnswers = 0;
    // The next answer with each of these letters is not sent (once per letter).
    QByteArray skipNextOf;
    // Written after each answer: a frame nobody asked for (e.g. "~#0000001234").
    QByteArray unasked;
    // After this many command frames in all, the line is hung up (the frame
    // that reaches the count is not answered); -1 never.
    int hangUpAfterFrames = -1;
  };
  Faults faults;

  // Opens a new pseudo-terminal (the instrument keeps its state across a
  // hang-up and a new open). False when the system has none to give.
  bool Open();
  // Hangs the line up: the program's port sees the far end gone.
  void HangUp();
  bool IsOpen() const { return master_ >= 0; }
  // The device the program opens.
  QString SlavePath() const { return slavePath_; }
  bool IsMeasuring() const { return measuring_; }

  // Every command frame received, in order, and just their letters.
  const QList<QByteArray> &Received() const { return received_; }
  QByteArray ReceivedLetters() const;
  void ClearLog() { received_.clear(); }

  // Writes raw bytes to the line as they are (for tests).
  void WriteRaw(const QByteArray &bytes);

Q_SIGNALS:
  void frameReceived(const QByteArray &frame);
  void hungUp();

private:
  void OnReadable();
  void OnFrame(const QByteArray &frame);
  void Answer(char letter, const QByteArray &field);
  void Send(const QByteArray &bytes);
  void FlushTail();
  void CloseFds();

  int master_ = -1;
  int holder_ = -1; // our own hold on the slave side, so the master never sees EIO
  QString slavePath_;
  QSocketNotifier *notifier_ = nullptr;
  QByteArray input_;
  QList<QByteArray> received_;
  bool measuring_ = false;
  QTimer measureTimer_;
  // Bytes held back by a split answer, and whatever was answered meanwhile.
  QByteArray tail_;
  QTimer tailTimer_;
};
