#include "link/MeasurementCycle.h"

#include "app/MainModel.h"
#include "link/Frames.h"
#include "link/ValueText.h"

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

void MeasurementCycle::ButtonStartClick() {
  if (m_.view.CheckPeriod)
    m_.periodic.StartPeriodic();
  if (m_.view.RadIzmInd)
    StartKind = KindRL;
  if (m_.view.RadIzmR)
    StartKind = KindR;
  if (m_.view.RadIzmU)
    StartKind = KindU;
  StartRequested = true;
}

void MeasurementCycle::ReadTimerTimer() {
  if (inTick_)
    return;
  const TickGuard guard(inTick_);
  ReadAnswers();
  if (!CmdSent)
    SendCommand('&');
  if (m_.periodic.PerActive)
    m_.periodic.ShowPeriodicLeft();
}

void MeasurementCycle::SendCommand(char letter) {
  CmdSent = true;
  if (!m_.link.PortOpened || !m_.link.PortHandle) {
    m_.view.SetStatus(0, QStringLiteral("Порт закрыт"));
    return;
  }
  const QByteArray frame = Frames::CommandFrame(letter);
  if (!m_.link.PortHandle->Write(frame, SerialLink::WriteTimeoutMs(Frames::CommandSize))) {
    m_.link.ClosePort(); // shows the closed port before the box opens
    m_.ui.Error(QStringLiteral("Проверьте соединение с прибором"));
  }
}

void MeasurementCycle::ReadAnswers() {
  if (m_.link.PortOpened && m_.link.PortHandle)
    RxBuf.Append(m_.link.PortHandle->ReadAvailable());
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
  const bool wasOpen = m_.link.PortOpened;
  for (const Frames::Answer &a : scan.answers) {
    if (wasOpen && !m_.link.PortOpened)
      break;
    HandleAnswer(a.letter, a.value);
  }
}

void MeasurementCycle::HandleAnswer(char letter, qint64 value) {
  switch (letter) {
  case '*':
    Ready();
    return;
  case 's':
    Begun(KindR, QStringLiteral("Идет измерение сопротивления"));
    return;
  case 't':
    Begun(KindRL, QStringLiteral("Идет измерение сопротивления с индуктивностью "));
    return;
  case 'w':
  case 'v':
  case '#':
  case 'y':
    break;
  default:
    return; // not an answer of the instrument: skipped
  }
  // Ten digits can exceed the 32 bits a reading is kept in. Such a value is no
  // reading the instrument can give: the frame is taken for damaged and not
  // acted on (no wrapped, wrong-signed number is ever shown or stored), and
  // panel 0 says so. The cycle stays where it was, as with a lost answer.
  if (!Frames::FitsReading(value)) {
    m_.view.SetStatus(0, QStringLiteral("Неверное значение в ответе прибора"));
    return;
  }
  const auto v = static_cast<qint32>(value);
  switch (letter) {
  case 'w':
    Resistance(v);
    break;
  case 'v':
    Current(v);
    break;
  case '#':
    Voltage(v);
    break;
  default:
    SerialNumber(v);
    break;
  }
}

void MeasurementCycle::Ready() {
  MainView &view = m_.view;
  if (!m_.link.DevConnected) {
    view.ButtonStart.enabled = true;
    view.StatusPanel[0] = QStringLiteral("Прибор подключен");
    view.StatusPanel[1] = QStringLiteral("Подкл");
    m_.dialog.LabInformCon.text = QStringLiteral("Прибор подключен");
    m_.dialog.Changed();
    view.Changed();
    // Marked connected before "y" goes out, so that a failed write, which
    // closes the port, leaves the link not connected, and the instrument is
    // announced anew after the port is reopened.
    m_.link.DevConnected = true;
    StartRequested = false;
    SendCommand('y');
    if (!m_.link.PortOpened)
      return; // the write failed: nothing more goes out on this answer
  }
  if (StartRequested) {
    StartRequested = false;
    SendCommand(StartKind == KindR ? 's' : (StartKind == KindRL ? 't' : '#'));
  }
  if (Measuring) {
    Measuring = false;
    TekRec.Time = m_.clock.LocalTime();
    TekRec.Valid = true;
    view.LabTekTime.text = TimeText(TekRec.Time);
    if (!m_.periodic.PerActive)
      view.ButtonStart.enabled = true;
    if (m_.reports.RepOpened)
      view.ButAddTek.enabled = true;
    view.Changed();
    SendCommand('w');
    if (!m_.link.PortOpened) {
      // "w" did not go out: the measurement counts as still in progress, so
      // the first "*" after the port is reopened asks for its values again
      // instead of losing them.
      Measuring = true;
      return;
    }
    view.LabTekType.text = TekRec.Kind == KindR
                               ? QStringLiteral("Измерение сопротивления")
                               : QStringLiteral("Измерение сопротивления с индуктивностью");
    view.StatusPanel[0] = QStringLiteral("Измерение завершено");
    view.Changed();
    m_.periodic.NextPeriodic();
  }
}

void MeasurementCycle::Begun(quint8 kind, const QString &status) {
  m_.view.ButtonStart.enabled = false;
  Measuring = true;
  ShiftToPrevious();
  m_.view.StatusPanel[0] = status;
  TekRec.Kind = kind;
  m_.view.Changed();
}

void MeasurementCycle::Resistance(qint32 raw) {
  SendCommand('v');
  const ValueText::Scaled r = ValueText::Scale(raw);
  m_.view.LabTekR.visible = true;
  TekRec.RRaw = r.raw;
  TekRec.R = r.value;
  TekRec.RUnit = r.unit;
  m_.view.LabTekR.text = ValueText::ResistanceLabel(r);
  m_.view.Changed();
}

void MeasurementCycle::Current(qint32 raw) {
  const ValueText::Scaled i = ValueText::Scale(raw);
  m_.view.LabTekI.visible = true;
  TekRec.IRaw = i.raw;
  TekRec.I = i.value;
  TekRec.IUnit = i.unit;
  m_.view.LabTekI.text = ValueText::CurrentLabel(i);
  m_.view.Changed();
  if (m_.view.CheckAutoAdd)
    m_.reports.AddRecord(1);
}

void MeasurementCycle::Voltage(qint32 u) {
  MainView &view = m_.view;
  ShiftToPrevious();
  m_.periodic.NextPeriodic();
  view.LabTekR.visible = true;
  TekRec.Kind = KindU;
  view.LabTekType.text = QStringLiteral("Измерение напряжения");
  TekRec.U = u;
  view.LabTekR.text = ValueText::VoltageLabel(u);
  view.LabTekI.text = QString();
  TekRec.Time = m_.clock.LocalTime();
  view.LabTekTime.text = TimeText(TekRec.Time);
  view.Changed();
  if (view.CheckAutoAdd)
    m_.reports.AddRecord(1);
}

void MeasurementCycle::SerialNumber(qint32 number) {
  const QString text = QString::number(number);
  m_.view.SetStatus(3, text);
  m_.dialog.LabSerNum.text = text;
  m_.dialog.Changed();
}

void MeasurementCycle::ShiftToPrevious() {
  MainView &view = m_.view;
  PrevRec = TekRec;
  view.LabPrevType.text = view.LabTekType.text;
  view.LabPrevI.text = view.LabTekI.text;
  view.LabPrevR.text = view.LabTekR.text;
  view.LabPrevTime.text = view.LabTekTime.text;
  view.LabTekType.text = QStringLiteral("Идет измерение");
  view.LabTekI.text = QString();
  view.LabTekR.text = QString();
  view.LabTekTime.text = QString();
  view.LabPrevI.visible = view.LabTekI.visible;
  view.LabPrevR.visible = view.LabTekR.visible;
  if (PrevRec.Valid && m_.reports.RepOpened)
    view.ButAddPrev.enabled = true;
}
