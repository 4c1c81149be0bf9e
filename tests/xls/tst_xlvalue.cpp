// Cell values: what typed text becomes, how values read back as text and as
// numbers, and number format codes.
#include "xls/XlNumberFormat.h"
#include "xls/XlValue.h"

#include "support/XlErrorText.h"

#include <QtTest>

// Registers the kind enum as a metatype so that recognize_data can use it as a column type and
// QFETCH can read it back.
Q_DECLARE_METATYPE(XlValue::Kind)

class TestXlValue : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void recognize_data();
  void recognize();
  void readAsText_data();
  void readAsText();
  void readAsNumber();
  void serialDates();
  void standardize_data();
  void standardize();
  void display_data();
  void display();
};

// Each row gives the default locale, the typed text, the kind expected and, for Number and
// DateTime rows, the serial number expected; Text and Empty rows carry 0.0, which is not compared.
void TestXlValue::recognize_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("text");
  QTest::addColumn<XlValue::Kind>("kind");
  QTest::addColumn<double>("number");
  using K = XlValue::Kind;
  // Both date rows compare against the serial of 5 March 2026, which serialDates pins at 46086.
  const double mar5 = XlValue::SerialFromDate(QDate(2026, 3, 5));
  QTest::newRow("ru comma") << "ru_RU"
                            << "12,3" << K::Number << 12.3;
  QTest::newRow("ru trailing comma") << "ru_RU"
                                     << "123," << K::Number << 123.0;
  // Under ru_RU the point is not the decimal separator, so "12.3" stays text, while "5.3.2026"
  // with two points is still taken as a date.
  QTest::newRow("ru point is not a number") << "ru_RU"
                                            << "12.3" << K::Text << 0.0;
  QTest::newRow("ru integer") << "ru_RU"
                              << "1234" << K::Number << 1234.0;
  QTest::newRow("ru negative") << "ru_RU"
                               << "-5" << K::Number << -5.0;
  QTest::newRow("ru exponent") << "ru_RU"
                               << "1,5E-05" << K::Number << 1.5e-5;
  // A space as the thousands separator is not accepted, so "1 234,5" stays text.
  QTest::newRow("ru group separator") << "ru_RU"
                                      << "1 234,5" << K::Text << 0.0;
  QTest::newRow("en point") << "en_US"
                            << "0.5" << K::Number << 0.5;
  QTest::newRow("en comma is text") << "en_US"
                                    << "1,5" << K::Text << 0.0;
  QTest::newRow("en trailing point") << "en_US"
                                     << "123." << K::Number << 123.0;
  QTest::newRow("date no zeros") << "ru_RU"
                                 << "5.3.2026" << K::DateTime << mar5;
  // The dotted form is read as day.month.year even under en_US, so both rows give the same serial.
  QTest::newRow("date with zeros") << "en_US"
                                   << "05.03.2026" << K::DateTime << mar5;
  QTest::newRow("impossible date") << "ru_RU"
                                   << "31.2.2026" << K::Text << 0.0;
  // 9 h 5 min 3 s is 32703 seconds, and 32703 / 86400 ≈ 0.37851 of a day.
  QTest::newRow("time") << "ru_RU"
                        << "9:5:3" << K::DateTime << (9 * 3600 + 5 * 60 + 3) / 86400.0;
  QTest::newRow("time noon") << "en_US"
                             << "12:00:00" << K::DateTime << 0.5;
  // Hour 25 is out of range, so the text is kept as it was typed.
  QTest::newRow("impossible time") << "ru_RU"
                                   << "25:0:0" << K::Text << 0.0;
  QTest::newRow("unit") << "ru_RU"
                        << "мкОм" << K::Text << 0.0;
  QTest::newRow("kind R+L") << "ru_RU"
                            << "R+L" << K::Text << 0.0;
  QTest::newRow("empty") << "ru_RU"
                         << "" << K::Empty << 0.0;
}

void TestXlValue::recognize() {
  QFETCH(QString, locale);
  QFETCH(QString, text);
  QFETCH(XlValue::Kind, kind);
  QFETCH(double, number);
  // Recognize follows the process-wide default locale, so every row sets its own and the order of
  // rows does not matter.
  QLocale::setDefault(QLocale(locale));
  const XlValue v = XlValue::Recognize(text);
  QCOMPARE(v.GetKind(), kind);
  // A text result must hold the typed string unchanged; number and date results are compared
  // within 1e-9, since decimals such as 12,3 are not exact in binary.
  if (kind == XlValue::Kind::Text)
    QCOMPARE(v.TextValue(), text);
  else if (kind != XlValue::Kind::Empty)
    QVERIFY2(qAbs(v.NumberValue() - number) < 1e-9, qPrintable(QString::number(v.NumberValue())));
}

void TestXlValue::readAsText_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("text");
  QTest::newRow("ru number") << "ru_RU"
                             << "12,5"
                             << "12,5";
  // Reading back drops the trailing separator: "123," gives "123".
  QTest::newRow("ru trailing comma") << "ru_RU"
                                     << "123,"
                                     << "123";
  QTest::newRow("ru big") << "ru_RU"
                          << "1234567"
                          << "1234567";
  QTest::newRow("en number") << "en_US"
                             << "0.25"
                             << "0.25";
  QTest::newRow("ru date short format") << "ru_RU"
                                        << "5.3.2026"
                                        << "05.03.2026";
  // The same date reads back in the locale's short format: day-first with four digits under ru_RU,
  // month-first with a two-digit year under en_US.
  QTest::newRow("en date short format") << "en_US"
                                        << "5.3.2026"
                                        << "3/5/26";
  QTest::newRow("ru time") << "ru_RU"
                           << "9:5:3"
                           << "09:05:03";
  QTest::newRow("text") << "ru_RU"
                        << "Ом"
                        << "Ом";
  QTest::newRow("empty") << "ru_RU"
                         << ""
                         << "";
}

void TestXlValue::readAsText() {
  QFETCH(QString, locale);
  QFETCH(QString, typed);
  QFETCH(QString, text);
  QLocale::setDefault(QLocale(locale));
  QCOMPARE(XlValue::Recognize(typed).ToText(), text);
}

void TestXlValue::readAsNumber() {
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  // Times and dates read as their serials: noon is 0.5 and 1 January 1900 is 1.
  QCOMPARE(XlValue::Recognize(QStringLiteral("12:00:00")).ToNumber(), 0.5);
  QCOMPARE(XlValue::Recognize(QStringLiteral("1.1.1900")).ToNumber(), 1.0);
  // A default-constructed value, which holds nothing, reads as 0.
  QCOMPARE(XlValue().ToNumber(), 0.0);
  // Text is parsed with the ru_RU comma, and the spaces around it are ignored.
  QCOMPARE(XlValue::Text(QStringLiteral(" 2,5 ")).ToNumber(), 2.5);
  try {
    // Text that is no number throws a Conversion error whose message quotes the text in «».
    XlValue::Text(QStringLiteral("Ом")).ToNumber();
    QFAIL("a unit text read as a number");
  } catch (const XlError &e) {
    QCOMPARE(e.Kind(), XlErrorKind::Conversion);
    QVERIFY2(e.Message().contains(QStringLiteral("«Ом»")), qPrintable(e.Message()));
  }
}

void TestXlValue::serialDates() {
  // The format counts a 29th of February 1900; dates from March 1900 on are exact.
  QCOMPARE(XlValue::SerialFromDate(QDate(1900, 1, 1)), 1.0);
  // 1 March 1900 is 61, not 60, because the counted 29 February 1900 takes serial 60.
  QCOMPARE(XlValue::SerialFromDate(QDate(1900, 3, 1)), 61.0);
  QCOMPARE(XlValue::SerialFromDate(QDate(2026, 3, 5)), 46086.0);
  // The dates on both sides of the counted day must come back unchanged after a round trip through
  // the serial.
  for (const QDate d : {QDate(1900, 1, 1), QDate(1900, 2, 28), QDate(1900, 3, 1),
                        QDate(2000, 2, 29), QDate(2026, 12, 31)})
    QCOMPARE(XlValue::DateFromSerial(XlValue::SerialFromDate(d)), d);
  // Only the fraction of the serial counts: 0.75 of a day is 18:00.
  QCOMPARE(XlValue::TimeFromSerial(46086.75), QTime(18, 0, 0));
}

void TestXlValue::standardize_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("standard");
  // Cyrillic letters in a format code become the standard ones: Д becomes d and Г becomes y, and
  // ММ becomes mm as months here but as minutes in the time code below.
  QTest::newRow("localized date") << "ДД.ММ.ГГГГ"
                                  << "dd.mm.yyyy";
  QTest::newRow("localized time") << "ЧЧ:ММ:СС"
                                  << "hh:mm:ss";
  QTest::newRow("lower case localized") << "дд.мм.гг"
                                        << "dd.mm.yy";
  QTest::newRow("standard passes") << "dd.mm.yyyy"
                                   << "dd.mm.yyyy";
  QTest::newRow("number code passes") << "0.00"
                                      << "0.00";
  // Text inside quotes is left as it is, Cyrillic included.
  QTest::newRow("quoted text kept") << "0\" мм\""
                                    << "0\" мм\"";
  // An empty code stands for the General format.
  QTest::newRow("empty is general") << ""
                                    << "General";
}

void TestXlValue::standardize() {
  QFETCH(QString, code);
  QFETCH(QString, standard);
  QCOMPARE(XlNumberFormat::Standardize(code), standard);
}

void TestXlValue::display_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("shown");
  QTest::newRow("date") << "5.3.2026"
                        << "dd.mm.yyyy"
                        << "05.03.2026";
  QTest::newRow("date short year") << "5.3.2026"
                                   << "d.m.yy"
                                   << "5.3.26";
  QTest::newRow("time") << "9:5:3"
                        << "hh:mm:ss"
                        << "09:05:03";
  // With h, the hour has no leading zero, and mm after an hour means minutes: 9:05.
  QTest::newRow("minutes after hours") << "9:5:3"
                                       << "h:mm"
                                       << "9:05";
  // General shows the number with the ru_RU decimal comma set in display().
  QTest::newRow("number general") << "12,5"
                                  << "General"
                                  << "12,5";
  // Text that is no date is shown as typed, even under a date code.
  QTest::newRow("text under date code") << "R+L"
                                        << "dd.mm.yyyy"
                                        << "R+L";
}

void TestXlValue::display() {
  QFETCH(QString, typed);
  QFETCH(QString, code);
  QFETCH(QString, shown);
  // Typed text is recognized under ru_RU, so "12,5" is a number and "5.3.2026" is a date before
  // they are formatted.
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  QCOMPARE(XlNumberFormat::Display(XlValue::Recognize(typed), code), shown);
}

QTEST_GUILESS_MAIN(TestXlValue)
#include "tst_xlvalue.moc"
