// The report in the main window with real widgets: the menu and buttons reach
// the report commands, the sheet window shows the sheet and follows it live, its
// close box leaves "Просмотреть" true to its word; printing lays the sheet out
// over pages (into a PDF file here), and without a printer says so.
//
// With R7310_SHOTS set to a folder, the sheet window is saved there as
// sheet-window.png.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "base/AppError.h"
#include "link/QtPortDevice.h"
#include "report/ReportPresenter.h"
#include "report/ReportPrinter.h"
#include "report/ReportSheetModel.h"
#include "report/SheetWindow.h"
#include "support/ManualClock.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"
#include "support/TestTime.h"
#include "support/XlFailingHost.h"
#include "support/XlReportFixture.h"
#include "xls/XlEngine.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using TestTime::At;

// pdftotext's text of a PDF file, pages separated by form feeds.
QString PdfText(const QString &pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  if (!p.waitForFinished(60000))
    return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestReportWindow : public QObject {
  Q_OBJECT
  TempSettings *settings_ = nullptr;
  ScriptedModalUi ui_;
  ManualClock clock_;
  std::shared_ptr<ReportPresenter> presenter_;
  std::unique_ptr<MainModel> model_;
  std::unique_ptr<TFormMain> form_;

  QPushButton *Button(const char *name) {
    // The windows render at the next turn of the event loop after a change.
    QCoreApplication::sendPostedEvents();
    return form_->findChild<QPushButton *>(QLatin1String(name));
  }
  void Menu(const char *name) {
    QAction *a = form_->findChild<QAction *>(QLatin1String(name));
    QVERIFY(a);
    a->trigger();
  }
  SheetWindow *Window() {
    QCoreApplication::sendPostedEvents();
    return presenter_->Window();
  }

public:
  ModalUi *Ui() { return &ui_; }

private:
  void SetTek(double R, SystemTime time) {
    MeasurementRecord &t = model_->cycle.TekRec;
    t.Kind = MeasureKind::R;
    t.R = R;
    t.RUnit = UnitScale(1);
    t.I = 2.001;
    t.IUnit = UnitScale(1);
    t.Time = time;
    t.Valid = true;
    model_->view.LabTekR.Set(QStringLiteral("R = %1 мОм").arg(R), true);
    model_->view.LabTekI.Set(QStringLiteral("I = 2,00 мА"), true);
    model_->view.LabTekTime.SetText(TimeText(time));
    model_->view.ButAddTek.SetEnabled(true);
  }

private Q_SLOTS:
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void init() {
    settings_ = new TempSettings;
    settings_->Write("[Connection]\nComPort=/dev/no-such-port\n");
    ui_ = ScriptedModalUi();
    clock_.now = At(5, 3, 9, 5, 3);
    presenter_ = std::make_shared<ReportPresenter>(ui_);
    model_ =
        std::make_unique<MainModel>(ui_, clock_, [] { return std::make_unique<QtPortDevice>(); });
    model_->ExcelPresenter = presenter_;
    connect(presenter_.get(), &ReportPresenter::sheetWindowClosed, model_.get(),
            [this] { model_->reports.SheetWindowClosed(); });
    form_ = std::make_unique<TFormMain>(*model_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    ui_.answers << ModalUi::Answer::No;
    form_->close();
    form_.reset();
    model_.reset();
    QVERIFY(!Window()->isVisible());
    presenter_.reset();
    delete settings_;
  }

  void sheetWindowFollowsTheReport();
  void closeBoxLeavesTheButtonTrue();
  void closingTheReportHidesTheWindow();
  void printLaysOutPages();
  void noPrinter();
  void uncaughtErrorsReachTheErrorBox();
  void closeBoxKeepsTheWindowWhenTheReportIsKept();
};

void TestReportWindow::sheetWindowFollowsTheReport() {
  Menu("N2"); // "Создать"
  QVERIFY(model_->reports.RepOpened);
  QPushButton *show = Button("ButShow");
  QVERIFY(show->isEnabled());
  QVERIFY(!Button("ButAddTek")->isEnabled());
  QTest::mouseClick(show, Qt::LeftButton);
  QVERIFY(Window()->isVisible());
  QCOMPARE(show->text(), QStringLiteral("Спрятать"));
  QTableView *table = Window()->Table();
  QCOMPARE(table->model()->rowCount(), 1);
  QCOMPARE(table->model()->columnCount(), 7);
  for (int c = 0; c < 7; ++c)
    QCOMPARE(table->model()->index(0, c).data().toString(), XlReportFixture::Headings()[c]);
  QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
  // Column widths follow the sheet: "Ток" (15) wider than "Дата" (10), wider than "Тип" (5).
  QVERIFY(table->columnWidth(3) > table->columnWidth(0));
  QVERIFY(table->columnWidth(0) > table->columnWidth(2));

  // Rows appear as they are added.
  SetTek(12.667, At(5, 3, 9, 5, 3));
  QTest::mouseClick(Button("ButAddTek"), Qt::LeftButton);
  SetTek(0.5, At(6, 3, 14, 0, 7));
  QTest::mouseClick(Button("ButAddTek"), Qt::LeftButton);
  QCOMPARE(table->model()->rowCount(), 3);
  QStringList row2, row3;
  for (int c = 0; c < 7; ++c) {
    row2 << table->model()->index(1, c).data().toString();
    row3 << table->model()->index(2, c).data().toString();
  }
  QCOMPARE(row2, (QStringList{"05.03.2026", "09:05:03", "R", "2", "мА", "12,6", "мОм"}));
  QCOMPARE(row3[0], QStringLiteral("06.03.2026"));
  QCOMPARE(row3[5], QStringLiteral("0,5"));
  auto align = [&](int c) {
    return Qt::Alignment(table->model()->index(1, c).data(Qt::TextAlignmentRole).toInt()) &
           Qt::AlignHorizontal_Mask;
  };
  QCOMPARE(align(0), Qt::AlignHCenter);
  QCOMPARE(align(3), Qt::AlignRight);
  QCOMPARE(align(4), Qt::AlignLeft);
  // Read-only.
  QVERIFY(!(table->model()->flags(table->model()->index(1, 0)) & Qt::ItemIsEditable));
  QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);

  // The title names the file once the report has one.
  QVERIFY(Window()->windowTitle().contains(QStringLiteral("новый отчет")));
  QTemporaryDir dir;
  ui_.files << dir.filePath(QStringLiteral("Замеры.xls"));
  Menu("SaveaS");
  QVERIFY(Window()->windowTitle().contains(QStringLiteral("Замеры.xls")));
  QCOMPARE(table->model()->rowCount(), 3);

  const QByteArray shots = qgetenv("R7310_SHOTS");
  if (!shots.isEmpty()) {
    for (int i = 0; i < 8; ++i) {
      SetTek(12.5 + i * 3.25, At(6, 3, 14, 1 + i, 7 * i % 60));
      QTest::mouseClick(Button("ButAddTek"), Qt::LeftButton);
    }
    ui_.files << QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("Отчет 12.xls"));
    Menu("SaveaS");
    QCoreApplication::processEvents();
    QVERIFY(Window()->grab().save(
        QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("sheet-window.png"))));
  }

  QTest::mouseClick(show, Qt::LeftButton);
  QVERIFY(!Window()->isVisible());
  QCOMPARE(show->text(), QStringLiteral("Просмотреть"));
  QVERIFY(!model_->reports.RepShown);
}

void TestReportWindow::closeBoxLeavesTheButtonTrue() {
  Menu("N2");
  QPushButton *show = Button("ButShow");
  QTest::mouseClick(show, Qt::LeftButton);
  QVERIFY(Window()->isVisible());
  Window()->close(); // the window's own close box
  QVERIFY(!Window()->isVisible());
  QVERIFY(!model_->reports.RepShown);
  QCOMPARE(show->text(), QStringLiteral("Просмотреть"));
  QTest::mouseClick(show, Qt::LeftButton); // does what it says: shows it again
  QVERIFY(Window()->isVisible());
  QCOMPARE(show->text(), QStringLiteral("Спрятать"));
  QCOMPARE(Window()->Table()->model()->rowCount(), 1);
}

void TestReportWindow::closingTheReportHidesTheWindow() {
  Menu("N2");
  QTest::mouseClick(Button("ButShow"), Qt::LeftButton);
  QVERIFY(Window()->isVisible());
  ui_.answers << ModalUi::Answer::No;
  Menu("Close");
  QCOMPARE(ui_.Texts(), QStringList{QStringLiteral("Отчет не сохранен \n Сохранить?")});
  QVERIFY(!Window()->isVisible());
  QCOMPARE(Button("ButShow")->text(), QStringLiteral("Просмотреть"));
  QVERIFY(!Button("ButShow")->isEnabled());
  QCOMPARE(Window()->Table()->model()->rowCount(), 0);
}

void TestReportWindow::printLaysOutPages() {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    QSKIP("pdftotext is not installed (poppler-utils, scripts/install-deps)");
  auto app = XlEngine::CreateApplication();
  std::shared_ptr<XlWorkbook> book;
  auto sheet = XlReportFixture::LayOut(*app, &book);
  const int records = 120;
  for (int i = 0; i < records; ++i)
    XlReportFixture::WriteRow(*sheet, 2 + i, XlReportFixture::Sample(i));
  QTemporaryDir dir;
  book->SaveAs(dir.filePath(QStringLiteral("pages.xls")));
  std::shared_ptr<const XlBookData> data;
  struct Catch : XlPresenter {
    std::shared_ptr<const XlBookData> *out;
    void SetVisible(bool, const std::vector<std::shared_ptr<const XlBookData>> &) override {}
    void PrintOut(const std::shared_ptr<const XlBookData> &b) override { *out = b; }
  };
  // The book's data as the engine hands it to a presenter.
  auto catcher = std::make_shared<Catch>();
  catcher->out = &data;
  auto app2 = XlEngine::CreateApplication(catcher);
  app2->WorkBooks()->Open(dir.filePath(QStringLiteral("pages.xls")), 0, false, 1);
  app2->WorkBooks(1)->PrintOut();
  QVERIFY(data);

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = dir.filePath(QStringLiteral("pages.pdf"));
  printer.setOutputFileName(pdf);
  const int pages = ReportPrinter::Print(*data, printer);
  if (!qEnvironmentVariableIsEmpty("R7310_KEEP_PDF"))
    QFile::copy(pdf, qEnvironmentVariable("R7310_KEEP_PDF"));
  QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
  const QStringList text = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  QCOMPARE(int(text.size()), pages);
  int rowsSeen = 0;
  for (int p = 0; p < pages; ++p) {
    // The headings on every page, and the page's number.
    QVERIFY2(text[p].contains(QStringLiteral("Размерность")) &&
                 text[p].contains(QStringLiteral("Дата")),
             qPrintable(text[p]));
    QVERIFY(text[p].contains(QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages)));
    rowsSeen += int(text[p].count(QStringLiteral(".2026")));
  }
  QCOMPARE(rowsSeen, records);                                 // every row once
  QVERIFY(text.last().contains(QStringLiteral("08.12.2026"))); // the last row, Sample(119)

  // A width on every column of the sheet (other programs write one for all
  // 256) is no data: the same pages, no empty ones to the right.
  auto wide = std::make_shared<XlBookData>();
  wide->AddSheet(data->SheetName(1));
  for (int r = 1; r <= data->RowCount(1); ++r)
    for (int c = 1; c <= 7; ++c)
      wide->SetCellValue(1, r, c, data->CellValue(1, r, c));
  for (int c = 1; c <= XlBookData::kMaxColumns; ++c)
    wide->SetColumnWidth(1, c, data->ColumnWidth(1, c));
  QPrinter again(QPrinter::HighResolution);
  again.setOutputFormat(QPrinter::PdfFormat);
  again.setOutputFileName(dir.filePath(QStringLiteral("wide.pdf")));
  QCOMPARE(ReportPrinter::Print(*wide, again), pages);
}

void TestReportWindow::noPrinter() {
  // The suite runs without a print system to ask (see main): no default printer.
  auto data = std::make_shared<XlBookData>();
  data->AddSheet(QStringLiteral("Результат измерений"));
  try {
    ReportPrinter::PrintOnDefaultPrinter(*data);
    QFAIL("printed without a printer");
  } catch (const AppError &e) {
    QVERIFY2(e.Message().contains(QStringLiteral("Нет принтера")), qPrintable(e.Message()));
  }
}

void TestReportWindow::uncaughtErrorsReachTheErrorBox() {
  // Printing without a printer: from the button to the standard error box.
  Menu("N2");
  // (Through the window's slots from the event loop: the widgets' own event
  // code is not unwound by these tests.)
  QVERIFY(Button("ButtonPrint")->isEnabled());
  QTimer::singleShot(0, form_.get(), &TFormMain::ButtonPrintClick);
  QTRY_COMPARE(ui_.exceptions.size(), 1);
  QVERIFY2(ui_.exceptions.first().startsWith(QStringLiteral("Нет принтера")),
           qPrintable(ui_.exceptions.first()));
  // An open whose workbook fails after the guarded stages (where the next row is
  // looked for).
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bad.xls"));
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    auto sheet = XlReportFixture::LayOut(*app, &book);
    XlReportFixture::WriteRow(*sheet, 2, XlReportFixture::Sample(0));
    book->SaveAs(path);
  }
  auto plan = std::make_shared<XlFailPlan>();
  plan->FailAt(QStringLiteral("LastRow"));
  model_->reports.ExcelFactory = XlFailingHost::Factory(plan, XlEngine::Factory(presenter_));
  ui_.answers << ModalUi::Answer::No; // the new report is closed first
  ui_.files << path;
  QTimer::singleShot(0, form_.get(), &TFormMain::OpenClick);
  QTRY_COMPARE(ui_.exceptions.size(), 2);
  QVERIFY2(ui_.exceptions.last().contains(QStringLiteral("LastRow")),
           qPrintable(ui_.exceptions.last()));
  // The program goes on: the window shows what the open had set.
  QCoreApplication::sendPostedEvents();
  QCOMPARE(form_->findChild<QLabel *>(QStringLiteral("LabRepName"))->text(),
           QStringLiteral("bad.xls"));
  QVERIFY(!Button("ButShow")->isEnabled());
}

// The window's close box with an unsaved report: "Да", then the save dialog
// cancelled: the window stays, the program goes on.
void TestReportWindow::closeBoxKeepsTheWindowWhenTheReportIsKept() {
  Menu("N2");
  model_->reports.RepSaved = false;
  ui_.answers << ModalUi::Answer::Yes; // no file for the dialog: cancelled
  QVERIFY(!form_->close());
  QVERIFY(form_->isVisible());
  QVERIFY(model_->reports.RepOpened);
  ui_.answers << ModalUi::Answer::No;
  QVERIFY(form_->close());
  QVERIFY(!model_->reports.RepOpened);
}

int main(int argc, char *argv[]) {
  // Whatever printers this machine has: this suite sees none.
  qputenv("CUPS_SERVER", QByteArray("/nonexistent/cups.sock"));
  TApplication app(argc, argv);
  TestReportWindow test;
  app.SetModalUi(test.Ui());
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "tst_reportwindow.moc"
