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

namespace L = Frames::Letter;
} // namespace

MeasurementCycle::MeasurementCycle(SerialLink &link, Clock &clock) : link_(link), clock_(clock) {
  // A line that closes takes the measurement in progress with it; bytes and
  // questions of an old line never mix with a new one.
  connect(&link_, &SerialLink::closed, this, [this] {
    ForgetLine();
    if (Measuring || Awaiting != 0)
      Drop(Abandon::LineLost);
  });
  connect(&link_, &SerialLink::opened, this, &MeasurementCycle::ForgetLine);
}

void MeasurementCycle::RequestStart(MeasureKind kind) {
  StartKind = kind;
  StartRequested = true;
}

void MeasurementCycle::ForgetLine() {
  RxBuf.Clear();
  askedAt_.fill(0);
  waits_ = 0;
  SilentTicks = 0;
  heardAt_ = clock_.TickCount();
}

void MeasurementCycle::LineLost() {
  link_.LoseLine(); // the closed port shows before the operator is told
  Q_EMIT lineFailed();
}

void MeasurementCycle::CountSilence(bool answered) {
  if (answered || !link_.Ready()) {
    SilentTicks = 0;
    heardAt_ = clock_.TickCount();
    return;
  }
  if (SilentTicks < kSilentTicks)
    ++SilentTicks;
  // Both: late ticks of a busy event loop are no silence of the instrument,
  // and neither are many quick ticks.
  if (SilentTicks < kSilentTicks || clock_.TickCount() - heardAt_ < kSilentMs ||
      !link_.DevConnected)
    return;
  // The port is still open but nothing comes back (a cable pulled at the
  // instrument's end of an adapter, the instrument off): what it was doing is
  // lost, and its next answer is a new contact (serial number asked again).
  link_.DevConnected = false;
  SilentTicks = 0;
  if (Measuring || Awaiting != 0)
    Drop(Abandon::LineLost);
  Q_EMIT instrumentSilent();
}

void MeasurementCycle::ReadTimerTimer() {
  if (inTick_)
    return;
  const TickGuard guard(inTick_);
  ++tickNo_;
  ReadAnswers();
  // The awaited answer did not come in this read (or came damaged): ask again,
  // a few times, then give the measurement up. Half a frame in the buffer may
  // be that answer still arriving: it gets a tick or two more.
  if (Awaiting != 0 && awaitTick_ != tickNo_ && link_.Ready()) {
    if (RxBuf.Count() > 0 && waits_ < 2) {
      ++waits_;
    } else if (Reasks < kMaxReasks) {
      ++Reasks;
      Await(Awaiting);
    } else {
      Drop(Abandon::NoAnswer);
    }
  }
  if (!CmdSent)
    SendCommand(L::Poll);
  Q_EMIT ticked();
}

void MeasurementCycle::SendCommand(char letter) {
  CmdSent = true;
  if (!link_.Ready()) {
    Q_EMIT sentWithoutPort();
    return;
  }
  const QByteArray frame = Frames::CommandFrame(letter);
  askedAt_[static_cast<unsigned char>(letter)] = tickNo_ + 1; // 0 stays "not asked"
  if (!link_.PortHandle->Write(frame, SerialLink::WriteTimeoutMs(Frames::CommandSize)))
    LineLost();
}

void MeasurementCycle::Await(char letter) {
  Awaiting = letter;
  awaitTick_ = tickNo_;
  waits_ = 0;
  SendCommand(letter);
}

void MeasurementCycle::Drop(Abandon why) {
  Measuring = false;
  Awaiting = 0;
  Reasks = 0;
  Q_EMIT measurementAbandoned(why);
}

char MeasurementCycle::RequestOf(char answer) {
  return answer == L::Ready ? L::Poll : answer;
}

bool MeasurementCycle::Asked(char answer) {
  quint64 &at = askedAt_[static_cast<unsigned char>(RequestOf(answer))];
  const bool asked = at != 0 && tickNo_ + 1 - at <= kAnswerTicks;
  at = 0;
  return asked;
}

void MeasurementCycle::ReadAnswers() {
  CmdSent = false;
  if (link_.Ready()) {
    RxBuf.Append(link_.PortHandle->ReadAvailable());
    if (link_.PortHandle->Gone()) {
      // Unplugged or hung up: what came before the loss belongs to a line
      // that is gone, and is not acted on.
      LineLost();
      return;
    }
  }
  // Whatever the scan took is dropped before any frame is acted on: a frame
  // is acted on once, even when an incomplete frame stays behind it for the
  // next read, and even when acting on it opens a message box.
  const Frames::ScanResult scan = Frames::ScanAnswers(RxBuf.Data(), RxBuf.Count());
  RxBuf.Consume(scan.consumed);
  // A failed write closes the port. The frames after the one that failed are
  // not acted on: they were read from a line that is gone.
  const bool wasOpen = link_.PortOpened;
  CountSilence(!scan.answers.isEmpty());
  for (const Frames::Answer &a : scan.answers) {
    if (wasOpen && !link_.PortOpened)
      break;
    HandleAnswer(a.letter, a.digits ? a.value : Frames::kInvalidField);
  }
}

void MeasurementCycle::HandleAnswer(char letter, qint64 value) {
  switch (letter) {
  case L::Ready:
  case L::StartR:
  case L::StartRL:
  case L::Resistance:
  case L::Current:
  case L::Voltage:
  case L::SerialNumber:
    break;
  default:
    return; // not an answer of the instrument: skipped
  }
  // An answer to nothing we asked (noise that looks like a frame, a late
  // duplicate) is never shown, stored or added.
  const bool awaited = letter == Awaiting;
  const bool valueAwaited = letter == L::Resistance || letter == L::Current || letter == L::Voltage;
  if (!Asked(letter) || (valueAwaited && !awaited)) {
    ++UnaskedAnswers;
    return;
  }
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
  default:
    break;
  }
  // Ten digits can exceed the 32 bits a reading is kept in, and a byte that is
  // not a digit is line noise. Such a value is no reading the instrument can
  // give: the frame is not acted on (no wrapped or made-up number is ever
  // shown or stored) and counts as an answer that did not come.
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
    // A start requested before the instrument ever answered is dropped; one
    // requested while a lost line was away (a series' next start) is kept.
    if (!contactedOnce_)
      StartRequested = false;
    contactedOnce_ = true;
    SendCommand(L::SerialNumber);
    if (!link_.PortOpened)
      return; // the write failed: nothing more goes out on this answer
  }
  if (StartRequested) {
    StartRequested = false;
    if (StartKind == MeasureKind::U) {
      Reasks = 0;
      Await(L::Voltage);
    } else {
      SendCommand(StartKind == MeasureKind::R ? L::StartR : L::StartRL);
    }
    if (!link_.PortOpened) {
      // The start could not be written: it is kept for the instrument's next
      // "*" once the line is back (a series would wait for it for ever).
      StartRequested = true;
      return;
    }
  }
  if (Measuring) {
    Measuring = false;
    TekRec.Time = clock_.LocalTime();
    Q_EMIT resultTimed(TekRec);
    Reasks = 0;
    Await(L::Resistance);
  }
}

void MeasurementCycle::Begun(MeasureKind kind) {
  Measuring = true;
  ShiftToPrevious();
  TekRec.Kind = kind;
  // The record now belongs to a measurement in progress: not a result until
  // its values are in.
  TekRec.Valid = false;
  Q_EMIT measurementBegun(kind);
}

void MeasurementCycle::Resistance(qint32 raw) {
  const ValueText::Scaled r = ValueText::Scale(raw);
  TekRec.RRaw = r.raw;
  TekRec.R = r.value;
  TekRec.RUnit = r.unit;
  Q_EMIT resistanceArrived(r);
  // Asked after the resistance is in: a write that fails abandons the
  // measurement, and nothing of it is announced after that.
  Reasks = 0;
  Await(L::Current);
}

void MeasurementCycle::Current(qint32 raw) {
  Awaiting = 0;
  Reasks = 0;
  const ValueText::Scaled i = ValueText::Scale(raw);
  TekRec.IRaw = i.raw;
  TekRec.I = i.value;
  TekRec.IUnit = i.unit;
  TekRec.Valid = true;
  Q_EMIT currentArrived(i);
  Q_EMIT measurementCompleted(TekRec);
  Q_EMIT resultReady(TekRec);
}

void MeasurementCycle::Voltage(qint32 u) {
  Awaiting = 0;
  Reasks = 0;
  ShiftToPrevious();
  TekRec.Kind = MeasureKind::U;
  TekRec.U = u;
  TekRec.Time = clock_.LocalTime();
  TekRec.Valid = true;
  Q_EMIT measurementCompleted(TekRec);
  Q_EMIT resultReady(TekRec);
}

void MeasurementCycle::ShiftToPrevious() {
  PrevRec = TekRec;
  Q_EMIT shiftedToPrevious(PrevRec);
}
