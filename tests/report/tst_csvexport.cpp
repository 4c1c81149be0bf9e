// The report as CSV: read back field by field, the same bytes in any locale, and
// written all or nothing: a folder that cannot be written, or a write that fails
// half way, leaves no file and no temporary file behind and says why.
#include "base/AppError.h"
#include "report/CsvExport.h"
#include "report/ExportFile.h"
#include "support/LibreOffice.h"
#include "support/ReportBook.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

// A report with every kind of row: the program's own (three kinds, three units), a
// value kept as text with a point (written in another locale), junk, and a note
// column of its own with a comma, a quote and a line break.
std::shared_ptr<XlBookData> MixedBook() {
  auto book = ReportBook::New();
  ReportBook::Type(*book, 2, {"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"});
  ReportBook::Type(*book, 3, {"05.03.2026", "09:06:00", "R+L", "1,00", "А", "1,50", "Ом"});
  ReportBook::Type(*book, 4, {"05.03.2026", "09:07:00", "U", "", "", "12", "В"});
  ReportBook::Type(*book, 5, {"06.03.2026", "10:00:00", "R", "100", "мА", "", "мкОм"});
  book->SetCellValue(1, 5, 6, XlValue::Text(QStringLiteral("980.5")));
  ReportBook::Type(*book, 6, {"06.03.2026", "10:01:00", "R", "2,00", "мА", "обрыв", "мОм"});
  ReportBook::Type(*book, 7, {"", "10:02:00", "R", "2,00", "мА", "13", "Error"});
  // Row 8 stays blank; row 9 holds only a note.
  book->SetCellValue(1, 1, 8, XlValue::Text(QStringLiteral("Примечание")));
  book->SetCellValue(1, 2, 8, XlValue::Text(QStringLiteral("шов 1, \"левый\"\nповтор")));
  book->SetCellValue(1, 9, 8, XlValue::Text(QStringLiteral("конец")));
  return book;
}

QString WriteFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    return {};
  return path;
}

QByteArray ReadFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestCsvExport : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void cleanup() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

  void readBack();
  void sameInAnyLocale_data();
  void sameInAnyLocale();
  void savesOverAnOlderFile();
  void widthsAloneAddNoColumns();
  void unwritableFolder_data();
  void unwritableFolder();
  void failedWriteLeavesNothing();
};

void TestCsvExport::readBack() {
  const QByteArray bytes = CsvExport::Text(*MixedBook(), 1);
  QVERIFY(!bytes.startsWith("\xEF\xBB\xBF")); // no byte order mark
  QVERIFY(bytes.endsWith("\r\n"));
  QCOMPARE(bytes.count("\r\n"), bytes.count('\n') - 1); // the note's own line break stays bare
  QTemporaryDir dir;
  const QString path = WriteFile(dir.filePath(QStringLiteral("r.csv")), bytes);
  QVERIFY(!path.isEmpty());
  const QList<QStringList> rows = LibreOffice::ReadCsv(path);
  const QList<QStringList> expected{
      {"Дата и время", "Тип", "Ток", "Размерность тока", "Результат", "Размерность результата",
       "Значение (Ом или В)", "Примечание"},
      {"2026-03-05T09:05:03", "R", "2", "мА", "12.6", "мОм", "0.0126", "шов 1, \"левый\"\nповтор"},
      {"2026-03-05T09:06:00", "R+L", "1", "А", "1.5", "Ом", "1.5", ""},
      {"2026-03-05T09:07:00", "U", "", "", "12", "В", "12", ""},
      {"2026-03-06T10:00:00", "R", "100", "мА", "980.5", "мкОм", "0.0009805", ""},
      {"2026-03-06T10:01:00", "R", "2", "мА", "обрыв", "мОм", "", ""},
      {"", "R", "2", "мА", "13", "Error", "", ""},
      {"", "", "", "", "", "", "", "конец"},
  };
  QCOMPARE(rows.size(), expected.size());
  for (qsizetype i = 0; i < rows.size(); ++i)
    QCOMPARE(rows[i], expected[i]);
}

void TestCsvExport::sameInAnyLocale_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
  QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
  QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France);
  QTest::newRow("ar_EG") << QLocale(QLocale::Arabic, QLocale::Egypt);
  QTest::newRow("C") << QLocale::c();
}

void TestCsvExport::sameInAnyLocale() {
  QFETCH(QLocale, locale);
  // The book is typed in the Russian locale; only the export runs in another one.
  auto book = MixedBook();
  for (int i = 0; i < 50; ++i)
    ReportBook::Type(*book, 10 + i,
                     {"07.03.2026", QStringLiteral("11:%1:00").arg(i, 2, 10, QLatin1Char('0')), "R",
                      "1234,5", "мкА", QStringLiteral("%1,25").arg(1000 + i), "мкОм"});
  const QByteArray reference = CsvExport::Text(*book, 1);
  QVERIFY(reference.contains("\r\n2026-03-07T11:49:00,R,1234.5,мкА,1049.25,мкОм,0.00104925,\r\n"));
  QLocale::setDefault(locale);
  QCOMPARE(CsvExport::Text(*book, 1), reference);
}

void TestCsvExport::savesOverAnOlderFile() {
  QTemporaryDir dir;
  const QString path = WriteFile(dir.filePath(QStringLiteral("отчет.csv")), "old");
  CsvExport::Save(*MixedBook(), 1, path);
  QCOMPARE(ReadFile(path), CsvExport::Text(*MixedBook(), 1));
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("отчет.csv")});
}

// Other programs give every column of the sheet a width (LibreOffice all 256):
// a width is no data, and the export keeps to the columns that hold values.
void TestCsvExport::widthsAloneAddNoColumns() {
  auto book = ReportBook::New();
  ReportBook::Type(*book, 2, {"05.03.2026", "09:05:03", "R", "2,00", "мА", "12,6", "мОм"});
  for (int c = 1; c <= XlBookData::kMaxColumns; ++c)
    book->SetColumnWidth(1, c, 9.0);
  QCOMPARE(book->ColumnCount(1), XlBookData::kMaxColumns);
  QCOMPARE(book->UsedColumnCount(1), 7);
  const QList<QByteArray> lines = CsvExport::Text(*book, 1).split('\n');
  QCOMPARE(lines.first().count(','), 6);
  QCOMPARE(lines.at(1).count(','), 6);
}

void TestCsvExport::unwritableFolder_data() {
  QTest::addColumn<QString>("folder"); // relative to a temporary folder
  QTest::addColumn<QString>("reason");
  QTest::newRow("no such folder") << "нет/такой"
                                  << "нет такой папки";
  QTest::newRow("a file, not a folder") << "файл.txt"
                                        << "нет такой папки";
  // Root writes into any folder whatever its mode says.
  if (geteuid() != 0)
    QTest::newRow("read-only folder") << "только чтение"
                                      << "в папку нельзя записать файл";
}

void TestCsvExport::unwritableFolder() {
  QFETCH(QString, folder);
  QFETCH(QString, reason);
  QTemporaryDir dir;
  QVERIFY(!WriteFile(dir.filePath(QStringLiteral("файл.txt")), "x").isEmpty());
  const QString readOnly = dir.filePath(QStringLiteral("только чтение"));
  QVERIFY(QDir().mkdir(readOnly));
  QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  const QString path = QDir(dir.filePath(folder)).filePath(QStringLiteral("r.csv"));
  try {
    CsvExport::Save(*MixedBook(), 1, path);
    QFAIL("saved into a folder that cannot be written");
  } catch (const AppError &e) {
    QVERIFY2(e.Message().startsWith(QStringLiteral("Невозможно сохранить файл\n") + path + u'\n'),
             qPrintable(e.Message()));
    QVERIFY2(e.Message().contains(reason), qPrintable(e.Message()));
  }
  QVERIFY(!QFile::exists(path));
  QCOMPARE(QDir(readOnly).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
  QFile::setPermissions(readOnly,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestCsvExport::failedWriteLeavesNothing() {
  QTemporaryDir dir;
  const QString path = WriteFile(dir.filePath(QStringLiteral("r.csv")), "older file");
  const auto only = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
  // Half written, then the writer reports a failure.
  try {
    ExportFile::Write(path, [](QIODevice &out) {
      out.write(QByteArray(100000, 'x'));
      return false;
    });
    QFAIL("a failed write passed");
  } catch (const AppError &e) {
    QVERIFY2(e.Message().contains(QStringLiteral("ошибка записи")), qPrintable(e.Message()));
  }
  QCOMPARE(ReadFile(path), QByteArray("older file"));
  QCOMPARE(only(), QStringList{QStringLiteral("r.csv")});
  // An exception from the writer passes through, with nothing left behind either.
  QVERIFY_THROWS_EXCEPTION(std::runtime_error, ExportFile::Write(path, [](QIODevice &out) -> bool {
                             out.write("partial");
                             throw std::runtime_error("stop");
                           }));
  QCOMPARE(ReadFile(path), QByteArray("older file"));
  QCOMPARE(only(), QStringList{QStringLiteral("r.csv")});
}

QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
