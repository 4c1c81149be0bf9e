// The report operations alone: Reports with a scripted modal UI, a hand-set
// clock and the embedded engine wrapped in the failing double; records go
// straight to AddRecord. What happened is read from the facts the report
// announces (in order, with their arguments), its flags, the rows in the sheet
// and in the file, and the questions asked. What the main window shows of it is
// in tst_reports.
#include "base/AppError.h"
#include "report/Reports.h"
#include "support/ManualClock.h"
#include "support/RepFakePresenter.h"
#include "support/ScriptedModalUi.h"
#include "support/TestTime.h"
#include "support/XlFailingHost.h"
#include "support/XlReportFixture.h"
#include "xls/XlEngine.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <utility>

namespace {
using TestTime::At;

// Runs the report operations of Reports against a rig that wires a scripted modal UI, a hand-set
// clock and an engine factory routed through XlFailingHost with a shared XlFailPlan. Every signal
// the report emits is turned into one line of text in a single log, so a test can compare the
// exact order and arguments. Record builds measurement records, Rig::Row reads the live sheet, and
// FileRow reopens a saved workbook in a separate engine to see what reached disk. A typical test
// drains the log with TakeFacts, arms failures or queues dialog files and answers, runs one
// command, then checks facts, boxes, flags and cells.
const QString kQuestion = QStringLiteral("Отчет не сохранен \n Сохранить?");
// Error text expected when the engine's application cannot be created; both createStageFails and
// openStageFails expect it at the application stage.
const QString kNoExcel = QStringLiteral(
    "Невозможно открыть Microsoft Excel! Возможно этого приложения на компьютере не установлено.");
// Error text shown when a write of a record fails; failedAddAsksToSaveThenCloses expects it after
// the save question, under the caption "Ошибка".
const QString kAddFailed = QStringLiteral("Невозможно добавить запись в отчет");

// The defaults give 12.667 mOhm and 2.001 mA at the rig clock's starting time, so the expected
// rows in addWritesTheNextRow show them as "12,6" and "2" with the date 05.03.2026 and time
// 09:05:03.
MeasurementRecord Record(MeasureKind kind, double R = 12.667, double I = 2.001, qint32 U = 0,
                         SystemTime time = At(5, 3, 9, 5, 3)) {
  MeasurementRecord rec;
  rec.Kind = kind;
  rec.R = R;
  rec.RUnit = UnitScale::Milli;
  rec.I = I;
  rec.IUnit = UnitScale::Milli;
  rec.U = U;
  rec.Time = time;
  // Valid is false only for U records; R and R+L records are marked valid.
  rec.Valid = kind != MeasureKind::U;
  return rec;
}

// Gives the spelling used in recordAdding facts; any kind other than R and RL maps to "U", the
// same text expected in the sheet's kind column.
QString KindText(MeasureKind kind) {
  return kind == MeasureKind::R    ? QStringLiteral("R")
         : kind == MeasureKind::RL ? QStringLiteral("R+L")
                                   : QStringLiteral("U");
}

// Cells of one row of a workbook file, as text, read by a fresh engine instance.
QStringList FileRow(const QString &path, int row) {
  // A separate engine instance means the check reads the file on disk, not the sheet of the report
  // the rig still has open.
  auto app = XlEngine::CreateApplication();
  app->WorkBooks()->Open(path, 0, false, 1);
  auto sheet = app->WorkBooks(1)->WorkSheets(1);
  QStringList cells;
  // Seven columns: date, time, kind, current, its unit, value, its unit, as the expected rows in
  // addWritesTheNextRow lay out.
  for (int c = 1; c <= 7; ++c)
    cells << sheet->Cells(row, c)->Value().ToText();
  return cells;
}

// The report operations on the engine in the failing double. Every fact goes
// into one log, in the order announced; file names are logged without their
// folder.
struct Rig {
  // Removed with the rig, so each test writes its workbooks into its own empty folder.
  QTemporaryDir dir;
  // Tests queue dialog files in ui.files and answers in ui.answers, then read the boxes shown and
  // the save dialogs asked (saveFilters).
  ScriptedModalUi ui;
  ManualClock clock;
  // Shared with the failing host, so FailAt and Clear still take effect after the factory has been
  // installed.
  std::shared_ptr<XlFailPlan> plan = std::make_shared<XlFailPlan>();
  // Its visible and failVisible flags are read and set by the show/hide test.
  std::shared_ptr<RepFakePresenter> presenter = std::make_shared<RepFakePresenter>();
  // Members initialise in declaration order, so ui and clock must stay declared before r, which is
  // built from them.
  Reports r{ui, clock};
  QStringList facts;

  Rig() {
    // Makes the created fact read "created 5.3.2026 9:5:3" and matches Record's default time.
    clock.now = At(5, 3, 9, 5, 3);
    // Installed before any command, so every engine call goes through the failing host and shows
    // in plan->Calls().
    r.ExcelFactory = XlFailingHost::Factory(plan, XlEngine::Factory(presenter));
    Listen();
  }
  QString Path(const QString &name) const { return dir.filePath(name); }
  // Returns everything logged so far and leaves the log empty, so the next comparison sees only
  // new facts.
  QStringList TakeFacts() { return std::exchange(facts, QStringList()); }
  // Cells of one row of the open report, as text.
  QStringList Row(int row) {
    QStringList cells;
    // Reads through RepSheet, so it needs an open report.
    for (int c = 1; c <= 7; ++c)
      cells << r.RepSheet->Cells(row, c)->Value().ToText();
    return cells;
  }
  // A report created with `records` rows (the last of lastKind), saved under
  // `name` and closed; the logs start afresh.
  QString MakeFile(const QString &name, int records, MeasureKind lastKind = MeasureKind::R) {
    r.Excel1Click();
    for (int i = 0; i < records; ++i) {
      // Only the last record takes lastKind; for example 3 records with U give rows R, R, U.
      const MeasureKind kind = i + 1 == records ? lastKind : MeasureKind::R;
      // R is 1.5 + i and the second is i % 60, so ten records end with 10.5 at 09:05:09, the
      // values openReadsTheLastRecord expects.
      MeasurementRecord rec = Record(kind, 1.5 + i, 12.345, 230, At(5, 3, 9, 5, i % 60));
      // Base unit makes the current read back as "12,3 А" rather than in milliamperes.
      rec.IUnit = UnitScale::Base;
      r.AddRecord(rec, RecordSource::Current);
    }
    // The save dialog opened by SaveaSClick takes this path as its answer.
    ui.files << Path(name);
    r.SaveaSClick();
    r.CloseClick();
    // A fresh scripted UI drops the boxes, save dialogs and any unused answers left by making the
    // file.
    ui = ScriptedModalUi();
    // Disarms any failure so the caller's test starts with a plan it sets itself.
    plan->Clear();
    TakeFacts();
    return Path(name);
  }

private:
  void Listen() {
    auto log = [this](const QString &fact) { facts << fact; };
    // Using the report as the context object ties each connection's lifetime to r.
    Reports *o = &r;
    QObject::connect(o, &Reports::created, o, [log](const SystemTime &t) {
      log("created " + DateText(t) + ' ' + TimeText(t));
    });
    QObject::connect(o, &Reports::fileOpened, o, [log](const QString &path, const QDate &d) {
      // Only the file name and the ISO date are logged, so facts do not depend on the temporary
      // folder.
      log("fileOpened " + QFileInfo(path).fileName() + ' ' + d.toString(Qt::ISODate));
    });
    QObject::connect(o, &Reports::lastRecordRead, o, [log](const LastReportRecord &l) {
      // Fields are joined by single spaces, so empty current fields of a U record leave runs of
      // spaces: "U" + " " + "" + " " + "" + " 230" gives "U   230".
      log(QStringList{"lastRecordRead", l.kind, l.current, l.currentUnit, l.value, l.unit,
                      l.date.toString(Qt::ISODate), l.time.toString(Qt::ISODate)}
              .join(' '));
    });
    QObject::connect(o, &Reports::opened, o, [log] { log(QStringLiteral("opened")); });
    QObject::connect(o, &Reports::recordAdding, o,
                     [log](const MeasurementRecord &rec, RecordSource source) {
                       // Any source other than Current is logged as "previous".
                       log("recordAdding " + KindText(rec.Kind) +
                           (source == RecordSource::Current ? " current" : " previous"));
                     });
    QObject::connect(o, &Reports::saved, o, [log](const QString &path, bool asNew) {
      // asNew tells a save through the dialog from a save into the report's existing file.
      log("saved " + QFileInfo(path).fileName() + (asNew ? " as new" : " in place"));
    });
    QObject::connect(o, &Reports::saveFailed, o, [log] { log(QStringLiteral("saveFailed")); });
    QObject::connect(o, &Reports::notOpen, o, [log] { log(QStringLiteral("notOpen")); });
    QObject::connect(o, &Reports::closed, o, [log] { log(QStringLiteral("closed")); });
    QObject::connect(o, &Reports::shownChanged, o, [log](bool shown) {
      log(shown ? QStringLiteral("shownChanged true") : QStringLiteral("shownChanged false"));
    });
  }
};
} // namespace

// Each slot with a _data companion runs once per row of its table, and each builds its own Rig.
class TestReportOps : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Russian formatting gives the decimal commas in expected cells such as "12,6" and "10,5".
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

  void createLaysOutAnEmptyReport();
  void createStageFails_data();
  void createStageFails();
  void addWritesTheNextRow_data();
  void addWritesTheNextRow();
  void commandsWithoutAReport();
  void saveAsThenInPlace();
  void openReadsTheLastRecord_data();
  void openReadsTheLastRecord();
  void openStageFails_data();
  void openStageFails();
  void closeAsksWhenUnsaved_data();
  void closeAsksWhenUnsaved();
  void showHideAndTheSheetWindowsCloseBox();
  // Faults of the first design, mended.
  void failedAddAsksToSaveThenCloses_data();
  void failedAddAsksToSaveThenCloses();
  void failedAddWhileTheCloseQuestionIsOpen();
  void failedSaveSaysWhy_data();
  void failedSaveSaysWhy();
  void closeYesWithAFailingSave_data();
  void closeYesWithAFailingSave();
  void readOnlyFileOffersTheSaveDialog_data();
  void readOnlyFileOffersTheSaveDialog();
};

void TestReportOps::createLaysOutAnEmptyReport() {
  Rig g;
  // The created fact prints day, month and time without zero padding: 7.4.2026 10:20:30.
  g.clock.now = At(7, 4, 10, 20, 30);
  g.r.Excel1Click();
  QCOMPARE(g.TakeFacts(), QStringList{"created 7.4.2026 10:20:30"});
  QVERIFY(g.ui.boxes.isEmpty());
  QVERIFY(g.r.RepOpened && !g.r.RepSaved && !g.r.RepHasFile && !g.r.RepShown);
  // Row 1 holds the headings, so the first record goes to row 2.
  QCOMPARE(g.r.RepNextRow, 2);
  QCOMPARE(g.r.RepFileName, QString());
  QCOMPARE(g.r.RepCreated.wDay, quint16(7));
  QCOMPARE(g.r.RepSheet->Name(), XlReportFixture::SheetName());
  QCOMPARE(g.Row(1), XlReportFixture::Headings());
  // Seven empty cells: no record row yet.
  QCOMPARE(g.Row(2), QStringList(7, QString()));
}

void TestReportOps::createStageFails_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<int>("nth");
  QTest::addColumn<QString>("message");
  // nth counts calls to the named operation; the application and workbook stages fail on their
  // first call.
  QTest::newRow("application") << "Excel.Application" << 1 << kNoExcel;
  QTest::newRow("workbook") << "add" << 1 << "Ошибка открытия книги Microsoft Excel!";
  // The seventh cell write is the last of the seven headings, so layout fails after the workbook
  // exists.
  QTest::newRow("last heading") << "Value=" << 7 << "Ошибка редактирования книги Excell";
}

void TestReportOps::createStageFails() {
  QFETCH(QString, operation);
  QFETCH(int, nth);
  QFETCH(QString, message);
  Rig g;
  // Armed before the create so the chosen call fails inside Excel1Click.
  g.plan->FailAt(operation, nth);
  g.r.Excel1Click();
  QCOMPARE(g.ui.Texts(), QStringList{message});
  QCOMPARE(g.TakeFacts(), QStringList()); // nothing was created
  QVERIFY(!g.r.RepOpened);
  // Adding does nothing, and says nothing; a new attempt works.
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  QCOMPARE(g.TakeFacts(), QStringList());
  // Still only the create's error box: the add on a report that is not open shows nothing.
  QCOMPARE(g.ui.boxes.size(), 1);
  g.plan->Clear();
  g.r.Excel1Click();
  // After Clear the same rig creates normally, so a failed create leaves nothing blocking a retry.
  QCOMPARE(g.TakeFacts(), QStringList{"created 5.3.2026 9:5:3"});
  QVERIFY(g.r.RepOpened);
}

void TestReportOps::addWritesTheNextRow_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("previous");
  QTest::addColumn<QStringList>("row");
  // Current 2.001 mA shows as "2" and R 12.667 mOhm as "12,6"; the date and time cells are
  // zero-padded, unlike the created fact.
  QTest::newRow("R, current") << int(MeasureKind::R) << false
                              << QStringList{"05.03.2026", "09:05:03", "R",  "2",
                                             "мА",         "12,6",     "мОм"};
  QTest::newRow("R+L, previous") << int(MeasureKind::RL) << true
                                 << QStringList{"05.03.2026", "09:05:03", "R+L", "2",
                                                "мА",         "12,6",     "мОм"};
  // A U record writes its voltage, 230 V here, into the value column and leaves the current and
  // its unit empty.
  QTest::newRow("U leaves the current columns empty")
      << int(MeasureKind::U) << false
      << QStringList{"05.03.2026", "09:05:03", "U", "", "", "230", "В"};
}

void TestReportOps::addWritesTheNextRow() {
  QFETCH(int, kind);
  QFETCH(bool, previous);
  QFETCH(QStringList, row);
  Rig g;
  g.r.Excel1Click();
  // Saved first so the test can see that adding a row clears RepSaved.
  g.ui.files << g.Path(QStringLiteral("a.xls"));
  g.r.SaveaSClick();
  QVERIFY(g.r.RepSaved);
  g.TakeFacts();
  const RecordSource source = previous ? RecordSource::Previous : RecordSource::Current;
  g.r.AddRecord(Record(MeasureKind(kind), 12.667, 2.001, 230), source);
  QCOMPARE(g.TakeFacts(), QStringList{"recordAdding " + KindText(MeasureKind(kind)) +
                                      (previous ? " previous" : " current")});
  QCOMPARE(g.Row(2), row);
  QCOMPARE(g.r.RepNextRow, 3);
  QVERIFY(!g.r.RepSaved);
  QVERIFY(g.ui.boxes.isEmpty());
  // The next one goes below it.
  g.r.AddRecord(Record(MeasureKind::R, 7.25), RecordSource::Current);
  // Column index 5 is the value; 7.25 reads back as "7,25".
  QCOMPARE(g.Row(3)[5], QStringLiteral("7,25"));
  QCOMPARE(g.r.RepNextRow, 4);
}

void TestReportOps::commandsWithoutAReport() {
  Rig g;
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current); // the automatic add's case
  g.r.CloseClick();
  // AddRecord and CloseClick on no report announce nothing, whereas the three commands below each
  // announce notOpen.
  QCOMPARE(g.TakeFacts(), QStringList());
  g.r.SaveClick();
  g.r.SaveaSClick();
  g.r.ButShowClick();
  QCOMPARE(g.TakeFacts(), (QStringList{"notOpen", "notOpen", "notOpen"}));
  QVERIFY(g.ui.boxes.isEmpty() && g.ui.saveFilters.isEmpty());
  // Not one engine call was made, so nothing was created on the way.
  QCOMPARE(g.plan->Calls(), QStringList());
  QVERIFY(!g.r.RepOpened && !g.r.RepShown && !g.r.RepSaved);
}

void TestReportOps::saveAsThenInPlace() {
  Rig g;
  g.r.Excel1Click();
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  g.TakeFacts();
  const QString path = g.Path(QStringLiteral("Отчет 1.xls"));
  g.ui.files << path;
  g.r.SaveClick(); // no file yet: the save dialog
  QCOMPARE(g.TakeFacts(), QStringList{"saved Отчет 1.xls as new"});
  // One save dialog so far, the one the in-place command fell back to.
  QCOMPARE(g.ui.saveFilters.size(), 1);
  QVERIFY(g.r.RepSaved && g.r.RepHasFile);
  QCOMPARE(g.r.RepFileName, path);
  // Read from disk, so the row reached the file and not just the sheet.
  QCOMPARE(FileRow(path, 2)[2], QStringLiteral("R"));
  // A U record with value 12 goes to row 3 and marks the report unsaved again.
  g.r.AddRecord(Record(MeasureKind::U, 0, 0, 12), RecordSource::Current);
  QVERIFY(!g.r.RepSaved);
  g.r.SaveClick(); // in place
  QCOMPARE(g.TakeFacts(), (QStringList{"recordAdding U current", "saved Отчет 1.xls in place"}));
  // Still one dialog: the second save wrote in place.
  QCOMPARE(g.ui.saveFilters.size(), 1);
  QVERIFY(g.r.RepSaved);
  QCOMPARE(FileRow(path, 3)[2], QStringLiteral("U"));
  g.r.CloseClick(); // saved: no question
  QCOMPARE(g.TakeFacts(), QStringList{"closed"});
  QVERIFY(g.ui.boxes.isEmpty());
  // Closing releases the application, book and sheet handles.
  QVERIFY(!g.r.RepOpened && !g.r.ExcelApp && !g.r.RepBook && !g.r.RepSheet);
}

void TestReportOps::openReadsTheLastRecord_data() {
  QTest::addColumn<int>("records");
  QTest::addColumn<int>("lastKind");
  QTest::addColumn<QString>("last"); // the lastRecordRead fact, "" none
  // No records: the open announces no lastRecordRead fact.
  QTest::newRow("headings only") << 0 << 0 << "";
  // The tenth record has R 1.5 + 9 = 10.5 and second 9; the current 12.345 A reads "12,3 А".
  QTest::newRow("ten rows, R") << 10 << 0 << "lastRecordRead R 12,3 А 10,5 мОм 2026-03-05 09:05:09";
  QTest::newRow("one R+L") << 1 << 1 << "lastRecordRead R+L 12,3 А 1,5 мОм 2026-03-05 09:05:00";
  // Three records, the last U: its current fields are empty, hence the runs of spaces, and its
  // value is 230 V.
  QTest::newRow("last is U: no current")
      << 3 << 2 << "lastRecordRead U   230 В 2026-03-05 09:05:02";
}

void TestReportOps::openReadsTheLastRecord() {
  QFETCH(int, records);
  QFETCH(int, lastKind);
  QFETCH(QString, last);
  Rig g;
  const QString path = g.MakeFile(QStringLiteral("last.xls"), records, MeasureKind(lastKind));
  {
    // Setting the modification time makes the fileOpened fact carry the predictable date
    // 2025-01-02.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime(QDate(2025, 1, 2), QTime(8, 30)),
                          QFileDevice::FileModificationTime));
  }
  g.ui.files << path;
  g.r.OpenClick();
  QStringList expected{"fileOpened last.xls 2025-01-02"};
  if (!last.isEmpty())
    expected << last;
  expected << "opened";
  QCOMPARE(g.TakeFacts(), expected);
  QVERIFY(g.ui.boxes.isEmpty());
  QVERIFY(g.r.RepOpened && g.r.RepSaved && g.r.RepHasFile && !g.r.RepShown);
  // The next free row is just below the last record, e.g. 12 after ten records.
  QCOMPARE(g.r.RepNextRow, 2 + records);
  // The report keeps the absolute path of the file opened.
  QCOMPARE(g.r.RepFileName, QFileInfo(path).absoluteFilePath());
  // The next record continues after the last.
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  g.r.SaveClick();
  QCOMPARE(g.TakeFacts(), (QStringList{"recordAdding R current", "saved last.xls in place"}));
  // The new row lands at 2 + records, directly after the last one read.
  QCOMPARE(FileRow(path, 2 + records)[2], QStringLiteral("R"));
}

void TestReportOps::openStageFails_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QString>("file");
  QTest::addColumn<QStringList>("facts");
  QTest::addColumn<QString>("message");
  QTest::newRow("application") << "Excel.Application"
                               << "ok.xls" << QStringList() << kNoExcel;
  // No failure armed: the open fails because the file does not exist, and the report still
  // announces closed.
  QTest::newRow("missing file") << ""
                                << "missing.xls" << QStringList{"closed"}
                                << "Невозможно открыть Файл";
  // The first sheet failing comes after fileOpened, then the report is closed.
  QTest::newRow("first sheet") << "WorkSheets"
                               << "ok.xls" << QStringList{"fileOpened ok.xls", "closed"}
                               << "Неправильный формат файла ";
}

void TestReportOps::openStageFails() {
  QFETCH(QString, operation);
  QFETCH(QString, file);
  QFETCH(QStringList, facts);
  QFETCH(QString, message);
  Rig g;
  g.MakeFile(QStringLiteral("ok.xls"), 1);
  if (!operation.isEmpty())
    g.plan->FailAt(operation);
  QStringList factsAtBox;
  // Copies the log at the moment a box is shown, to check what was announced before it.
  g.ui.whileOpen = [&](const ScriptedModalUi::Box &) { factsAtBox = g.facts; };
  g.ui.files << g.Path(file);
  g.r.OpenClick();
  QCOMPARE(g.ui.Texts(), QStringList{message}); // no question to save
  QStringList got = g.TakeFacts();
  // fileOpened carries the file's date, which varies, so only its first two words are compared.
  for (QString &f : got)
    if (f.startsWith(QLatin1String("fileOpened ")))
      f = f.section(' ', 0, 1); // without the file's date
  QCOMPARE(got, facts);
  QCOMPARE(factsAtBox.size(), facts.size()); // the box comes after the close
  QVERIFY(!g.r.RepOpened);
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  QCOMPARE(g.TakeFacts(), QStringList());
}

void TestReportOps::closeAsksWhenUnsaved_data() {
  QTest::addColumn<bool>("unsaved");
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("dialogFile"); // the save dialog's answer, "" cancelled
  QTest::addColumn<QStringList>("facts");
  QTest::addColumn<bool>("rowInFile");
  // The table stores answers as int and they are cast back to ModalUi::Answer when queued.
  const int yes = int(ModalUi::Answer::Yes), no = int(ModalUi::Answer::No);
  QTest::newRow("saved: no question") << false << yes << "" << QStringList{"closed"} << false;
  QTest::newRow("No") << true << no << "" << QStringList{"closed"} << false;
  // "Да" then cancelling the dialog cancels the close: nothing happens.
  QTest::newRow("Yes, dialog cancelled: stays open") << true << yes << "" << QStringList{} << false;
  QTest::newRow("Yes, saved as") << true << yes << "c.xls"
                                 << QStringList{"saved c.xls as new", "closed"} << true;
}

void TestReportOps::closeAsksWhenUnsaved() {
  QFETCH(bool, unsaved);
  QFETCH(int, answer);
  QFETCH(QString, dialogFile);
  QFETCH(QStringList, facts);
  QFETCH(bool, rowInFile);
  Rig g;
  g.r.Excel1Click();
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  // Saving before the close makes the report saved, so no question is asked.
  if (!unsaved) {
    g.ui.files << g.Path(QStringLiteral("base.xls"));
    g.r.SaveaSClick();
  }
  g.TakeFacts();
  // Queued even when no question comes; it is then left unused.
  g.ui.answers << ModalUi::Answer(answer);
  if (!dialogFile.isEmpty())
    g.ui.files << g.Path(dialogFile);
  g.r.CloseClick();
  QCOMPARE(g.ui.Texts(), unsaved ? QStringList{kQuestion} : QStringList());
  QCOMPARE(g.TakeFacts(), facts);
  const QString c = g.Path(QStringLiteral("c.xls"));
  // Only the "Yes, saved as" row gets c.xls with the record in row 2.
  QCOMPARE(QFileInfo::exists(c) && FileRow(c, 2)[2] == QLatin1String("R"), rowInFile);
  // No facts means the close was cancelled: the report stays open and unsaved with row 2 filled,
  // so the next row is 3.
  if (facts.isEmpty()) {
    QVERIFY(g.r.RepOpened && !g.r.RepSaved && g.r.ExcelApp && g.r.RepBook);
    QCOMPARE(g.r.RepNextRow, 3);
    return;
  }
  QVERIFY(!g.r.RepOpened && !g.r.RepShown);
  QVERIFY(!g.r.ExcelApp && !g.r.RepBook);
}

void TestReportOps::showHideAndTheSheetWindowsCloseBox() {
  Rig g;
  g.r.Excel1Click();
  g.TakeFacts();
  g.r.ButShowClick();
  // The first click shows the sheet, the second hides it; each toggle announces shownChanged.
  QVERIFY(g.r.RepShown && g.presenter->visible);
  g.r.ButShowClick();
  QVERIFY(!g.r.RepShown && !g.presenter->visible);
  QCOMPARE(g.TakeFacts(), (QStringList{"shownChanged true", "shownChanged false"}));
  // The window's own close box: only a shown report follows it.
  g.r.SheetWindowClosed();
  QCOMPARE(g.TakeFacts(), QStringList());
  g.r.ButShowClick();
  // Marks the window hidden as if by its close box, so SheetWindowClosed on a shown report clears
  // RepShown.
  g.presenter->visible = false; // the operator closed the window
  g.r.SheetWindowClosed();
  QVERIFY(!g.r.RepShown);
  QCOMPARE(g.TakeFacts(), (QStringList{"shownChanged true", "shownChanged false"}));
  // A failing show leaves the report as it was, and says nothing.
  g.presenter->failVisible = true;
  // The presenter's failure surfaces as AppError from ButShowClick, and RepShown and the log stay
  // unchanged.
  QVERIFY_THROWS_EXCEPTION(AppError, g.r.ButShowClick());
  QVERIFY(!g.r.RepShown);
  QCOMPARE(g.TakeFacts(), QStringList());
  // Closing a shown report hides it with the report.
  g.presenter->failVisible = false;
  g.r.ButShowClick();
  // The report was never saved, so closing asks and No discards it.
  g.ui.answers << ModalUi::Answer::No;
  g.r.CloseClick();
  // A shown report closes without a separate shownChanged false, yet RepShown and the window both
  // end hidden.
  QCOMPARE(g.TakeFacts(), (QStringList{"shownChanged true", "closed"}));
  QVERIFY(!g.r.RepShown && !g.presenter->visible);
}

void TestReportOps::failedAddAsksToSaveThenCloses_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<QStringList>("facts");
  QTest::addColumn<int>("rowsInFile");
  // Yes keeps rows 2 and 3 in kept.xls; No leaves only row 2 from the earlier save.
  QTest::newRow("Yes saves the rows added so far")
      << int(ModalUi::Answer::Yes)
      << QStringList{"recordAdding R current", "saved kept.xls in place", "closed"} << 2;
  QTest::newRow("No discards them")
      << int(ModalUi::Answer::No) << QStringList{"recordAdding R current", "closed"} << 1;
}

void TestReportOps::failedAddAsksToSaveThenCloses() {
  QFETCH(int, answer);
  QFETCH(QStringList, facts);
  QFETCH(int, rowsInFile);
  Rig g;
  g.r.Excel1Click();
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  const QString path = g.Path(QStringLiteral("kept.xls"));
  g.ui.files << path;
  g.r.SaveaSClick();
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current); // row 3, not saved yet
  g.TakeFacts();
  QList<QStringList> factsAtBoxes;
  g.ui.whileOpen = [&](const ScriptedModalUi::Box &) { factsAtBoxes << g.facts; };
  // The next Cells call fails, which is the write of the third record.
  g.plan->FailAt(QStringLiteral("Cells"));
  g.ui.answers << ModalUi::Answer(answer);
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  // The save question comes first, then the add error.
  QCOMPARE(g.ui.Texts(), (QStringList{kQuestion, kAddFailed}));
  QCOMPARE(g.ui.boxes.last().caption, QStringLiteral("Ошибка"));
  QCOMPARE(g.TakeFacts(), facts);
  // The question while the report is still open; the error after it was closed.
  QCOMPARE(factsAtBoxes.value(0), QStringList{"recordAdding R current"});
  QCOMPARE(factsAtBoxes.value(1), facts);
  QCOMPARE(g.ui.saveFilters.size(), 1); // Yes saved in place, without a dialog
  QVERIFY(!g.r.RepOpened);
  // With two rows in the file, row 3 holds R and row 4 is empty; with one, row 2 and row 3.
  QCOMPARE(FileRow(path, 1 + rowsInFile)[2], QStringLiteral("R"));
  QCOMPARE(FileRow(path, 2 + rowsInFile)[2], QString());
  // Later adds do nothing.
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  QCOMPARE(g.TakeFacts(), QStringList());
  // Still two boxes: adds after the close neither write nor ask.
  QCOMPARE(g.ui.boxes.size(), 2);
}

void TestReportOps::failedAddWhileTheCloseQuestionIsOpen() {
  // The poll keeps running under the question; an automatic add that fails
  // there asks nothing more: the close under way closes the report, once.
  Rig g;
  g.r.Excel1Click();
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  g.TakeFacts();
  bool added = false;
  // Runs the failing add once, from inside the close question, as the poll would.
  g.ui.whileOpen = [&](const ScriptedModalUi::Box &box) {
    if (added || box.text != kQuestion)
      return;
    added = true;
    g.plan->FailAt(QStringLiteral("Cells"));
    g.r.AddRecord(Record(MeasureKind::U, 0, 0, 5), RecordSource::Current);
  };
  g.ui.answers << ModalUi::Answer::No;
  g.r.CloseClick();
  QVERIFY(added);
  // The add inside the question shows only its error box, not a second question.
  QCOMPARE(g.ui.Texts(), (QStringList{kQuestion, kAddFailed}));
  QCOMPARE(g.TakeFacts(), (QStringList{"recordAdding U current", "closed"}));
  QVERIFY(!g.r.RepOpened);
}

void TestReportOps::failedSaveSaysWhy_data() {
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
  // No failure armed: the folder does not exist, so only a non-empty reason line is checked.
  QTest::newRow("save as into a missing folder") << false << ""
                                                 << "no/such/dir/b.xls"
                                                 << "";
}

void TestReportOps::failedSaveSaysWhy() {
  QFETCH(bool, inPlace);
  QFETCH(QString, operation);
  QFETCH(QString, target);
  QFETCH(QString, reason);
  Rig g;
  g.r.Excel1Click();
  const QString own = g.Path(QStringLiteral("a.xls"));
  g.ui.files << own;
  // Saved first so the report has its own file, then the next add makes it unsaved.
  g.r.SaveaSClick();
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  g.TakeFacts();
  if (!operation.isEmpty())
    g.plan->FailAt(operation);
  // In place targets the report's own file; save as uses the dialog's path.
  const QString path = target.isEmpty() ? own : g.Path(target);
  QStringList factsAtBox;
  g.ui.whileOpen = [&](const ScriptedModalUi::Box &) { factsAtBox = g.facts; };
  if (inPlace) {
    g.r.SaveClick();
  } else {
    g.ui.files << path;
    g.r.SaveaSClick();
  }
  QCOMPARE(g.TakeFacts(), QStringList{"saveFailed"});
  QCOMPARE(factsAtBox, QStringList{"saveFailed"}); // said before the box
  QCOMPARE(g.ui.boxes.size(), 1);
  const ScriptedModalUi::Box &box = g.ui.boxes.first();
  QCOMPARE(box.caption, QStringLiteral("Ошибка"));
  QCOMPARE(box.icon, ModalUi::Icon::Error);
  // "Невозможно сохранить отчет в файл", the file, why.
  const QStringList lines = box.text.split('\n');
  QCOMPARE(lines.size(), 3);
  QCOMPARE(lines[1], path);
  QVERIFY2(lines[2].contains(reason) && !lines[2].trimmed().isEmpty(), qPrintable(box.text));
  QVERIFY(!g.r.RepSaved);
  QVERIFY(g.r.RepOpened && g.r.RepHasFile);
  QCOMPARE(g.r.RepFileName, own);          // a failed save as keeps the report's own file
  // The record was added after the only successful save, so row 2 on disk is empty.
  QCOMPARE(FileRow(own, 2)[2], QString()); // the row added is not in the file
  // A later close still asks.
  g.plan->Clear();
  g.ui.answers << ModalUi::Answer::No;
  g.r.CloseClick();
  QCOMPARE(g.ui.boxes.last().text, kQuestion);
}

void TestReportOps::closeYesWithAFailingSave_data() {
  QTest::addColumn<bool>("hasFile");
  QTest::addColumn<QStringList>("dialogFiles");
  QTest::addColumn<QStringList>("facts");
  QTest::addColumn<QString>("savedAs"); // the file that finally holds the row, "" none
  QTest::addColumn<bool>("readOnly");   // the report's own file is read-only (0444)
  QTest::newRow("new report: failed save as, saved on the second try")
      << false << QStringList{"no/such/dir/x.xls", "second.xls"}
      << QStringList{"saveFailed", "saved second.xls as new", "closed"} << "second.xls" << false;
  QTest::newRow("new report: failed twice, then cancelled: stays open")
      << false << QStringList{"no/such/dir/x.xls", "no/such/dir/y.xls"}
      << QStringList{"saveFailed", "saveFailed"} << "" << false;
  QTest::newRow("file: failed save in place, then save as")
      << true << QStringList{"third.xls"}
      << QStringList{"saveFailed", "saved third.xls as new", "closed"} << "third.xls" << false;
  QTest::newRow("read-only file: refused in place, then save as")
      << true << QStringList{"fourth.xls"}
      << QStringList{"saveFailed", "saved fourth.xls as new", "closed"} << "fourth.xls" << true;
}

void TestReportOps::closeYesWithAFailingSave() {
  // "Да" with a save that fails: why it failed is said, and the save dialog is
  // offered again until the report is saved or the dialog is cancelled.
  QFETCH(bool, hasFile);
  QFETCH(QStringList, dialogFiles);
  QFETCH(QStringList, facts);
  QFETCH(QString, savedAs);
  QFETCH(bool, readOnly);
  Rig g;
  g.r.Excel1Click();
  // Own file's bytes are kept to prove a read-only file is never written.
  QByteArray own;
  if (hasFile) {
    g.ui.files << g.Path(QStringLiteral("own.xls"));
    g.r.SaveaSClick();
    // Cleared so the dialog count below covers only the close.
    g.ui.saveFilters.clear();
    QFile file(g.Path(QStringLiteral("own.xls")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    own = file.readAll();
    if (readOnly) // judged by its mode bits, also when the tests run as root
      QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    else
      g.plan->FailAt(QStringLiteral("Save"));
  }
  g.r.AddRecord(Record(MeasureKind::R), RecordSource::Current);
  g.TakeFacts();
  for (const QString &f : dialogFiles)
    g.ui.files << g.Path(f);
  g.ui.answers << ModalUi::Answer::Yes;
  g.r.CloseClick();
  // Each failed save shows one error box after the question.
  const int failures = int(facts.count(QStringLiteral("saveFailed")));
  QCOMPARE(g.TakeFacts(), facts);
  QCOMPARE(g.ui.boxes.size(), 1 + failures);
  QCOMPARE(g.ui.boxes[0].text, kQuestion);
  for (int i = 1; i <= failures; ++i)
    QVERIFY2(g.ui.boxes[i].text.startsWith(QStringLiteral("Невозможно сохранить отчет в файл")),
             qPrintable(g.ui.boxes[i].text));
  // The dialog until saved, or once more after the last failure to be cancelled.
  const int dialogs = savedAs.isEmpty() ? int(dialogFiles.size()) + 1 : int(dialogFiles.size());
  QCOMPARE(int(g.ui.saveFilters.size()), dialogs);
  // Only a cancelled dialog keeps the report open; a successful save lets the close finish.
  QCOMPARE(g.r.RepOpened, savedAs.isEmpty()); // cancelled: the report is kept open
  if (!savedAs.isEmpty())
    QCOMPARE(FileRow(g.Path(savedAs), 2)[2], QStringLiteral("R"));
  if (readOnly) {
    // The first error box, right after the question, says the file is read-only.
    QVERIFY(g.ui.boxes[1].text.contains(QStringLiteral("только для чтения")));
    QFile file(g.Path(QStringLiteral("own.xls")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The read-only file's contents are unchanged.
    QCOMPARE(file.readAll(), own);
  }
}

void TestReportOps::readOnlyFileOffersTheSaveDialog_data() {
  QTest::addColumn<bool>("saveAs"); // "Сохранить как ..." (else "Сохранить" in place)
  QTest::addColumn<QStringList>("dialogFiles");
  QTest::addColumn<QStringList>("facts");
  QTest::newRow("in place: refused, saved under another name")
      << false << QStringList{"other.xls"} << QStringList{"saveFailed", "saved other.xls as new"};
  // No file queued, so the dialog offered after the refusal is cancelled.
  QTest::newRow("in place: refused, the dialog cancelled")
      << false << QStringList{} << QStringList{"saveFailed"};
  // Saving as onto the read-only file itself is refused, the dialog is offered again, and
  // other.xls is accepted.
  QTest::newRow("save as onto it: refused, asked again, saved")
      << true << QStringList{"ro.xls", "other.xls"}
      << QStringList{"saveFailed", "saved other.xls as new"};
}

void TestReportOps::readOnlyFileOffersTheSaveDialog() {
  // A read-only report (mode 0444, judged by its mode bits even for root) is never
  // written; the operator is told and gets the save dialog to choose another file.
  QFETCH(bool, saveAs);
  QFETCH(QStringList, dialogFiles);
  QFETCH(QStringList, facts);
  Rig g;
  // Two records fill rows 2 and 3, so the U record added below goes to row 4.
  const QString path = g.MakeFile(QStringLiteral("ro.xls"), 2);
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  // OpenReport takes the path directly, so no open dialog consumes a queued file.
  g.r.OpenReport(path);
  g.r.AddRecord(Record(MeasureKind::U, 0, 0, 7), RecordSource::Current);
  g.TakeFacts();
  for (const QString &f : dialogFiles)
    g.ui.files << g.Path(f);
  if (saveAs)
    g.r.SaveaSClick();
  else
    g.r.SaveClick();
  QCOMPARE(g.TakeFacts(), facts);
  QCOMPARE(g.ui.boxes.size(), 1);
  QVERIFY2(g.ui.boxes[0].text.contains(QStringLiteral("только для чтения")),
           qPrintable(g.ui.boxes[0].text));
  const bool saved = facts.constLast().startsWith(QStringLiteral("saved"));
  // One dialog per queued file, plus one cancelled when nothing was saved; e.g. the cancelled row
  // gives 0 + 1 = 1.
  QCOMPARE(int(g.ui.saveFilters.size()), int(dialogFiles.size()) + (saved ? 0 : 1));
  QCOMPARE(g.r.RepSaved, saved);
  if (saved)
    QCOMPARE(FileRow(g.Path(QStringLiteral("other.xls")), 4)[2], QStringLiteral("U"));
  // Rereads through the handle opened before the permissions changed, to compare with the original
  // bytes.
  QVERIFY(file.seek(0));
  QCOMPARE(file.readAll(), before);
}

// Runs without a GUI application; every box and dialog goes through ScriptedModalUi.
QTEST_GUILESS_MAIN(TestReportOps)
#include "tst_reportops.moc"
