// A report end to end: the simulated instrument on a pseudo-terminal measures,
// the results go into a report through the main window's commands, the report
// is saved, and LibreOffice (headless, private profile) reads the file as an
// independent reader; then the file is opened again and a measurement added
// automatically continues after the last row.
#include "InstrumentSim.h"
#include "app/MainModel.h"
#include "link/QtPortDevice.h"
#include "support/LibreOffice.h"
#include "support/ManualClock.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"
#include "support/TestTime.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
// 5 March 2026, h:mi:s.
SystemTime At(int h, int mi, int s) {
  return TestTime::At(5, 3, h, mi, s);
}

// Comma separated, UTF-8, cells as shown.
const QString kCsv =
    QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false");

// A number as LibreOffice shows it in its own locale: "12.6" or "12,6".
double Number(QString text) {
  return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}
} // namespace

class TestReportE2e : public QObject {
  Q_OBJECT
  QString soffice_;
  QTemporaryDir dir_;

  // The report's sheet as LibreOffice reads the file.
  QList<QStringList> ReadWithLibreOffice(const QString &file) {
    QStringList csv;
    for (const QString &out : LibreOffice::Convert(soffice_, dir_.path(), file, kCsv))
      if (out.endsWith(QStringLiteral(".csv")))
        csv << out;
    return csv.size() == 1 ? LibreOffice::ReadCsv(csv.first()) : QList<QStringList>();
  }

private Q_SLOTS:
  void initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    soffice_ = LibreOffice::Find();
    if (soffice_.isEmpty())
      QSKIP("LibreOffice (soffice) is not installed: scripts/install-deps installs it");
    QVERIFY(dir_.isValid());
  }

  void measureAddSaveReadOpenContinue() {
    TempSettings settings;
    ScriptedModalUi ui;
    ManualClock clock;
    InstrumentSim sim;
    if (!sim.Open())
      QSKIP("no pseudo-terminal available");
    sim.measureMs = 300;
    settings.Write("[Connection]\nComPort=" + sim.SlavePath().toLocal8Bit() + "\n");
    MainModel m(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
    m.ReadTimer.setInterval(40);
    m.FormCreate();
    QVERIFY(m.ReadTimer.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(m.view.ButtonStart->enabled, 10000);

    m.reports.Excel1Click();
    QVERIFY(m.reports.RepOpened);
    // A resistance, then a voltage: the resistance moves to the previous group.
    clock.now = At(9, 5, 3);
    m.RadioClicked(MeasureKind::R);
    m.ButtonStartClick();
    QTRY_COMPARE_WITH_TIMEOUT(m.view.LabTekI->text, QStringLiteral("I = 2,00 мА"), 10000);
    QVERIFY(m.view.ButAddTek->enabled);
    clock.now = At(9, 6, 10);
    sim.voltageField = "0000000230";
    m.RadioClicked(MeasureKind::U);
    m.ButtonStartClick();
    QTRY_COMPARE_WITH_TIMEOUT(m.view.LabTekR->text, QStringLiteral("U = 230 В"), 10000);
    QVERIFY(m.view.ButAddPrev->enabled);
    m.ButAddPrevClick(); // the resistance
    m.ButAddTekClick();  // the voltage
    QCOMPARE(m.view.LabRepRecType->text, QStringLiteral("Измерение U"));
    const QString path = dir_.filePath(QStringLiteral("Измерения 5 марта.xls"));
    ui.files << path;
    m.reports.SaveaSClick();
    QCOMPARE(m.view.Status(0), QStringLiteral("Отчет сохранен"));
    QVERIFY(ui.boxes.isEmpty());

    QList<QStringList> rows = ReadWithLibreOffice(path);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (QStringList{"Дата", "Время", "Тип", "Ток", "Размерность", "Результат",
                                   "Размерность"}));
    QCOMPARE(rows[1].mid(0, 3), (QStringList{"05.03.2026", "09:05:03", "R"}));
    QCOMPARE(Number(rows[1][3]), 2.0);
    QCOMPARE(rows[1][4], QStringLiteral("мА"));
    QCOMPARE(Number(rows[1][5]), 12.6);
    QCOMPARE(rows[1][6], QStringLiteral("мОм"));
    QCOMPARE(rows[2], (QStringList{"05.03.2026", "09:06:10", "U", "", "", "230", "В"}));

    // Open it again; with automatic adding the next resistance goes after the last row.
    m.reports.CloseClick();
    QVERIFY(!m.reports.RepOpened);
    ui.files << path;
    m.reports.OpenClick();
    QVERIFY(m.reports.RepOpened);
    QCOMPARE(m.reports.RepNextRow, 4);
    QCOMPARE(m.view.LabRepRecType->text, QStringLiteral("Измерение U"));
    QCOMPARE(m.view.LabRepRecR->text, QStringLiteral("U = 230 В"));
    m.SetCheckAutoAdd(true);
    clock.now = At(10, 0, 0);
    sim.resistanceField = "0000001500";
    m.RadioClicked(MeasureKind::RL);
    m.ButtonStartClick();
    QTRY_COMPARE_WITH_TIMEOUT(m.reports.RepNextRow, 5, 10000);
    QCOMPARE(m.view.LabRepRecType->text, QStringLiteral("Измерение R+L"));
    QVERIFY(!m.reports.RepSaved);
    m.reports.SaveClick(); // in place
    QCOMPARE(ui.saveFilters.size(), 1);
    QVERIFY(ui.boxes.isEmpty());
    m.FormClose(); // saved: no question

    rows = ReadWithLibreOffice(path);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[2][2], QStringLiteral("U"));
    QCOMPARE(rows[3].mid(0, 3), (QStringList{"05.03.2026", "10:00:00", "R+L"}));
    QCOMPARE(Number(rows[3][5]), 1.50);
    QCOMPARE(rows[3][6], QStringLiteral("мОм"));
    QVERIFY(ui.boxes.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestReportE2e)
#include "tst_report_e2e.moc"
