// The settings dialog's behaviour without widgets: loading from the settings
// file, saving and resetting, the enabling of the periodic group, time units.
#include "app/MainModel.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsFile.h"
#include "support/DlgModelFixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Drives the settings part of the model without widgets. Each test builds a MainModel on the
// fixture's temporary file and fake ports, then reads the dialog's state from its SettingsView.
class TestSettingsDialog : public QObject, DlgModelFixture {
  Q_OBJECT

  MainModel &Model(const QByteArray &ini = QByteArray()) {
    // A null ini writes no file at all. The dialog's FormCreate then loads whatever the file holds
    // into the view, so the tests read the dialog only after Model returns.
    MakeModel(ini);
    m_->settings.FormCreate();
    return *m_;
  }

  // The file's lines without blank ones: what was written and in what order.
  QByteArray Lines() const {
    QByteArray out;
    // Empty and whitespace-only lines are dropped, and each kept line gets its newline back. For
    // example, "[Period]", a blank line and "A=1" become "[Period]\nA=1\n", so comparisons ignore
    // spacing between sections.
    for (const QByteArray &line : file_->Read().split('\n'))
      if (!line.trimmed().isEmpty())
        out += line + '\n';
    return out;
  }

  // The enabling of the periodic group as one word: "kol" or "time".
  static QString Enabling(const SettingsView &d) {
    // Any other combination of the three enabled flags, such as all three enabled, gives "mixed".
    // No test expects that, so a half-switched group fails the comparison.
    if (d.CSpinNumIzm->enabled && !d.CSpinFullTime->enabled && !d.ComboFullTime->enabled)
      return QStringLiteral("kol");
    if (!d.CSpinNumIzm->enabled && d.CSpinFullTime->enabled && d.ComboFullTime->enabled)
      return QStringLiteral("time");
    return QStringLiteral("mixed");
  }

private Q_SLOTS:
  // Qt Test calls init and cleanup around each test function, and around each row of a data-driven
  // one, so every case starts with a fresh settings file, UI and clock.
  void init() { SetUp(); }
  void cleanup() { TearDown(); }

  void startsWithoutFileWithDefaults() {
    // No ini means no file, so every value checked below is a default the dialog supplies itself.
    const MainModel &m = Model();
    const SettingsView &d = m.dialog;
    QCOMPARE(d.ComboCom.Text(), QStringLiteral("COM1"));
    QCOMPARE(d.CSpinTimeInter->value, 1);
    QCOMPARE(d.ComboTimeInt.Text(), QStringLiteral("Минут"));
    QVERIFY(d.RadioKolIzm);
    QVERIFY(!d.RadioFullTime);
    QCOMPARE(d.CSpinNumIzm->value, 10);
    QCOMPARE(d.CSpinFullTime->value, 1);
    QCOMPARE(d.ComboFullTime.Text(), QStringLiteral("Минут"));
    QCOMPARE(Enabling(d), QStringLiteral("kol"));
    QCOMPARE(d.LabInformCon->text, QStringLiteral("Выберите порт"));
    QVERIFY(!file_->Exists()); // reading never creates the file
  }

  // A -1 in an index column means no item is selected. Each ini text holds only the keys its row
  // is about. Every other value is expected at its default: port 0, interval 1, unit 1, count 10,
  // total-time unit 1.
  void loadsFromFile_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("kol");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("enabling");
    QTest::addColumn<int>("comIndex");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("intervalUnit");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("fullUnit");

    QTest::newRow("time mode") << QByteArray("[Period]\nTypeNumberIzm=0\nTypeTimeIzm=1\n") << false
                               << true << "time" << 0 << 1 << 1 << 10 << 1;
    // With both mode keys true, the total-time radio is checked and the count radio is not.
    QTest::newRow("both true: total time wins")
        << QByteArray("[Period]\nTypeNumberIzm=1\nTypeTimeIzm=1\n") << false << true << "time" << 0
        << 1 << 1 << 10 << 1;
    // With both keys false, neither radio is checked and the enabling stays at its no-file state,
    // count.
    QTest::newRow("both false: neither, enabling as it was")
        << QByteArray("[Period]\nTypeNumberIzm=0\nTypeTimeIzm=0\n") << false << false << "kol" << 0
        << 1 << 1 << 10 << 1;
    // Out-of-range numbers are clamped, not rejected: a count of 5000 shows as 1000 and an
    // interval of 0 as 1. The next row tests the other ends, where 0 becomes 1 and 500 becomes
    // 100.
    QTest::newRow("limits: 5000 and 0") << QByteArray("[Period]\nNumberIzm=5000\nTimeInterval=0\n")
                                        << true << false << "kol" << 0 << 1 << 1 << 1000 << 1;
    QTest::newRow("limits: 0 and 500") << QByteArray("[Period]\nNumberIzm=0\nTimeInterval=500\n")
                                       << true << false << "kol" << 0 << 100 << 1 << 1 << 1;
    // Unit indexes outside the lists load as -1, no item, and the combo then shows empty text,
    // which is checked after the table.
    QTest::newRow("unit index out of range")
        << QByteArray("[Period]\nTimeIntervalType=5\nTimeIzmType=-3\n") << true << false << "kol"
        << 0 << 1 << -1 << 10 << -1;
    QTest::newRow("port index") << QByteArray("[Connection]\nComNumber=2\n") << true << false
                                << "kol" << 2 << 1 << 1 << 10 << 1;
    // Port index 8 is past the list and loads as no item, while index 2 in the row above loads as
    // given.
    QTest::newRow("port index out of range") << QByteArray("[Connection]\nComNumber=8\n") << true
                                             << false << "kol" << -1 << 1 << 1 << 10 << 1;
    // The shown port comes from ComNumber only: ComPort=COM3 without a ComNumber leaves index 0,
    // COM1.
    QTest::newRow("ComPort without ComNumber shows COM1")
        << QByteArray("[Connection]\nComPort=COM3\n") << true << false << "kol" << 0 << 1 << 1 << 10
        << 1;
    // A lowercase section and lowercase keys, word values, and numbers with trailing letters or in
    // hex notation all leave every value at its default.
    QTest::newRow("words and junk read as defaults")
        << QByteArray("[period]\ntypenumberizm=yes\nTypeTimeIzm=true\nNumberIzm=12abc\n"
                      "TimeInterval=0x10\n")
        << true << false << "kol" << 0 << 1 << 1 << 10 << 1;
    // Each of the seven [Period] keys, given a valid non-default value, loads as written.
    QTest::newRow("all seven") << QByteArray("[Period]\nTimeInterval=7\nTimeIntervalType=0\n"
                                             "TypeNumberIzm=1\nNumberIzm=3\nTypeTimeIzm=0\n"
                                             "TimeIzm=4\nTimeIzmType=2\n")
                               << true << false << "kol" << 0 << 7 << 0 << 3 << 2;
  }

  void loadsFromFile() {
    QFETCH(QByteArray, ini);
    const SettingsView &d = Model(ini).dialog;
    // QTEST compares each value with the named column of the current data row.
    QTEST(*d.RadioKolIzm, "kol");
    QTEST(*d.RadioFullTime, "full");
    QTEST(Enabling(d), "enabling");
    QTEST(d.ComboCom->index, "comIndex");
    QTEST(d.CSpinTimeInter->value, "interval");
    QTEST(d.ComboTimeInt->index, "intervalUnit");
    QTEST(d.CSpinNumIzm->value, "number");
    QTEST(d.ComboFullTime->index, "fullUnit");
    // A -1 index must come with empty combo text, not the text of a previously selected item.
    if (d.ComboTimeInt->index < 0)
      QCOMPARE(d.ComboTimeInt.Text(), QString());
    if (d.ComboCom->index < 0)
      QCOMPARE(d.ComboCom.Text(), QString());
  }

  // Reset rereads the [Period] keys from the file. The mode, the enabling and NumberIzm=4 come
  // back, and the interval unit, absent from the file, returns to its default index 1.
  void resetBringsBackSavedModeAndEnabling() {
    MainModel &m = Model("[Period]\nTypeNumberIzm=1\nTypeTimeIzm=0\nNumberIzm=4\n");
    m.settings.ClickRadioFullTime();
    m.dialog.CSpinNumIzm.Set(99);
    m.dialog.ComboTimeInt.Select(2);
    // Checked before the reset, so that the reset, not the setup, is what brings back count mode.
    QCOMPARE(Enabling(m.dialog), QStringLiteral("time"));

    m.settings.ButResetPerClick();
    QVERIFY(m.dialog.RadioKolIzm);
    QVERIFY(!m.dialog.RadioFullTime);
    QCOMPARE(Enabling(m.dialog), QStringLiteral("kol"));
    QCOMPARE(m.dialog.CSpinNumIzm->value, 4);
    QCOMPARE(m.dialog.ComboTimeInt->index, 1); // never saved: the default
  }

  // When both saved modes are false, reset clears both radios but leaves the enabling alone, so it
  // stays where the total-time click put it.
  void resetWithBothFalseLeavesEnabling() {
    MainModel &m = Model("[Period]\nTypeNumberIzm=0\nTypeTimeIzm=0\n");
    m.settings.ClickRadioFullTime();
    m.settings.ButResetPerClick();
    QVERIFY(!m.dialog.RadioKolIzm);
    QVERIFY(!m.dialog.RadioFullTime);
    QCOMPARE(Enabling(m.dialog), QStringLiteral("time"));
  }

  // Reset reads only the periodic keys: the combo keeps the unsaved port 5 even though the file
  // says 1.
  void resetDoesNotReadThePort() {
    MainModel &m = Model("[Connection]\nComNumber=1\n");
    m.dialog.ComboCom.Select(5);
    m.settings.ButResetPerClick();
    QCOMPARE(m.dialog.ComboCom->index, 5);
  }

  // Expected is the whole file minus blank lines, so key order and the absence of any other
  // section are part of the check. Selecting unit 7, past the list, leaves no item, which is saved
  // as -1. Values not touched here are saved at their defaults: 10, 1 and unit 1.
  void savePerWritesSevenKeys_data() {
    QTest::addColumn<bool>("timeMode");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("count mode") << false << 0
                                << QByteArray("[Period]\nTimeInterval=3\nTimeIntervalType=0\n"
                                              "TypeNumberIzm=1\nNumberIzm=10\nTypeTimeIzm=0\n"
                                              "TimeIzm=1\nTimeIzmType=1\n");
    QTest::newRow("total-time mode")
        << true << 2
        << QByteArray("[Period]\nTimeInterval=3\nTimeIntervalType=2\nTypeNumberIzm=0\n"
                      "NumberIzm=10\nTypeTimeIzm=1\nTimeIzm=1\nTimeIzmType=1\n");
    QTest::newRow("no unit selected writes -1")
        << false << 7
        << QByteArray("[Period]\nTimeInterval=3\nTimeIntervalType=-1\nTypeNumberIzm=1\n"
                      "NumberIzm=10\nTypeTimeIzm=0\nTimeIzm=1\nTimeIzmType=1\n");
  }

  void savePerWritesSevenKeys() {
    QFETCH(bool, timeMode);
    QFETCH(int, unit);
    // There is no file beforehand, so the saved file holds only what ButSavePerClick writes.
    MainModel &m = Model();
    if (timeMode)
      m.settings.ClickRadioFullTime();
    m.dialog.CSpinTimeInter.Set(3);
    m.dialog.ComboTimeInt.Select(unit);
    m.settings.ButSavePerClick();
    QTEST(Lines(), "expected");
    // A successful save shows no message box.
    QVERIFY(ui_->boxes.isEmpty());
  }

  // An out-of-range unit loads as -1 and is saved as -1. Reset then reads -1 back as no item, even
  // after item 0 was selected.
  void savedUnitIndexMinusOneLoadsAsNoItem() {
    MainModel &m = Model("[Period]\nTimeIntervalType=5\n");
    m.settings.ButSavePerClick();
    QVERIFY(file_->Read().contains("TimeIntervalType=-1\n"));
    m.dialog.ComboTimeInt.Select(0);
    m.settings.ButResetPerClick();
    QCOMPARE(m.dialog.ComboTimeInt->index, -1);
  }

  void savePortWritesTextAndIndexOnly() {
    // (That nothing is reopened is checked where the window's button can reach
    // the program: tst_formsettings.)
    MainModel &m = Model("[Main]\nIzmU=1\n[Connection]\nComPort=COM1\n");
    m.dialog.ComboCom.Select(3);
    m.settings.ButSaveClick();
    // Index 3 is the fourth port, so the text written is COM4. The [Main] section survives,
    // ComPort is replaced where it stands, and ComNumber follows it.
    QCOMPARE(Lines(), QByteArray("[Main]\nIzmU=1\n[Connection]\nComPort=COM4\nComNumber=3\n"));
  }

  // Both save buttons fail against an unwritable path. Each must show one error box naming that
  // path, and the dialog must keep every value the operator set.
  void writeFailureIsToldNamingTheFile() {
    MainModel &m = Model();
    // What the operator set, none of it the defaults.
    m.settings.ClickRadioFullTime();
    m.dialog.CSpinNumIzm.Set(42);
    m.dialog.CSpinTimeInter.Set(7);
    m.dialog.ComboTimeInt.Select(2);
    m.dialog.ComboCom.Select(4);
    QTemporaryDir dir;
    // The temporary directory exists, but missing/folder below it is never created, so the write
    // fails.
    const QString path = dir.filePath(QStringLiteral("missing/folder/r7310.INI"));
    SettingsFile::SetPathForTesting(path);
    m.settings.ButSavePerClick();
    m.settings.ButSaveClick();
    // There are two boxes, one for the periodic save and one for the port save, so neither failure
    // goes unreported.
    QCOMPARE(ui_->boxes.size(), 2);
    for (const auto &box : ui_->boxes) {
      QVERIFY2(box.text.contains(path), qPrintable(box.text));
      QCOMPARE(box.caption, QStringLiteral("Ошибка"));
      QCOMPARE(box.icon, ModalUi::Icon::Error);
    }
    // The dialog keeps what the operator set.
    QVERIFY(m.dialog.RadioFullTime && !m.dialog.RadioKolIzm);
    QCOMPARE(Enabling(m.dialog), QStringLiteral("time"));
    QCOMPARE(m.dialog.CSpinNumIzm->value, 42);
    QCOMPARE(m.dialog.CSpinTimeInter->value, 7);
    QCOMPARE(m.dialog.ComboTimeInt->index, 2);
    QCOMPARE(m.dialog.ComboCom->index, 4);
  }

  // Unit 0 is seconds, 1 is minutes and 2 is hours. So 37 min is 37 x 60000 = 2220000 ms, and 100
  // h is 360000000 ms, still below the quint32 limit of 4294967295. Any other unit, such as -1 or
  // 3, gives 1 ms whatever the value.
  void timeUnitToMs_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<quint32>("ms");
    QTest::newRow("1 s") << 1 << 0 << 1000u;
    QTest::newRow("1 min") << 1 << 1 << 60000u;
    QTest::newRow("1 h") << 1 << 2 << 3600000u;
    QTest::newRow("100 h") << 100 << 2 << 360000000u;
    QTest::newRow("37 min") << 37 << 1 << 2220000u;
    QTest::newRow("no unit") << 50 << -1 << 1u;
    QTest::newRow("unit 3") << 50 << 3 << 1u;
  }

  void timeUnitToMs() {
    QFETCH(int, value);
    QFETCH(int, unit);
    QTEST(SettingsDialog::TimeUnitToMs(value, unit), "ms");
  }
};

// Runs the suite with a QCoreApplication instead of a GUI application object.
QTEST_GUILESS_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
