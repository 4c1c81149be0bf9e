// The report commands of the main window through its model: the modal UI answers
// from a script, the spreadsheet host is the embedded engine wrapped in the
// failing double (which also logs every call), the sheet window is a fake.
#include "app/MainModel.h"
#include "base/AppError.h"
#include "link/QtPortDevice.h"
#include "report/ReportLayout.h"
#include "support/ManualClock.h"
#include "support/RepFakePresenter.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"
#include "support/TestTime.h"
#include "support/XlFailingHost.h"
#include "support/XlReportFixture.h"
#include "xls/XlEngine.h"
#include "xls/XlError.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
// The exact text of the question the model asks before an unsaved report is closed or replaced. It
// includes the space before the line break, so box texts are compared against it whole.
const QString kQuestion = QStringLiteral("Отчет не сохранен \n Сохранить?");
// Expected when starting the spreadsheet application fails. openStageFails also uses it to pick
// the expected status: only this failure leaves the status field as it was.
const QString kNoExcel = QStringLiteral(
    "Невозможно открыть Microsoft Excel! Возможно этого приложения на компьютере не установлено.");
// Shown after an add that fails. failedAddAsksBeforeClosing shows it comes after the save question
// and after the report is closed.
const QString kAddFailed = QStringLiteral("Невозможно добавить запись в отчет");
// A status text rather than a message box. Save, save-as and show write it to status field 0 when
// no report is open.
const QString kOpenFirst = QStringLiteral("Сначала откройте отчет");

using TestTime::At;

// One fresh model per test together with its doubles. The members are constructed in declaration
// order, so the settings, folder, UI script, clock and plan exist before the constructor builds
// the model. `m` is declared last, so it is destroyed before the doubles it was built from.
struct Rig {
  // Exists() tells the exit tests whether the model has written its settings yet.
  TempSettings settings;
  // Holds every report file a test writes. It is removed with the rig.
  QTemporaryDir dir;
  ScriptedModalUi ui;
  ManualClock clock;
  // Shared by the test and the failing host. It logs each engine call as text, which Calls() and
  // Count() read back. FailAt(operation, nth) makes the nth call of that operation fail. Clear()
  // empties the log and drops the failure; createStageFails relies on this when it creates again
  // after clearing.
  std::shared_ptr<XlFailPlan> plan = std::make_shared<XlFailPlan>();
  // The fake sheet window. It records `visible`, the number of prints and the printed rows. Its
  // `failVisible` and `failPrint` flags make it throw.
  std::shared_ptr<RepFakePresenter> presenter = std::make_shared<RepFakePresenter>();
  std::unique_ptr<MainModel> m;

  // At(day, month, hour, minute, second) falls in 2026: this time shows as "5.3.2026" and "9:5:3"
  // after a create.
  Rig() {
    clock.now = At(5, 3, 9, 5, 3);
    // The factory makes a new port device on each call.
    m = std::make_unique<MainModel>(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
    m->ExcelPresenter = presenter;
    // Every engine call made by the reports goes through the failing host. That is what makes it
    // logged and open to injected failure. The engine underneath is given the fake presenter, so
    // showing and printing reach it.
    m->reports.ExcelFactory = XlFailingHost::Factory(plan, XlEngine::Factory(presenter));
  }
  Reports &r() { return m->reports; }
  MainView &v() { return m->view; }
  // A name with folders, such as "no/such/dir/b.xls", gives a path under a folder that does not
  // exist. The tests use this to make a save-as fail without injecting anything.
  QString Path(const QString &name) const { return dir.filePath(name); }

  // The current record: an R / R+L / U measurement with the labels the cycle shows.
  void SetTek(MeasureKind kind, double R, quint8 rUnit, double I, quint8 iUnit, qint32 U,
              SystemTime time) {
    // Writes the cycle's current record, which ButAddTekClick adds. It also sets the cycle's
    // labels, which the report group copies when a record is added.
    MeasurementRecord &t = m->cycle.TekRec;
    t.Kind = kind;
    t.R = R;
    t.RUnit = UnitScale(rUnit);
    t.I = I;
    t.IUnit = UnitScale(iUnit);
    t.U = U;
    t.Time = time;
    t.Valid = true; // a whole result, R, R+L or U
    if (kind != MeasureKind::U) {
      v().LabTekR.Set(QStringLiteral("R = %1").arg(R), true);
      v().LabTekI.Set(QStringLiteral("I = %1").arg(I), true);
    } else {
      v().LabTekR.Set(QStringLiteral("U = %1 В").arg(U), true);
      v().LabTekI.SetText(QString());
    }
    // The report group's time label is later compared against this text.
    v().LabTekTime.SetText(TimeText(time));
  }
  // With these defaults the row reads back as resistance "12,6" mОм and current "2" mA;
  // viewAndPrint's printed row shows both. The values are cut, not rounded.
  void SetTekR(double R = 12.667, SystemTime time = At(5, 3, 9, 5, 3)) {
    SetTek(MeasureKind::R, R, 1, 2.001, 1, 0, time);
  }

  // A report created, holding `records` rows, saved under `name`, closed.
  QString MakeFile(const QString &name, int records, MeasureKind lastKind = MeasureKind::R) {
    // Every record but the last is R; the last has `lastKind`. The values depend on the index: R =
    // 1.5 + i, I = 12.345 in unit 2, U = 230, second = i % 60. With records = 10 the last record
    // is R = 10.5 at 9:05:09. With records = 0 only the headings are written.
    r().Excel1Click();
    for (int i = 0; i < records; ++i) {
      const MeasureKind kind = i + 1 == records ? lastKind : MeasureKind::R;
      SetTek(kind, 1.5 + i, 1, 12.345, 2, 230, At(5, 3, 9, 5, i % 60));
      m->ButAddTekClick();
    }
    // The queued file answers the save dialog that SaveaSClick opens.
    ui.files << Path(name);
    r().SaveaSClick();
    // The report has just been saved, so closing asks nothing and needs no queued answer.
    r().CloseClick();
    // Clears the dialog records and the engine log. A test then sees only its own boxes, dialogs
    // and calls, and starts with no injected failure.
    ui.boxes.clear();
    ui.openFilters.clear();
    ui.saveFilters.clear();
    ui.saveDefaultExts.clear();
    plan->Clear();
    return Path(name);
  }

  // Cells of one row of the open report, as text.
  QStringList Row(int row) {
    // Reads the live sheet through the failing host, so these reads are logged too. Index 0 is the
    // date, 1 the time, 2 the type, 3 and 4 the current and its unit, 5 and 6 the resistance and
    // its unit.
    QStringList cells;
    for (int c = 1; c <= 7; ++c)
      cells << r().RepSheet->Cells(row, c)->Value().ToText();
    return cells;
  }
};

// Cells of one row of a workbook file, as text, read by a fresh engine instance.
QStringList FileRow(const QString &path, int row) {
  // Uses its own engine application outside the failing host, so nothing is logged in the plan. It
  // reads what is on disk: a row that comes back proves that a save really wrote it. The Open
  // arguments match those the model logs when it opens a file.
  auto app = XlEngine::CreateApplication();
  app->WorkBooks()->Open(path, 0, false, 1);
  auto sheet = app->WorkBooks(1)->WorkSheets(1);
  QStringList cells;
  for (int c = 1; c <= 7; ++c)
    cells << sheet->Cells(row, c)->Value().ToText();
  return cells;
}
} // namespace

// The test slots are declared here and defined below. Each `_data` slot supplies the rows for the
// slot of the same name.
class TestReports : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // The expected texts use the Russian decimal comma ("0,5", "12,6"), so the default locale must
  // be set before any test runs.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

  void createLaysOutTheSheet();
  void createOverUnsavedAsksAndRestarts();
  void createStageFails_data();
  void createStageFails();
  void addWritesTheRow_data();
  void addWritesTheRow();
  void addTwiceAndThePrevious();
  void withoutReport();
  void saveAsThenSaveInPlace();
  void closeQuestion_data();
  void closeQuestion();
  void closeWithFailingShutdown();
  void openRestoresLastRecord_data();
  void openRestoresLastRecord();
  void openGapInFirstColumn();
  void openCancelled();
  void openOverUnsavedAsksAfterChoosing();
  void openStageFails_data();
  void openStageFails();
  void openUnreadableLastRecord_data();
  void openUnreadableLastRecord();
  void viewAndPrint();
  void viewAndPrintFailures();
  void sheetWindowClosedByItsCloseBox();
  void formCloseAsksForOpenReport();
  void cancelledSaveKeepsTheReport();
  // Faults of the first design, mended.
  void failedAddAsksBeforeClosing_data();
  void failedAddAsksBeforeClosing();
  void failedAddWhileTheCloseQuestionIsOpen();
  void failedSaveIsShown_data();
  void failedSaveIsShown();
  void closeYesWithFailingSave_data();
  void closeYesWithFailingSave();
};

// Creating a report lays out the heading row, the column widths and the column alignments, and
// writes nothing else.
void TestReports::createLaysOutTheSheet() {
  Rig g;
  g.r().Excel1Click();
  QVERIFY(g.ui.boxes.isEmpty());
  Reports &r = g.r();
  // Right after a create the report is open, unsaved, has no file and is not shown. So closing
  // even an empty new report asks the question; closeWithFailingShutdown depends on this.
  QVERIFY(r.RepOpened && !r.RepSaved && !r.RepHasFile && !r.RepShown);
  // Row 1 holds the headings, so the first record goes to row 2.
  QCOMPARE(r.RepNextRow, 2);
  QCOMPARE(r.RepSheet->Name(), QStringLiteral("Результат измерений"));
  QCOMPARE(g.Row(1), XlReportFixture::Headings());
  QCOMPARE(g.Row(2), QStringList(7, QString()));
  for (int c = 1; c <= 7; ++c) {
    auto column = r.RepSheet->Columns()->Item(c);
    QCOMPARE(column->ColumnWidth(), double(XlReportFixture::Widths()[c - 1]));
    QCOMPARE(column->HorizontalAlignment(), XlReportFixture::Alignments()[c - 1]);
  }
  // The heading row gets no number format; nothing else is written.
  QCOMPARE(g.plan->Count(QStringLiteral("NumberFormat")), 0);
  // Seven value writes, one per heading. This proves that no cell outside row 1 was written.
  QCOMPARE(g.plan->Count(QStringLiteral("Value=")), 7);
  QCOMPARE(g.v().Status(0), QStringLiteral("Отчет создан"));
  // The report group shows the creation date without zero padding. Dates read back from a file are
  // padded, as openRestoresLastRecord shows.
  QCOMPARE(g.v().LabReportDate->text, QStringLiteral("5.3.2026"));
  QCOMPARE(g.v().LabRepName->text, QStringLiteral("нет"));
  // No completed measurement yet: nothing to add; show and print are there.
  QVERIFY(!g.v().ButAddTek->enabled && !g.v().ButAddPrev->enabled);
  QVERIFY(g.v().ButShow->enabled && g.v().ButtonPrint->enabled);
  // Creating a report does not open the sheet window.
  QVERIFY(!g.presenter->visible);
}

// After two adds the next row is 4. Answering No to the question discards those rows, and the new
// report starts again at row 2 with an empty row 2.
void TestReports::createOverUnsavedAsksAndRestarts() {
  Rig g;
  g.r().Excel1Click();
  g.SetTekR();
  // Copying the current record into the previous one makes ButAddPrev enabled, which is checked
  // after the restart.
  g.m->cycle.PrevRec = g.m->cycle.TekRec;
  g.m->ButAddTekClick();
  g.m->ButAddTekClick();
  QCOMPARE(g.r().RepNextRow, 4);
  // Answers are queued before the click. The scripted UI hands them to the boxes in the order the
  // boxes appear.
  g.ui.answers << ModalUi::Answer::No;
  g.r().Excel1Click();
  QCOMPARE(g.ui.boxes.size(), 1);
  const auto &box = g.ui.boxes.first();
  QCOMPARE(box.text, kQuestion);
  QCOMPARE(box.caption, QStringLiteral("Предупреждение"));
  QVERIFY(box.icon == ModalUi::Icon::Warning && box.buttons == ModalUi::Buttons::YesNo);
  // No means no save dialog is opened.
  QVERIFY(g.ui.saveFilters.isEmpty());
  QCOMPARE(g.r().RepNextRow, 2);
  QCOMPARE(g.Row(2), QStringList(7, QString()));
  QVERIFY(g.v().ButAddTek->enabled && g.v().ButAddPrev->enabled);
  QCOMPARE(g.v().Status(0), QStringLiteral("Отчет создан"));
}

// Each row fails the nth call of one engine operation during a create. The message depends on the
// stage that fails: the application, the workbook or the sheet. The rows that fail the seventh
// alignment and the seventh heading show that a failure at the last column still aborts the whole
// create.
void TestReports::createStageFails_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<int>("nth");
  QTest::addColumn<QString>("message");
  const QString book = QStringLiteral("Ошибка открытия книги Microsoft Excel!");
  const QString sheet = QStringLiteral("Ошибка редактирования книги Excell");
  QTest::newRow("application") << "Excel.Application" << 1 << kNoExcel;
  QTest::newRow("sheets in new workbook") << "SheetsInNewWorkbook" << 1 << book;
  QTest::newRow("add") << "add" << 1 << book;
  QTest::newRow("first workbook") << "WorkBooks" << 2 << book;
  QTest::newRow("first sheet") << "WorkSheets" << 1 << sheet;
  QTest::newRow("sheet name") << "Name=" << 1 << sheet;
  QTest::newRow("last alignment") << "HorizontalAlignment" << 7 << sheet;
  QTest::newRow("last heading") << "Value=" << 7 << sheet;
}

// A failed create must leave everything as it was, even with a valid record waiting to be added.
void TestReports::createStageFails() {
  QFETCH(QString, operation);
  QFETCH(int, nth);
  QFETCH(QString, message);
  Rig g;
  // The record and the status are set beforehand, so the test can check that the failure touches
  // neither.
  g.SetTekR();
  g.v().SetStatus(0, QStringLiteral("Измерение завершено"));
  g.plan->FailAt(operation, nth);
  g.r().Excel1Click();
  // Exactly one box, with the stage's message, is shown with an error caption and an OK button.
  QCOMPARE(g.ui.Texts(), QStringList{message});
  QCOMPARE(g.ui.boxes.first().caption, QStringLiteral("Ошибка"));
  QVERIFY(g.ui.boxes.first().icon == ModalUi::Icon::Error);
  QVERIFY(g.ui.boxes.first().buttons == ModalUi::Buttons::Ok);
  QVERIFY(!g.r().RepOpened);
  QCOMPARE(g.v().Status(0), QStringLiteral("Измерение завершено"));
  QCOMPARE(g.v().LabReportDate->text, QStringLiteral("нет"));
  QVERIFY(!g.v().ButAddTek->enabled && !g.v().ButShow->enabled && !g.v().ButtonPrint->enabled);
  // Adding does nothing; a new attempt works.
  g.m->ButAddTekClick();
  QCOMPARE(g.ui.boxes.size(), 1);
  // After the failure is cleared, creating works and shows no new box. The failed attempt left
  // nothing behind that would block a create.
  g.plan->Clear();
  g.r().Excel1Click();
  QVERIFY(g.r().RepOpened);
  QCOMPARE(g.ui.boxes.size(), 1);
}

// Each row gives one record and the cell texts the add must write. Values are cut, not rounded:
// 1234.5 gives "1234", 123.45 gives "123," ending in the separator, and 12.345 gives "12,3". Unit
// codes 0, 1 and 2 pick the prefixed unit names; codes 3 and 255 give "Error". The type column
// gets "R", "R+L" or "U".
void TestReports::addWritesTheRow_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<double>("R");
  QTest::addColumn<int>("rUnit");
  QTest::addColumn<double>("I");
  QTest::addColumn<int>("iUnit");
  QTest::addColumn<int>("U");
  // Columns 6, 7, 4, 5, 3 as written; an empty text is a column not written.
  QTest::addColumn<QStringList>("cells");
  QTest::addColumn<QString>("type");
  QTest::newRow("R, 1234.5 cut, 0.5 with comma")
      << 0 << 1234.5 << 1 << 0.5 << 1 << 0 << QStringList{"1234", "мОм", "0,5", "мА", "R"}
      << "Измерение R";
  QTest::newRow("R+L, 123.45 ends in the separator")
      << 1 << 123.45 << 2 << 12.345 << 2 << 0 << QStringList{"123,", "Ом", "12,3", "А", "R+L"}
      << "Измерение R+L";
  QTest::newRow("micro units, whole numbers")
      << 0 << 567.0 << 0 << 5.0 << 0 << 0 << QStringList{"567", "мкОм", "5", "мкА", "R"}
      << "Измерение R";
  QTest::newRow("unit codes out of range")
      << 0 << 5.0 << 3 << 7.0 << 255 << 0 << QStringList{"5", "Error", "7", "Error", "R"}
      << "Измерение R";
  QTest::newRow("U leaves current columns alone")
      << 2 << 9.0 << 1 << 9.0 << 1 << 230 << QStringList{"230", "В", "", "", "U"} << "Измерение U";
  QTest::newRow("U negative") << 2 << 0.0 << 0 << 0.0 << 0 << -12
                              << QStringList{"-12", "В", "", "", "U"} << "Измерение U";
}

void TestReports::addWritesTheRow() {
  QFETCH(int, kind);
  QFETCH(double, R);
  QFETCH(int, rUnit);
  QFETCH(double, I);
  QFETCH(int, iUnit);
  QFETCH(int, U);
  QFETCH(QStringList, cells);
  QFETCH(QString, type);
  Rig g;
  // The report is saved first so that RepSaved is true before the add. The later check that the
  // add clears it then means something. Clearing the plan leaves only the add's own calls in the
  // log.
  g.r().Excel1Click();
  g.SetTek(MeasureKind(kind), R, quint8(rUnit), I, quint8(iUnit), U, At(5, 3, 9, 5, 3));
  g.ui.files << g.Path(QStringLiteral("r.xls"));
  g.r().SaveaSClick();
  g.plan->Clear();
  const int before = int(g.plan->Calls().size());
  g.m->ButAddTekClick();
  QVERIFY(g.ui.boxes.isEmpty());
  QStringList expected;
  // Maps each entry of `cells` to the column it is written to.
  const int order[5] = {6, 7, 4, 5, 3};
  for (int i = 0; i < 5; ++i)
    if (!cells[i].isEmpty())
      expected << QStringLiteral("Cells(2,%1)").arg(order[i])
               << QStringLiteral("Value=") + cells[i];
  // The date and the time come after the measurement columns. Each cell write is logged as a
  // Cells(row,col) access followed by the set. The number format is set before the value, and the
  // values are written unpadded ("5.3.2026", "9:5:3").
  expected << "Cells(2,1)"
           << "NumberFormat=ДД.ММ.ГГГГ"
           << "Cells(2,1)"
           << "Value=5.3.2026"
           << "Cells(2,2)"
           << "NumberFormat=ЧЧ:ММ:СС"
           << "Cells(2,2)"
           << "Value=9:5:3";
  QCOMPARE(g.plan->Calls().mid(before), expected);
  // Only for U: columns 4 and 5 are still empty in the sheet, not just absent from the log.
  if (MeasureKind(kind) == MeasureKind::U)
    QCOMPARE(g.Row(2).mid(3, 2), (QStringList{QString(), QString()}));
  QCOMPARE(g.r().RepNextRow, 3);
  QVERIFY(!g.r().RepSaved);
  QCOMPARE(g.v().LabRepRecType->text, type);
  QCOMPARE(g.v().LabRepRecR->text, g.v().LabTekR->text);
  QCOMPARE(g.v().LabRepRecI->text, g.v().LabTekI->text);
  QCOMPARE(g.v().LabRepRecDate->text, QStringLiteral("5.3.2026"));
  QCOMPARE(g.v().LabRepRecTime->text, QStringLiteral("9:5:3"));
}

// Adding the same current record twice, then the previous one.
void TestReports::addTwiceAndThePrevious() {
  Rig g;
  g.r().Excel1Click();
  g.SetTekR(0.5, At(28, 12, 23, 59, 58));
  g.m->cycle.PrevRec = g.m->cycle.TekRec;
  g.m->cycle.PrevRec.Time = At(1, 2, 7, 0, 9);
  g.m->cycle.PrevRec.R = 7.25;
  g.v().LabPrevR.Set(QStringLiteral("R = 7,25 мОм"), true);
  g.v().LabPrevI.Set(QStringLiteral("I = 1 мА"), false);
  g.v().LabPrevTime.SetText(QStringLiteral("7:0:9"));
  g.m->ButAddTekClick();
  g.m->ButAddTekClick();
  // Nothing checks for duplicates: the same record added twice gives two identical rows.
  QCOMPARE(g.Row(2), g.Row(3));
  QCOMPARE(g.Row(2).mid(2), (QStringList{"R", "2", "мА", "0,5", "мОм"}));
  g.m->ButAddPrevClick();
  QCOMPARE(g.r().RepNextRow, 5);
  const QStringList prev = g.Row(4);
  // The date and time read back from the cells come through their number formats, zero-padded. The
  // report group labels below show the unpadded form.
  QCOMPARE(prev[0], QStringLiteral("01.02.2026"));
  QCOMPARE(prev[1], QStringLiteral("07:00:09"));
  QCOMPARE(prev[5], QStringLiteral("7,25"));
  QCOMPARE(g.v().LabRepRecDate->text, QStringLiteral("1.2.2026"));
  QCOMPARE(g.v().LabRepRecTime->text, QStringLiteral("7:0:9"));
  QCOMPARE(g.v().LabRepRecR->text, QStringLiteral("R = 7,25 мОм"));
  QVERIFY(g.v().LabRepRecR->visible);
  QVERIFY(!g.v().LabRepRecI->visible); // follows the previous group's label
  QVERIFY(g.ui.boxes.isEmpty());
}

// With no report open, add, add previous and close do nothing and make no engine call.
void TestReports::withoutReport() {
  Rig g;
  g.SetTekR();
  const QString status = QStringLiteral("Измерение завершено");
  g.v().SetStatus(0, status);
  g.m->ButAddTekClick(); // what the cycle's automatic add does without a report
  g.m->ButAddPrevClick();
  g.r().CloseClick();
  QCOMPARE(g.v().Status(0), status);
  QCOMPARE(g.plan->Calls(), QStringList());
  // The status is reset before each command, so each one is shown to write the "open a report
  // first" status itself.
  for (auto op : {&Reports::SaveClick, &Reports::SaveaSClick, &Reports::ButShowClick}) {
    g.v().SetStatus(0, status);
    (g.r().*op)();
    QCOMPARE(g.v().Status(0), kOpenFirst);
  }
  QVERIFY(g.ui.boxes.isEmpty() && g.ui.saveFilters.isEmpty());
  QVERIFY(!g.r().RepOpened && !g.r().RepShown);
  QCOMPARE(g.v().ButShow->caption, QStringLiteral("Просмотреть"));
  QCOMPARE(g.plan->Calls(), QStringList());
}

void TestReports::saveAsThenSaveInPlace() {
  Rig g;
  g.r().Excel1Click();
  g.SetTekR();
  g.m->ButAddTekClick();
  // The subfolder must exist; a save-as into a missing folder fails, as failedSaveIsShown checks.
  QDir().mkpath(g.Path(QStringLiteral("sub")));
  const QString path = g.Path(QStringLiteral("sub/Отчет 1.xls"));
  g.ui.files << path;
  // The filter string uses pipe-separated pairs, and the default extension is given without its
  // dot.
  g.r().SaveClick(); // no file yet: the save dialog
  QCOMPARE(g.ui.saveFilters,
           QStringList{QStringLiteral("Файлы Excel (*.xls)|*.xls|Все файлы (*.*)|*.*")});
  QCOMPARE(g.ui.saveDefaultExts, QStringList{QStringLiteral("xls")});
  // The name label shows only the file name, not the folder.
  QCOMPARE(g.v().LabRepName->text, QStringLiteral("Отчет 1.xls"));
  QCOMPARE(g.v().Status(0), QStringLiteral("Отчет сохранен"));
  QVERIFY(g.r().RepSaved && g.r().RepHasFile);
  // The log is joined with spaces, so this checks that alerts are turned off right before the
  // SaveAs with this path.
  QVERIFY(g.plan->Calls().join(' ').contains(
      QStringLiteral("DisplayAlerts=false SaveAs(%1)").arg(path)));
  g.m->ButAddTekClick();
  // Any add makes the report unsaved again.
  QVERIFY(!g.r().RepSaved);
  g.r().SaveClick(); // in place
  // Still one save dialog: the second save went to the existing file.
  QCOMPARE(g.ui.saveFilters.size(), 1);
  QVERIFY(g.plan->Calls().join(' ').contains(QStringLiteral("DisplayAlerts=false Save")));
  QVERIFY(g.r().RepSaved);
  // Read from disk, row 3 equals row 2. This shows the in-place save wrote the second add.
  QCOMPARE(FileRow(path, 3), FileRow(path, 2));
  QCOMPARE(FileRow(path, 3)[2], QStringLiteral("R"));
  g.r().CloseClick(); // saved: no question
  QVERIFY(g.ui.boxes.isEmpty());
  // The handles are released, and the log ends with alerts off, then Close and Quit in that order.
  QVERIFY(g.r().RepSaved && g.r().RepHasFile); // kept until the next create or open
  QVERIFY(!g.r().ExcelApp && !g.r().RepBook && !g.r().RepSheet && !g.r().RepCell);
  QVERIFY(g.plan->Calls().join(' ').endsWith(QStringLiteral("DisplayAlerts=false Close Quit")));
}

// Each row opens a report, either from a one-record file or created new, optionally adds a record,
// then closes with a scripted answer and save-dialog reply. It then checks whether the question
// and dialog came up, whether the record reached the file, and whether the report closed.
void TestReports::closeQuestion_data() {
  QTest::addColumn<bool>("fromFile"); // opened from a file, else created
  QTest::addColumn<bool>("unsaved");
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("dialogFile"); // the save dialog's answer, "" cancelled
  QTest::addColumn<int>("dialogs");
  QTest::addColumn<bool>("saved");
  QTest::addColumn<bool>("closed");
  const int yes = int(ModalUi::Answer::Yes), no = int(ModalUi::Answer::No);
  // When nothing was added there is no question, so the queued Yes is never used.
  QTest::newRow("opened, unchanged: no question")
      << true << false << yes << "" << 0 << false << true;
  QTest::newRow("opened, No") << true << true << no << "" << 0 << false << true;
  // A report opened from a file and answered Yes is saved in place, without a dialog.
  QTest::newRow("opened, Yes saves in place") << true << true << yes << "" << 0 << true << true;
  QTest::newRow("created, No") << false << true << no << "" << 0 << false << true;
  // "Да" is the wish to keep the records: cancelling the dialog cancels the close.
  QTest::newRow("created, Yes, dialog cancelled: stays open")
      << false << true << yes << "" << 1 << false << false;
  QTest::newRow("created, Yes, saved as") << false << true << yes << "c.xls" << 1 << true << true;
}

// `saved` is judged from disk: the file must exist and hold the added record's type.
void TestReports::closeQuestion() {
  QFETCH(bool, fromFile);
  QFETCH(bool, unsaved);
  QFETCH(int, answer);
  QFETCH(QString, dialogFile);
  QFETCH(int, dialogs);
  QFETCH(bool, saved);
  QFETCH(bool, closed);
  Rig g;
  g.SetTekR();
  g.m->cycle.PrevRec = g.m->cycle.TekRec;
  // For a created report the save dialog is answered with c.xls. The opened file already has one
  // record, so the record added here lands in row 3.
  QString file = g.Path(QStringLiteral("c.xls"));
  if (fromFile) {
    file = g.MakeFile(QStringLiteral("base.xls"), 1);
    g.ui.files << file;
    g.r().OpenClick();
  } else {
    g.r().Excel1Click();
  }
  if (unsaved)
    g.m->ButAddTekClick();
  const int row = fromFile ? 3 : 2;
  g.ui.answers << ModalUi::Answer(answer);
  // An empty name queues no file, so the save dialog returns cancelled.
  if (!dialogFile.isEmpty())
    g.ui.files << g.Path(dialogFile);
  g.r().CloseClick();
  QCOMPARE(g.ui.Texts(), unsaved ? QStringList{kQuestion} : QStringList());
  QCOMPARE(int(g.ui.saveFilters.size()), dialogs);
  QCOMPARE(QFileInfo::exists(file) && FileRow(file, row)[2] == QLatin1String("R"), saved);
  const MainView &v = g.v();
  // When the close is cancelled, everything stays usable. A second close answered No then does
  // close the report.
  if (!closed) {
    QVERIFY(g.r().RepOpened && !g.r().RepSaved);
    QCOMPARE(g.r().RepNextRow, row + 1);
    QVERIFY(v.Status(0) != QStringLiteral("Отчет закрыт"));
    QVERIFY(v.ButShow->enabled && v.ButtonPrint->enabled && v.ButAddTek->enabled);
    QCOMPARE(v.LabRepRecType->text, QStringLiteral("Измерение R"));
    // Closed when the operator says "Нет" at last.
    g.ui.answers << ModalUi::Answer::No;
    g.r().CloseClick();
    QVERIFY(!g.r().RepOpened);
  }
  // In the closed state the report labels show the placeholder text, both record labels are
  // hidden, and every report button is disabled.
  QCOMPARE(v.Status(0), QStringLiteral("Отчет закрыт"));
  for (const LabelField *l :
       {&v.LabRepName, &v.LabReportDate, &v.LabRepRecType, &v.LabRepRecDate, &v.LabRepRecTime})
    QCOMPARE((*l)->text, QStringLiteral("нет"));
  QVERIFY(!v.LabRepRecI->visible && !v.LabRepRecR->visible);
  QVERIFY(!v.ButAddTek->enabled && !v.ButAddPrev->enabled && !v.ButShow->enabled &&
          !v.ButtonPrint->enabled);
  QVERIFY(!g.r().RepOpened);
}

// A failing Close on shutdown shows no message, and Quit is never called.
void TestReports::closeWithFailingShutdown() {
  Rig g;
  g.r().Excel1Click();
  // The window is shown first, so the test can check that it is hidden when the report closes.
  g.r().ButShowClick();
  g.plan->FailAt(QStringLiteral("Close"));
  g.ui.answers << ModalUi::Answer::No;
  g.r().CloseClick();
  QCOMPARE(g.ui.Texts(), QStringList{kQuestion}); // absorbed: no message
  QCOMPARE(g.plan->Count(QStringLiteral("Quit")), 0);
  QVERIFY(g.r().ExcelApp && g.r().RepBook && g.r().RepSheet); // left as they were
  // Even so, the report counts as closed and is hidden.
  QVERIFY(!g.r().RepOpened && !g.r().RepShown);
  QCOMPARE(g.v().Status(0), QStringLiteral("Отчет закрыт"));
  QCOMPARE(g.v().ButShow->caption, QStringLiteral("Просмотреть"));
  QVERIFY(!g.v().ButShow->enabled);
  QVERIFY(!g.presenter->visible); // the window does not outlive the report
  // The next report starts afresh.
  g.plan->Clear();
  g.r().Excel1Click();
  QVERIFY(g.r().RepOpened);
  QCOMPARE(g.r().RepNextRow, 2);
}

// The expected labels follow MakeFile's values. Ten records end with R = 1.5 + 9 = 10.5, and I
// 12.345 in unit 2 reads "12,3 А". With no records the type shows the placeholder and both record
// labels are hidden.
void TestReports::openRestoresLastRecord_data() {
  QTest::addColumn<int>("records");
  QTest::addColumn<int>("lastKind");
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("rText");
  QTest::addColumn<QString>("iText");
  QTest::newRow("headings only") << 0 << 0 << "нет"
                                 << ""
                                 << "";
  QTest::newRow("rows 2 to 11, R") << 10 << 0 << "Измерение R"
                                   << "R = 10,5 мОм"
                                   << "I = 12,3 А";
  QTest::newRow("one R+L") << 1 << 1 << "Измерение R+L"
                           << "R = 1,5 мОм"
                           << "I = 12,3 А";
  QTest::newRow("last is U") << 3 << 2 << "Измерение U"
                             << "U = 230 В"
                             << "";
}

void TestReports::openRestoresLastRecord() {
  QFETCH(int, records);
  QFETCH(int, lastKind);
  QFETCH(QString, type);
  QFETCH(QString, rText);
  QFETCH(QString, iText);
  Rig g;
  const QString path = g.MakeFile(QStringLiteral("last.xls"), records, MeasureKind(lastKind));
  // The file's modification time is set to a fixed moment because the report date shown on open
  // comes from the file's time. The file must be open for writing to change it.
  const QDateTime age = QDateTime(QDate(2025, 1, 2), QTime(8, 30));
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(age, QFileDevice::FileModificationTime));
  }
  // The current record is set after the file is made, so the add after opening writes 12.667,
  // which reads back as "12,6".
  g.SetTekR();
  g.ui.files << path;
  g.r().OpenClick();
  QCOMPARE(g.ui.openFilters,
           QStringList{QStringLiteral("Файлы Excel (*.xls)|*.xls|Все файлы (*.*)|*.*")});
  QVERIFY(g.ui.boxes.isEmpty());
  QCOMPARE(g.plan->Calls().mid(0, 3),
           (QStringList{"Excel.Application", "WorkBooks",
                        QStringLiteral("Open(%1,0,false,1)").arg(path)}));
  const Reports &r = g.r();
  // A report opened from a file counts as saved and as having a file.
  QVERIFY(r.RepOpened && r.RepSaved && r.RepHasFile && !r.RepShown);
  QCOMPARE(r.RepNextRow, 2 + records);
  const MainView &v = g.v();
  QCOMPARE(v.Status(0), QStringLiteral("Отчет открыт"));
  QCOMPARE(v.LabRepName->text, QStringLiteral("last.xls"));
  QCOMPARE(v.LabReportDate->text, QStringLiteral("02.01.2025")); // the file's age
  QCOMPARE(v.LabRepRecType->text, type);
  QCOMPARE(v.LabRepRecR->visible, !rText.isEmpty());
  QCOMPARE(v.LabRepRecI->visible, !iText.isEmpty());
  if (!rText.isEmpty())
    QCOMPARE(v.LabRepRecR->text, rText);
  if (!iText.isEmpty())
    QCOMPARE(v.LabRepRecI->text, iText);
  // Record i was written at second i % 60, so the last of ten has second 9 and shows "09:05:09".
  const int second = records > 0 ? (records - 1) % 60 : 0;
  QCOMPARE(v.LabRepRecDate->text, records ? QStringLiteral("05.03.2026") : QStringLiteral("нет"));
  QCOMPARE(v.LabRepRecTime->text,
           records ? QStringLiteral("09:05:%1").arg(second, 2, 10, QLatin1Char('0'))
                   : QStringLiteral("нет"));
  // ButAddPrev stays disabled because this test never sets a previous record.
  QVERIFY(v.ButAddTek->enabled && !v.ButAddPrev->enabled && v.ButShow->enabled &&
          v.ButtonPrint->enabled);
  // The next record continues after the last; "Сохранить" saves in place.
  g.m->ButAddTekClick();
  g.r().SaveClick();
  QVERIFY(g.ui.saveFilters.isEmpty() && g.ui.boxes.isEmpty());
  QCOMPARE(FileRow(path, 2 + records)[5], QStringLiteral("12,6"));
  QCOMPARE(FileRow(path, 3 + records)[0], QString());
}

// A report whose first column has a gap in the middle.
void TestReports::openGapInFirstColumn() {
  Rig g;
  const QString path = g.Path(QStringLiteral("gap.xls"));
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    auto sheet = XlReportFixture::LayOut(*app, &book);
    for (int row : {2, 3, 4, 5})
      XlReportFixture::WriteRow(*sheet, row, XlReportFixture::Sample(row));
    sheet->Cells(3, 1)->SetValue(QString()); // a date a user cleared in the middle
    book->SaveAs(path);
  }
  g.ui.files << path;
  g.r().OpenClick();
  // The records after the gap are not overwritten: the next row is below the last.
  QCOMPARE(g.r().RepNextRow, 6);
  QCOMPARE(g.v().LabRepRecDate->text, QStringLiteral("06.06.2026")); // Sample(5)
  g.SetTekR();
  g.m->ButAddTekClick();
  QCOMPARE(g.Row(6)[2], QStringLiteral("R"));
  QCOMPARE(g.Row(6)[5], QStringLiteral("12,6"));
  QCOMPARE(g.Row(4)[0], QStringLiteral("05.05.2026")); // the rows after the gap are kept
  QCOMPARE(g.Row(5)[0], QStringLiteral("06.06.2026"));
  // The cleared cell stays cleared.
  QCOMPARE(g.Row(3)[0], QString());
}

// The queued files are empty, so the open dialog cancels. No question is asked, and the open
// report, its unsaved row and the status are left as they were.
void TestReports::openCancelled() {
  Rig g;
  g.r().Excel1Click();
  g.SetTekR();
  g.m->ButAddTekClick();
  g.r().OpenClick(); // the dialog answers nothing: cancelled
  QCOMPARE(g.ui.openFilters.size(), 1);
  QVERIFY(g.ui.boxes.isEmpty());
  QVERIFY(g.r().RepOpened && !g.r().RepSaved);
  QCOMPARE(g.r().RepNextRow, 3);
  QCOMPARE(g.v().Status(0), QStringLiteral("Отчет создан"));
}

// The whileOpen hook runs while the save question is on screen. It records how many open dialogs
// had been shown by then, and one dialog shows that the file is chosen before the question.
// Answering No discards the new report, and the two-record file opens saved, with the next row 4.
void TestReports::openOverUnsavedAsksAfterChoosing() {
  Rig g;
  const QString path = g.MakeFile(QStringLiteral("other.xls"), 2);
  g.r().Excel1Click();
  g.SetTekR();
  g.m->ButAddTekClick();
  qsizetype dialogsAtQuestion = -1;
  g.ui.whileOpen = [&](const ScriptedModalUi::Box &) {
    dialogsAtQuestion = g.ui.openFilters.size();
  };
  g.ui.answers << ModalUi::Answer::No;
  g.ui.files << path;
  g.r().OpenClick();
  QCOMPARE(g.ui.Texts(), QStringList{kQuestion});
  QCOMPARE(dialogsAtQuestion, 1);
  QVERIFY(g.r().RepOpened && g.r().RepSaved);
  QCOMPARE(g.r().RepNextRow, 4);
  QCOMPARE(g.v().LabRepName->text, QStringLiteral("other.xls"));
}

// The rows with no operation fail on the file itself: a file that does not exist and a text file
// that is not a workbook. A failing first sheet gives a different message, trailing space
// included.
void TestReports::openStageFails_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<int>("nth");
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("message");
  const QString file = QStringLiteral("Невозможно открыть Файл");
  QTest::newRow("application") << "Excel.Application" << 1 << "ok.xls" << kNoExcel;
  QTest::newRow("missing file") << "" << 0 << "missing.xls" << file;
  QTest::newRow("not a workbook") << "" << 0 << "junk.xls" << file;
  QTest::newRow("Open fails") << "Open" << 1 << "ok.xls" << file;
  QTest::newRow("first workbook") << "WorkBooks" << 2 << "ok.xls" << file;
  QTest::newRow("first sheet") << "WorkSheets" << 1 << "ok.xls"
                               << "Неправильный формат файла ";
}

// ok.xls is a valid report, and junk.xls is plain text. The status is set beforehand so the test
// can see whether the failure changes it.
void TestReports::openStageFails() {
  QFETCH(QString, operation);
  QFETCH(int, nth);
  QFETCH(QString, file);
  QFETCH(QString, message);
  Rig g;
  g.MakeFile(QStringLiteral("ok.xls"), 1);
  {
    QFile junk(g.Path(QStringLiteral("junk.xls")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("Дата;Время\n1;2\n");
  }
  g.v().SetStatus(0, QStringLiteral("Измерение завершено"));
  if (!operation.isEmpty())
    g.plan->FailAt(operation, nth);
  g.ui.files << g.Path(file);
  g.r().OpenClick();
  QCOMPARE(g.ui.Texts(), QStringList{message}); // no question to save
  QCOMPARE(g.ui.boxes.first().caption, QStringLiteral("Ошибка"));
  QVERIFY(!g.r().RepOpened);
  // Only an application failure leaves the status alone. Every other failure ends with the
  // closed-report status.
  QCOMPARE(g.v().Status(0), message == kNoExcel ? QStringLiteral("Измерение завершено")
                                                : QStringLiteral("Отчет закрыт"));
  QCOMPARE(g.v().LabRepName->text, QStringLiteral("нет"));
  QVERIFY(!g.v().ButShow->enabled);
  // An add after a failed open shows no further box.
  g.m->ButAddTekClick();
  QCOMPARE(g.ui.boxes.size(), 1);
}

// For an unreadable last row, each row names the column overwritten with text and what the report
// group then shows. A date cell holding text shows that text as the date with time 00:00:00. A
// time cell holding text keeps the sample's date and shows the text as the time.
void TestReports::openUnreadableLastRecord_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("date"); // what the report group then shows
  QTest::addColumn<QString>("time");
  QTest::newRow("date that is no date (a total line)") << 1 << "итого"
                                                       << "итого"
                                                       << "00:00:00";
  QTest::newRow("time that is no number") << 2 << "полдень"
                                          << "01.01.2026"
                                          << "полдень";
}

// A workbook with one sample row, in which the named cell is replaced by plain text.
void TestReports::openUnreadableLastRecord() {
  QFETCH(int, column);
  QFETCH(QString, text);
  QFETCH(QString, date);
  QFETCH(QString, time);
  Rig g;
  const QString path = g.Path(QStringLiteral("bad.xls"));
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    auto sheet = XlReportFixture::LayOut(*app, &book);
    XlReportFixture::WriteRow(*sheet, 2, XlReportFixture::Sample(0));
    sheet->Cells(2, column)->SetValue(text);
    book->SaveAs(path);
  }
  g.v().SetStatus(0, QStringLiteral("Измерение завершено"));
  g.ui.files << path;
  // A last row the program did not write opens like any other: what can be read
  // is shown, a date or a time that is none as the cell's text.
  g.r().OpenClick();
  QVERIFY(g.ui.boxes.isEmpty());
  // It opens without a message, counts as saved with a file, and continues at row 3.
  QVERIFY(g.r().RepOpened && g.r().RepSaved && g.r().RepHasFile);
  QCOMPARE(g.r().RepNextRow, 3);
  QCOMPARE(g.v().Status(0), QStringLiteral("Отчет открыт"));
  QVERIFY(g.v().ButShow->enabled && g.v().ButtonPrint->enabled);
  QCOMPARE(g.v().LabRepName->text, QStringLiteral("bad.xls"));
  QCOMPARE(g.v().LabRepRecType->text, QStringLiteral("Измерение R"));
  QCOMPARE(g.v().LabRepRecDate->text, date);
  QCOMPARE(g.v().LabRepRecTime->text, time);
  // It takes records after that row.
  g.SetTekR();
  // The add writes below, and the text cell in row 2 is kept as it was.
  g.m->ButAddTekClick();
  QCOMPARE(g.Row(3)[2], QStringLiteral("R"));
  QCOMPARE(g.Row(2)[column - 1], text);
}

// ButShowClick toggles both the window and the button caption. Printing passes the presenter two
// rows, the headings and the one record, joined by tabs in column order.
void TestReports::viewAndPrint() {
  Rig g;
  g.r().Excel1Click();
  g.SetTekR();
  g.m->ButAddTekClick();
  g.r().ButShowClick();
  QVERIFY(g.presenter->visible && g.r().RepShown);
  QCOMPARE(g.v().ButShow->caption, QStringLiteral("Спрятать"));
  g.r().ButShowClick();
  QVERIFY(!g.presenter->visible && !g.r().RepShown);
  QCOMPARE(g.v().ButShow->caption, QStringLiteral("Просмотреть"));
  g.r().ButtonPrintClick();
  QCOMPARE(g.presenter->prints, 1);
  QCOMPARE(g.presenter->printedRows.size(), 2);
  QCOMPARE(g.presenter->printedRows[1],
           QStringLiteral("05.03.2026\t09:05:03\tR\t2\tмА\t12,6\tмОм"));
  // Close while shown: hidden with the report, the button reads "Просмотреть".
  g.r().ButShowClick();
  g.ui.answers << ModalUi::Answer::No;
  g.r().CloseClick();
  QVERIFY(!g.presenter->visible && !g.r().RepShown);
  QCOMPARE(g.v().ButShow->caption, QStringLiteral("Просмотреть"));
}

// Failures of the sheet window come out of the click handlers as AppError, with no message box.
// The shown flag and the caption stay unchanged, and the report stays open.
void TestReports::viewAndPrintFailures() {
  Rig g;
  g.r().Excel1Click();
  g.presenter->failVisible = true;
  g.presenter->failPrint = true;
  QVERIFY_THROWS_EXCEPTION(AppError, g.r().ButShowClick());
  QVERIFY(!g.r().RepShown);
  QCOMPARE(g.v().ButShow->caption, QStringLiteral("Просмотреть"));
  QVERIFY_THROWS_EXCEPTION(AppError, g.r().ButtonPrintClick());
  QVERIFY(g.r().RepOpened);
  QVERIFY(g.ui.boxes.isEmpty());
  // Without widgets there is no sheet window and no printer: a clear message.
  Rig bare;
  // A factory with no presenter and no failing host, so this rig's engine calls are not logged.
  // Printing then raises XlError, and the test requires its message to contain "Печать".
  bare.m->reports.ExcelFactory = XlEngine::Factory();
  bare.r().Excel1Click();
  try {
    bare.r().ButtonPrintClick();
    QFAIL("printing without a printer succeeded");
  } catch (const XlError &e) {
    QVERIFY2(e.Message().contains(QStringLiteral("Печать")), qPrintable(e.Message()));
  }
}

// Setting `visible` to false by hand mimics the operator closing the window. SheetWindowClosed
// must then bring the shown flag and the caption back in line, so a later show works again.
void TestReports::sheetWindowClosedByItsCloseBox() {
  Rig g;
  g.r().Excel1Click();
  g.r().ButShowClick();
  g.presenter->visible = false; // the operator closed the window
  g.r().SheetWindowClosed();
  QVERIFY(!g.r().RepShown);
  QCOMPARE(g.v().ButShow->caption, QStringLiteral("Просмотреть"));
  g.r().ButShowClick(); // shows it again
  QVERIFY(g.presenter->visible && g.r().RepShown);
  QCOMPARE(g.v().ButShow->caption, QStringLiteral("Спрятать"));
}

// FormClose returning true means the program exits.
void TestReports::formCloseAsksForOpenReport() {
  Rig g;
  g.r().Excel1Click();
  g.SetTekR();
  g.m->ButAddTekClick();
  // The question comes first: before the settings are written and the port is closed.
  QString statusAtQuestion;
  bool settingsAtQuestion = true;
  // The hook captures the status and whether the settings exist while the question is open. This
  // proves the question comes before the exit's other steps.
  g.ui.whileOpen = [&](const ScriptedModalUi::Box &) {
    statusAtQuestion = g.v().Status(0);
    settingsAtQuestion = g.settings.Exists();
  };
  g.ui.answers << ModalUi::Answer::Yes;
  g.ui.files << g.Path(QStringLiteral("last words.xls"));
  QVERIFY(g.m->FormClose());
  QCOMPARE(g.ui.Texts(), QStringList{kQuestion});
  QCOMPARE(statusAtQuestion, QStringLiteral("Отчет создан")); // not "Порт закрыт" yet
  QVERIFY(!settingsAtQuestion);
  QVERIFY(!g.r().RepOpened);
  QCOMPARE(FileRow(g.Path(QStringLiteral("last words.xls")), 2)[2], QStringLiteral("R"));
  QVERIFY(g.settings.Exists()); // the settings are written after the report is closed
  // Status field 1 reads "Откл" once the exit has gone through.
  QCOMPARE(g.v().Status(1), QStringLiteral("Откл"));
}

// "Да" to saving, then the save dialog cancelled: the operator keeps the report.
// Nothing that would close it goes on: not the program's exit, not a new report,
// not opening another one.
void TestReports::cancelledSaveKeepsTheReport() {
  Rig g;
  g.r().Excel1Click();
  g.SetTekR();
  g.m->ButAddTekClick();
  const QString other = g.Path(QStringLiteral("other.xls"));
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    auto sheet = XlReportFixture::LayOut(*app, &book);
    XlReportFixture::WriteRow(*sheet, 2, XlReportFixture::Sample(2));
    book->SaveAs(other);
  }
  // Queues Yes with no file, so the save dialog that follows is cancelled and the report is kept.
  auto keep = [&g] { g.ui.answers << ModalUi::Answer::Yes; }; // and no file: cancelled
  keep();
  // A cancelled save stops the exit: FormClose returns false, and no settings are written.
  QVERIFY(!g.m->FormClose()); // the program stays
  QVERIFY(g.r().RepOpened && !g.r().RepSaved);
  QVERIFY(!g.settings.Exists()); // nothing of the exit happened
  keep();
  // The report stays the same one, with its unsaved record still in row 2.
  g.r().Excel1Click();
  QCOMPARE(g.r().RepNextRow, 3); // the same report, its record still there
  keep();
  // The file is chosen first, then the question comes and the save is cancelled, so the open does
  // not happen. The name label still shows the placeholder because this report was never saved.
  // Three questions in all, one per command.
  g.ui.files << other; // the file to open; then the save dialog is cancelled
  g.r().OpenClick();
  QCOMPARE(g.r().RepNextRow, 3);
  QCOMPARE(g.v().LabRepName->text, QStringLiteral("нет"));
  QCOMPARE(g.ui.Texts(), QStringList(3, kQuestion));
  QCOMPARE(g.Row(2)[2], QStringLiteral("R"));
}

// `rowsInFile` is how many records the file holds after the failed add. Yes saves rows 2 and 3; No
// keeps only row 2, from the earlier save-as.
void TestReports::failedAddAsksBeforeClosing_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<int>("rowsInFile");
  QTest::newRow("Yes saves the rows added so far") << int(ModalUi::Answer::Yes) << 2;
  QTest::newRow("No discards them") << int(ModalUi::Answer::No) << 1;
}

// After the first add the report is saved as a file. The second add makes row 3 unsaved. The third
// add fails on a cell access and must ask the question before the report is closed.
void TestReports::failedAddAsksBeforeClosing() {
  QFETCH(int, answer);
  QFETCH(int, rowsInFile);
  Rig g;
  g.r().Excel1Click();
  g.SetTekR();
  g.m->ButAddTekClick();
  const QString path = g.Path(QStringLiteral("kept.xls"));
  g.ui.files << path;
  g.r().SaveaSClick();
  g.m->ButAddTekClick(); // row 3, not saved yet
  QStringList statusAtBox;
  g.ui.whileOpen = [&](const ScriptedModalUi::Box &) { statusAtBox << g.v().Status(0); };
  g.plan->FailAt(QStringLiteral("Cells"));
  g.ui.answers << ModalUi::Answer(answer);
  g.m->ButAddTekClick();
  // The question comes first, then the failure message. The hook shows the status already reads
  // closed when the message appears.
  QCOMPARE(g.ui.Texts(), (QStringList{kQuestion, kAddFailed}));
  QCOMPARE(g.ui.boxes.last().caption, QStringLiteral("Ошибка"));
  QCOMPARE(statusAtBox.last(), QStringLiteral("Отчет закрыт")); // the message comes after the close
  // The single save dialog is the earlier save-as, so Yes saved in place.
  QVERIFY(g.ui.saveFilters.size() == 1);                        // Yes saved in place
  QVERIFY(!g.r().RepOpened);
  QVERIFY(!g.v().ButAddTek->enabled && !g.v().ButShow->enabled);
  QCOMPARE(FileRow(path, 1 + rowsInFile)[2], QStringLiteral("R"));
  QCOMPARE(FileRow(path, 2 + rowsInFile)[2], QString());
  // Later automatic adds do nothing.
  g.m->ButAddTekClick();
  QCOMPARE(g.ui.boxes.size(), 2);
}

void TestReports::failedAddWhileTheCloseQuestionIsOpen() {
  // The poll keeps running under the question; an automatic add that fails
  // there asks nothing more: the close under way closes the report.
  Rig g;
  g.r().Excel1Click();
  g.SetTekR();
  g.m->ButAddTekClick();
  bool added = false;
  // Triggers one failing add while the close question is open. The `added` flag and the text check
  // keep it from running again when the failure message box itself opens.
  g.ui.whileOpen = [&](const ScriptedModalUi::Box &box) {
    if (added || box.text != kQuestion)
      return;
    added = true;
    g.plan->FailAt(QStringLiteral("Cells"));
    g.m->ButAddTekClick();
  };
  g.ui.answers << ModalUi::Answer::No;
  g.r().CloseClick();
  // Only the question and the failure message appear; the failed add does not ask a second
  // question.
  QCOMPARE(g.ui.Texts(), (QStringList{kQuestion, kAddFailed}));
  QVERIFY(!g.r().RepOpened);
  QCOMPARE(g.v().Status(0), QStringLiteral("Отчет закрыт"));
}

// `reason` is part of the message. The missing-folder row injects nothing and leaves the reason
// empty, so only the path and the line count are checked there.
void TestReports::failedSaveIsShown_data() {
  QTest::addColumn<bool>("inPlace");
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QString>("target"); // "" = the report's own file
  QTest::addColumn<QString>("reason");
  QTest::newRow("save in place fails") << true << "Save"
                                       << ""
                                       << "Сбой вызова «Save»";
  QTest::newRow("save as fails") << false << "SaveAs"
                                 << "b.xls"
                                 << "Сбой вызова «SaveAs»";
  QTest::newRow("save as into a missing folder") << false << ""
                                                 << "no/such/dir/b.xls"
                                                 << "";
}

void TestReports::failedSaveIsShown() {
  QFETCH(bool, inPlace);
  QFETCH(QString, operation);
  QFETCH(QString, target);
  QFETCH(QString, reason);
  Rig g;
  g.r().Excel1Click();
  g.SetTekR();
  const QString own = g.Path(QStringLiteral("a.xls"));
  g.ui.files << own;
  g.r().SaveaSClick();
  QCOMPARE(g.v().Status(0), QStringLiteral("Отчет сохранен"));
  g.m->ButAddTekClick();
  if (!operation.isEmpty())
    g.plan->FailAt(operation);
  const QString path = target.isEmpty() ? own : g.Path(target);
  if (!inPlace)
    g.ui.files << path;
  if (inPlace)
    g.r().SaveClick();
  else
    g.r().SaveaSClick();
  QCOMPARE(g.ui.boxes.size(), 1);
  const auto &box = g.ui.boxes.first();
  QCOMPARE(box.caption, QStringLiteral("Ошибка"));
  QVERIFY(box.icon == ModalUi::Icon::Error);
  QVERIFY2(box.text.contains(path), qPrintable(box.text));
  // The message needs at least three lines, with text from the third line on, besides the path and
  // the reason.
  QVERIFY2(box.text.contains(reason) && box.text.count('\n') >= 2 &&
               !box.text.section('\n', 2).trimmed().isEmpty(),
           qPrintable(box.text));
  // The failed save leaves the report open and unsaved. The name label keeps the report's own file
  // even when the save-as target was another name.
  QVERIFY(!g.r().RepSaved);
  QCOMPARE(g.v().Status(0), QStringLiteral("Отчет не сохранен"));
  QCOMPARE(g.v().LabRepName->text, QStringLiteral("a.xls"));
  QVERIFY(g.r().RepOpened);
  // A later close still asks.
  g.plan->Clear();
  g.ui.answers << ModalUi::Answer::No;
  g.r().CloseClick();
  QCOMPARE(g.ui.boxes.last().text, kQuestion);
}

// `dialogFiles` answer the save dialogs in turn, and a name under a missing folder makes that
// save-as fail. For a report with a file, the failed in-place save falls back to one save-as
// dialog.
void TestReports::closeYesWithFailingSave_data() {
  QTest::addColumn<bool>("hasFile");
  QTest::addColumn<QStringList>("dialogFiles");
  QTest::addColumn<int>("dialogs");
  QTest::addColumn<QString>("savedAs"); // the file that finally holds the row, "" none
  QTest::newRow("new report: failed save-as, saved on the second try")
      << false << QStringList{"no/such/dir/x.xls", "second.xls"} << 2 << "second.xls";
  QTest::newRow("new report: failed save-as, then cancelled")
      << false << QStringList{"no/such/dir/x.xls"} << 2 << "";
  QTest::newRow("file: failed save in place, then save-as")
      << true << QStringList{"third.xls"} << 1 << "third.xls";
}

void TestReports::closeYesWithFailingSave() {
  QFETCH(bool, hasFile);
  QFETCH(QStringList, dialogFiles);
  QFETCH(int, dialogs);
  QFETCH(QString, savedAs);
  Rig g;
  g.r().Excel1Click();
  if (hasFile) {
    g.ui.files << g.Path(QStringLiteral("own.xls"));
    g.r().SaveaSClick();
    // The earlier save-as dialog is forgotten so the count covers only the close. The Save failure
    // is armed after the save-as, so only the in-place save at close fails.
    g.ui.saveFilters.clear();
    g.plan->FailAt(QStringLiteral("Save"));
  }
  g.SetTekR();
  g.m->ButAddTekClick();
  for (const QString &f : dialogFiles)
    g.ui.files << g.Path(f);
  g.ui.answers << ModalUi::Answer::Yes;
  g.r().CloseClick();
  // Exactly two boxes: the question and one error. After a failed save the dialog is offered again
  // without asking the question a second time.
  QCOMPARE(g.ui.boxes.size(), 2);
  QCOMPARE(g.ui.boxes[0].text, kQuestion);
  QCOMPARE(g.ui.boxes[1].caption, QStringLiteral("Ошибка"));
  QCOMPARE(int(g.ui.saveFilters.size()), dialogs);
  // With no file to hold the row, the last dialog was cancelled. The close is then cancelled, and
  // the unsaved row stays in place.
  if (savedAs.isEmpty()) {
    // The dialog cancelled after "Да": the close is cancelled, nothing is lost.
    QVERIFY(g.r().RepOpened && !g.r().RepSaved);
    QCOMPARE(g.v().Status(0), QStringLiteral("Отчет не сохранен"));
    QCOMPARE(g.r().RepNextRow, 3);
    return;
  }
  QVERIFY(!g.r().RepOpened);
  QCOMPARE(g.v().Status(0), QStringLiteral("Отчет закрыт"));
  QCOMPARE(FileRow(g.Path(savedAs), 2)[2], QStringLiteral("R"));
}

// No widgets are needed, because the sheet window is a fake.
QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
