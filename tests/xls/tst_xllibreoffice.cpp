// An independent reader agrees with our files, and we read its files: LibreOffice
// (headless, private profile) converts the workbooks we write to CSV, cell for
// cell; and workbooks it writes as "MS Excel 97" open in our engine with the
// right values, and survive being saved again by us.
#include "support/LibreOffice.h"
#include "support/XlReportFixture.h"
#include "xls/XlEngine.h"

#include <QTemporaryDir>
#include <QtTest>

class TestXlLibreOffice : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void ourReportReadByLibreOffice();
  void layoutSurvivesLibreOffice();
  void libreOfficeWorkbookReadByUs();

private:
  // Converts `file` into `dir` with the given target ("csv:..." or "xls:..."); returns the outputs.
  QStringList Convert(const QString &file, const QString &target, const QString &inFilter = {});
  QTemporaryDir dir_;
  QString soffice_;
};

namespace {

// Comma separated, UTF-8, cells as shown, every sheet into its own file named after the sheet.
const QString kCsvAllSheets =
    QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1");

} // namespace

void TestXlLibreOffice::initTestCase() {
  soffice_ = LibreOffice::Find();
  if (soffice_.isEmpty())
    QSKIP("LibreOffice (soffice) is not installed: scripts/install-deps installs it");
  QVERIFY(dir_.isValid());
}

QStringList TestXlLibreOffice::Convert(const QString &file, const QString &target,
                                       const QString &inFilter) {
  return LibreOffice::Convert(soffice_, dir_.path(), file, target, inFilter);
}

void TestXlLibreOffice::ourReportReadByLibreOffice() {
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  const QString path = dir_.filePath(QStringLiteral("report.xls"));
  const int records = 6;
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    auto sheet = XlReportFixture::LayOut(*app, &book);
    for (int i = 0; i < records; ++i)
      XlReportFixture::WriteRow(*sheet, 2 + i, XlReportFixture::Sample(i));
    book->SaveAs(path);
  }
  const QStringList csv = Convert(path, kCsvAllSheets);
  QCOMPARE(csv.size(), 1);
  // The sheet's name comes out in the file name.
  QVERIFY2(csv.first().endsWith(QStringLiteral("-Результат измерений.csv")),
           qPrintable(csv.first()));
  const QList<QStringList> rows = LibreOffice::ReadCsv(csv.first());
  QCOMPARE(rows.size(), 1 + records);
  QCOMPARE(rows[0], XlReportFixture::Headings());
  auto number = [](const QString &ours) { return XlValue::Recognize(ours).ToNumber(); };
  for (int i = 0; i < records; ++i) {
    const XlReportRow r = XlReportFixture::Sample(i);
    const QStringList &got = rows[1 + i];
    QCOMPARE(got.size(), 7);
    QCOMPARE(got[0], QDate::fromString(r.date, QStringLiteral("d.M.yyyy"))
                         .toString(QStringLiteral("dd.MM.yyyy")));
    QCOMPARE(
        got[1],
        QTime::fromString(r.time, QStringLiteral("H:m:s")).toString(QStringLiteral("HH:mm:ss")));
    QCOMPARE(got[2], r.kind);
    if (r.kind == QLatin1String("U")) {
      QCOMPARE(got[3], QString());
      QCOMPARE(got[4], QString());
    } else {
      QCOMPARE(got[3].toDouble(), number(r.current)); // LibreOffice's own locale: a point
      QCOMPARE(got[4], r.currentUnit);
    }
    QCOMPARE(got[5].toDouble(), number(r.result));
    QCOMPARE(got[6], r.resultUnit);
  }
}

void TestXlLibreOffice::layoutSurvivesLibreOffice() {
  // LibreOffice reads our column widths and alignments and writes them back as its
  // own Excel 97 file, which we read: the report layout makes the trip both ways.
  const QString path = dir_.filePath(QStringLiteral("layout.xls"));
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    XlReportFixture::LayOut(*app, &book);
    book->SaveAs(path);
  }
  const QStringList xls = Convert(path, QStringLiteral("xls:MS Excel 97"));
  QCOMPARE(xls.size(), 1);
  auto app = XlEngine::CreateApplication();
  auto sheet = app->WorkBooks()->Open(xls.first(), 0, false, 1)->WorkSheets(1);
  QCOMPARE(sheet->Name(), XlReportFixture::SheetName());
  for (int c = 1; c <= 7; ++c) {
    auto column = sheet->Columns()->Item(c);
    QVERIFY2(qAbs(column->ColumnWidth() - XlReportFixture::Widths()[c - 1]) < 0.5,
             qPrintable(QStringLiteral("column %1: %2").arg(c).arg(column->ColumnWidth())));
    QCOMPARE(column->HorizontalAlignment(), XlReportFixture::Alignments()[c - 1]);
    QCOMPARE(sheet->Cells(1, c)->Value().ToText(), XlReportFixture::Headings()[c - 1]);
  }
}

void TestXlLibreOffice::libreOfficeWorkbookReadByUs() {
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  const QString csvPath = dir_.filePath(QStringLiteral("made.csv"));
  {
    QFile f(csvPath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("Дата,Время,Тип,Ток,Размерность,Результат,Размерность\n"
                           "2026-03-05,09:05:03,R,12.5,мА,0.25,мкОм\n"
                           "2026-12-31,23:59:59,R+L,100,А,1234,Ом\n"
                           "2026-01-02,00:00:01,U,,,220,В\n")
                .toUtf8());
  }
  const QStringList xls =
      Convert(csvPath, QStringLiteral("xls:MS Excel 97"), QStringLiteral("CSV:44,34,76,1"));
  QCOMPARE(xls.size(), 1);
  auto app = XlEngine::CreateApplication();
  auto book = app->WorkBooks()->Open(xls.first(), 0, false, 1);
  auto sheet = book->WorkSheets(1);
  QCOMPARE(sheet->Name(), QStringLiteral("made"));
  auto value = [&](int row, int column) { return sheet->Cells(row, column)->Value(); };
  QCOMPARE(value(1, 5).ToText(), QStringLiteral("Размерность"));
  QCOMPARE(value(2, 1).GetKind(), XlValue::Kind::DateTime);
  QCOMPARE(value(2, 1).ToText(), QStringLiteral("05.03.2026"));
  QCOMPARE(value(3, 1).ToNumber(), XlValue::SerialFromDate(QDate(2026, 12, 31)));
  QCOMPARE(value(2, 2).ToNumber(), (9 * 3600 + 5 * 60 + 3) / 86400.0);
  QCOMPARE(value(3, 2).ToNumber(), (23 * 3600 + 59 * 60 + 59) / 86400.0);
  QCOMPARE(value(3, 3).ToText(), QStringLiteral("R+L"));
  QCOMPARE(value(2, 4).GetKind(), XlValue::Kind::Number);
  QCOMPARE(value(2, 4).ToNumber(), 12.5);
  QCOMPARE(value(2, 6).ToText(), QStringLiteral("0,25"));
  QCOMPARE(value(4, 6).ToNumber(), 220.0);
  QVERIFY(value(4, 4).IsEmpty());
  QCOMPARE(value(4, 7).ToText(), QStringLiteral("В"));
  QVERIFY(value(5, 1).IsEmpty());

  // Saved again by us, LibreOffice reads the same cells back.
  const QString again = dir_.filePath(QStringLiteral("again.xls"));
  book->SaveAs(again);
  const QStringList before = Convert(xls.first(), kCsvAllSheets);
  const QStringList after = Convert(again, kCsvAllSheets);
  QCOMPARE(before.size(), 1);
  QCOMPARE(after.size(), 1);
  QCOMPARE(LibreOffice::ReadCsv(after.first()).mid(0, 1),
           LibreOffice::ReadCsv(before.first()).mid(0, 1));
  const QList<QStringList> a = LibreOffice::ReadCsv(after.first()),
                           b = LibreOffice::ReadCsv(before.first());
  QCOMPARE(a.size(), b.size());
  for (int r = 1; r < a.size(); ++r)
    for (int c : {2, 3, 4, 5, 6}) // dates and times keep their values, not LibreOffice's formats
      QCOMPARE(a[r].value(c), b[r].value(c));
}

QTEST_GUILESS_MAIN(TestXlLibreOffice)
#include "tst_xllibreoffice.moc"
