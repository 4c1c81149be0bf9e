// Printing a report for real: "Распечатать" sends the report to the system's
// default printer, a CUPS PDF printer that scripts/test-services sets up.
//
// cups-pdf makes its PDF from PostScript, and on that way the embedded fonts
// lose their character map: pdftotext reads its pages as symbols. So the same
// report is also printed into a PDF file with the default printer's own page
// setup; pdftotext reads that one, and the printer's pages must look the same
// as its pages, page for page. (Where the printer's PDF does keep its text, it
// is read directly as well.)
//
// R7310_PDF_DIR names the folder the PDF printer writes to. With R7310_SHOTS set
// to a folder, the first printed page is saved there as report-print.png; with
// R7310_KEEP set, the renderings compared are kept in a folder the test names.
#include "app/MainModel.h"
#include "link/QtPortDevice.h"
#include "report/ReportPresenter.h"
#include "report/ReportPrinter.h"
#include "support/ManualClock.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"

#include <QApplication>
#include <QDirIterator>
#include <QImage>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString Run(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000))
    return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF files in `dir` written at `since` or later (cups-pdf names a file
// after the job's title, so a new file may replace an older one).
QStringList PdfsSince(const QString &dir, const QDateTime &since) {
  QStringList found;
  QDirIterator it(dir, {QStringLiteral("*.pdf")}, QDir::Files);
  while (it.hasNext()) {
    const QString f = it.next();
    if (QFileInfo(f).lastModified() >= since)
      found << f;
  }
  return found;
}
// The pages of a PDF rendered at a low resolution.
QList<QImage> Render(const QString &pdf, const QString &prefix) {
  Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-gray"),
                                   QStringLiteral("-r"), QStringLiteral("40"), pdf, prefix});
  QList<QImage> pages;
  const QFileInfo base(prefix);
  const QStringList files =
      QDir(base.absolutePath())
          .entryList({base.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
  for (const QString &f : files)
    pages
        << QImage(QDir(base.absolutePath()).filePath(f)).convertToFormat(QImage::Format_Grayscale8);
  return pages;
}

// The share of pixels of `a` that match no pixel of `b` at or next to the same
// place (renderings may differ by a pixel where rows are rounded differently).
double Difference(const QImage &a, const QImage &b) {
  if (a.size() != b.size())
    return 1.0;
  qint64 differ = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar *pa = a.constScanLine(y);
    for (int x = 0; x < a.width(); ++x) {
      int best = 255;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int yy = y + dy, xx = x + dx;
          if (yy >= 0 && yy < b.height() && xx >= 0 && xx < b.width())
            best = std::min(best, std::abs(int(pa[x]) - int(b.constScanLine(yy)[xx])));
        }
      differ += best > 96 ? 1 : 0;
    }
  }
  return double(differ) / double(qint64(a.width()) * a.height());
}

// Passes everything to the real presenter and keeps the workbook last printed.
struct Tap : XlPresenter {
  ScriptedModalUi exportUi; // the sheet window's export dialogs, unused here
  std::shared_ptr<ReportPresenter> inner = std::make_shared<ReportPresenter>(exportUi);
  std::shared_ptr<const XlBookData> printed;
  void SetVisible(bool v, const std::vector<std::shared_ptr<const XlBookData>> &b) override {
    inner->SetVisible(v, b);
  }
  void PrintOut(const std::shared_ptr<const XlBookData> &book) override {
    printed = book;
    inner->PrintOut(book);
  }
};
} // namespace

class TestReportPrint : public QObject {
  Q_OBJECT
  QString pdfDir_;

private Q_SLOTS:
  void initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    pdfDir_ = qEnvironmentVariable("R7310_PDF_DIR");
    const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
    QString missing;
    if (pdfDir_.isEmpty())
      missing = QStringLiteral("R7310_PDF_DIR is not set: the print system was not prepared "
                               "(source scripts/test-services as root)");
    else if (QPrinterInfo::defaultPrinter().isNull())
      missing = QStringLiteral("no default printer: CUPS is not running or has no PDF printer "
                               "(scripts/test-services)");
    else if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      missing = QStringLiteral("pdftotext is not installed (poppler-utils)");
    if (!missing.isEmpty()) {
      if (ci)
        QFAIL(qPrintable(missing));
      QSKIP(qPrintable(missing));
    }
  }

  void printsTheReport() {
    TempSettings settings;
    ScriptedModalUi ui;
    ManualClock clock;
    auto presenter = std::make_shared<Tap>();
    MainModel m(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
    m.ExcelPresenter = presenter;
    clock.now.wYear = 2026;
    clock.now.wMonth = 12;
    clock.now.wDay = 12;
    m.reports.Excel1Click();
    const int records = 70; // more than a page holds
    for (int i = 0; i < records; ++i) {
      MeasurementRecord &t = m.cycle.TekRec;
      t.Kind = MeasureKind(i % 3);
      t.R = 10.25 + i;
      t.RUnit = UnitScale(1);
      t.I = 2.001;
      t.IUnit = UnitScale(1);
      t.U = 200 + i;
      t.Time = clock.now;
      t.Time.wHour = quint16(8 + i / 60);
      t.Time.wMinute = quint16(i % 60);
      t.Time.wSecond = 7;
      t.Valid = true; // a whole result, as the cycle leaves it
      m.ButAddTekClick();
    }
    QCOMPARE(m.reports.RepNextRow, 2 + records);
    QDir().mkpath(pdfDir_);
    const QDateTime since = QDateTime::currentDateTime().addSecs(-1);
    QElapsedTimer printing;
    printing.start();
    m.reports.ButtonPrintClick(); // no dialog
    qInfo("handed to the printer in %lld ms", printing.elapsed());
    QVERIFY(ui.boxes.isEmpty());

    QStringList pdfs;
    QTRY_VERIFY2_WITH_TIMEOUT(!(pdfs = PdfsSince(pdfDir_, since)).isEmpty(),
                              qPrintable(QStringLiteral("no PDF in %1").arg(pdfDir_)), 60000);
    // cups-pdf writes the file in one go, but give it a moment to finish.
    qint64 size = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const qint64 now = QFileInfo(pdfs.first()).size();
          const bool settled = now > 0 && now == size;
          size = now;
          return settled;
        }(),
        20000);
    QVERIFY(presenter->printed);
    const QString printedPdf = pdfs.first();

    // The same report into a PDF file with the default printer's page setup.
    QTemporaryDir dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("R7310_KEEP"));
    if (!dir.autoRemove())
      qInfo("kept: %s", qPrintable(dir.path()));
    const QString refPdf = dir.filePath(QStringLiteral("ref.pdf"));
    {
      QPrinter ref(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
      ref.setOutputFormat(QPrinter::PdfFormat);
      ref.setOutputFileName(refPdf);
      ReportPrinter::Print(*presenter->printed, ref);
    }
    const QString text =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), refPdf, QStringLiteral("-")});
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 2, qPrintable(text));
    for (const QString &page : pages)
      QVERIFY2(page.contains(QStringLiteral("Дата")) && page.contains(QStringLiteral("Результат")),
               qPrintable(page));
    QVERIFY(text.contains(QStringLiteral("Страница 1 из %1").arg(pages.size())));
    QCOMPARE(int(text.count(QStringLiteral("12.12.2026"))), records);
    QVERIFY(text.contains(QStringLiteral("08:00:07")));
    QVERIFY(text.contains(QStringLiteral("09:09:07"))); // the last row
    QVERIFY(text.contains(QStringLiteral("10,2")));     // the first resistance, cut
    QVERIFY(text.contains(QStringLiteral("268")));      // the last voltage

    // The printer's pages look like those, page for page.
    const QList<QImage> printedPages = Render(printedPdf, dir.filePath(QStringLiteral("printed")));
    const QList<QImage> refPages = Render(refPdf, dir.filePath(QStringLiteral("ref")));
    QCOMPARE(printedPages.size(), pages.size());
    QCOMPARE(refPages.size(), pages.size());
    for (int i = 0; i < int(pages.size()); ++i) {
      const double d = std::max(Difference(printedPages[i], refPages[i]),
                                Difference(refPages[i], printedPages[i]));
      QVERIFY2(d < 0.01, qPrintable(QStringLiteral("page %1 differs in %2 of its pixels (%3 vs %4)")
                                        .arg(i + 1)
                                        .arg(d)
                                        .arg(QDebug::toString(printedPages[i].size()),
                                             QDebug::toString(refPages[i].size()))));
    }
    const QString printedText = Run(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-layout"), printedPdf, QStringLiteral("-")});
    if (printedText.contains(QStringLiteral("Дата")))
      QCOMPARE(int(printedText.count(QStringLiteral("12.12.2026"))), records);
    else
      qInfo("the printer's PDF carries no character map; its pages were compared as images");

    const QString shots = qEnvironmentVariable("R7310_SHOTS");
    if (!shots.isEmpty()) {
      const QString prefix = QDir(shots).filePath(QStringLiteral("report-print"));
      Run(QStringLiteral("pdftoppm"),
          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-f"),
           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
           QStringLiteral("-singlefile"), printedPdf, prefix});
      QVERIFY(QFileInfo::exists(prefix + QStringLiteral(".png")));
    }
    QFile::remove(printedPdf);
    ui.answers << ModalUi::Answer::No;
    m.reports.CloseClick();
  }
};

QTEST_MAIN(TestReportPrint)
#include "tst_reportprint.moc"
