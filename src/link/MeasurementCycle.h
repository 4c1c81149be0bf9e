#pragma once
// The measurement cycle: the poll tick, the instrument's frame protocol and
// the answers of the instrument.
//
// Each ReadTimer tick reads what the instrument has sent, acts on every
// complete answer frame in the order received, and polls with "&" if acting
// sent nothing. The start command goes out at the instrument's next "*" answer
// after a start was requested (by "ИЗМЕРИТЬ" or the periodic series).
//
// An answer is acted on only when it answers a command of ours asked within
// the last few ticks and not yet answered ("*" a poll, "s" an "s", "w" a "w",
// ...); anything else is noise and is dropped (and counted). A result is
// complete only when every answer it needs has arrived: "w" and "v" for R and
// R+L, "#" for U. An awaited answer that does not come, or comes damaged, is
// asked for again at the next poll (an answer still arriving, half a frame in
// the buffer, is given a tick or two more), a few times; then the measurement
// is abandoned with nothing stored. A measurement interrupted by the loss of the line is abandoned
// too: it is never completed by what a reopened line says.
//
// The cycle takes only the port and the clock. What happens is announced as
// signals, in the order it happens; the display, the report, the periodic
// series and the settings dialog subscribe.
#include "base/Clock.h"
#include "link/MeasurementRecord.h"
#include "link/ReceiveBuffer.h"
#include "link/ValueText.h"

#include <QObject>
#include <QtGlobal>
#include <array>

class SerialLink;

class MeasurementCycle : public QObject {
  Q_OBJECT
public:
  MeasurementCycle(SerialLink &link, Clock &clock);

  // The current and the previous measurement.
  MeasurementRecord TekRec;
  MeasurementRecord PrevRec;
  // Kind to start and whether a start goes out at the next "*".
  MeasureKind StartKind = MeasureKind::R;
  bool StartRequested = false;
  // An R or R+L measurement is in progress at the instrument.
  bool Measuring = false;
  // The command whose answer completes the step in progress ("w" or "v" of an
  // R or R+L result, "#" of a voltage), 0 when none is awaited; and how often
  // it was asked for again.
  char Awaiting = 0;
  int Reasks = 0;
  static constexpr int kMaxReasks = 3;
  // An answer is waited for this many ticks after its question; a later one is
  // taken for noise.
  static constexpr quint64 kAnswerTicks = 6;
  // Answers that answered no command of ours, dropped since start-up.
  int UnaskedAnswers = 0;
  // Ticks in a row whose read brought no answer frame at all. After
  // kSilentTicks such ticks spanning kSilentMs (six polls of 500 ms) a
  // connected instrument counts as not answering.
  int SilentTicks = 0;
  static constexpr int kSilentTicks = 6;
  static constexpr quint32 kSilentMs = 3000;

  // Received bytes not yet consumed.
  ReceiveBuffer RxBuf;
  // A command was sent (or attempted) since the last read.
  bool CmdSent = false;

  // Requests a start of this kind at the next "*"; nothing is sent here.
  void RequestStart(MeasureKind kind);
  // Requests a start of the kind chosen last.
  void RequestStart() { StartRequested = true; }

  // ReadTimer: read and act on the answers, poll if nothing was sent. A tick
  // that arrives while another is still running (a message box opened inside
  // it keeps the event loop going) is skipped.
  void ReadTimerTimer();
  bool InTick() const { return inTick_; }

  // Writes one command frame. With the port closed, only says so; a failed or
  // timed-out write closes the port and says the line failed.
  void SendCommand(char letter);
  // Reads what has arrived and acts on each complete answer frame.
  void ReadAnswers();
  // Acts on one answer frame.
  void HandleAnswer(char letter, qint64 value);
  // Moves the current measurement to the previous one.
  void ShiftToPrevious();

  // Why a measurement ended without a result.
  enum class Abandon { NoAnswer, LineLost };

Q_SIGNALS:
  // A command was to go out while no port is open.
  void sentWithoutPort();
  // The device went away, or a command could not be written: the port has
  // been closed and the link tries to reopen it.
  void lineFailed();
  // The connected instrument gave no answer at all for kSilentTicks ticks; the
  // port stays open and the polls go on. Its next "*" is a new contact.
  void instrumentSilent();
  // The first "*" since the port was opened: the instrument is there. The
  // serial number is asked for right after.
  void contacted();
  void serialNumberArrived(qint32 number);
  // An answer's value field cannot be a reading: the frame was not acted on.
  void invalidValue(char letter);
  // The current measurement became the previous one (the record as copied).
  void shiftedToPrevious(const MeasurementRecord &previous);
  // The instrument began an R or R+L measurement.
  void measurementBegun(MeasureKind kind);
  // An R or R+L measurement ended at the instrument: its time is taken; its
  // values are asked for next.
  void resultTimed(const MeasurementRecord &record);
  // The instrument finished a measurement and its result is whole (R or R+L
  // with resistance and current, U with its voltage); the record is valid.
  void measurementCompleted(const MeasurementRecord &record);
  // Values as they arrive, scaled to their display units.
  void resistanceArrived(const ValueText::Scaled &r);
  void currentArrived(const ValueText::Scaled &i);
  // A result is whole: R or R+L with its current, U with its voltage. This is
  // the record a report row is made from.
  void resultReady(const MeasurementRecord &record);
  // A measurement ended without a result; nothing of it is kept as valid.
  void measurementAbandoned(MeasurementCycle::Abandon why);
  // A tick has ended.
  void ticked();

private:
  // The letter of the command an answer letter answers.
  static char RequestOf(char answer);
  // The answer answers a command asked within the last kAnswerTicks ticks; the
  // command is then taken as answered.
  bool Asked(char answer);
  // Sends a command whose answer completes the step in progress.
  void Await(char letter);
  void Drop(MeasurementCycle::Abandon why);
  // The line was closed or opened: nothing received or asked before counts.
  void ForgetLine();
  // The port's device is gone: the line is closed and the loss announced.
  void LineLost();
  // Counts a tick without an answer; at kSilentTicks the instrument is let go.
  void CountSilence(bool answered);

  void Ready();
  void Begun(MeasureKind kind);
  void Resistance(qint32 raw);
  void Current(qint32 raw);
  void Voltage(qint32 u);

  SerialLink &link_;
  Clock &clock_;
  bool inTick_ = false;
  // The tick in which each command letter was last asked and not yet
  // answered (0: not waiting for it).
  std::array<quint64, 256> askedAt_{};
  // Ticks the awaited answer was given while half of a frame was pending.
  int waits_ = 0;
  // Ticks since start-up, and the tick in which the awaited command went out.
  quint64 tickNo_ = 0;
  quint64 awaitTick_ = 0;
  // The instrument has answered once since start-up: a start requested before
  // that is dropped; one requested while a line was lost later is kept.
  bool contactedOnce_ = false;
  // The tick counter when the line last brought an answer (or was opened).
  quint32 heardAt_ = 0;
};
