// The spreadsheet host on the embedded engine: the members the report code uses,
// their failures, the report sheet written to a real .xls file and read back in a
// Russian and an English locale, the size limit of the format, and the failing
// double the report tests use.
#include "support/XlErrorText.h"
#include "support/XlFailingHost.h"
#include "support/XlReportFixture.h"
#include "xls/XlEngine.h"
#include "xls/XlReader.h"

#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// Presenter double: records every visibility change in order, counts prints, and notes the first
// book's first sheet name when shown.
class RecordingPresenter : public XlPresenter {
public:
  std::vector<bool> visible;
  int printed = 0;
  QString shownSheet;
  // Only a show with a non-empty book list sets shownSheet; a hide leaves it as it was.
  void SetVisible(bool v, const std::vector<std::shared_ptr<const XlBookData>> &books) override {
    visible.push_back(v);
    if (v && !books.empty())
      shownSheet = books.front()->SheetName(1);
  }
  void PrintOut(const std::shared_ptr<const XlBookData> &) override { ++printed; }
};

} // namespace

class TestXlEngine : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Runs before every test function, so each one starts in ru_RU even after reportRoundTrip
  // switched to en_US.
  void init() { QLocale::setDefault(QLocale(QStringLiteral("ru_RU"))); }
  void newWorkbookAndSheets();
  void failures_data();
  void failures();
  void presenter();
  void reportRoundTrip_data();
  void reportRoundTrip();
  void manySheetsAndLongStrings();
  void saveKeepsOldFileOnFailure();
  void fullSheetAndOneRowMore();
  void failingDouble();

private:
  // One temporary folder for the whole test object; the tests keep apart by using different file
  // names.
  QTemporaryDir dir_;
};

void TestXlEngine::newWorkbookAndSheets() {
  auto app = XlEngine::CreateApplication();
  app->WorkBooks()->Add();
  QCOMPARE(app->WorkBooks(1)->WorkSheetsCount(), 3); // the application's own default
  // Affects only workbooks added afterwards: the first book keeps 3 sheets and the next one gets
  // 1.
  app->SetSheetsInNewWorkbook(1);
  auto books = app->WorkBooks();
  books->Add();
  QCOMPARE(books->Count(), 2);
  auto book = app->WorkBooks(2);
  QCOMPARE(book->WorkSheetsCount(), 1);
  auto cell = book->WorkSheets(1)->Cells(3, 2);
  QVERIFY(cell->Value().IsEmpty());
  QCOMPARE(cell->Value().ToText(), QString());
  // Under the ru_RU locale set in init, the text "12,5" is stored as the number 12.5.
  cell->SetValue(QStringLiteral("12,5"));
  QCOMPARE(book->WorkSheets(1)->Cells(3, 2)->Value().ToNumber(), 12.5);
  // Closing takes the book out of the collection. cell still holds a reference, and using it then
  // throws Usage.
  book->Close();
  QCOMPARE(app->WorkBooks()->Count(), 1);
  try {
    cell->Value();
    QFAIL("a cell of a closed workbook answered");
  } catch (const XlError &e) {
    QCOMPARE(e.Kind(), XlErrorKind::Usage);
  }
}

void TestXlEngine::failures_data() {
  // call selects the branch in failures(); kind is the error kind that call must throw.
  QTest::addColumn<QString>("call");
  QTest::addColumn<XlErrorKind>("kind");
  QTest::newRow("WorkBooks(1) with none open") << "book0" << XlErrorKind::NotFound;
  QTest::newRow("WorkSheets(2) of one sheet") << "sheet2" << XlErrorKind::NotFound;
  QTest::newRow("Save without a file") << "save" << XlErrorKind::Usage;
  QTest::newRow("SaveAs into a missing folder") << "saveas" << XlErrorKind::Io;
  QTest::newRow("Cells row 0") << "row0" << XlErrorKind::Argument;
  QTest::newRow("Item column 257") << "col257" << XlErrorKind::Argument;
  QTest::newRow("HorizontalAlignment 7") << "align7" << XlErrorKind::Argument;
  QTest::newRow("Name with a slash") << "name" << XlErrorKind::Argument;
  QTest::newRow("Open a missing file") << "open" << XlErrorKind::NotFound;
  QTest::newRow("after Quit") << "quit" << XlErrorKind::Usage;
  QTest::newRow("Visible without presenter") << "visible" << XlErrorKind::Usage;
  QTest::newRow("PrintOut without presenter") << "print" << XlErrorKind::Usage;
}

// Each branch makes one call that is expected to throw. Falling through to the QFAIL after the
// chain means the call returned normally.
void TestXlEngine::failures() {
  QFETCH(QString, call);
  QFETCH(XlErrorKind, kind);
  auto app = XlEngine::CreateApplication();
  app->SetSheetsInNewWorkbook(1);
  try {
    // book0 runs before any Add, so WorkBooks(1) has nothing to find.
    if (call == QLatin1String("book0")) {
      app->WorkBooks(1);
      QFAIL("no error");
    }
    auto book = app->WorkBooks()->Add();
    auto sheet = book->WorkSheets(1);
    if (call == QLatin1String("sheet2"))
      book->WorkSheets(2);
    else if (call == QLatin1String("save"))
      book->Save();
    else if (call == QLatin1String("saveas"))
      book->SaveAs(dir_.filePath(QStringLiteral("no/such/dir/a.xls")));
    else if (call == QLatin1String("row0"))
      sheet->Cells(0, 1);
    else if (call == QLatin1String("col257"))
      sheet->Columns()->Item(257);
    else if (call == QLatin1String("align7"))
      sheet->Columns()->Item(1)->SetHorizontalAlignment(7);
    else if (call == QLatin1String("name"))
      sheet->SetName(QStringLiteral("a/b"));
    else if (call == QLatin1String("open"))
      app->WorkBooks()->Open(dir_.filePath(QStringLiteral("missing.xls")), 0, false, 1);
    else if (call == QLatin1String("quit")) {
      // WorkBooks() after Quit is the call expected to throw.
      app->Quit();
      app->WorkBooks();
    } else if (call == QLatin1String("visible"))
      app->SetVisible(true);
    else if (call == QLatin1String("print"))
      book->PrintOut();
    QFAIL("no error");
  } catch (const XlError &e) {
    QVERIFY2(!e.Message().isEmpty(), "an error needs a message");
    QCOMPARE(e.Kind(), kind);
    QCOMPARE(QString::fromUtf8(e.what()), e.Message()); // for handlers of std::exception
  }
}

void TestXlEngine::presenter() {
  auto presenter = std::make_shared<RecordingPresenter>();
  // Factory(presenter) returns a factory, and calling it creates the application.
  auto app = XlEngine::Factory(presenter)();
  std::shared_ptr<XlWorkbook> book;
  XlReportFixture::LayOut(*app, &book);
  app->SetVisible(true);
  app->SetVisible(false);
  book->PrintOut();
  QCOMPARE(presenter->visible, (std::vector<bool>{true, false}));
  QCOMPARE(presenter->shownSheet, XlReportFixture::SheetName());
  QCOMPARE(presenter->printed, 1);
  app->SetVisible(true);
  app->Quit(); // the window goes with the instance
  // Quit while visible sends one last hide, so the list ends in false.
  QCOMPARE(presenter->visible.back(), false);
}

void TestXlEngine::reportRoundTrip_data() {
  QTest::addColumn<QString>("locale");
  QTest::newRow("Russian") << "ru_RU";
  QTest::newRow("English") << "en_US";
}

// Writes three sample rows, then saves, closes and quits inside a scope, so the first application
// is gone before a fresh one reads the file back.
void TestXlEngine::reportRoundTrip() {
  QFETCH(QString, locale);
  QLocale::setDefault(QLocale(locale));
  const QString path = dir_.filePath(locale + QStringLiteral(".xls"));
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    auto sheet = XlReportFixture::LayOut(*app, &book);
    for (int i = 0; i < 3; ++i)
      XlReportFixture::WriteRow(*sheet, 2 + i, XlReportFixture::Sample(i));
    app->SetDisplayAlerts(false);
    book->SaveAs(path);
    book->Close();
    app->Quit();
  }
  auto app = XlEngine::CreateApplication();
  app->WorkBooks()->Open(path, 0, false, 1);
  auto book = app->WorkBooks(1);
  QCOMPARE(book->WorkSheetsCount(), 1);
  auto sheet = book->WorkSheets(1);
  QCOMPARE(sheet->Name(), XlReportFixture::SheetName());
  for (int c = 1; c <= 7; ++c) {
    QCOMPARE(sheet->Cells(1, c)->Value().ToText(), XlReportFixture::Headings()[c - 1]);
    QCOMPARE(sheet->Columns()->Item(c)->ColumnWidth(), double(XlReportFixture::Widths()[c - 1]));
    QCOMPARE(sheet->Columns()->Item(c)->HorizontalAlignment(),
             XlReportFixture::Alignments()[c - 1]);
  }
  // The default locale, as set from the data row.
  const QLocale loc;
  for (int i = 0; i < 3; ++i) {
    const XlReportRow r = XlReportFixture::Sample(i);
    const int row = 2 + i;
    auto text = [&](int c) { return sheet->Cells(row, c)->Value().ToText(); };
    // Column 1 reads as a date in the short date format, column 2 as a fraction of a day.
    const QDate date = QDate::fromString(r.date, QStringLiteral("d.M.yyyy"));
    QCOMPARE(text(1), loc.toString(date, loc.dateFormat(QLocale::ShortFormat)));
    // The reverse parse is checked only when the short format has a four-digit year; with a
    // two-digit year, as in en_US, the text need not read back as 2026.
    if (loc.dateFormat(QLocale::ShortFormat).contains(QLatin1String("yyyy")))
      QCOMPARE(loc.toDate(text(1), loc.dateFormat(QLocale::ShortFormat)), date);
    const QTime time = QTime::fromString(r.time, QStringLiteral("H:m:s"));
    // Stored as a fraction of a day: for i = 1 the time is 1:1:7, i.e. 3667 s / 86400 ≈ 0.04244.
    QCOMPARE(sheet->Cells(row, 2)->Value().ToNumber(), time.msecsSinceStartOfDay() / 86400000.0);
    // The codes WriteRow sets come back in these forms.
    QCOMPARE(sheet->Cells(row, 1)->NumberFormat(), QStringLiteral("dd.mm.yyyy"));
    QCOMPARE(sheet->Cells(row, 2)->NumberFormat(), QStringLiteral("hh:mm:ss"));
    QCOMPARE(text(3), r.kind);
    // Numbers come back in general form: "123," as 123.
    const auto general = [&](const QString &s) {
      // Empty cells stay empty; any other text is compared with what XlValue::Recognize makes of
      // the written text.
      return s.isEmpty() ? s : XlValue::Recognize(s).ToText();
    };
    QCOMPARE(text(4), general(r.current));
    QCOMPARE(text(5), r.currentUnit);
    QCOMPARE(text(6), general(r.result));
    QCOMPARE(text(7), r.resultUnit);
    if (r.kind == QLatin1String("U"))
      QVERIFY(sheet->Cells(row, 4)->Value().IsEmpty());
  }
  // Row 5 lies past the three rows written.
  QVERIFY(sheet->Cells(5, 1)->Value().IsEmpty());
}

void TestXlEngine::manySheetsAndLongStrings() {
  // Enough distinct Cyrillic and Latin strings to split the string table over
  // several records, some of them across a record boundary; and five sheets.
  const QString path = dir_.filePath(QStringLiteral("many.xls"));
  QStringList texts;
  // Odd i use the Cyrillic pattern and even i the Latin one, repeated 1 to 7 or 1 to 5 times so
  // the lengths vary.
  for (int i = 0; i < 3000; ++i)
    texts << (i % 2 ? QStringLiteral("Строка номер %1 ").arg(i).repeated(1 + i % 7)
                    : QStringLiteral("latin %1 ").arg(i).repeated(1 + i % 5));
  texts << QString(3000, QChar(u'Ж')) << QString(9000, u'x'); // longer than one record
  {
    auto app = XlEngine::CreateApplication();
    app->SetSheetsInNewWorkbook(5);
    auto book = app->WorkBooks()->Add();
    for (int s = 1; s <= 5; ++s)
      book->WorkSheets(s)->SetName(QStringLiteral("Лист номер %1").arg(s));
    for (int i = 0; i < texts.size(); ++i)
      book->WorkSheets(1 + i % 5)->Cells(1 + i / 5, 1 + i % 3)->SetValue(texts[i]);
    book->SaveAs(path);
  }
  auto app = XlEngine::CreateApplication();
  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  QCOMPARE(book->WorkSheetsCount(), 5);
  for (int s = 1; s <= 5; ++s)
    QCOMPARE(book->WorkSheets(s)->Name(), QStringLiteral("Лист номер %1").arg(s));
  for (int i = 0; i < texts.size(); ++i)
    QCOMPARE(book->WorkSheets(1 + i % 5)->Cells(1 + i / 5, 1 + i % 3)->Value().ToText(), texts[i]);
}

void TestXlEngine::saveKeepsOldFileOnFailure() {
  const QString path = dir_.filePath(QStringLiteral("keep.xls"));
  auto app = XlEngine::CreateApplication();
  std::shared_ptr<XlWorkbook> book;
  auto sheet = XlReportFixture::LayOut(*app, &book);
  book->SaveAs(path);
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  // The disk fills up in the middle of writing (a file size limit stands in for
  // it): the save fails and the file stays as it was, with no leftovers beside it.
  for (int row = 2; row < 3000; ++row)
    XlReportFixture::WriteRow(*sheet, row, XlReportFixture::Sample(row));
  // RLIMIT_FSIZE caps how large a file the process may write. Going past it raises SIGXFSZ, which
  // by default ends the process, so the signal is ignored and the write fails with an error
  // instead.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Leaves room for the old size plus 4096 bytes, far less than the 2998 added rows need.
  small.rlim_cur = rlim_t(before.size() + 4096);
  setrlimit(RLIMIT_FSIZE, &small);
  bool failed = false;
  try {
    book->Save();
  } catch (const XlError &e) {
    failed = e.Kind() == XlErrorKind::Io;
  }
  // The limit and the handler are restored before any QVERIFY, since a failed check returns from
  // the function early.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  QVERIFY(failed);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), before);
  // Exactly one file with "keep" in its name: nothing was left beside it.
  QCOMPARE(QDir(dir_.path()).entryList(QDir::Files).filter(QStringLiteral("keep")).size(), 1);
}

void TestXlEngine::fullSheetAndOneRowMore() {
  const QString path = dir_.filePath(QStringLiteral("full.xls"));
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    auto sheet = XlReportFixture::LayOut(*app, &book);
    // Fills every row the format allows, starting below the heading.
    for (int row = 2; row <= XlBookData::kMaxRows; ++row)
      XlReportFixture::WriteRow(*sheet, row, XlReportFixture::Sample(row));
    // One row past the last row, and one column past the last column, must both throw.
    QVERIFY_THROWS_EXCEPTION(XlError, sheet->Cells(XlBookData::kMaxRows + 1, 1));
    QVERIFY_THROWS_EXCEPTION(XlError, sheet->Cells(1, XlBookData::kMaxColumns + 1));
    book->SaveAs(path);
  }
  auto app = XlEngine::CreateApplication();
  auto sheet = app->WorkBooks()->Open(path, 0, false, 1)->WorkSheets(1);
  const int last = XlBookData::kMaxRows;
  const XlReportRow r = XlReportFixture::Sample(last);
  QCOMPARE(sheet->Cells(last, 3)->Value().ToText(), r.kind);
  QCOMPARE(sheet->Cells(last, 7)->Value().ToText(), r.resultUnit);
  // The date column is compared as a number: the value XlValue::Recognize gives for the date text.
  QCOMPARE(sheet->Cells(last, 1)->Value().ToNumber(), XlValue::Recognize(r.date).NumberValue());
}

void TestXlEngine::failingDouble() {
  auto plan = std::make_shared<XlFailPlan>();
  // A single plan serves every case, and each application the factory makes reports to it.
  auto factory = XlFailingHost::Factory(plan);
  // Without a chosen failure the double passes everything through and logs it.
  {
    auto app = factory();
    std::shared_ptr<XlWorkbook> book;
    auto sheet = XlReportFixture::LayOut(*app, &book);
    QCOMPARE(plan->Calls().mid(0, 5), (QStringList{"Excel.Application", "SheetsInNewWorkbook=1",
                                                   "WorkBooks", "add", "WorkBooks(1)"}));
    // LayOut calls Item twice for each of the 7 columns, which makes 14 calls. It writes 7
    // headings and no rows, which makes 7 sets.
    QCOMPARE(plan->Count(QStringLiteral("Item")), 14);
    QCOMPARE(plan->Count(QStringLiteral("Value=")), 7);
    QCOMPARE(sheet->Cells(1, 3)->Value().ToText(), QStringLiteral("Тип"));
  }
  const struct {
    const char *op;
    int nth;
  } cases[] = {{"Excel.Application", 1},   {"add", 1},    {"WorkSheets", 1},
               {"HorizontalAlignment", 4}, {"Value=", 7}, {"Value", 0}};
  for (const auto &c : cases) {
    // Clear empties the log as well, so Calls().last() belongs to this case alone.
    plan->Clear();
    plan->FailAt(QString::fromLatin1(c.op), c.nth);
    bool threw = false;
    try {
      auto app = factory();
      std::shared_ptr<XlWorkbook> book;
      XlReportFixture::LayOut(*app, &book);
    } catch (const XlError &) {
      threw = true;
    }
    QVERIFY2(threw, c.op);
    // The failing call is the last one made.
    const QString last = plan->Calls().last();
    // Dropping the '=' leaves the bare name, which starts every log entry for that member.
    QVERIFY2(last.startsWith(QString::fromLatin1(c.op).remove(QLatin1Char('='))), qPrintable(last));
  }
  plan->Clear();
  // "Value?" matches only gets, and nth defaults to 1.
  plan->FailAt(QStringLiteral("Value?"));
  auto app = factory();
  std::shared_ptr<XlWorkbook> book;
  auto sheet = XlReportFixture::LayOut(*app, &book); // sets pass
  QVERIFY_THROWS_EXCEPTION(XlError, sheet->Cells(1, 1)->Value());
  QCOMPARE(sheet->Cells(1, 1)->Value().ToText(), QStringLiteral("Дата")); // only the first
}

// Runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestXlEngine)
#include "tst_xlengine.moc"
