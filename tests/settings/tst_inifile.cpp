// The settings file accessor: defaults, names without regard to case, in-place
// writes, junk in the file, and a write that cannot be done.
#include "base/AppError.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A byte string with embedded NULs, whole.
template <size_t N> QByteArray Bytes(const char (&s)[N]) {
  // N - 1 drops only the literal's terminating NUL and keeps the embedded ones, which a plain
  // const char * constructor would cut off at the first NUL.
  return QByteArray(s, N - 1);
}

// Every test uses t.INI in one temporary folder shared by all tests; init deletes it, so each test
// starts with no file.
class TestIniFile : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path_;

  // Truncate makes each written text replace what an earlier data row left in the file.
  void WriteFile(const QByteArray &text) {
    QFile f(path_);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  QByteArray ReadFile() {
    QFile f(path_);
    // An unreadable or missing file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

private Q_SLOTS:
  void init() {
    path_ = dir_.filePath(QStringLiteral("t.INI"));
    QFile::remove(path_);
  }

  // Reads from a missing file return their defaults and must not create the file.
  void missingFileGivesDefaultsAndIsNotCreated() {
    const IniFile ini(path_);
    QCOMPARE(ini.ReadString("Connection", "ComPort", "COM1"), QStringLiteral("COM1"));
    QCOMPARE(ini.ReadInteger("Period", "NumberIzm", 10), 10);
    QCOMPARE(ini.ReadBool("Main", "IzmR", true), true);
    QVERIFY(!QFile::exists(path_));
  }

  // Each row gives the file text and the results of three reads whose defaults are "dflt", 7 and
  // true; ReadBool follows the integer value, so only 0 gives false here and the word false falls
  // back to true.
  void reads_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("str");  // ReadString(S, K, "dflt")
    QTest::addColumn<int>("integer");  // ReadInteger(S, K, 7)
    QTest::addColumn<bool>("boolean"); // ReadBool(S, K, true)
    QTest::newRow("missing key") << QByteArray("[S]\nOther=1\n") << "dflt" << 7 << true;
    QTest::newRow("names ignore case") << QByteArray("[s]\nk=0\n") << "0" << 0 << false;
    QTest::newRow("empty value") << QByteArray("[S]\nK=\n") << "" << 7 << true;
    QTest::newRow("word") << QByteArray("[S]\nK=yes\n") << "yes" << 7 << true;
    QTest::newRow("word false") << QByteArray("[S]\nK=false\n") << "false" << 7 << true;
    QTest::newRow("negative") << QByteArray("[S]\nK=-1\n") << "-1" << -1 << true;
    QTest::newRow("blanks around") << QByteArray("[S]\nK =  42 \n") << "42" << 42 << true;
    // ReadInteger accepts only a plain decimal that fits in an int; 0x10, 99999999999 and 12ab all
    // give the default 7 while ReadString returns the text as written.
    QTest::newRow("hex is not plain decimal") << QByteArray("[S]\nK=0x10\n") << "0x10" << 7 << true;
    QTest::newRow("beyond int") << QByteArray("[S]\nK=99999999999\n") << "99999999999" << 7 << true;
    QTest::newRow("number then junk") << QByteArray("[S]\nK=12ab\n") << "12ab" << 7 << true;
    QTest::newRow("cyrillic text") << QByteArray("[S]\nK=Порт\n") << "Порт" << 7 << true;
    QTest::newRow("other section") << QByteArray("[T]\nK=1\n") << "dflt" << 7 << true;
    // Lines that are not pairs, an empty key, a lone bracket and a comment are skipped without
    // hiding the later K=3.
    QTest::newRow("junk lines") << QByteArray(
                                       "garbage line\n=\n[\n[S]\nnot a pair\nK=3\n;comment\n")
                                << "3" << 3 << true;
    QTest::newRow("binary junk before the key")
        << Bytes("[S]\n\x01\x02\xff\xfe\0\0zz\n\0K=5\n") << "5" << 5 << true;
  }

  void reads() {
    QFETCH(QByteArray, file);
    WriteFile(file);
    const IniFile ini(path_);
    QTEST(ini.ReadString("S", "K", "dflt"), "str");
    QTEST(ini.ReadInteger("S", "K", 7), "integer");
    QTEST(ini.ReadBool("S", "K", true), "boolean");
  }

  // An existing key found in another letter case is rewritten in place under its stored spelling,
  // a new key goes after the last key of its section, and a new section goes at the end of the
  // file.
  void writesReplaceInPlaceAndAppend() {
    WriteFile("[Main]\nIzmR=1\nIzmU=0\n[Connection]\nComPort=COM3\n");
    {
      IniFile ini(path_);
      ini.WriteBool("main", "izmr", false);      // existing key, other case
      ini.WriteBool("Main", "Period", true);     // new key: end of its section
      ini.WriteString("Period", "TimeIzm", "5"); // new section: end of file
    }
    // Lines are trimmed and blank ones dropped, so only the order and content of lines are
    // compared.
    const QList<QByteArray> lines = ReadFile().split('\n');
    QStringList keys;
    for (const QByteArray &l : lines)
      if (!l.trimmed().isEmpty())
        keys << QString::fromUtf8(l.trimmed());
    QCOMPARE(keys, QStringList({"[Main]", "IzmR=0", "IzmU=0", "Period=1", "[Connection]",
                                "ComPort=COM3", "[Period]", "TimeIzm=5"}));
  }

  void writeCreatesMissingFile() {
    {
      IniFile ini(path_);
      ini.WriteInteger("Period", "TimeIntervalType", -1);
    }
    const IniFile again(path_);
    // -1 differs from the default 1, so reading it back proves the key was written into the newly
    // created file.
    QCOMPARE(again.ReadInteger("Period", "TimeIntervalType", 1), -1);
  }

  void writeKeepsKeysAfterJunk() {
    // NUL and control bytes inside the section must not cost the IzmU key when the file is
    // rewritten.
    WriteFile(Bytes("[Main]\n\0\x01junk\nIzmU=1\n"));
    {
      IniFile ini(path_);
      ini.WriteBool("Main", "IzmR", true);
    }
    const IniFile again(path_);
    QCOMPARE(again.ReadBool("Main", "IzmU", false), true);
    QCOMPARE(again.ReadBool("Main", "IzmR", false), true);
  }

  void failedWriteThrowsNamingTheFileAndLeavesNothingHalfWritten() {
    // Writing under folders that do not exist throws an AppError whose message contains the path,
    // and creates no file.
    const QString path = dir_.filePath(QStringLiteral("no/such/folder/r7310.INI"));
    IniFile ini(path);
    try {
      ini.WriteBool("Main", "IzmR", true);
      QFAIL("no error");
    } catch (const AppError &e) {
      QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
    }
    QVERIFY(!QFile::exists(path));
    // A write that gets as far as its folder and fails there (the name is taken
    // by a folder) leaves nothing beside it: no temporary or partial file.
    QTemporaryDir folder;
    const QString blocked = folder.filePath(QStringLiteral("r7310.INI"));
    // A folder under the file's name makes the write fail inside an existing folder; the listing,
    // hidden and system entries included, must show only that folder.
    QVERIFY(QDir().mkpath(blocked));
    IniFile taken(blocked);
    QVERIFY_THROWS_EXCEPTION(AppError, taken.WriteBool("Main", "IzmR", true));
    QCOMPARE(QDir(folder.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("r7310.INI")});
    QVERIFY(QFileInfo(blocked).isDir());
  }

  void sectionListing() {
    WriteFile("[Ports]\nCOM1=/dev/pts/3\ncom2 = /dev/ttyUSB0\n[Main]\nX=1\n");
    const IniFile ini(path_);
    // The section is found regardless of letter case, keys keep their spelling from the file, and
    // blanks around "=" are trimmed.
    const auto map = ini.ReadSection("ports");
    QCOMPARE(map.size(), 2);
    QCOMPARE(map.value("COM1"), QStringLiteral("/dev/pts/3"));
    QCOMPARE(map.value("com2"), QStringLiteral("/dev/ttyUSB0"));
  }
};

// The accessor is tested without a GUI application.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
