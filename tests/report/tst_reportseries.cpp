// The report's readings as points in time and their statistics: values with SI
// prefixes, numbers as people type them, record rows read leniently (junk is
// skipped and counted, never guessed at), whole reports in time order, the
// statistics against values worked out by hand, and a workbook followed live.
#include "report/ReportSeries.h"
#include "report/ReportStats.h"
#include "report/SiPrefix.h"
#include "support/ReportBook.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace {

using Row = QStringList; // seven texts, typed as the program types them

// Parses the record's date and time texts in the day.month.year and hour:minute:second forms and
// returns them as local time in milliseconds since the epoch, so a point's msecs can be checked
// against the record it came from.
qint64 Msecs(const QString &date, const QString &time) {
  return QDateTime(QDate::fromString(date, QStringLiteral("dd.MM.yyyy")),
                   QTime::fromString(time, QStringLiteral("hh:mm:ss")))
      .toMSecsSinceEpoch();
}

// Starts an empty book and types each row into the next free row. As the expected "row" numbers in
// reports_data show, the first row typed lands at row 2.
std::shared_ptr<XlBookData> BookOf(const QList<Row> &rows) {
  auto book = ReportBook::New();
  for (const Row &r : rows)
    ReportBook::Type(*book, ReportBook::NextRow(*book), r);
  return book;
}

// A point as "row kind value" for comparisons.
QStringList Describe(const std::vector<ReportPoint> &points) {
  // Each point becomes "row kind value". The kind is printed as its integer (0 for R, 1 for R+L, 2
  // for U in the data below), and the value is printed to 12 significant digits so 0.0126 prints
  // as 0.0126 and compares as text.
  QStringList out;
  for (const ReportPoint &p : points)
    out << QStringLiteral("%1 %2 %3")
               .arg(p.row)
               .arg(int(p.kind))
               .arg(QString::number(p.value, 'g', 12));
  return out;
}

// NaN matches only NaN, which lets "no value" rows and statistics be checked like numbers.
// Otherwise the tolerance is 1e-9 times the larger magnitude, but never less than 1e-9 absolute.
// So 0.0126 must match to within 1e-9, while values near 1e9 may differ by about 1.
bool Near(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

} // namespace

// QtTest runs the private slots in declaration order, and each slot with a _data partner runs once
// per data row.
class TestReportSeries : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Sets the default locale to Russian, so formatted numbers use a comma as the decimal separator,
  // as every expected text below ("12,6 мОм", "1,291") assumes.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

  void siPrefix_data();
  void siPrefix();
  void parseNumber_data();
  void parseNumber();
  void readRow_data();
  void readRow();
  void reports_data();
  void reports();
  void statsByHand_data();
  void statsByHand();
  void followsTheBookLive();
  void changedRowIsReadAgain();
  void localTimeAcrossClockChanges_data();
  void localTimeAcrossClockChanges();
};

// The exponent is a multiple of 3 chosen from the value's magnitude and held between -12 and 9.
// For example, 0.000999 falls below 1e-3 and so is shown in micro as 999. Beyond the ends, 4e12
// stays at giga as 4000 and 1e-13 stays at pico as 0,1. Zero keeps exponent 0.
void TestReportSeries::siPrefix_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("unit");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("exponent");
  QTest::newRow("milliohms") << 0.0126 << "Ом"
                             << "12,6 мОм" << -3;
  QTest::newRow("exactly 1 mOhm") << 0.001 << "Ом"
                                  << "1 мОм" << -3;
  QTest::newRow("just below") << 0.000999 << "Ом"
                              << "999 мкОм" << -6;
  QTest::newRow("microohms") << 2.5e-6 << "Ом"
                             << "2,5 мкОм" << -6;
  QTest::newRow("ohms") << 123.0 << "Ом"
                        << "123 Ом" << 0;
  QTest::newRow("kiloohms") << 1500.0 << "Ом"
                            << "1,5 кОм" << 3;
  QTest::newRow("gigaohms") << 2.5e9 << "Ом"
                            << "2,5 ГОм" << 9;
  QTest::newRow("beyond giga stays giga") << 4e12 << "Ом"
                                          << "4000 ГОм" << 9;
  QTest::newRow("negative volts") << -0.25 << "В"
                                  << "-250 мВ" << -3;
  QTest::newRow("zero") << 0.0 << "В"
                        << "0 В" << 0;
  QTest::newRow("below pico stays pico") << 1e-13 << "Ом"
                                         << "0,1 пОм" << -12;
}

// Checks the chosen exponent separately from the text, so a wrong prefix and a wrong digit
// formatting fail as different comparisons.
void TestReportSeries::siPrefix() {
  QFETCH(double, value);
  QFETCH(QString, unit);
  QFETCH(QString, text);
  QFETCH(int, exponent);
  QCOMPARE(SiPrefix::ExponentFor(value), exponent);
  QCOMPARE(SiPrefix::Text(value, unit), text);
}

// Accepted: either decimal separator, surrounding blanks, one leading sign, an exponent, and a
// text cut right after its separator. Rejected: mixed separators, group blanks, units, doubled
// signs, nan, inf, and values that overflow a double.
void TestReportSeries::parseNumber_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<double>("value");
  QTest::newRow("comma") << "12,6" << true << 12.6;
  QTest::newRow("point") << "12.6" << true << 12.6;
  QTest::newRow("blanks and sign") << " -0,5 " << true << -0.5;
  QTest::newRow("plus") << "+7" << true << 7.0;
  QTest::newRow("cut text ends in separator") << "123," << true << 123.0;
  QTest::newRow("exponent") << "1,5e-3" << true << 0.0015;
  QTest::newRow("empty") << "" << false << 0.0;
  QTest::newRow("word") << "обрыв" << false << 0.0;
  QTest::newRow("both separators") << "1,234.5" << false << 0.0;
  QTest::newRow("group blank") << "1 234" << false << 0.0;
  QTest::newRow("with unit") << "12,6 мОм" << false << 0.0;
  QTest::newRow("two signs") << "--1" << false << 0.0;
  QTest::newRow("separator alone") << "," << false << 0.0;
  QTest::newRow("bare exponent") << "1e" << false << 0.0;
  QTest::newRow("nan") << "nan" << false << 0.0;
  QTest::newRow("inf") << "inf" << false << 0.0;
  QTest::newRow("overflow") << "1e999" << false << 0.0;
}

// The expected value is compared only when parsing succeeds; on failure, whatever ParseNumber
// leaves in got is not checked.
void TestReportSeries::parseNumber() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(double, value);
  double got = -1;
  QCOMPARE(ReportRows::ParseNumber(text, &got), ok);
  if (ok)
    QCOMPARE(got, value);
}

void TestReportSeries::readRow_data() {
  // Cells of columns 1, 2, 3, 6, 7 as values (not typed), so every kind of cell can be played.
  QTest::addColumn<QList<XlValue>>("cells");
  // Stored as an int so the enum needs no metatype registration for the data table.
  QTest::addColumn<int>("state"); // ReportRow::State
  QTest::addColumn<bool>("hasTime");
  QTest::addColumn<double>("value"); // ohms or volts when the value was read, else NaN
  // Fixed date and time used by most rows; readRow checks that they come back as 5 March 2026,
  // 09:05.
  const XlValue date = XlValue::FromDate(QDate(2026, 3, 5));
  const XlValue time = XlValue::FromTime(QTime(9, 5, 3));
  const auto T = [](const char *s) { return XlValue::Text(QString::fromUtf8(s)); };
  const auto N = [](double v) { return XlValue::Number(v); };
  // NaN in the value column means the row must report hasValue false.
  const double none = std::nan("");
  const int point = int(ReportRow::State::Point), skipped = int(ReportRow::State::Skipped),
            blank = int(ReportRow::State::Blank);
  using L = QList<XlValue>;

  // The unit's prefix scales the value into ohms or volts: 12.6 мОм gives 0.0126 and 250 мкОм
  // gives 250e-6.
  QTest::newRow("R in mOhm") << L{date, time, T("R"), N(12.6), T("мОм")} << point << true << 0.0126;
  QTest::newRow("R+L in Ohm") << L{date, time, T("R+L"), N(1.5), T("Ом")} << point << true << 1.5;
  QTest::newRow("R in uOhm") << L{date, time, T("R"), N(250), T("мкОм")} << point << true << 250e-6;
  QTest::newRow("U in V") << L{date, time, T("U"), N(12), T("В")} << point << true << 12.0;
  QTest::newRow("blanks around texts")
      << L{date, time, T(" R "), N(2), T(" Ом ")} << point << true << 2.0;
  QTest::newRow("value text, point")
      << L{date, time, T("R"), T("12.6"), T("мОм")} << point << true << 0.0126;
  QTest::newRow("value text, comma")
      << L{date, time, T("R"), T("12,6"), T("мОм")} << point << true << 0.0126;
  // Short date and time texts without leading zeros are read as the same 5 March 2026, 09:05 as
  // the typed cells.
  QTest::newRow("date and time as texts")
      << L{T("5.3.2026"), T("9:05"), T("R"), N(1), T("Ом")} << point << true << 1.0;
  QTest::newRow("ISO date text") << L{T("2026-03-05"), time, T("U"), N(3), T("В")} << point << true
                                 << 3.0;
  // Both date and time are given as plain numbers. readRow does not compare the date and time for
  // this row, only its state and value.
  QTest::newRow("date as plain number")
      << L{N(46086), N(0.5), T("U"), N(3), T("В")} << point << true << 3.0;

  // Rows with a readable date and time but an unusable value, unit or kind are skipped, keep
  // hasTime, and report no value.
  QTest::newRow("value is a word")
      << L{date, time, T("R"), T("обрыв"), T("мОм")} << skipped << true << none;
  QTest::newRow("value empty") << L{date, time, T("R"), XlValue(), T("мОм")} << skipped << true
                               << none;
  QTest::newRow("value is a date")
      << L{date, time, T("R"), date, T("мОм")} << skipped << true << none;
  QTest::newRow("unit Error") << L{date, time, T("R"), N(12.6), T("Error")} << skipped << true
                              << none;
  // "кОм" is skipped here even though SiPrefix prints it, so reading accepts fewer units than
  // formatting produces.
  QTest::newRow("unit unknown") << L{date, time, T("R"), N(12.6), T("кОм")} << skipped << true
                                << none;
  QTest::newRow("unit empty") << L{date, time, T("R"), N(12.6), XlValue()} << skipped << true
                              << none;
  QTest::newRow("R with volts") << L{date, time, T("R"), N(12.6), T("В")} << skipped << true
                                << none;
  QTest::newRow("U with ohms") << L{date, time, T("U"), N(12), T("Ом")} << skipped << true << none;
  // A voltage in millivolts is skipped, so U rows are read only with the plain В unit.
  QTest::newRow("U in mV (never written)")
      << L{date, time, T("U"), N(12), T("мВ")} << skipped << true << none;
  QTest::newRow("kind unknown") << L{date, time, T("L"), N(12.6), T("мОм")} << skipped << true
                                << none;
  QTest::newRow("kind empty") << L{date, time, XlValue(), N(12.6), T("мОм")} << skipped << true
                              << none;
  // When only the date or time is bad, the row is still skipped, but the value is read (hasValue
  // true, 0.0126) while hasTime is false.
  QTest::newRow("date empty") << L{XlValue(), time, T("R"), N(12.6), T("мОм")} << skipped << false
                              << 0.0126;
  QTest::newRow("date a word") << L{T("вчера"), time, T("R"), N(12.6), T("мОм")} << skipped << false
                               << 0.0126;
  QTest::newRow("date zero") << L{N(0), time, T("R"), N(12.6), T("мОм")} << skipped << false
                             << 0.0126;
  QTest::newRow("date beyond 9999")
      << L{N(3e6), time, T("R"), N(12.6), T("мОм")} << skipped << false << 0.0126;
  QTest::newRow("time empty") << L{date, XlValue(), T("R"), N(12.6), T("мОм")} << skipped << false
                              << 0.0126;
  // Time numbers outside the range 0 to 1 (1.5, -0.25) are rejected like an empty time.
  QTest::newRow("time over a day")
      << L{date, N(1.5), T("R"), N(12.6), T("мОм")} << skipped << false << 0.0126;
  QTest::newRow("time negative") << L{date, N(-0.25), T("R"), N(12.6), T("мОм")} << skipped << false
                                 << 0.0126;
  // Any non-empty cell makes a row skipped rather than blank; Blank needs all five cells empty.
  QTest::newRow("only a note") << L{XlValue(), XlValue(), XlValue(), T("заметка"), XlValue()}
                               << skipped << false << none;
  QTest::newRow("blank") << L{XlValue(), XlValue(), XlValue(), XlValue(), XlValue()} << blank
                         << false << none;
}

// Writes the five cells of one record at row 2 of the book and reads that row back.
void TestReportSeries::readRow() {
  QFETCH(QList<XlValue>, cells);
  QFETCH(int, state);
  QFETCH(bool, hasTime);
  QFETCH(double, value);
  auto book = ReportBook::New();
  // Columns 4 and 5 stay empty, so every Point row here is read without them.
  const int columns[5] = {1, 2, 3, 6, 7};
  for (int i = 0; i < 5; ++i)
    book->SetCellValue(1, 2, columns[i], cells[i]);
  // Uses the same two leading coordinates that SetCellValue was given above.
  const ReportRow r = ReportRows::Read(*book, 1, 2);
  QCOMPARE(int(r.state), state);
  QCOMPARE(r.hasTime, hasTime);
  QCOMPARE(r.hasValue, !std::isnan(value));
  if (r.hasValue)
    QVERIFY2(Near(r.value, value), qPrintable(QString::number(r.value)));
  // Date and time are checked only for Point rows whose date is not a plain number, since the data
  // fixes them at 5 March 2026, 09:05 for those rows.
  if (r.state == ReportRow::State::Point && cells[0].GetKind() != XlValue::Kind::Number) {
    QCOMPARE(r.date, QDate(2026, 3, 5));
    QCOMPARE(r.time.hour(), 9);
    QCOMPARE(r.time.minute(), 5);
  }
}

// Each case is read twice by reports(), once whole and once row by row, and both reads must give
// these lists and this skip count.
void TestReportSeries::reports_data() {
  QTest::addColumn<QList<Row>>("rows");
  QTest::addColumn<QStringList>("resistances"); // "row kind value", in time order
  QTest::addColumn<QStringList>("voltages");
  QTest::addColumn<int>("skipped");
  using Rows = QList<Row>;
  QTest::newRow("none") << Rows{} << QStringList{} << QStringList{} << 0;
  QTest::newRow("one row") << Rows{{"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"}}
                           << QStringList{"2 0 0.0126"} << QStringList{} << 0;
  QTest::newRow("mixed units") << Rows{
      {"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"},
      {"05.03.2026", "09:06:00", "R+L", "1,00", "А", "1,50", "Ом"},
      {"05.03.2026", "09:07:00", "R", "100", "мА", "980", "мкОм"},
  } << QStringList{"2 0 0.0126", "3 1 1.5", "4 0 0.00098"} << QStringList{} << 0;
  // R and U rows interleave: rows 2 and 4 become resistances, rows 3 and 5 voltages, and a voltage
  // of 0 is still a point.
  QTest::newRow("R and U") << Rows{
      {"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"},
      {"05.03.2026", "09:05:10", "U", "", "", "12", "В"},
      {"05.03.2026", "09:05:20", "R", "2,00", "мА", "12,7", "мОм"},
      {"05.03.2026", "09:05:30", "U", "", "", "0", "В"},
  } << QStringList{"2 0 0.0126", "4 0 0.0127"} << QStringList{"3 2 12", "5 2 0"} << 0;
  // Five rows are skipped: a word as value, an empty date, unit Error, unit кОм, and kind Z. The U
  // row at row 8 is still read after them.
  QTest::newRow("junk rows") << Rows{
      {"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"},
      {"05.03.2026", "09:05:10", "R", "2,00", "мА", "обрыв", "мОм"},
      {"", "09:05:20", "R", "2,00", "мА", "12,7", "мОм"},
      {"05.03.2026", "09:05:30", "R", "2,00", "мА", "12,8", "Error"},
      {"05.03.2026", "09:05:40", "R", "2,00", "мА", "12,8", "кОм"},
      {"05.03.2026", "09:05:50", "Z", "2,00", "мА", "12,8", "мОм"},
      {"05.03.2026", "09:06:00", "U", "", "", "7", "В"},
  } << QStringList{"2 0 0.0126"} << QStringList{"8 2 7"} << 5;
  // Points are sorted by local time; rows 2 and 4 share 06.03 10:00 and keep row order, so "2 0 3"
  // comes before "4 0 4".
  QTest::newRow("out of time order, equal times in row order") << Rows{
      {"06.03.2026", "10:00:00", "R", "2,00", "мА", "3", "Ом"},
      {"05.03.2026", "23:59:59", "R", "2,00", "мА", "1", "Ом"},
      {"06.03.2026", "10:00:00", "R", "2,00", "мА", "4", "Ом"},
      {"06.03.2026", "09:00:00", "R", "2,00", "мА", "2", "Ом"},
  } << QStringList{"3 0 1", "5 0 2", "2 0 3", "4 0 4"} << QStringList{} << 0;
}

// Compares a whole read of the finished book with a live read fed one row at a time, so both paths
// must agree.
void TestReportSeries::reports() {
  QFETCH(QList<Row>, rows);
  QFETCH(QStringList, resistances);
  QFETCH(QStringList, voltages);
  QFETCH(int, skipped);
  // Read whole, as when a report is shown ...
  ReportSeries whole;
  whole.SetBook(BookOf(rows));
  QCOMPARE(Describe(whole.Points(ValueGroup::Resistance)), resistances);
  QCOMPARE(Describe(whole.Points(ValueGroup::Voltage)), voltages);
  QCOMPARE(whole.Skipped(), skipped);
  QCOMPARE(whole.Stats(ValueGroup::Resistance).Count(), int(resistances.size()));
  QCOMPARE(whole.Stats(ValueGroup::Voltage).Count(), int(voltages.size()));
  // ... and row by row, as they are added: the same.
  ReportSeries live;
  auto book = ReportBook::New();
  live.SetBook(book);
  // Appending rows must never reset the series; the count is checked to be 0 after all rows.
  QSignalSpy resets(&live, &ReportSeries::reset);
  for (const Row &r : rows) {
    ReportBook::Type(*book, ReportBook::NextRow(*book), r);
    // Lets the series read the newly typed row, which it does on the next turn of the event loop.
    QCoreApplication::processEvents();
  }
  QCOMPARE(resets.count(), 0);
  QCOMPARE(Describe(live.Points(ValueGroup::Resistance)), resistances);
  QCOMPARE(Describe(live.Points(ValueGroup::Voltage)), voltages);
  QCOMPARE(live.Skipped(), skipped);
  for (ValueGroup g : {ValueGroup::Resistance, ValueGroup::Voltage}) {
    // Compared with Near rather than QCOMPARE, so last-digit differences from a different order of
    // adding do not fail the test.
    QVERIFY(Near(live.Stats(g).Mean(), whole.Stats(g).Mean()));
    QVERIFY(Near(live.Stats(g).StdDev(), whole.Stats(g).StdDev()));
  }
  // The points carry the record's local date and time.
  if (!rows.isEmpty() && !resistances.isEmpty() && resistances.first().startsWith("2 "))
    QCOMPARE(whole.Points(ValueGroup::Resistance).front().msecs, Msecs(rows[0][0], rows[0][1]));
}

// SpreadPercent is (max - min) / mean * 100. StdDev divides by count - 1, so a single value has
// NaN. Texts use "—" for NaN, and every number in a row shares one prefix and one number of
// decimals (12,50 and 0,10 both keep two).
void TestReportSeries::statsByHand_data() {
  QTest::addColumn<QList<double>>("values");
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<double>("mean");
  QTest::addColumn<double>("stdDev");
  QTest::addColumn<double>("spread");
  QTest::addColumn<QStringList>("texts"); // count, min, max, mean, stdDev, spread, unit
  const double none = std::nan("");
  // With no values, all statistics are NaN, the count text is "0", and the unit stays the bare
  // base unit.
  QTest::newRow("none") << QList<double>{} << none << none << none << none << none
                        << QStringList{"0", "—", "—", "—", "—", "—", "Ом"};
  QTest::newRow("one") << QList<double>{0.5} << 0.5 << 0.5 << 0.5 << none << 0.0
                       << QStringList{"1", "500,0", "500,0", "500,0", "—", "0,0 %", "мОм"};
  // mean 2.5; squares of the deviations 2.25 + 0.25 + 0.25 + 2.25 = 5; 5 / 3; range 3 of 2.5.
  QTest::newRow("1 2 3 4") << QList<double>{1, 2, 3, 4} << 1.0 << 4.0 << 2.5 << std::sqrt(5.0 / 3)
                           << 120.0
                           << QStringList{"4", "1,000", "4,000", "2,500", "1,291", "120,0 %", "Ом"};
  // mean 12.6 mOhm; deviations +-0.1: 0.02 / 2 = 0.01 -> 0.1 mOhm; range 0.2 of 12.6.
  QTest::newRow("milliohms") << QList<double>{0.0126, 0.0127, 0.0125} << 0.0125 << 0.0127 << 0.0126
                             << 0.0001 << 0.2 / 12.6 * 100
                             << QStringList{"3", "12,50", "12,70", "12,60", "0,10", "1,6 %", "мОм"};
  // Large values close together: sums of squares would lose every digit. Deviations
  // -6 -3 3 6: 90 / 3 = 30.
  QTest::newRow("large offset") << QList<double>{1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16} << 1e9 + 4
                                << 1e9 + 16 << 1e9 + 10 << std::sqrt(30.0) << 12 / (1e9 + 10) * 100
                                << QStringList{"4",     "1,000", "1,000", "1,000",
                                               "0,000", "0,0 %", "ГОм"};
  // A zero mean makes the spread NaN, shown as "—", while the standard deviation √2 is still shown
  // as 1,414.
  QTest::newRow("mean zero") << QList<double>{-1, 1} << -1.0 << 1.0 << 0.0 << std::sqrt(2.0) << none
                             << QStringList{"2", "-1,000", "1,000", "0,000", "1,414", "—", "В"};
}

// Adds the values in order, then checks each statistic numerically and the formatted texts as one
// list.
void TestReportSeries::statsByHand() {
  QFETCH(QList<double>, values);
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(double, mean);
  QFETCH(double, stdDev);
  QFETCH(double, spread);
  QFETCH(QStringList, texts);
  ReportStats s;
  for (double v : values)
    s.Add(v);
  QCOMPARE(s.Count(), int(values.size()));
  QVERIFY2(Near(s.Min(), min), qPrintable(QString::number(s.Min())));
  QVERIFY2(Near(s.Max(), max), qPrintable(QString::number(s.Max())));
  QVERIFY2(Near(s.Mean(), mean), qPrintable(QString::number(s.Mean(), 'g', 17)));
  QVERIFY2(Near(s.StdDev(), stdDev), qPrintable(QString::number(s.StdDev(), 'g', 17)));
  QVERIFY2(Near(s.SpreadPercent(), spread), qPrintable(QString::number(s.SpreadPercent())));
  // Only "В" marks a volts case; every prefixed ohm unit (мОм, ГОм) falls back to the base "Ом".
  const QString base =
      texts.last() == QStringLiteral("В") ? QStringLiteral("В") : QStringLiteral("Ом");
  const ReportStats::Texts t = s.Format(base);
  // Comparing the texts as one list makes a mismatch print every column at once.
  QCOMPARE((QStringList{t.count, t.min, t.max, t.mean, t.stdDev, t.spread, t.unit}), texts);
}

// Follows a book that is written while the series watches it: reading on the event loop, insertion
// signals, ordering, and letting go of a closed book.
void TestReportSeries::followsTheBookLive() {
  auto book = ReportBook::New();
  ReportSeries series;
  series.SetBook(book);
  QSignalSpy inserted(&series, &ReportSeries::pointInserted);
  QSignalSpy updated(&series, &ReportSeries::updated);
  // Writes row 2 directly; the series has not read it yet.
  ReportBook::Type(*book, 2, {"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"});
  // The row is read at the next turn of the event loop, once, whole.
  QCOMPARE(inserted.count(), 0);
  QCoreApplication::processEvents();
  QCOMPARE(inserted.count(), 1);
  QCOMPARE(updated.count(), 1);
  QCOMPARE(series.Stats(ValueGroup::Resistance).Count(), 1);
  // An earlier record written later goes in front.
  ReportBook::Type(*book, 3, {"05.03.2026", "08:00:00", "R", "2,00", "мА", "12,4", "мОм"});
  ReportBook::Type(*book, 4, {"05.03.2026", "09:10:00", "U", "", "", "5", "В"});
  // Update reads pending rows immediately, without waiting for the event loop.
  series.Update();
  QCOMPARE(inserted.count(), 3);
  // The spy arguments are (group, index). The 08:00 record is earlier than the 09:05 one, so it
  // goes in at index 0.
  QCOMPARE(inserted[1], (QVariantList{QVariant::fromValue(ValueGroup::Resistance), 0}));
  // The first voltage point also goes in at index 0 of its own group.
  QCOMPARE(inserted[2], (QVariantList{QVariant::fromValue(ValueGroup::Voltage), 0}));
  QCOMPARE(Describe(series.Points(ValueGroup::Resistance)),
           (QStringList{"3 0 0.0124", "2 0 0.0126"}));
  // The mean of 12.4 and 12.6 mOhm is 0.0125 ohm.
  QVERIFY(Near(series.Stats(ValueGroup::Resistance).Mean(), 0.0125));
  // A closed book leaves nothing.
  book->MarkClosed();
  QVERIFY(series.Points(ValueGroup::Resistance).empty());
  QCOMPARE(series.Stats(ValueGroup::Voltage).Count(), 0);
  // After the close, the series drops its book as well as its points.
  QVERIFY(!series.Book());
}

// Checks that a row read earlier and then changed makes the series read everything again,
// signalled by reset.
void TestReportSeries::changedRowIsReadAgain() {
  auto book = BookOf({{"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"},
                      {"05.03.2026", "09:06:03", "R", "2,00", "мА", "12,8", "мОм"}});
  ReportSeries series;
  series.SetBook(book);
  QSignalSpy resets(&series, &ReportSeries::reset);
  // Half a record seen (a look between its cells): skipped for now ...
  book->SetCellValue(1, 4, 6, XlValue::Number(13));
  series.Update();
  QCOMPARE(series.Skipped(), 1);
  QCOMPARE(resets.count(), 0);
  // ... then whole: everything is read again and the skipped row is gone.
  ReportBook::Type(*book, 4, {"05.03.2026", "09:07:03", "R", "2,00", "мА", "", "мОм"});
  series.Update();
  // A row that was already read as skipped has changed, so the series resets once instead of
  // inserting.
  QCOMPARE(resets.count(), 1);
  QCOMPARE(series.Skipped(), 0);
  QCOMPARE(series.Stats(ValueGroup::Resistance).Count(), 3);
  // A value read before changes: the minimum follows it down.
  book->SetCellValue(1, 2, 6, XlValue::Number(1));
  series.Update();
  QCOMPARE(resets.count(), 2);
  QVERIFY(Near(series.Stats(ValueGroup::Resistance).Min(), 0.001));
  QVERIFY(Near(series.Stats(ValueGroup::Resistance).Max(), 0.013));
}

// The change column is the UTC offset at noon the day after minus the offset at noon the day
// before. Moscow has no change on that day, giving 0.
void TestReportSeries::localTimeAcrossClockChanges_data() {
  QTest::addColumn<QByteArray>("zone");
  QTest::addColumn<QDate>("day");  // a day with a clock change
  QTest::addColumn<int>("change"); // seconds the clock moves
  QTest::newRow("Berlin, spring") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29) << 3600;
  QTest::newRow("Berlin, autumn") << QByteArray("Europe/Berlin") << QDate(2026, 10, 25) << -3600;
  QTest::newRow("New York, spring") << QByteArray("America/New_York") << QDate(2026, 3, 8) << 3600;
  QTest::newRow("Lord Howe, half an hour")
      << QByteArray("Australia/Lord_Howe") << QDate(2026, 4, 5) << -1800;
  QTest::newRow("Moscow, none") << QByteArray("Europe/Moscow") << QDate(2026, 3, 29) << 0;
}

void TestReportSeries::localTimeAcrossClockChanges() {
  QFETCH(QByteArray, zone);
  QFETCH(QDate, day);
  QFETCH(int, change);
  // Saved so TZ can be put back afterwards; isNull tells an unset variable from one set to empty.
  const QByteArray before = qgetenv("TZ");
  qputenv("TZ", zone);
  // Proves the zone was applied: without it, the offsets would not differ by change and the loop
  // below would test only the machine's own zone.
  QCOMPARE(QDateTime(day.addDays(1), QTime(12, 0)).offsetFromUtc() -
               QDateTime(day.addDays(-1), QTime(12, 0)).offsetFromUtc(),
           change); // the zone is in force
  // Records every 7 minutes from the evening before to the morning after, as one report
  // would hold them: the offset asked once an hour must give what QDateTime gives.
  // (The hour that a change skips or repeats has no single answer and is left out.)
  ReportRows::LocalMsecs local;
  int compared = 0;
  // Steps 420 seconds from 18:00 the day before to the end of the day after, about 54 hours or
  // roughly 460 records, in local time.
  for (QDateTime t(day.addDays(-1), QTime(18, 0)); t.date() <= day.addDays(1); t = t.addSecs(420)) {
    const QDate d = t.date();
    const QTime tm = t.time();
    // Leaves out 01:00 to 03:59 on the change day, the window this data puts around each clock
    // change.
    if (d == day && tm.hour() >= 1 && tm.hour() <= 3)
      continue;
    const QDateTime local2(d, tm);
    // Each record's local date and time must give the same instant as a QDateTime built from them.
    QCOMPARE(local(d, tm), local2.toMSecsSinceEpoch());
    ++compared;
  }
  // About 460 steps minus roughly 26 left out is well over 300, so a loop that ends early fails
  // here.
  QVERIFY(compared > 300);
  // Restores the earlier TZ exactly, unsetting it if it was not set before.
  if (before.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", before);
}

// A QCoreApplication without a GUI is enough for the event loop, queued reads and signal spies
// used above.
QTEST_GUILESS_MAIN(TestReportSeries)
#include "tst_reportseries.moc"
