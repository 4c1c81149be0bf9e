#include "link/MeasurementCycle.h"

#include "link/Frames.h"
#include "link/SerialLink.h"

namespace {
// Marks a tick as running for as long as it runs, also when it ends by an exception.
class TickGuard {
public:
  explicit TickGuard(bool &flag) : flag_(flag) { flag_ = true; }
  ~TickGuard() { flag_ = false; }
  TickGuard(const TickGuard &) = delete;
  TickGuard &operator=(const TickGuard &) = delete;

private:
  bool &flag_;
};
} // namespace

MeasurementCycle::MeasurementCycle(SerialLink &link, Clock &clock) : link_(link), clock_(clock) {}

void MeasurementCycle::RequestStart(MeasureKind kind) {
  StartKind = kind;
  StartRequested = true;
}

void MeasurementCycle::ReadTimerTimer() {
  if (inTick_)
    return;
  const TickGuard guard(inTick_);
  ReadAnswers();
  if (!CmdSent)
    SendCommand(Frames::Letter::Poll);
  Q_EMIT ticked();
}

void MeasurementCycle::SendCommand(char letter) {
  CmdSent = true;
  if (!link_.Ready()) {
    Q_EMIT sentWithoutPort();
    return;
  }
  const QByteArray frame = Frames::CommandFrame(letter);
  if (!link_.PortHandle->Write(frame, SerialLink::WriteTimeoutMs(Frames::CommandSize))) {
    link_.ClosePort(); // the closed port shows before the operator is told
    Q_EMIT lineFailed();
  }
}

void MeasurementCycle::ReadAnswers() {
  if (link_.Ready())
    RxBuf.Append(link_.PortHandle->ReadAvailable());
  CmdSent = false;
  // Whatever the scan took is dropped before any frame is acted on: a frame
  // is acted on once, even when an incomplete frame stays behind it for the
  // next read, and even when acting on it opens a message box.
  const Frames::ScanResult scan = Frames::ScanAnswers(RxBuf.Data(), RxBuf.Count());
  RxBuf.Consume(scan.consumed);
  // A failed write closes the port. The frames after the one that failed are
  // not acted on: they would announce an instrument on a closed port, or end a
  // measurement whose values can no longer be asked for. The stage reached
  // stays, so the cycle goes on after the port is reopened.
  const bool wasOpen = link_.PortOpened;
  for (const Frames::Answer &a : scan.answers) {
    if (wasOpen && !link_.PortOpened)
      break;
    HandleAnswer(a.letter, a.value);
  }
}

void MeasurementCycle::HandleAnswer(char letter, qint64 value) {
  namespace L = Frames::Letter;
  switch (letter) {
  case L::Ready:
    Ready();
    return;
  case L::StartR:
    Begun(MeasureKind::R);
    return;
  case L::StartRL:
    Begun(MeasureKind::RL);
    return;
  case L::Resistance:
  case L::Current:
  case L::Voltage:
  case L::SerialNumber:
    break;
  default:
    return; // not an answer of the instrument: skipped
  }
  // Ten digits can exceed the 32 bits a reading is kept in. Such a value is no
  // reading the instrument can give: the frame is taken for damaged and not
  // acted on (no wrapped, wrong-signed number is ever shown or stored). The
  // cycle stays where it was, as with a lost answer.
  if (!Frames::FitsReading(value)) {
    Q_EMIT invalidValue(letter);
    return;
  }
  const auto v = static_cast<qint32>(value);
  switch (letter) {
  case L::Resistance:
    Resistance(v);
    break;
  case L::Current:
    Current(v);
    break;
  case L::Voltage:
    Voltage(v);
    break;
  default:
    Q_EMIT serialNumberArrived(v);
    break;
  }
}

void MeasurementCycle::Ready() {
  if (!link_.DevConnected) {
    Q_EMIT contacted();
    // Marked connected before "y" goes out, so that a failed write, which
    // closes the port, leaves the link not connected, and the instrument is
    // announced anew after the port is reopened.
    link_.DevConnected = true;
    StartRequested = false; // a start requested before first contact is dropped
    SendCommand(Frames::Letter::SerialNumber);
    if (!link_.PortOpened)
      return; // the write failed: nothing more goes out on this answer
  }
  if (StartRequested) {
    StartRequested = false;
    SendCommand(StartKind == MeasureKind::R    ? Frames::Letter::StartR
                : StartKind == MeasureKind::RL ? Frames::Letter::StartRL
                                               : Frames::Letter::Voltage);
  }
  if (Measuring) {
    Measuring = false;
    TekRec.Time = clock_.LocalTime();
    TekRec.Valid = true;
    Q_EMIT resultTimed(TekRec);
    SendCommand(Frames::Letter::Resistance);
    if (!link_.PortOpened) {
      // "w" did not go out: the measurement counts as still in progress, so
      // the first "*" after the port is reopened asks for its values again
      // instead of losing them.
      Measuring = true;
      return;
    }
    Q_EMIT measurementCompleted(TekRec);
  }
}

void MeasurementCycle::Begun(MeasureKind kind) {
  Measuring = true;
  ShiftToPrevious();
  TekRec.Kind = kind;
  Q_EMIT measurementBegun(kind);
}

void MeasurementCycle::Resistance(qint32 raw) {
  SendCommand(Frames::Letter::Current);
  const ValueText::Scaled r = ValueText::Scale(raw);
  TekRec.RRaw = r.raw;
  TekRec.R = r.value;
  TekRec.RUnit = r.unit;
  Q_EMIT resistanceArrived(r);
}

void MeasurementCycle::Current(qint32 raw) {
  const ValueText::Scaled i = ValueText::Scale(raw);
  TekRec.IRaw = i.raw;
  TekRec.I = i.value;
  TekRec.IUnit = i.unit;
  Q_EMIT currentArrived(i);
  Q_EMIT resultReady(TekRec);
}

void MeasurementCycle::Voltage(qint32 u) {
  ShiftToPrevious();
  TekRec.Kind = MeasureKind::U;
  TekRec.U = u;
  TekRec.Time = clock_.LocalTime();
  Q_EMIT measurementCompleted(TekRec);
  Q_EMIT resultReady(TekRec);
}

void MeasurementCycle::ShiftToPrevious() {
  PrevRec = TekRec;
  Q_EMIT shiftedToPrevious(PrevRec);
}
