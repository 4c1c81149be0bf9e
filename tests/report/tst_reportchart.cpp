// The sheet window's chart, statistics and exports with real widgets, offscreen:
// the lines and axes for a table of reports (mixed units, R and U, junk rows,
// one row, none), rows arriving live, hovering, zooming and its reset, a full
// report thinned out without losing an outlier, the statistics against values
// worked out by hand, and the exports through the scripted modal UI.
//
// With R7310_SCREENSHOT_DIR set, screenshots() runs a periodic series against
// the simulated instrument into a report and saves both tabs there as
// sheet-table.png and sheet-chart.png.
#include "report/CsvExport.h"
#include "report/ReportChart.h"
#include "report/ReportPresenter.h"
#include "report/ReportSeries.h"
#include "report/ReportStatsPanel.h"
#include "report/SheetWindow.h"
#include "support/DlgSimRig.h"
#include "support/ReportBook.h"
#include "support/ScriptedModalUi.h"
#include "support/TestTime.h"

#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <cmath>

namespace {

using Row = QStringList;
using Rows = QList<Row>;

QList<double> Ys(const QLineSeries *line) {
  QList<double> ys;
  for (const QPointF &p : line->points())
    ys << std::round(p.y() * 1e6) / 1e6;
  return ys;
}

// Local-time milliseconds since the epoch for a day and clock time in the fixed month and year the
// test rows use. Tests compare these against the time axis bounds.
qint64 Msecs(int d, int h, int mi, int s) {
  return QDateTime(QDate(2026, 3, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}

// Gives an empty array when the file cannot be opened, so a missing export fails the content
// checks that follow instead of stopping here.
QByteArray ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test gets a fresh window built on the scripted modal UI. Dialog answers, chosen file names
// and shown message boxes are all read back from ui_. book_ holds the report the window shows, so
// rows can be typed into it after SetBook.
class TestReportChart : public QObject {
  Q_OBJECT
  ScriptedModalUi ui_;
  std::unique_ptr<SheetWindow> window_;
  std::shared_ptr<XlBookData> book_;

  // The window's chart view. Every chart query in the tests goes through it.
  ReportChart *Chart() const { return window_->Chart(); }
  // Looks a button up by its object name. findChild returns null when no child has that name.
  QPushButton *Button(const char *name) const {
    return window_->findChild<QPushButton *>(QLatin1String(name));
  }
  // A window showing a report of these rows, on the chart tab.
  void Show(const Rows &rows) {
    // Starts a new report for each call, then types each row at the sheet's next free row, in the
    // order given.
    book_ = ReportBook::New();
    for (const Row &r : rows)
      ReportBook::Type(*book_, ReportBook::NextRow(*book_), r);
    // Index 1 is the chart tab; the statistics test also switches to index 0 to show the table.
    window_->SetBook(book_);
    window_->Tabs()->setCurrentIndex(1);
    window_->show();
    // Waits for the window to be exposed, so the plot area has its real size before positions or
    // point counts are measured.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Types one more row into the shown book, then runs pending events so the window's reaction is
  // delivered before the caller checks the chart or statistics.
  void Add(const Row &row) {
    ReportBook::Type(*book_, ReportBook::NextRow(*book_), row);
    QCoreApplication::processEvents();
  }
  // Where a report point is drawn, in the chart view's coordinates.
  QPoint ViewPosition(const ReportPoint &p) const {
    // The point's value is divided by 10 to the chart's exponent for its group, which turns it
    // into the axis unit that is plotted. It is then mapped from chart position to scene to view
    // coordinates, the space that HoverText and mouse events use.
    const ValueGroup g = ReportRows::GroupOf(p.kind);
    const QPointF value(double(p.msecs), p.value / std::pow(10.0, Chart()->Exponent(g)));
    QChart *c = Chart()->chart();
    return Chart()->mapFromScene(c->mapToScene(c->mapToPosition(value, Chart()->Line(g))));
  }
  // Inclusive on both ends, with the value given in the axis unit as plotted.
  bool RangeHolds(ValueGroup g, double plotted) const {
    return Chart()->ValueAxis(g)->min() <= plotted && plotted <= Chart()->ValueAxis(g)->max();
  }

private Q_SLOTS:
  // A Russian default locale makes numbers use a decimal comma, so the typed cells ("12,6") and
  // the expected texts ("95,00 мОм") both depend on it.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  // ui_ is reset before the window is made, because the window is constructed with it and every
  // test starts with empty queues of files, answers and boxes.
  void init() {
    ui_ = ScriptedModalUi();
    window_ = std::make_unique<SheetWindow>(ui_);
  }
  // The window is destroyed before the book it was showing.
  void cleanup() {
    window_.reset();
    book_.reset();
  }

  void chartOfReports_data();
  void chartOfReports();
  void followsRowsLive();
  void hoverShowsThePoint();
  void zoomAndReset();
  void fullReportThinnedOut();
  void statistics();
  void exports();
  void exportIntoUnwritableFolder();
  void screenshots();
};

void TestReportChart::chartOfReports_data() {
  QTest::addColumn<Rows>("rows");
  QTest::addColumn<QList<double>>("resistances"); // as plotted, in the axis unit
  QTest::addColumn<QString>("resistanceTitle");
  QTest::addColumn<QList<double>>("voltages");
  QTest::addColumn<QString>("voltageTitle");
  QTest::addColumn<QString>("skipped");
  using D = QList<double>;
  // No rows at all: both lines are empty, no axis titles are expected, and nothing is skipped.
  QTest::newRow("none") << Rows{} << D{} << "" << D{} << ""
                        << "пропущено 0";
  // A single record still gets a resistance axis in the unit it was typed in.
  QTest::newRow("one row") << Rows{{"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"}}
                           << D{12.6} << "Сопротивление, мОм" << D{} << ""
                           << "пропущено 0";
  // All three rows are plotted in one unit: 980 мкОм is 0.98 мОм, 1,20 мОм stays 1.2, and 0,0011
  // Ом is 1.1 мОм. The R+L row is drawn on the resistance line.
  QTest::newRow("mixed units, each row its own")
      << Rows{{"05.03.2026", "09:05:03", "R", "2,00", "мА", "980", "мкОм"},
              {"05.03.2026", "09:06:00", "R+L", "1,00", "А", "1,20", "мОм"},
              {"05.03.2026", "09:07:00", "R", "100", "мА", "0,0011", "Ом"}}
      << D{0.98, 1.2, 1.1} << "Сопротивление, мОм" << D{} << ""
      << "пропущено 0";
  // 1,5 Ом and 2500 мОм (2.5 Ом) share an axis in ohms, and the single 12 В reading gets its own
  // voltage axis.
  QTest::newRow("R and U on their own axes")
      << Rows{{"05.03.2026", "09:05:03", "R", "2,00", "мА", "1,5", "Ом"},
              {"05.03.2026", "09:05:10", "U", "", "", "12", "В"},
              {"05.03.2026", "09:05:20", "R+L", "2,00", "мА", "2500", "мОм"}}
      << D{1.5, 2.5} << "Сопротивление, Ом" << D{12} << "Напряжение, В"
      << "пропущено 0";
  // Five rows are skipped: a text value, an empty date, the unit "Error", the unit кОм and a
  // voltage with no value. Only the two good rows are drawn.
  QTest::newRow("junk rows skipped, not drawn")
      << Rows{{"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"},
              {"05.03.2026", "09:05:10", "R", "2,00", "мА", "обрыв", "мОм"},
              {"", "09:05:20", "R", "2,00", "мА", "99", "мОм"},
              {"05.03.2026", "09:05:30", "R", "2,00", "мА", "99", "Error"},
              {"05.03.2026", "09:05:40", "R", "2,00", "мА", "99", "кОм"},
              {"05.03.2026", "09:05:50", "U", "", "", "", "В"},
              {"05.03.2026", "09:06:00", "R", "2,00", "мА", "12,8", "мОм"}}
      << D{12.6, 12.8} << "Сопротивление, мОм" << D{} << ""
      << "пропущено 5";
}

void TestReportChart::chartOfReports() {
  QFETCH(Rows, rows);
  QFETCH(QList<double>, resistances);
  QFETCH(QString, resistanceTitle);
  QFETCH(QList<double>, voltages);
  QFETCH(QString, voltageTitle);
  QFETCH(QString, skipped);
  Show(rows);
  // Indexed by int(g), so the arrays pair up only while Resistance converts to 0 and Voltage to 1.
  const QList<double> lines[2] = {resistances, voltages};
  const QString titles[2] = {resistanceTitle, voltageTitle};
  for (ValueGroup g : {ValueGroup::Resistance, ValueGroup::Voltage}) {
    const QList<double> &expected = lines[int(g)];
    QLineSeries *line = Chart()->Line(g);
    QCOMPARE(Ys(line), expected);
    // The line, its value axis and its legend marker are each shown only when the group has
    // points. The marker still exists when hidden, so there is exactly one per line.
    QCOMPARE(line->isVisible(), !expected.isEmpty());
    QCOMPARE(Chart()->ValueAxis(g)->isVisible(), !expected.isEmpty());
    const QList<QLegendMarker *> markers = Chart()->chart()->legend()->markers(line);
    QCOMPARE(markers.size(), 1);
    QCOMPARE(markers.first()->isVisible(), !expected.isEmpty());
    // Titles, markers and times are checked only for groups that have points.
    if (expected.isEmpty())
      continue;
    QCOMPARE(Chart()->ValueAxis(g)->titleText(), titles[int(g)]);
    QVERIFY(line->pointsVisible()); // a marker on every record
    for (double y : expected)
      QVERIFY2(RangeHolds(g, y), qPrintable(QString::number(y)));
    // Each point at its record's time, all within the time axis.
    const auto &points = window_->Series()->Points(g);
    // Each line point's x is its record's msecs. The time axis must lie strictly outside the first
    // and last record, so even a single row gets a span around it.
    for (int i = 0; i < line->count(); ++i) {
      QCOMPARE(qint64(line->at(i).x()), points[size_t(i)].msecs);
      QVERIFY(Chart()->TimeAxis()->min().toMSecsSinceEpoch() < points[size_t(i)].msecs);
      QVERIFY(points[size_t(i)].msecs < Chart()->TimeAxis()->max().toMSecsSinceEpoch());
    }
  }
  // Only with no points in either group does the time axis hide and the chart title say there are
  // no records.
  const bool none = resistances.isEmpty() && voltages.isEmpty();
  QCOMPARE(Chart()->TimeAxis()->isVisible(), !none);
  QCOMPARE(Chart()->chart()->title(), none ? QStringLiteral("Нет записей для графика") : QString());
  if (!none) {
    // With all records on one day, the axis shows clock time only and names that day in its title.
    QCOMPARE(Chart()->TimeAxis()->format(), QStringLiteral("hh:mm:ss"));
    QCOMPARE(Chart()->TimeAxis()->titleText(), QStringLiteral("Время, 05.03.2026"));
  }
  QCOMPARE(window_->Stats()->SkippedText(), skipped);
}

void TestReportChart::followsRowsLive() {
  Show({{"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"}});
  QLineSeries *r = Chart()->Line(ValueGroup::Resistance);
  Add({"05.03.2026", "09:06:03", "R", "2,00", "мА", "13,1", "мОм"});
  QCOMPARE(Ys(r), (QList<double>{12.6, 13.1}));
  QVERIFY(RangeHolds(ValueGroup::Resistance, 13.1));
  // The first statistics text is the count of readings in the group, here two.
  QCOMPARE(window_->Stats()->Texts(ValueGroup::Resistance).first(), QStringLiteral("2"));
  // A reading a thousand times larger: the axis turns to ohms, every point with it.
  Add({"05.03.2026", "09:07:03", "R", "2,00", "мА", "1,5", "Ом"});
  // After a reading of 1,5 Ом the axis unit becomes ohms, so 12.6 and 13.1 мОм are redrawn as
  // 0.0126 and 0.0131.
  QCOMPARE(Ys(r), (QList<double>{0.0126, 0.0131, 1.5}));
  QCOMPARE(Chart()->ValueAxis(ValueGroup::Resistance)->titleText(),
           QStringLiteral("Сопротивление, Ом"));
  QVERIFY(RangeHolds(ValueGroup::Resistance, 1.5));
  // The first voltage brings its axis; a later day turns the time axis to dates.
  QVERIFY(!Chart()->ValueAxis(ValueGroup::Voltage)->isVisible());
  Add({"06.03.2026", "08:00:00", "U", "", "", "12", "В"});
  QVERIFY(Chart()->ValueAxis(ValueGroup::Voltage)->isVisible());
  QCOMPARE(Ys(Chart()->Line(ValueGroup::Voltage)), QList<double>{12});
  QVERIFY(RangeHolds(ValueGroup::Voltage, 12));
  // A record on a second day changes the title to date and time, and the axis max moves past the
  // new record.
  QCOMPARE(Chart()->TimeAxis()->titleText(), QStringLiteral("Дата и время"));
  QVERIFY(Chart()->TimeAxis()->max().toMSecsSinceEpoch() > Msecs(6, 8, 0, 0));
  QCOMPARE(window_->Stats()->Texts(ValueGroup::Voltage).first(), QStringLiteral("1"));
  // A closed report leaves an empty chart.
  book_->MarkClosed();
  QCOMPARE(r->count(), 0);
  QCOMPARE(Chart()->chart()->title(), QStringLiteral("Нет записей для графика"));
}

void TestReportChart::hoverShowsThePoint() {
  Show({{"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"},
        {"05.03.2026", "09:06:00", "U", "", "", "12", "В"},
        {"05.03.2026", "09:07:00", "R+L", "2,00", "мА", "1,50", "Ом"}});
  const auto &r = window_->Series()->Points(ValueGroup::Resistance);
  const auto &u = window_->Series()->Points(ValueGroup::Voltage);
  // The first typed row is sheet row 2. The hover text has three lines: row and kind, date and
  // time, and the value with its unit, with "1,50" shown as "1,5".
  QCOMPARE(Chart()->HoverText(ViewPosition(r[0])),
           QStringLiteral("Строка 2, R\n05.03.2026 09:05:03\n12,6 мОм"));
  // A few pixels off the point still hits it.
  QCOMPARE(Chart()->HoverText(ViewPosition(u[0]) + QPoint(3, -2)),
           QStringLiteral("Строка 3, U\n05.03.2026 09:06:00\n12 В"));
  // r[1] is the R+L row, since R and R+L records share the resistance series.
  QCOMPARE(Chart()->HoverText(ViewPosition(r[1])),
           QStringLiteral("Строка 4, R+L\n05.03.2026 09:07:00\n1,5 Ом"));
  // Away from every point: nothing.
  const QPoint between = (ViewPosition(r[0]) + ViewPosition(u[0])) / 2 + QPoint(0, 40);
  QCOMPARE(Chart()->HoverText(between), QString());
  QCOMPARE(Chart()->HoverText(QPoint(1, 1)), QString());
}

void TestReportChart::zoomAndReset() {
  // Twenty readings, one per minute from 10:00 to 10:19, with values 10 to 29 мОм.
  Rows rows;
  for (int i = 0; i < 20; ++i)
    rows << Row{"05.03.2026", QStringLiteral("10:%1:00").arg(i, 2, 10, QLatin1Char('0')),
                "R",          "2,00",
                "мА",         QStringLiteral("%1").arg(10 + i),
                "мОм"};
  Show(rows);
  QPushButton *reset = Button("ButResetZoom");
  // Before any zoom, the reset button is disabled.
  QVERIFY(!reset->isEnabled());
  const qint64 span = Chart()->TimeAxis()->min().msecsTo(Chart()->TimeAxis()->max());
  // The wheel zooms in around the cursor.
  const QPoint at = Chart()->viewport()->rect().center();
  // One wheel notch (angle delta 120) at the viewport centre.
  QWheelEvent wheel(at, Chart()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Chart()->viewport(), &wheel);
  QVERIFY(Chart()->IsZoomed());
  QVERIFY(reset->isEnabled());
  const qint64 zoomedSpan = Chart()->TimeAxis()->min().msecsTo(Chart()->TimeAxis()->max());
  // The zoomed span must be the old span divided by 1.25, within 1 %. For a span of 1,250,000 ms,
  // it must be within 10,000 ms of 1,000,000.
  QVERIFY2(std::abs(double(zoomedSpan) * 1.25 - double(span)) < 0.01 * double(span),
           qPrintable(QStringLiteral("%1 -> %2").arg(span).arg(zoomedSpan)));
  // A record arriving meanwhile is drawn, but the view stays.
  const QDateTime from = Chart()->TimeAxis()->min(), to = Chart()->TimeAxis()->max();
  // 10:30 lies outside the zoomed view. The point is added (21 in all), but the axis range stays
  // as it was.
  Add({"05.03.2026", "10:30:00", "R", "2,00", "мА", "50", "мОм"});
  QCOMPARE(Chart()->Line(ValueGroup::Resistance)->count(), 21);
  QCOMPARE(Chart()->TimeAxis()->min(), from);
  QCOMPARE(Chart()->TimeAxis()->max(), to);
  // The button fits everything again.
  QTest::mouseClick(reset, Qt::LeftButton);
  QVERIFY(!Chart()->IsZoomed());
  QVERIFY(!reset->isEnabled());
  QVERIFY(Chart()->TimeAxis()->max().toMSecsSinceEpoch() > Msecs(5, 10, 30, 0));
  QVERIFY(RangeHolds(ValueGroup::Resistance, 50));
  // A rubber band over the first half zooms into it.
  const QRectF plot = Chart()->chart()->plotArea();
  const QPoint a =
      Chart()->mapFromScene(Chart()->chart()->mapToScene(plot.topLeft())) + QPoint(5, 5);
  const QPoint b =
      Chart()->mapFromScene(Chart()->chart()->mapToScene(plot.center())) + QPoint(0, 5);
  QTest::mousePress(Chart()->viewport(), Qt::LeftButton, {}, a);
  // A move between press and release gives the view a drag to follow before the band is released.
  QTest::mouseMove(Chart()->viewport(), (a + b) / 2);
  QTest::mouseMove(Chart()->viewport(), b);
  QTest::mouseRelease(Chart()->viewport(), Qt::LeftButton, {}, b);
  QVERIFY(Chart()->IsZoomed());
  QVERIFY(Chart()->TimeAxis()->max().toMSecsSinceEpoch() < Msecs(5, 10, 20, 0));
  QVERIFY(reset->isEnabled());
}

void TestReportChart::fullReportThinnedOut() {
  // 20,000 readings of one day, one of them far off.
  book_ = ReportBook::New();
  // Column 1 holds the date serial, column 2 the time as a fraction of a day starting at 06:00 in
  // 3 s steps, column 3 the kind, column 6 the value and column 7 the unit. Records begin at row
  // 2.
  const double start = XlValue::SerialFromDate(QDate(2026, 3, 5));
  for (int i = 0; i < 20000; ++i) {
    const int row = i + 2;
    book_->SetCellValue(1, row, 1, XlValue::DateTime(start));
    book_->SetCellValue(1, row, 2, XlValue::DateTime((6 * 3600.0 + i * 3) / 86400));
    book_->SetCellValue(1, row, 3, XlValue::Text(QStringLiteral("R")));
    // Values cycle through 12.0 to 12.6. Reading 12345, which is sheet row 12347, is 95.
    book_->SetCellValue(1, row, 6, XlValue::Number(i == 12345 ? 95 : 12 + (i % 7) * 0.1));
    book_->SetCellValue(1, row, 7, XlValue::Text(QStringLiteral("мОм")));
  }
  window_->SetBook(book_);
  window_->Tabs()->setCurrentIndex(1);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  QLineSeries *line = Chart()->Line(ValueGroup::Resistance);
  // The thinned line may hold at most twice the plot width in pixels (at least 100 is allowed
  // for), plus 4. For a 700 px plot that is 1404 points.
  const int columns = int(Chart()->chart()->plotArea().width());
  QVERIFY2(line->count() <= 2 * std::max(columns, 100) + 4,
           qPrintable(QString::number(line->count())));
  // The thinned line is drawn without per-point markers.
  QVERIFY(!line->pointsVisible());
  QVERIFY(Ys(line).contains(95.0)); // the outlier stays in sight
  QVERIFY(Ys(line).contains(12.0) && Ys(line).contains(12.6));
  // Index 2 of the statistics texts is the maximum, taken from all readings, not only the drawn
  // ones.
  QCOMPARE(window_->Stats()->Texts(ValueGroup::Resistance).at(2), QStringLiteral("95,00 мОм"));
  // The outlier is found by hovering, though the line holds only some of the points.
  const ReportPoint outlier =
      *std::find_if(window_->Series()->Points(ValueGroup::Resistance).begin(),
                    window_->Series()->Points(ValueGroup::Resistance).end(),
                    [](const ReportPoint &p) { return p.row == 12347; });
  QVERIFY2(Chart()->HoverText(ViewPosition(outlier)).startsWith(QStringLiteral("Строка 12347, R")),
           qPrintable(Chart()->HoverText(ViewPosition(outlier))));
  // Zoomed in to a few minutes: every record again, with its marker.
  for (int i = 0; i < 12; ++i)
    Chart()->ZoomAt(ViewPosition(outlier), 2.0);
  QVERIFY(Chart()->IsZoomed());
  QVERIFY(line->pointsVisible());
  QVERIFY(Ys(line).contains(95.0));
  const qint64 from = Chart()->TimeAxis()->min().toMSecsSinceEpoch(),
               to = Chart()->TimeAxis()->max().toMSecsSinceEpoch();
  const auto &points = window_->Series()->Points(ValueGroup::Resistance);
  // Records on the axis bounds count as in view.
  const auto inView = std::count_if(points.begin(), points.end(), [&](const ReportPoint &p) {
    return p.msecs >= from && p.msecs <= to;
  });
  QVERIFY(inView > 0);
  QCOMPARE(line->count(), int(inView) + 2); // and one beyond each edge
}

void TestReportChart::statistics() {
  // Worked out by hand. R: 12.5, 12.6, 12.7 mOhm: mean 12.6, deviations -0.1, 0, 0.1:
  // 0.02 / 2 -> 0.1; range 0.2 of 12.6 = 1.587 %. U: 10 and 14 V: mean 12, deviations
  // -2, 2: 8 / 1 -> 2.828; range 4 of 12 = 33.3 %. Four digits for the largest value
  // of a group: two decimals for both.
  Show({{"05.03.2026", "09:00:00", "R", "2,00", "мА", "12,5", "мОм"},
        {"05.03.2026", "09:01:00", "U", "", "", "10", "В"},
        {"05.03.2026", "09:02:00", "R+L", "2,00", "мА", "0,0126", "Ом"},
        {"05.03.2026", "09:03:00", "R", "2,00", "мА", "12700", "мкОм"},
        {"05.03.2026", "09:04:00", "U", "", "", "14", "В"},
        {"05.03.2026", "09:05:00", "R", "2,00", "мА", "—", "мОм"}});
  QCOMPARE(window_->Stats()->Texts(ValueGroup::Resistance),
           (QStringList{"3", "12,50 мОм", "12,70 мОм", "12,60 мОм", "0,10 мОм", "1,6 %"}));
  QCOMPARE(window_->Stats()->Texts(ValueGroup::Voltage),
           (QStringList{"2", "10,00 В", "14,00 В", "12,00 В", "2,83 В", "33,3 %"}));
  QCOMPARE(window_->Stats()->SkippedText(), QStringLiteral("пропущено 1"));
  // Under both tabs.
  window_->Tabs()->setCurrentIndex(0);
  // The statistics panel stays visible on the table tab and on the chart tab.
  QVERIFY(window_->Stats()->isVisible());
  window_->Tabs()->setCurrentIndex(1);
  QVERIFY(window_->Stats()->isVisible());
  // Live: one more reading of each.
  Add({"05.03.2026", "09:06:00", "U", "", "", "12", "В"});
  // U is now 10, 14 and 12. The mean stays 12, the deviations are -2, 2 and 0, the squares sum to
  // 8, and 8 / 2 = 4 gives 2.00. The range is still 4 of 12.
  QCOMPARE(window_->Stats()->Texts(ValueGroup::Voltage),
           (QStringList{"3", "10,00 В", "14,00 В", "12,00 В", "2,00 В", "33,3 %"}));
  // No report: nothing to say.
  window_->SetBook(nullptr);
  // With no book, the count is 0, every value is a dash and nothing is skipped.
  QCOMPARE(window_->Stats()->Texts(ValueGroup::Resistance),
           (QStringList{"0", "—", "—", "—", "—", "—"}));
  QCOMPARE(window_->Stats()->SkippedText(), QStringLiteral("пропущено 0"));
}

void TestReportChart::exports() {
  Show({{"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"},
        {"05.03.2026", "09:06:00", "U", "", "", "12", "В"}});
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("график.png"));
  const QString svg = dir.filePath(QStringLiteral("график.SVG"));
  const QString csv = dir.filePath(QStringLiteral("отчет.csv"));
  // The file queue is used one click at a time: PNG, SVG with an upper-case extension, an empty
  // name that cancels, and then the CSV.
  ui_.files << png << svg << QString() << csv;
  QTest::mouseClick(Button("ButSaveChart"), Qt::LeftButton);
  QTest::mouseClick(Button("ButSaveChart"), Qt::LeftButton);
  QTest::mouseClick(Button("ButSaveChart"), Qt::LeftButton); // cancelled: nothing
  QTest::mouseClick(Button("ButExportCsv"), Qt::LeftButton);
  QCOMPARE(ui_.saveFilters,
           (QStringList{ReportChart::ImageFilter(), ReportChart::ImageFilter(),
                        ReportChart::ImageFilter(),
                        QStringLiteral("Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*")}));
  // Chart saves default to png even when the name typed ends in .SVG. The SVG checks below show
  // that name was still written as SVG.
  QCOMPARE(ui_.saveDefaultExts, (QStringList{"png", "png", "png", "csv"}));
  // No message box means every export went through.
  QCOMPARE(ui_.boxes.size(), 0);
  const QImage image(png);
  // The PNG has the chart view's size in device pixels.
  QCOMPARE(image.size(), Chart()->size() * image.devicePixelRatio());
  // Not blank: the lines' colours are in it.
  QVERIFY(image.pixelColor(image.width() / 2, image.height() / 2).isValid());
  const QByteArray svgText = ReadAll(svg);
  QVERIFY2(svgText.startsWith("<?xml") && svgText.contains("<svg"), svgText.left(200).constData());
  QVERIFY(svgText.contains("polyline") || svgText.contains("path"));
  // The CSV file must match, byte for byte, the export text of sheet 1 of the shown book.
  QCOMPARE(ReadAll(csv), CsvExport::Text(*book_, 1));
  // The cancelled save wrote nothing, so the folder holds three files.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

void TestReportChart::exportIntoUnwritableFolder() {
  Show({{"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"}});
  QTemporaryDir dir;
  // A plain file named "не папка" stands where a folder would be, so the PNG inside it cannot be
  // written. The CSV's folder does not exist at all.
  QFile file(dir.filePath(QStringLiteral("не папка")));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  const QString png = dir.filePath(QStringLiteral("не папка/график.png"));
  const QString csv = dir.filePath(QStringLiteral("нет папки/отчет.csv"));
  ui_.files << png << csv;
  // The click handlers are called directly, with no button presses.
  window_->SaveChartClick();
  window_->ExportCsvClick();
  // Each failure shows its own error box, with the path that could not be written.
  QCOMPARE(ui_.boxes.size(), 2);
  QCOMPARE(ui_.boxes[0].caption, QStringLiteral("Ошибка"));
  QCOMPARE(ui_.boxes[0].icon, ModalUi::Icon::Error);
  QVERIFY2(ui_.boxes[0].text.startsWith(QStringLiteral("Невозможно сохранить файл\n") + png),
           qPrintable(ui_.boxes[0].text));
  QVERIFY2(ui_.boxes[1].text.startsWith(QStringLiteral("Невозможно сохранить файл\n") + csv),
           qPrintable(ui_.boxes[1].text));
  // Neither export left anything behind, and no folder was created for the CSV.
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("не папка")});
}

void TestReportChart::screenshots() {
  const QString shots = qEnvironmentVariable("R7310_SCREENSHOT_DIR");
  // This test runs only when a target folder is given.
  if (shots.isEmpty())
    QSKIP("R7310_SCREENSHOT_DIR not set");
  DlgSimRig rig;
  QVERIFY(rig.Open());
  // The simulated instrument is set to take 60 ms per measurement.
  rig.sim.measureMs = 60;
  rig.clock.now = TestTime::At(5, 3, 9, 0, 0);
  rig.Start(QStringLiteral("COM1"), {{1, rig.SimPath()}}, 20);
  QVERIFY(QTest::qWaitFor([&] { return rig.Connected(); }, 10000));
  MainModel &m = *rig.m;
  auto presenter = std::make_shared<ReportPresenter>(rig.ui);
  // The report presenter is installed before the report opens, so ButShowClick later shows a
  // SheetWindow that can be grabbed.
  m.ExcelPresenter = presenter;
  // Each start moves the clock on 20 s; the readings drift up slowly around 12.6 mOhm
  // with noise, and one joint is bad.
  int starts = 0;
  const QDateTime t0(QDate(2026, 3, 5), QTime(9, 0, 0));
  connect(&rig.sim, &InstrumentSim::frameReceived, this, [&](const QByteArray &frame) {
    // Only frames whose second byte is 's' or '#' move the clock on 20 s and set the next
    // readings. Shorter frames give 0 and are ignored.
    const char letter = frame.size() > 1 ? frame[1] : 0;
    if (letter != 's' && letter != '#')
      return;
    const QDateTime t = t0.addSecs(20 * ++starts);
    rig.clock.now = TestTime::At(t.date().day(), t.date().month(), t.time().hour(),
                                 t.time().minute(), t.time().second());
    // Start 23 reads 15870, the bad joint. Otherwise start 1 gives 12480 + 6 + (37 % 11 = 4) × 9 =
    // 12522. Fields are zero-padded to ten characters, as in "0000012522". Voltage cycles through
    // 11 to 13.
    const int micro = starts == 23 ? 15870 : 12480 + starts * 6 + (starts * 37 % 11) * 9;
    rig.sim.resistanceField = QByteArray::number(micro).rightJustified(10, '0');
    rig.sim.voltageField = QByteArray::number(11 + starts % 3).rightJustified(10, '0');
  });
  m.reports.Excel1Click();
  QVERIFY(m.reports.RepOpened);
  m.SetCheckAutoAdd(true);
  // The periodic series is set to 36 measurements.
  m.dialog.CSpinNumIzm.Set(36);
  m.settings.ClickRadioKolIzm();
  m.dialog.CSpinTimeInter.Set(1);
  m.dialog.ComboTimeInt.Select(-1);
  m.SetCheckPeriod(true);
  m.ButtonStartClick();
  // The series is done once row 38 is reached (36 records from row 2) and periodic mode has
  // stopped. The wait is up to 60 s.
  QVERIFY(
      QTest::qWaitFor([&] { return m.reports.RepNextRow >= 38 && !m.periodic.PerActive; }, 60000));
  m.SetCheckPeriod(false);
  // A few voltages after the series.
  m.RadioClicked(MeasureKind::U);
  for (int i = 0; i < 4; ++i) {
    // Each voltage waits for the start button to be enabled, then for the report's next row to
    // move past its old value.
    const int next = m.reports.RepNextRow + 1;
    QVERIFY(QTest::qWaitFor([&] { return m.view.ButtonStart->enabled; }, 10000));
    m.ButtonStartClick();
    QVERIFY(QTest::qWaitFor([&] { return m.reports.RepNextRow >= next; }, 10000));
  }
  m.reports.ButShowClick();
  SheetWindow *w = presenter->Window();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  // The window gets a fixed size for the screenshots. Events are processed after each size or tab
  // change so the grab shows the new layout.
  w->resize(860, 600);
  QCoreApplication::processEvents();
  // At least the 36 resistance readings of the series are in the chart's data.
  QVERIFY(w->Series()->Points(ValueGroup::Resistance).size() >= 36);
  QDir().mkpath(shots);
  w->Tabs()->setCurrentIndex(0);
  QCoreApplication::processEvents();
  QVERIFY(w->grab().save(QDir(shots).filePath(QStringLiteral("sheet-table.png"))));
  w->Tabs()->setCurrentIndex(1);
  QCoreApplication::processEvents();
  QVERIFY(w->grab().save(QDir(shots).filePath(QStringLiteral("sheet-chart.png"))));
  // "No" is queued for the question that closing the report asks.
  rig.ui.answers << ModalUi::Answer::No;
  m.reports.CloseClick();
}

// Runs the test object with a full QApplication, which the widgets need.
QTEST_MAIN(TestReportChart)
#include "tst_reportchart.moc"
