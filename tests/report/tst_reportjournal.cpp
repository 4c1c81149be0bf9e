// The recovery journal: records added to a report survive a killed program and come
// back at the next start, in their order and with their own dates and times; the
// journal follows saves and closes; damaged lines, an unwritable folder and two
// journals are handled. And a full sheet: it opens, and an add is refused plainly.
//
// The killed program is this test binary run again in a child mode: it adds records
// until the parent kills it with SIGKILL.
#include "app/MainModel.h"
#include "link/QtPortDevice.h"
#include "report/ReportJournal.h"
#include "report/ReportLayout.h"
#include "report/Reports.h"
#include "support/ManualClock.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"
#include "support/TestRecords.h"
#include "support/TestTime.h"
#include "support/XlReportFixture.h"
#include "xls/XlBookData.h"
#include "xls/XlEngine.h"
#include "xls/XlPresenter.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const kChildFolder = "R7310_JOURNAL_CHILD";
const char *const kChildReport = "R7310_JOURNAL_REPORT";
const QString kFull =
    QStringLiteral("Отчет заполнен: на листе нет места для новой записи. Создайте новый отчет.");

using TestRecords::Numbered;

struct Rig {
  QTemporaryDir dir;
  ScriptedModalUi ui;
  ManualClock clock;
  Reports r{ui, clock};
  explicit Rig(const QString &folder = {}) {
    clock.now = TestTime::At(5, 3, 9, 5, 3);
    r.ExcelFactory = XlEngine::Factory();
    r.journal.SetFolder(folder.isEmpty() ? dir.filePath(QStringLiteral("journal")) : folder);
  }
  QString Folder() const { return r.journal.Folder(); }
  QStringList Journals(const QString &pattern = QStringLiteral("*.journal")) const {
    return QDir(Folder()).entryList({pattern}, QDir::Files, QDir::Name);
  }
};

// Shows and prints by saying how many rows it was given.
struct RowCountPresenter : XlPresenter {
  bool visible = false;
  int printedRows = -1;
  void SetVisible(bool show, const std::vector<std::shared_ptr<const XlBookData>> &) override {
    visible = show;
  }
  void PrintOut(const std::shared_ptr<const XlBookData> &book) override {
    printedRows = book->RowCount(1);
  }
};

// Row `row` of the open report holds record `rec`: its kind, value, unit, and its own
// date and time.
void CheckRow(Reports &r, int row, const MeasurementRecord &rec) {
  const auto texts = ReportLayout::RowTexts(rec);
  for (int column : {3, 6, 7})
    QCOMPARE(r.RepSheet->Cells(row, column)->Value().ToText(),
             XlValue::Recognize(texts[size_t(column - 1)]).ToText());
  QCOMPARE(r.RepSheet->Cells(row, 1)->Value().NumberValue(),
           XlValue::Recognize(DateText(rec.Time)).NumberValue());
  QCOMPARE(r.RepSheet->Cells(row, 2)->Value().NumberValue(),
           XlValue::Recognize(TimeText(rec.Time)).NumberValue());
}

QString SavedReport(const QString &path, int records) {
  ScriptedModalUi ui;
  ManualClock clock;
  Reports r(ui, clock);
  r.ExcelFactory = XlEngine::Factory();
  r.CreateReport();
  for (int i = 0; i < records; ++i)
    r.AddRecord(Numbered(1000 + i), RecordSource::Current);
  ui.files.enqueue(path);
  r.SaveReportAs();
  r.CloseReport();
  return path;
}

// The child: adds records to a new report (or to the report named) until killed,
// saying how many were added after each.
int AddUntilKilled(const QString &folder, const QString &report) {
  Rig rig(folder);
  if (report.isEmpty())
    rig.r.CreateReport();
  else
    rig.r.OpenReport(report);
  if (!rig.r.RepOpened)
    return 2;
  for (int i = 0; i < 20000; ++i) {
    rig.r.AddRecord(Numbered(i), RecordSource::Current, true);
    fprintf(stdout, "%d\n", i + 1);
    fflush(stdout);
  }
  return 0;
}

} // namespace

class TestReportJournal : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init() { QLocale::setDefault(QLocale(QStringLiteral("ru_RU"))); }
  void defaultFolder();
  void journalFollowsTheReport();
  void recordLineRoundTrip();
  void killedAfterAddsAllComeBack_data();
  void killedAfterAddsAllComeBack();
  void twoJournalsAskEach();
  void recoveredReportInTheMainWindow();
  void damagedLinesAreSkipped();
  void liveJournalIsNotOffered();
  void setAsideJournalsExpire();
  void unwritableFolderSaidOnce();
  void fullDiskLeavesWholeLines();
  void fullSheetOpensAndRefusesAdds();
};

void TestReportJournal::defaultFolder() {
  const QByteArray old = qgetenv("XDG_STATE_HOME");
  qputenv("XDG_STATE_HOME", "/var/tmp/state");
  QCOMPARE(ReportJournal::DefaultFolder(), QStringLiteral("/var/tmp/state/r7310/journal"));
  qunsetenv("XDG_STATE_HOME");
  QCOMPARE(ReportJournal::DefaultFolder(), QDir::homePath() + "/.local/state/r7310/journal");
  if (!old.isNull())
    qputenv("XDG_STATE_HOME", old);
}

void TestReportJournal::journalFollowsTheReport() {
  Rig rig;
  rig.r.CreateReport();
  QVERIFY(rig.Journals().isEmpty()); // nothing added, nothing to keep
  for (int i = 0; i < 3; ++i)
    rig.r.AddRecord(Numbered(i), RecordSource::Current);
  QCOMPARE(rig.Journals().size(), 1);
  ReportJournal::Found found = ReportJournal::Read(rig.r.journal.File());
  QCOMPARE(found.records.size(), 3);
  QVERIFY(found.reportPath.isEmpty()); // a new report, named by its creation time
  QCOMPARE(found.created, QDateTime(QDate(2026, 3, 5), QTime(9, 5, 3)));

  // A save empties it; the next record names the saved file.
  const QString path = rig.dir.filePath(QStringLiteral("saved.xls"));
  rig.ui.files.enqueue(path);
  QCOMPARE(rig.r.SaveReportAs(), Reports::SaveResult::Saved);
  QVERIFY(rig.Journals().isEmpty());
  rig.r.AddRecord(Numbered(3), RecordSource::Current);
  found = ReportJournal::Read(rig.r.journal.File());
  QCOMPARE(found.reportPath, path);
  QCOMPARE(found.records.size(), 1);

  // "Нет" at close keeps it aside; a close without changes leaves nothing.
  rig.ui.answers.enqueue(ModalUi::Answer::No);
  QVERIFY(rig.r.CloseReport());
  QVERIFY(rig.Journals().isEmpty());
  QCOMPARE(rig.Journals(QStringLiteral("*.aside")).size(), 1);
  rig.r.OpenReport(path);
  QVERIFY(rig.r.CloseReport());
  QCOMPARE(rig.Journals(QStringLiteral("*")).size(), 1);
  // Nothing is offered at the next start.
  Rig next(rig.Folder());
  next.r.RecoverJournals();
  QVERIFY(next.ui.boxes.isEmpty());
}

void TestReportJournal::recordLineRoundTrip() {
  // Every field of a record comes back as it was, through a file.
  Rig rig;
  rig.r.CreateReport();
  MeasurementRecord odd = Numbered(7);
  odd.R = 0.1 + 0.2; // no short decimal form
  odd.RRaw = -5;
  odd.IRaw = 2147483647;
  odd.Time.wMilliseconds = 999;
  rig.r.AddRecord(odd, RecordSource::Previous);
  const MeasurementRecord back = ReportJournal::Read(rig.r.journal.File()).records.value(0);
  QCOMPARE(int(back.Kind), int(odd.Kind));
  QCOMPARE(back.R, odd.R);
  QCOMPARE(back.RRaw, odd.RRaw);
  QCOMPARE(back.IRaw, odd.IRaw);
  QCOMPARE(int(back.RUnit), int(odd.RUnit));
  QCOMPARE(back.U, odd.U);
  QCOMPARE(TimeText(back.Time), TimeText(odd.Time));
  QCOMPARE(DateText(back.Time), DateText(odd.Time));
  QCOMPARE(back.Time.wMilliseconds, quint16(999));
}

void TestReportJournal::killedAfterAddsAllComeBack_data() {
  QTest::addColumn<int>("existing"); // records in the report's file; -1 a new report
  QTest::addColumn<bool>("fileGone");
  QTest::addColumn<int>("adds");
  QTest::newRow("new report") << -1 << false << 25;
  QTest::newRow("opened report") << 4 << false << 120;
  QTest::newRow("opened report whose file is gone") << 4 << true << 10;
}

void TestReportJournal::killedAfterAddsAllComeBack() {
  QFETCH(int, existing);
  QFETCH(bool, fileGone);
  QFETCH(int, adds);
  Rig rig;
  const QString report = existing >= 0
                             ? SavedReport(rig.dir.filePath(QStringLiteral("report.xls")), existing)
                             : QString();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildFolder), rig.Folder());
  env.insert(QString::fromLatin1(kChildReport), report);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {});
  QVERIFY(child.waitForStarted());
  QByteArray out;
  while (out.count('\n') < adds) {
    QVERIFY2(child.waitForReadyRead(30000), "the child stopped adding");
    out += child.readAllStandardOutput();
  }
  ::kill(pid_t(child.processId()), SIGKILL);
  QVERIFY(child.waitForFinished());
  out += child.readAllStandardOutput();
  const int added = out.trimmed().split('\n').constLast().toInt();
  QVERIFY(added >= adds);
  if (fileGone)
    QVERIFY(QFile::remove(report));

  rig.r.RecoverJournals();
  QCOMPARE(rig.ui.boxes.size(), 1);
  const QString name =
      existing >= 0 ? QStringLiteral("report.xls") : QStringLiteral("новый отчет от ");
  QVERIFY2(rig.ui.boxes[0].text.startsWith(QStringLiteral("Отчет «%1").arg(name)),
           qPrintable(rig.ui.boxes[0].text));
  QCOMPARE(rig.ui.boxes[0].caption, QStringLiteral("R7310"));
  QCOMPARE(rig.ui.boxes[0].buttons, ModalUi::Buttons::YesNo);
  QVERIFY(rig.r.RepOpened);
  QVERIFY(!rig.r.RepSaved);
  // Every record the child had added (and at most the one it was adding) is back,
  // after the file's own rows, in order, with its own date and time.
  const int first = (existing >= 0 && !fileGone ? existing : 0) + ReportLayout::kFirstRecordRow;
  const int recovered = rig.r.RepNextRow - first;
  QVERIFY2(recovered == added || recovered == added + 1,
           qPrintable(QStringLiteral("%1 added, %2 recovered").arg(added).arg(recovered)));
  QVERIFY(rig.ui.boxes[0].text.endsWith(
      QStringLiteral("» не был сохранен. Восстановить добавленные записи (%1)?").arg(recovered)));
  for (int i = 0; i < recovered && !QTest::currentTestFailed(); ++i)
    CheckRow(rig.r, first + i, Numbered(i));
  if (existing > 0 && !fileGone)
    CheckRow(rig.r, ReportLayout::kFirstRecordRow, Numbered(1000));
  // The old journal is gone; the recovered records are journaled anew.
  QCOMPARE(rig.Journals().size(), 1);
  QCOMPARE(ReportJournal::Read(rig.r.journal.File()).records.size(), recovered);
}

void TestReportJournal::twoJournalsAskEach() {
  Rig rig;
  const QString path = SavedReport(rig.dir.filePath(QStringLiteral("two.xls")), 2);
  for (int run = 0; run < 2; ++run) {
    Rig crashed(rig.Folder());
    if (run == 0)
      crashed.r.CreateReport();
    else
      crashed.r.OpenReport(path);
    for (int i = 0; i <= run; ++i)
      crashed.r.AddRecord(Numbered(i), RecordSource::Current);
    QTest::qWait(2); // distinct journal names
    // Ends without a close: the journal stays as a crash leaves it.
  }
  QCOMPARE(rig.Journals().size(), 2);
  rig.ui.answers << ModalUi::Answer::No << ModalUi::Answer::Yes;
  QSignalSpy recovered(&rig.r, &Reports::recovered);
  rig.r.RecoverJournals();
  QCOMPARE(rig.ui.boxes.size(), 2);
  QVERIFY(rig.ui.boxes[0].text.endsWith(QStringLiteral("(1)?")));
  QCOMPARE(rig.ui.boxes[1].text,
           QStringLiteral("Отчет «two.xls» не был сохранен. Восстановить добавленные записи (2)?"));
  QCOMPARE(recovered.size(), 1);
  QCOMPARE(rig.r.RepFileName, path);
  CheckRow(rig.r, 4, Numbered(0));
  CheckRow(rig.r, 5, Numbered(1));
  QCOMPARE(rig.Journals(QStringLiteral("*.aside")).size(), 1); // "Нет" kept it aside
}

void TestReportJournal::recoveredReportInTheMainWindow() {
  Rig rig;
  {
    Rig crashed(rig.Folder());
    crashed.r.CreateReport();
    for (int i = 0; i < 2; ++i)
      crashed.r.AddRecord(Numbered(i), RecordSource::Current);
  }
  TempSettings settings;
  ScriptedModalUi ui;
  ManualClock clock;
  clock.now = TestTime::At(5, 3, 9, 5, 3);
  MainModel m(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
  m.reports.ExcelFactory = XlEngine::Factory();
  m.reports.journal.SetFolder(rig.Folder());
  m.reports.RecoverJournals();
  QCOMPARE(m.view.Status(0), QStringLiteral("Отчет восстановлен"));
  // The report group shows the last record recovered, with its own date and time.
  QCOMPARE(m.view.LabRepRecType->text, QStringLiteral("Измерение R+L"));
  QCOMPARE(m.view.LabRepRecDate->text, QStringLiteral("31.12.2026"));
  QCOMPARE(m.view.LabRepRecTime->text, QStringLiteral("23:59:51"));
  QVERIFY(m.view.ButShow->enabled);
  QVERIFY(!m.reports.RepSaved);
}

void TestReportJournal::damagedLinesAreSkipped() {
  Rig rig;
  {
    Rig crashed(rig.Folder());
    crashed.r.CreateReport();
    for (int i = 0; i < 4; ++i)
      crashed.r.AddRecord(Numbered(i), RecordSource::Current);
  }
  const QString file = QDir(rig.Folder()).filePath(rig.Journals().value(0));
  QFile f(file);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QList<QByteArray> lines = f.readAll().split('\n');
  f.close();
  lines[2][20] = lines[2][20] == '1' ? '2' : '1'; // a flipped digit in record 1
  lines[3] = "not a line of ours";                // record 2 overwritten
  QByteArray bytes = lines.join('\n');
  bytes += QByteArray("0000abcd {\"kind\":0,\"ti"); // a half-written last line
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  f.close();

  rig.r.RecoverJournals();
  QCOMPARE(rig.ui.boxes.size(), 2);
  QVERIFY(rig.ui.boxes[0].text.endsWith(QStringLiteral("(2)?")));
  QCOMPARE(rig.ui.boxes[1].icon, ModalUi::Icon::Information);
  QVERIFY(rig.ui.boxes[1].text.endsWith(QStringLiteral("пропущены поврежденные строки (3).")));
  CheckRow(rig.r, 2, Numbered(0));
  CheckRow(rig.r, 3, Numbered(3));
  QCOMPARE(rig.r.RepNextRow, 4);
}

void TestReportJournal::liveJournalIsNotOffered() {
  Rig running;
  running.r.CreateReport();
  running.r.AddRecord(Numbered(0), RecordSource::Current);
  Rig second(running.Folder());
  second.r.RecoverJournals();
  QVERIFY(second.ui.boxes.isEmpty());
  QCOMPARE(running.Journals().size(), 1);
}

void TestReportJournal::setAsideJournalsExpire() {
  Rig rig;
  QDir().mkpath(rig.Folder());
  const QString old = QDir(rig.Folder()).filePath(QStringLiteral("a.journal.aside"));
  const QString recent = QDir(rig.Folder()).filePath(QStringLiteral("b.journal.aside"));
  for (const QString &path : {old, recent}) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QFile f(old);
  QVERIFY(f.open(QIODevice::ReadWrite));
  QVERIFY(
      f.setFileTime(QDateTime::currentDateTime().addDays(-8), QFileDevice::FileModificationTime));
  f.close();
  rig.r.RecoverJournals();
  QVERIFY(!QFile::exists(old));
  QVERIFY(QFile::exists(recent));
}

void TestReportJournal::unwritableFolderSaidOnce() {
  // A folder that cannot be made (a file stands where it should be).
  QTemporaryDir dir;
  const QString blocker = dir.filePath(QStringLiteral("state"));
  QFile f(blocker);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();
  Rig rig(blocker + QStringLiteral("/journal"));
  rig.r.CreateReport();
  for (int i = 0; i < 3; ++i)
    rig.r.AddRecord(Numbered(i), RecordSource::Current);
  QCOMPARE(rig.ui.boxes.size(), 1);
  QCOMPARE(rig.ui.boxes[0].caption, QStringLiteral("Предупреждение"));
  QVERIFY(rig.ui.boxes[0].text.startsWith(QStringLiteral("Журнал восстановления не записан")));
  QVERIFY(rig.r.RepOpened);
  QCOMPARE(rig.r.RepNextRow, 5); // adding went on
  CheckRow(rig.r, 4, Numbered(2));
}

void TestReportJournal::fullDiskLeavesWholeLines() {
  // The disk fills up (a file size limit stands in for it) after a few records: the
  // failure is said once, adding goes on, and the journal holds only whole lines.
  Rig rig;
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small {};
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    rig.r.CreateReport();
    for (int i = 0; i < 10; ++i)
      rig.r.AddRecord(Numbered(i), RecordSource::Current);
    const ReportJournal::Found found = ReportJournal::Read(rig.r.journal.File());
    const bool ok = rig.ui.boxes.size() == 1 && rig.r.RepNextRow == 12 && found.damagedLines == 0 &&
                    found.records.size() >= 1 && found.records.size() < 10;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  QVERIFY(WIFEXITED(status));
  QCOMPARE(WEXITSTATUS(status), 0);
}

void TestReportJournal::fullSheetOpensAndRefusesAdds() {
  Rig rig;
  const QString path = rig.dir.filePath(QStringLiteral("full.xls"));
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    auto sheet = XlReportFixture::LayOut(*app, &book);
    for (int row = 2; row <= XlBookData::kMaxRows; ++row)
      XlReportFixture::WriteRow(*sheet, row, XlReportFixture::Sample(row));
    book->SaveAs(path);
  }
  auto presenter = std::make_shared<RowCountPresenter>();
  rig.r.ExcelFactory = XlEngine::Factory(presenter);
  QSignalSpy opened(&rig.r, &Reports::opened);
  QSignalSpy adding(&rig.r, &Reports::recordAdding);
  rig.r.OpenReport(path);
  QCOMPARE(opened.size(), 1);
  QVERIFY(rig.ui.boxes.isEmpty());
  QVERIFY(rig.r.RepOpened);
  QCOMPARE(rig.r.RepNextRow, XlBookData::kMaxRows + 1);
  // It can be viewed and printed, to its last row.
  rig.r.ButShowClick();
  QVERIFY(presenter->visible);
  rig.r.ButtonPrintClick();
  QCOMPARE(presenter->printedRows, XlBookData::kMaxRows);

  // A press of the button is told each time; a series once.
  rig.r.AddRecord(Numbered(0), RecordSource::Current);
  rig.r.AddRecord(Numbered(1), RecordSource::Current, true);
  rig.r.AddRecord(Numbered(2), RecordSource::Current, true);
  rig.r.AddRecord(Numbered(3), RecordSource::Previous);
  QCOMPARE(rig.ui.Texts(), QStringList(2, kFull));
  QCOMPARE(rig.ui.boxes[0].caption, QStringLiteral("Ошибка"));
  QCOMPARE(adding.size(), 0); // the report group keeps the sheet's last record
  QVERIFY(rig.r.RepOpened);
  QCOMPARE(rig.r.RepSheet->LastRow(1, 7), XlBookData::kMaxRows);
  // The readings are in the journal, and stay there after a save.
  QCOMPARE(ReportJournal::Read(rig.r.journal.File()).records.size(), 4);
  QCOMPARE(rig.r.SaveReport(), Reports::SaveResult::Saved);
  QCOMPARE(ReportJournal::Read(rig.r.journal.File()).records.size(), 4);
  QVERIFY(rig.r.CloseReport());
  QCOMPARE(rig.Journals(QStringLiteral("*.aside")).size(), 1);

  // Recovering into a full report puts the records into a new one.
  {
    Rig crashed(rig.Folder());
    crashed.r.OpenReport(path);
    crashed.r.AddRecord(Numbered(5), RecordSource::Current, true);
  } // ends without a close, as a crash does
  Rig next(rig.Folder());
  next.r.RecoverJournals();
  QVERIFY(next.r.RepOpened);
  QVERIFY(!next.r.RepHasFile);
  CheckRow(next.r, 2, Numbered(5));
}

int main(int argc, char **argv) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  QCoreApplication app(argc, argv);
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  if (!folder.isEmpty())
    return AddUntilKilled(folder, qEnvironmentVariable(kChildReport));
  TestReportJournal test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_reportjournal.moc"
