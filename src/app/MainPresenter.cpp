/*
 * Turns the signals of the link, the measurement cycle, the reports, the series and the device
 * search into texts, visibility and enabling on the main view and the settings dialog. The
 * constructor makes all the connections, so no signal emitted before it runs is shown. Two fields
 * carry state from one signal to another. holdNoPortText_ keeps an open failure or a lost line in
 * the status line instead of the closed-port notice. lastSerial_ remembers the instrument heard
 * before, so that a different one can be reported. Status field 0 carries messages, field 1 the
 * connection word, and field 3 the serial number.
 */
#include "app/MainPresenter.h"

#include "app/MainView.h"
#include "base/ModalUi.h"
#include "link/DeviceSearch.h"
#include "link/MeasurementCycle.h"
#include "link/SerialLink.h"
#include "periodic/Periodic.h"
#include "report/ReportLayout.h"
#include "report/Reports.h"
#include "settings/SettingsView.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
// The locale's long time format without its time zone part.
QString LongTimeFormat() {
  // In Qt time formats, "t" is the time zone. The pattern removes a space run before it, an
  // optional pair of brackets around it and any run of t's: for example, "HH:mm:ss t" becomes
  // "HH:mm:ss" and "H:mm:ss (t)" becomes "H:mm:ss".
  QString format = QLocale().timeFormat(QLocale::LongFormat);
  format.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
  // Trimming removes whitespace left over when the zone stood first.
  return format.trimmed();
}

// Only a permission failure gets more detail. When the device has a group, the text tells the
// operator to join that group and log in again; when the group is empty, the text just names the
// device.
QString OpenFailureText(const QString &device, PortDevice::OpenError error) {
  QString text = QStringLiteral("Невозможно открыть COM порт");
  if (error != PortDevice::OpenError::Permission)
    return text;
  const QString group = SerialLink::DeviceGroup(device);
  if (group.isEmpty())
    return text + QStringLiteral(" (нет доступа к %1)").arg(device);
  return text +
         QStringLiteral(" (нет доступа к %1: добавьте пользователя в группу %2 и войдите заново)")
             .arg(device, group);
}
} // namespace

MainPresenter::MainPresenter(MainView &view, SettingsView &dialog, ModalUi &ui,
                             const Sources &sources)
    : v_(view), d_(dialog), ui_(ui), s_(sources) {
  ConnectLink();
  ConnectCycle();
  ConnectReports();
  ConnectPeriodic();
  ConnectSearch();
}

// A lost line, a closed port and a silent instrument all come here. The reason goes into status
// field 0 and into the dialog's connection label, field 1 shows "Откл", and the serial number is
// cleared in field 3 and in the dialog.
void MainPresenter::Disconnected(const QString &why) {
  v_.SetStatus(0, why);
  v_.SetStatus(1, QStringLiteral("Откл"));
  d_.LabInformCon.SetText(why);
  v_.SetStatus(3, QString());
  d_.LabSerNum.SetText(QString());
}

void MainPresenter::ConnectLink() {
  connect(&s_.link, &SerialLink::openFailed, this,
          [this](const QString &device, PortDevice::OpenError error) {
            v_.SetStatus(0, OpenFailureText(device, error));
            // From here until opened, sentWithoutPort leaves this failure text in place instead of
            // writing "Порт закрыт" over it.
            holdNoPortText_ = true;
          });
  connect(&s_.link, &SerialLink::opened, this, [this] { holdNoPortText_ = false; });
  connect(&s_.link, &SerialLink::lost, this, [this] {
    Disconnected(QStringLiteral("Прибор отключен"));
    // The hold is set after Disconnected has written "Прибор отключен", so that later sends
    // without a port keep that text.
    holdNoPortText_ = true;
  });
  // closed leaves holdNoPortText_ as it was.
  connect(&s_.link, &SerialLink::closed, this,
          [this] { Disconnected(QStringLiteral("Порт закрыт")); });
}

void MainPresenter::ConnectCycle() {
  MeasurementCycle &c = s_.cycle;
  connect(&c, &MeasurementCycle::sentWithoutPort, this, [this] {
    if (!holdNoPortText_)
      v_.SetStatus(0, QStringLiteral("Порт закрыт"));
  });
  // The box does not hold the polls, a series or the reconnection: the
  // operator who comes back finds it over a link that has healed.
  connect(&c, &MeasurementCycle::lineFailed, this, [this] {
    ui_.Notice(QStringLiteral("Проверьте соединение с прибором"), QStringLiteral("Ошибка"),
               ModalUi::Icon::Error);
  });
  connect(&c, &MeasurementCycle::instrumentSilent, this,
          [this] { Disconnected(QStringLiteral("Прибор не отвечает")); });
  connect(&c, &MeasurementCycle::contacted, this, [this] {
    v_.ButtonStart.SetEnabled(true);
    v_.SetStatus(0, QStringLiteral("Прибор подключен"));
    v_.SetStatus(1, QStringLiteral("Подкл"));
    d_.LabInformCon.SetText(QStringLiteral("Прибор подключен"));
  });
  // lastSerial_ is 0 until the first serial number arrives, so the first instrument in a run never
  // triggers the different-instrument text. For example, 4567 followed by 4568 shows "№ 4568
  // вместо № 4567", and 4568 is then remembered.
  connect(&c, &MeasurementCycle::serialNumberArrived, this, [this](qint32 number) {
    const QString text = QString::number(number);
    v_.SetStatus(3, text);
    d_.LabSerNum.SetText(text);
    // Another instrument on the line than the one heard before in this run.
    if (lastSerial_ != 0 && number != lastSerial_)
      v_.SetStatus(0, QStringLiteral("Подключен другой прибор: № %1 вместо № %2")
                          .arg(text, QString::number(lastSerial_)));
    lastSerial_ = number;
  });
  connect(&c, &MeasurementCycle::invalidValue, this,
          [this] { v_.SetStatus(0, QStringLiteral("Неверное значение в ответе прибора")); });
  // The current labels are copied to the previous row before they are reset; in the other order,
  // the previous row would get the blank texts.
  connect(&c, &MeasurementCycle::shiftedToPrevious, this,
          [this](const MeasurementRecord &previous) {
            v_.LabPrevType.SetText(v_.LabTekType->text);
            v_.LabPrevI.SetText(v_.LabTekI->text);
            v_.LabPrevR.SetText(v_.LabTekR->text);
            v_.LabPrevTime.SetText(v_.LabTekTime->text);
            v_.LabTekType.SetText(QStringLiteral("Идет измерение"));
            v_.LabTekI.SetText(QString());
            v_.LabTekR.SetText(QString());
            v_.LabTekTime.SetText(QString());
            v_.LabPrevI.SetVisible(v_.LabTekI->visible);
            v_.LabPrevR.SetVisible(v_.LabTekR->visible);
            // Only a whole result can be added: an abandoned one moved here is none.
            v_.ButAddPrev.SetEnabled(previous.Valid && s_.reports.RepOpened);
          });
  // Any kind other than R gets the inductance text.
  connect(&c, &MeasurementCycle::measurementBegun, this, [this](MeasureKind kind) {
    v_.ButtonStart.SetEnabled(false);
    v_.ButAddTek.SetEnabled(false); // the latest record is not a result until it is whole
    v_.SetStatus(0, kind == MeasureKind::R
                        ? QStringLiteral("Идет измерение сопротивления")
                        : QStringLiteral("Идет измерение сопротивления с индуктивностью "));
  });
  connect(&c, &MeasurementCycle::resultTimed, this,
          [this](const MeasurementRecord &rec) { v_.LabTekTime.SetText(TimeText(rec.Time)); });
  // The add button needs both a whole result and an open report. A voltage result returns early:
  // Start is not enabled here and "Измерение завершено" is not shown.
  connect(&c, &MeasurementCycle::measurementCompleted, this, [this](const MeasurementRecord &rec) {
    if (s_.reports.RepOpened)
      v_.ButAddTek.SetEnabled(true);
    if (rec.Kind == MeasureKind::U) {
      v_.LabTekR.SetVisible(true);
      v_.LabTekType.SetText(QStringLiteral("Измерение напряжения"));
      v_.LabTekR.SetText(ValueText::VoltageLabel(rec.U));
      v_.LabTekI.SetText(QString());
      v_.LabTekTime.SetText(TimeText(rec.Time));
      return;
    }
    if (!s_.periodic.PerActive)
      v_.ButtonStart.SetEnabled(true);
    v_.LabTekType.SetText(rec.Kind == MeasureKind::R
                              ? QStringLiteral("Измерение сопротивления")
                              : QStringLiteral("Измерение сопротивления с индуктивностью"));
    v_.SetStatus(0, QStringLiteral("Измерение завершено"));
  });
  // Only NoAnswer has its own status text; any other reason leaves status field 0 as it was. Start
  // stays disabled while a series is active.
  connect(&c, &MeasurementCycle::measurementAbandoned, this, [this](MeasurementCycle::Abandon why) {
    if (why == MeasurementCycle::Abandon::NoAnswer)
      v_.SetStatus(0, QStringLiteral("Прибор не ответил: измерение не завершено"));
    if (!s_.periodic.PerActive)
      v_.ButtonStart.SetEnabled(true);
    // A voltage that never came changed nothing: the result before it
    // is still the latest, shown and addable. An R or R+L measurement
    // had begun: its partial values go.
    if (s_.cycle.TekRec.Valid)
      return;
    v_.LabTekType.SetText(QStringLiteral("Измерение не завершено"));
    v_.LabTekR.SetText(QString());
    v_.LabTekI.SetText(QString());
    v_.LabTekTime.SetText(QString());
    v_.ButAddTek.SetEnabled(false);
  });
  // Each arriving value also makes its label visible.
  connect(&c, &MeasurementCycle::resistanceArrived, this, [this](const ValueText::Scaled &r) {
    v_.LabTekR.Set(ValueText::ResistanceLabel(r), true);
  });
  connect(&c, &MeasurementCycle::currentArrived, this,
          [this](const ValueText::Scaled &i) { v_.LabTekI.Set(ValueText::CurrentLabel(i), true); });
}

// Opening a report enables the add buttons only for records that are whole. Show and Print need
// only the open report.
void MainPresenter::EnableAfterOpening() {
  if (s_.cycle.TekRec.Valid)
    v_.ButAddTek.SetEnabled(true);
  if (s_.cycle.PrevRec.Valid)
    v_.ButAddPrev.SetEnabled(true);
  v_.ButShow.SetEnabled(true);
  v_.ButtonPrint.SetEnabled(true);
}

// The caption is reset to "Просмотреть", because a report that was shown at the close would
// otherwise leave "Спрятать" on the button.
void MainPresenter::ResetReportGroup() {
  const QString none = QStringLiteral("нет");
  v_.LabRepName.SetText(none);
  v_.LabReportDate.SetText(none);
  v_.LabRepRecType.SetText(none);
  v_.LabRepRecDate.SetText(none);
  v_.LabRepRecTime.SetText(none);
  v_.LabRepRecI.SetVisible(false);
  v_.LabRepRecR.SetVisible(false);
  v_.ButAddTek.SetEnabled(false);
  v_.ButAddPrev.SetEnabled(false);
  v_.ButShow.SetEnabled(false);
  v_.ButtonPrint.SetEnabled(false);
  v_.ButShow.SetCaption(QStringLiteral("Просмотреть"));
}

void MainPresenter::ConnectReports() {
  Reports &r = s_.reports;
  connect(&r, &Reports::created, this, [this](const SystemTime &when) {
    v_.LabReportDate.SetText(DateText(when));
    v_.SetStatus(0, QStringLiteral("Отчет создан"));
    EnableAfterOpening();
  });
  // The report date shown is the file's modification date, in the locale's short format;
  // lastRecordRead fills the record group afterwards.
  connect(&r, &Reports::fileOpened, this, [this](const QString &path, const QDate &modified) {
    v_.LabReportDate.SetText(QLocale().toString(modified, QLocale::ShortFormat));
    v_.LabRepName.SetText(ReportLayout::BareFileName(path));
  });
  // Any kind text other than "R+L" and "U" is shown as R, including an empty one.
  connect(&r, &Reports::lastRecordRead, this, [this](const LastReportRecord &last) {
    if (last.kind == QLatin1String("R+L"))
      v_.LabRepRecType.SetText(QStringLiteral("Измерение R+L"));
    else if (last.kind == QLatin1String("U"))
      v_.LabRepRecType.SetText(QStringLiteral("Измерение U"));
    else
      v_.LabRepRecType.SetText(QStringLiteral("Измерение R"));
    if (last.kind == QLatin1String("U")) {
      // As the live display shows a voltage: no current.
      v_.LabRepRecI.Set(QString(), false);
      v_.LabRepRecR.Set(QStringLiteral("U = %1 %2").arg(last.value, last.unit), true);
    } else {
      v_.LabRepRecI.Set(QStringLiteral("I = %1 %2").arg(last.current, last.currentUnit), true);
      v_.LabRepRecR.Set(QStringLiteral("R = %1 %2").arg(last.value, last.unit), true);
    }
    // A date or a time that the cells do not hold shows as the cell's text.
    const QLocale locale;
    // When a cell does not hold a real date or time, its raw text is shown, so an odd cell is not
    // shown as blank.
    v_.LabRepRecDate.SetText(last.date.isValid() ? locale.toString(last.date, QLocale::ShortFormat)
                                                 : last.dateText);
    v_.LabRepRecTime.SetText(last.time.isValid() ? locale.toString(last.time, LongTimeFormat())
                                                 : last.timeText);
  });
  connect(&r, &Reports::opened, this, [this] {
    v_.SetStatus(0, QStringLiteral("Отчет открыт"));
    EnableAfterOpening();
  });
  // The record group copies the texts and visibility of the live labels instead of formatting rec
  // again, so it matches the main window exactly. Only the date is worked out from rec.Time.
  connect(&r, &Reports::recordAdding, this,
          [this](const MeasurementRecord &rec, RecordSource source) {
            const bool current = source == RecordSource::Current;
            const LabelState &labI = current ? *v_.LabTekI : *v_.LabPrevI;
            const LabelState &labR = current ? *v_.LabTekR : *v_.LabPrevR;
            const LabelState &labTime = current ? *v_.LabTekTime : *v_.LabPrevTime;
            v_.LabRepRecType.SetText(ReportLayout::RecordTypeText(rec.Kind));
            v_.LabRepRecI.Set(labI.text, labI.visible);
            v_.LabRepRecR.Set(labR.text, labR.visible);
            v_.LabRepRecTime.SetText(labTime.text);
            v_.LabRepRecDate.SetText(DateText(rec.Time));
          });
  // The name label changes only when the report was saved under a new path.
  connect(&r, &Reports::saved, this, [this](const QString &path, bool asNew) {
    v_.SetStatus(0, QStringLiteral("Отчет сохранен"));
    if (asNew)
      v_.LabRepName.SetText(ReportLayout::BareFileName(path));
  });
  connect(&r, &Reports::recovered, this,
          [this] { v_.SetStatus(0, QStringLiteral("Отчет восстановлен")); });
  connect(&r, &Reports::saveFailed, this,
          [this] { v_.SetStatus(0, QStringLiteral("Отчет не сохранен")); });
  connect(&r, &Reports::notOpen, this,
          [this] { v_.SetStatus(0, QStringLiteral("Сначала откройте отчет")); });
  connect(&r, &Reports::closed, this, [this] {
    v_.SetStatus(0, QStringLiteral("Отчет закрыт"));
    ResetReportGroup();
  });
  connect(&r, &Reports::shownChanged, this, [this](bool shown) {
    v_.ButShow.SetCaption(shown ? QStringLiteral("Спрятать") : QStringLiteral("Просмотреть"));
  });
}

void MainPresenter::ConnectPeriodic() {
  Periodic &p = s_.periodic;
  // countLeft and timeLeft both write LabPerOstel, so whichever came last is shown.
  connect(&p, &Periodic::countLeft, this, [this](qint32 left) {
    v_.LabPerOstel.Set(QStringLiteral("Осталось провести : ") + QString::number(left) +
                           QStringLiteral(" измерений"),
                       true);
  });
  connect(&p, &Periodic::timeLeft, this, [this](quint32 ms) {
    v_.LabPerOstel.Set(QStringLiteral("Окончание периодических измерений через : ") +
                           Periodic::RemainingText(ms),
                       true);
  });
  connect(&p, &Periodic::unitMissing, this, [this] {
    v_.SetStatus(0, QStringLiteral("Не выбрана единица времени: выберите ее в окне «Настройка»"));
  });
  // Start is enabled again when a series ends, because completions and abandons leave it disabled
  // while PerActive is set.
  connect(&p, &Periodic::stopped, this, [this] {
    v_.ButtonStart.SetEnabled(true);
    v_.LabPerOstel.SetVisible(false);
  });
}

void MainPresenter::ConnectSearch() {
  DeviceSearch &s = s_.search;
  connect(&s, &DeviceSearch::started, this, [this] { d_.LabInformCon.SetText(QString()); });
  connect(&s, &DeviceSearch::checked, this, [this](bool opened) {
    d_.LabInformCon.SetText(opened ? QStringLiteral("Порт открыт")
                                   : QStringLiteral("Невозможно открыть порт"));
  });
  connect(&s, &DeviceSearch::searching, this,
          [this] { d_.LabInformCon.SetText(QStringLiteral("Идет поиск")); });
  connect(&s, &DeviceSearch::notFound, this,
          [this] { d_.LabInformCon.SetText(QStringLiteral("Прибор не найден")); });
  // The port number is 1-based and the combo index is 0-based, so port 3 selects index 2.
  connect(&s, &DeviceSearch::found, this, [this](int port) { d_.ComboCom.Select(port - 1); });
}
