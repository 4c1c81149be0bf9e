// Texts of readings: the general decimal text, its cut to four characters,
// the scaling of raw readings and the unit texts, in a Russian and an English
// locale.
#include "link/ValueText.h"

#include <QtTest>

class TestValueText : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Each row sets the default locale, so it goes back to C after every row and later tests start
  // from the same formatting.
  void cleanup() { QLocale::setDefault(QLocale::c()); }
  void general_data();
  void general();
  void scale_data();
  void scale();
  void units();
};

// Every expected text is written with a comma as separator; general() swaps it for a point in
// en_US rows, which is why the en rows carry commas here. The cut is the first four characters of
// the full text: 123,457 gives 123, with the separator kept, and -1.25 gives -1.2 with the sign
// counted.
void TestValueText::general_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("cut");
  QTest::addRow("ru three decimals") << "ru_RU" << 12.667 << "12,667"
                                     << "12,6";
  QTest::addRow("en three decimals") << "en_US" << 12.667 << "12.667"
                                     << "12.6";
  QTest::addRow("ru adjusted keeps its zero") << "ru_RU" << 12.001 << "12,001"
                                              << "12,0";
  QTest::addRow("ru separator kept by the cut") << "ru_RU" << 123.457 << "123,457"
                                                << "123,";
  QTest::addRow("en separator kept by the cut") << "en_US" << 123.457 << "123.457"
                                                << "123.";
  QTest::addRow("whole number") << "ru_RU" << 2.0 << "2"
                                << "2";
  QTest::addRow("ru no group separator") << "ru_RU" << 1234.5 << "1234,5"
                                         << "1234";
  QTest::addRow("en no group separator") << "en_US" << 1234567.25 << "1234567,25"
                                         << "1234";
  QTest::addRow("small, fixed notation") << "ru_RU" << 0.00001 << "0,00001"
                                         << "0,00";
  QTest::addRow("scaled microohms") << "ru_RU" << 1500000 * 0.000001 << "1,5"
                                    << "1,5";
  // 0.1 + 0.2 is 0.30000000000000004 in binary floating point; at 15 significant digits it reads
  // 0.3.
  QTest::addRow("15 significant digits") << "en_US" << 0.1 + 0.2 << "0.3"
                                         << "0.3";
  // 2147483647 is the largest int, so this is the largest raw reading scaled by one millionth.
  QTest::addRow("largest reading") << "en_US" << 2147483647 * 0.000001 << "2147.483647"
                                   << "2147";
  QTest::addRow("negative") << "en_US" << -1.25 << "-1.25"
                            << "-1.2";
  QTest::addRow("zero") << "ru_RU" << 0.0 << "0"
                        << "0";
}

void TestValueText::general() {
  QFETCH(QString, locale);
  QFETCH(double, value);
  QFETCH(QString, text);
  QFETCH(QString, cut);
  QLocale::setDefault(QLocale(locale));
  // The comma operator joins both replacements into one statement, so both run only for en_US.
  if (locale == QLatin1String("en_US"))
    text.replace(QLatin1Char(','), QLatin1Char('.')),
        cut.replace(QLatin1Char(','), QLatin1Char('.'));
  QCOMPARE(ValueText::General(value), text);
  QCOMPARE(ValueText::Cut(value), cut);
}

// Each row gives a raw reading, the reading as Scale leaves it, the scaled value, the unit index,
// and the resistance and current labels. In these rows raw values below 1000 stay unchanged in
// unit 0, values from 1000 to 999990 are divided by 1000 in unit 1, and larger ones by 1000000 in
// unit 2.
void TestValueText::scale_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<int>("raw");
  QTest::addColumn<int>("adjusted");
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("unit");
  QTest::addColumn<QString>("r");
  QTest::addColumn<QString>("i");
  for (const char *loc : {"ru_RU", "en_US"}) {
    const bool ru = QByteArray(loc) == "ru_RU";
    const QString sep = ru ? QStringLiteral(",") : QStringLiteral(".");
    QTest::addRow("%s 567", loc) << loc << 567 << 567 << 567.0 << 0 << "R = 567 мкОм"
                                 << "I = 567 мкА";
    QTest::addRow("%s 12667", loc)
        << loc << 12667 << 12667 << 12.667 << 1 << "R = 12" + sep + "6 мОм"
        << "I = 12" + sep + "6 мА";
    // In unit 1 a raw value ending in 0 comes back one higher: 12000 gives 12001, so the value is
    // 12.001 and its four-character label 12,0 keeps the trailing zero.
    QTest::addRow("%s 12000", loc)
        << loc << 12000 << 12001 << 12.001 << 1 << "R = 12" + sep + "0 мОм"
        << "I = 12" + sep + "0 мА";
    QTest::addRow("%s 123456", loc)
        << loc << 123456 << 123456 << 123.456 << 1 << "R = 123" + sep + " мОм"
        << "I = 123" + sep + " мА";
    QTest::addRow("%s 1500000", loc)
        << loc << 1500000 << 1500000 << 1.5 << 2 << "R = 1" + sep + "5 Ом"
        << "I = 1" + sep + "5 А";
    // Unit 2 has no such adjustment: 2000000 stays as it is and gives a whole 2.
    QTest::addRow("%s 2000000", loc) << loc << 2000000 << 2000000 << 2.0 << 2 << "R = 2 Ом"
                                     << "I = 2 А";
    QTest::addRow("%s 2000", loc) << loc << 2000 << 2001 << 2.001 << 1 << "R = 2" + sep + "00 мОм"
                                  << "I = 2" + sep + "00 мА";
    // 999 and 1000 are the edge between unit 0 and unit 1; 1000 becomes 1001 and reads 1,00.
    QTest::addRow("%s 999", loc) << loc << 999 << 999 << 999.0 << 0 << "R = 999 мкОм"
                                 << "I = 999 мкА";
    QTest::addRow("%s 1000", loc) << loc << 1000 << 1001 << 1.001 << 1 << "R = 1" + sep + "00 мОм"
                                  << "I = 1" + sep + "00 мА";
    QTest::addRow("%s 999990", loc)
        << loc << 999990 << 999991 << 999.991 << 1 << "R = 999" + sep + " мОм"
        << "I = 999" + sep + " мА";
  }
  QTest::addRow("non-digit field, negative") << "ru_RU" << -1 << -1 << -1.0 << 0 << "R = -1 мкОм"
                                             << "I = -1 мкА";
}

void TestValueText::scale() {
  QFETCH(QString, locale);
  QFETCH(int, raw);
  QFETCH(int, adjusted);
  QFETCH(double, value);
  QFETCH(int, unit);
  QFETCH(QString, r);
  QFETCH(QString, i);
  QLocale::setDefault(QLocale(locale));
  // Scale returns the adjusted raw value, the value and the unit together; both labels are built
  // from that one result.
  const ValueText::Scaled s = ValueText::Scale(raw);
  QCOMPARE(s.raw, adjusted);
  QCOMPARE(s.value, value);
  QCOMPARE(int(s.unit), unit);
  QCOMPARE(ValueText::ResistanceLabel(s), r);
  QCOMPARE(ValueText::CurrentLabel(s), i);
}

void TestValueText::units() {
  using U = UnitScale;
  // Each unit text carries its own leading space, so the three concatenate with a space before
  // each.
  QCOMPARE(ValueText::ResistanceUnit(U::Micro) + ValueText::ResistanceUnit(U::Milli) +
               ValueText::ResistanceUnit(U::Base),
           QStringLiteral(" мкОм мОм Ом"));
  QCOMPARE(ValueText::CurrentUnit(U::Micro) + ValueText::CurrentUnit(U::Milli) +
               ValueText::CurrentUnit(U::Base),
           QStringLiteral(" мкА мА А"));
  // VoltageLabel takes whole volts, unscaled, and keeps the sign.
  QCOMPARE(ValueText::VoltageLabel(12), QStringLiteral("U = 12 В"));
  QCOMPARE(ValueText::VoltageLabel(-3), QStringLiteral("U = -3 В"));
}

QTEST_GUILESS_MAIN(TestValueText)
#include "tst_valuetext.moc"
