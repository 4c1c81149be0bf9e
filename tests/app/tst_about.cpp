// The text of the "О программе" box: name, version, and the instrument's serial
// number or that none is connected.
#include "app/About.h"
#include "app/Version.h"

#include <QtTest>

// Each row gives a version and the serial text taken from status panel 3, and expects the full
// text that AboutText builds from the two.
class TestAbout : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void text_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expected");
    // The helper puts the same two header lines before every expected text, so a row spells out
    // only the version line and the line about the serial.
    auto row = [](const char *name, const char *version, const QString &serial,
                  const QString &tail) {
      QTest::newRow(name) << QString::fromUtf8(version) << serial
                          << QStringLiteral("R7310\nМикроомметр 7310\n") + tail;
    };
    row("connected", "0.2.0", QStringLiteral("4567"),
        QStringLiteral("Версия 0.2.0\nСерийный номер прибора: 4567"));
    row("not connected", "0.2.0", QString(), QStringLiteral("Версия 0.2.0\nПрибор не подключен"));
    // A serial made only of spaces counts as no instrument, while the row below shows that "0" is
    // a serial like any other: the check is for blank text, not for a numeric zero.
    row("blank panel", "1.10.3", QStringLiteral("  "),
        QStringLiteral("Версия 1.10.3\nПрибор не подключен"));
    row("serial 0 is a serial", "0.2.0", QStringLiteral("0"),
        QStringLiteral("Версия 0.2.0\nСерийный номер прибора: 0"));
  }
  void text() {
    QFETCH(QString, version);
    QFETCH(QString, serial);
    QTEST(AboutText(version, serial), "expected");
  }

  // The generated header carries project(VERSION): three numbers.
  void versionIsThreeNumbers() {
    // R7310_VERSION is a string literal. The pattern wants exactly three dot-separated groups of
    // digits, so "1.2" or "1.2.3-rc" fail, and the version is printed when they do.
    const QString version = QStringLiteral(R7310_VERSION);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch(),
             qPrintable(version));
  }
};

QTEST_APPLESS_MAIN(TestAbout)
#include "tst_about.moc"
