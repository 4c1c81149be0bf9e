// Reading workbooks that other programs write, and our own long texts: shared strings
// over any number of continuation records (split in characters, formatting runs and
// phonetic data, changing width), every kind of cell and formula result, number
// formats and the date system from the file, chart, macro and hidden sheets, cells far
// out on the sheet; and a save that would not read back never reaches the disk.
#include "support/XlErrorText.h"
#include "support/XlStreamBuilder.h"
#include "xls/XlBookData.h"
#include "xls/XlReader.h"
#include "xls/XlWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using Text = XlStreamBuilder::Text;
using Kind = XlStreamBuilder::SheetKind;

class TestXlReader : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void longTextsRoundTrip_data();
  void longTextsRoundTrip();
  void continuedTexts_data();
  void continuedTexts();
  void cellsOfOtherWriters();
  void sheetKindsAndLayout();
  void datesAndFormats_data();
  void datesAndFormats();
  void saveThatWouldNotReadBack();
  void openingCopiesNothing();

private:
  std::shared_ptr<XlBookData> Read(const XlStreamBuilder &b);
  QTemporaryDir dir_;
};

namespace {

// `length` characters: Latin letters and digits, or Cyrillic (two bytes each in the file).
QString Sample(int length, bool cyrillic, int seed = 0) {
  QString s(length, Qt::Uninitialized);
  for (int i = 0; i < length; ++i)
    s[i] = cyrillic ? QChar(char16_t(0x0410 + (i * 7 + seed) % 64))
                    : QChar(char16_t('a' + (i * 5 + seed) % 26));
  return s;
}

} // namespace

void TestXlReader::initTestCase() {
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  QVERIFY(dir_.isValid());
}

std::shared_ptr<XlBookData> TestXlReader::Read(const XlStreamBuilder &b) {
  return XlReader::LoadCompound(b.File(), QStringLiteral("built.xls"));
}

void TestXlReader::longTextsRoundTrip_data() {
  // Texts saved by us and opened again. A record holds 8,224 bytes: the lengths sit
  // around its multiples (one and two bytes per character), and a text before them
  // moves where they start, so the splits fall before, on and after every boundary.
  QTest::addColumn<bool>("cyrillic");
  QTest::addColumn<QList<int>>("lengths");
  const QList<int> around = {1,    2,     4095,  4096,  4097,  4107,  4108,  4109,
                             8206, 8213,  8214,  8215,  8216,  8223,  8224,  8225,
                             8226, 10000, 16447, 16448, 16449, 24670, 32766, 32767};
  QTest::newRow("latin") << false << around;
  QTest::newRow("cyrillic") << true << around;
  QList<int> shortThenLong;
  for (int n = 1; n <= 40; ++n)
    shortThenLong << n << 8224 - 3 * n;
  QTest::newRow("latin, every offset") << false << shortThenLong;
  QTest::newRow("cyrillic, every offset") << true << shortThenLong;
}

void TestXlReader::longTextsRoundTrip() {
  QFETCH(bool, cyrillic);
  QFETCH(QList<int>, lengths);
  XlBookData book;
  book.AddSheet(QStringLiteral("Тексты"));
  for (int i = 0; i < lengths.size(); ++i) {
    book.SetCellValue(1, i + 1, 1, XlValue::Text(Sample(lengths[i], cyrillic, i)));
    book.SetCellValue(1, i + 1, 2, XlValue::Number(i));
  }
  const QString path = dir_.filePath(QStringLiteral("texts.xls"));
  XlWriter::Save(book, path);
  const auto back = XlReader::Load(path);
  QCOMPARE(back->RowCount(1), lengths.size());
  for (int i = 0; i < lengths.size(); ++i) {
    const QString text = back->CellValue(1, i + 1, 1).TextValue();
    QVERIFY2(text == Sample(lengths[i], cyrillic, i),
             qPrintable(QStringLiteral("row %1: %2 characters, %3 read")
                            .arg(i + 1)
                            .arg(lengths[i])
                            .arg(text.size())));
    QCOMPARE(back->CellValue(1, i + 1, 2).NumberValue(), double(i));
  }
}

void TestXlReader::continuedTexts_data() {
  // Shared strings and a formula's text as other writers split them: at record sizes
  // that put a split in every part of a string (its header, its characters, its
  // formatting runs, its phonetic data), with the width changing at a split.
  QTest::addColumn<int>("recordLimit");
  for (const int limit : {8224, 1000, 37, 8})
    QTest::addRow("records of %d bytes", limit) << limit;
}

void TestXlReader::continuedTexts() {
  QFETCH(int, recordLimit);
  const std::vector<Text> texts = {
      {QStringLiteral("Дата"), true},
      {QStringLiteral("partly bold"), false, 3},
      {Sample(9000, true), true, 2, 30},
      {Sample(18000, false), false},
      {QString(), false},
      {Sample(20000, false), false, 0, 0, true},
      {QStringLiteral("ёлка ") + Sample(5000, true, 3), true, 40, 9},
      {Sample(32767, true, 1), true, 1},
  };
  XlStreamBuilder b;
  b.SetRecordLimit(recordLimit);
  const int sheet = b.AddSheet(QStringLiteral("Лист1"));
  for (size_t i = 0; i < texts.size(); ++i)
    b.LabelSst(sheet, int(i), 0, b.AddString(texts[i]));
  b.FormulaText(sheet, 0, 1, {Sample(12000, true, 5), true, 0, 0, false});
  b.FormulaText(sheet, 1, 1, {Sample(9000, false, 2), false, 0, 0, true});
  b.Number(sheet, 2, 1, 7.5); // after the formulas: a text belongs to its own formula only
  const auto book = Read(b);
  for (size_t i = 0; i < texts.size(); ++i)
    QVERIFY2(book->CellValue(1, int(i) + 1, 1).TextValue() == texts[i].text,
             qPrintable(QStringLiteral("string %1").arg(i)));
  QVERIFY(book->CellValue(1, 1, 2).TextValue() == Sample(12000, true, 5));
  QVERIFY(book->CellValue(1, 2, 2).TextValue() == Sample(9000, false, 2));
  QCOMPARE(book->CellValue(1, 3, 2), XlValue::Number(7.5));
}

void TestXlReader::cellsOfOtherWriters() {
  XlStreamBuilder b;
  const int s = b.AddSheet(QStringLiteral("Данные"));
  b.Rk(s, 0, 0, 0x00000002u | (1234u << 2)); // the integer 1234
  b.Rk(s, 0, 1, (quint32(-7) << 2) | 0x3u);  // -7 / 100
  b.Rk(s, 0, 2, 0x3FF80000u);                // 1.5, the top of a double
  b.Rk(s, 0, 3, 0x3FF80000u | 0x1u);         // 1.5 / 100
  // Row 2, columns A..C: the integers 2, 3, 4.
  const QByteArray mulrk = QByteArray::fromHex("0100"
                                               "0000"
                                               "0F00"
                                               "0A000000"
                                               "0F00"
                                               "0E000000"
                                               "0F00"
                                               "12000000"
                                               "0200");
  b.Record(s, 0x00BD, mulrk);
  b.Number(s, 2, 0, -0.125);
  b.BoolErr(s, 2, 1, 1, false);
  b.BoolErr(s, 2, 2, 0x07, true);
  b.Label(s, 3, 0, {QStringLiteral("метка"), true});
  b.Label(s, 3, 1, {QStringLiteral("rich label"), false, 2});
  b.FormulaNumber(s, 4, 0, 2.718281828459045);
  b.FormulaText(s, 4, 1, {QStringLiteral("итог"), true});
  QByteArray boolResult = QByteArray::fromHex("0400"
                                              "0200"
                                              "0F00"
                                              "0100"
                                              "0100"
                                              "0000"
                                              "FFFF"
                                              "0000"
                                              "00000000"
                                              "0000");
  b.Record(s, 0x0006, boolResult); // TRUE as a formula's result
  QByteArray errorResult = QByteArray::fromHex("0400"
                                               "0300"
                                               "0F00"
                                               "0200"
                                               "2A00"
                                               "0000"
                                               "FFFF"
                                               "0000"
                                               "00000000"
                                               "0000");
  b.Record(s, 0x0006, errorResult); // #N/A
  QByteArray emptyResult = QByteArray::fromHex("0400"
                                               "0400"
                                               "0F00"
                                               "0300"
                                               "0000"
                                               "0000"
                                               "FFFF"
                                               "0000"
                                               "00000000"
                                               "0000");
  b.Record(s, 0x0006, emptyResult); // an empty text
  b.Record(s, 0x0201,
           QByteArray::fromHex("0600"
                               "0000"
                               "0F00")); // a blank
  b.Number(s, 65535, 255, 42);           // IV65536
  const auto book = Read(b);
  QCOMPARE(book->SheetCount(), 1);
  QCOMPARE(book->SheetName(1), QStringLiteral("Данные"));
  auto v = [&](int row, int column) { return book->CellValue(1, row, column); };
  QCOMPARE(v(1, 1), XlValue::Number(1234));
  QCOMPARE(v(1, 2), XlValue::Number(-0.07));
  QCOMPARE(v(1, 3), XlValue::Number(1.5));
  QCOMPARE(v(1, 4), XlValue::Number(0.015));
  QCOMPARE(v(2, 1), XlValue::Number(2));
  QCOMPARE(v(2, 2), XlValue::Number(3));
  QCOMPARE(v(2, 3), XlValue::Number(4));
  QCOMPARE(v(3, 1), XlValue::Number(-0.125));
  QCOMPARE(v(3, 2), XlValue::Number(1)); // booleans come in as 0 and 1
  QCOMPARE(v(3, 3), XlValue::Text(QStringLiteral("#DIV/0!")));
  QCOMPARE(v(4, 1), XlValue::Text(QStringLiteral("метка")));
  QCOMPARE(v(4, 2), XlValue::Text(QStringLiteral("rich label")));
  QCOMPARE(v(5, 1), XlValue::Number(2.718281828459045));
  QCOMPARE(v(5, 2), XlValue::Text(QStringLiteral("итог")));
  QCOMPARE(v(5, 3), XlValue::Number(1));
  QCOMPARE(v(5, 4), XlValue::Text(QStringLiteral("#N/A")));
  QVERIFY(v(5, 5).IsEmpty());
  QVERIFY(v(7, 1).IsEmpty());
  QCOMPARE(v(65536, 256), XlValue::Number(42));
  QCOMPARE(book->RowCount(1), 65536);
}

void TestXlReader::sheetKindsAndLayout() {
  // A hidden worksheet, a chart sheet, a macro sheet and two more worksheets: only the
  // worksheets come in, in order, each with its own widths, alignments and formats; and
  // so they stay when we save the workbook and open it again. Cells among the workbook's
  // own records belong to no sheet.
  XlStreamBuilder b;
  b.GlobalsRecord(0x0204, QByteArray::fromHex("0000"
                                              "0000"
                                              "0F00"
                                              "0300"
                                              "00"
                                              "616263"));
  b.GlobalsRecord(0x0203, QByteArray::fromHex("0100"
                                              "0000"
                                              "0F00"
                                              "000000000000F03F"));
  b.AddFormat(164, QStringLiteral("0.000"));
  const int threeDecimals = b.AddXf(164);
  const int centred = b.AddXf(0, 2);
  const int right = b.AddXf(0, 3);
  const int hidden = b.AddSheet(QStringLiteral("Скрытый"), Kind::Worksheet, true);
  const int chart = b.AddSheet(QStringLiteral("Диаграмма"), Kind::Chart);
  const int second = b.AddSheet(QStringLiteral("Второй"));
  const int macro = b.AddSheet(QStringLiteral("Макросы"), Kind::Macro);
  const int third = b.AddSheet(QStringLiteral("Третий"));
  b.ColumnInfo(hidden, 0, 0, 20 * 256, centred);
  b.Number(hidden, 0, 0, 1.25, threeDecimals);
  b.Record(chart, 0x1002, QByteArray(16, '\0')); // the chart's size
  b.Number(chart, 0, 0, 99);                     // no cell of a worksheet
  b.ColumnInfo(second, 1, 2, 12 * 256, right);
  b.LabelSst(second, 0, 1, b.AddString({QStringLiteral("второй"), true}));
  b.Number(macro, 0, 0, 98);
  b.Number(third, 3, 3, 4, threeDecimals);
  const auto read = Read(b);
  const QString path = dir_.filePath(QStringLiteral("kinds.xls"));
  XlWriter::Save(*read, path);
  for (const auto &book : {read, XlReader::Load(path)}) {
    QCOMPARE(book->SheetCount(), 3);
    QCOMPARE(book->SheetName(1), QStringLiteral("Скрытый"));
    QCOMPARE(book->SheetName(2), QStringLiteral("Второй"));
    QCOMPARE(book->SheetName(3), QStringLiteral("Третий"));
    QCOMPARE(book->CellValue(1, 1, 1), XlValue::Number(1.25));
    QCOMPARE(book->CellFormat(1, 1, 1), QStringLiteral("0.000"));
    QCOMPARE(book->ColumnAlignment(1, 1), 3);
    QVERIFY(book->HasCustomWidth(1, 1));
    QVERIFY(qAbs(book->ColumnWidth(1, 1) - 19.29) < 0.01);
    QCOMPARE(book->CellValue(2, 1, 2), XlValue::Text(QStringLiteral("второй")));
    QCOMPARE(book->ColumnAlignment(2, 2), 4);
    QCOMPARE(book->ColumnAlignment(2, 3), 4);
    QCOMPARE(book->ColumnAlignment(2, 1), 1);
    QVERIFY(!book->HasCustomWidth(2, 1));
    QCOMPARE(book->RowCount(2), 1);
    QCOMPARE(book->CellFormat(3, 4, 4), QStringLiteral("0.000"));
    QCOMPARE(book->RowCount(3), 4);
    QVERIFY(!book->HasCustomWidth(3, 1));
    QCOMPARE(book->RowCount(1), 1);
    QCOMPARE(book->UsedColumnCount(1), 1);
  }
}

void TestXlReader::datesAndFormats_data() {
  // Number formats come from the file's own records, never from their numbers.
  QTest::addColumn<bool>("dates1904");
  QTest::addColumn<int>("formatId");
  QTest::addColumn<QString>("code"); // "" for a built-in format
  QTest::addColumn<double>("stored");
  QTest::addColumn<XlValue>("value");
  QTest::addColumn<QString>("shown");
  const double day = XlValue::SerialFromDate(QDate(2026, 3, 5));
  QTest::newRow("built-in date") << false << 14 << QString() << day << XlValue::DateTime(day)
                                 << "05.03.2026";
  QTest::newRow("own date") << false << 170 << "yyyy-mm-dd" << day << XlValue::DateTime(day)
                            << "2026-03-05";
  QTest::newRow("own time, id of a built-in date")
      << false << 14 << "hh:mm:ss" << 0.5 << XlValue::DateTime(0.5) << "12:00:00";
  QTest::newRow("own number, id of a built-in date")
      << false << 14 << "0.00" << 3.25 << XlValue::Number(3.25) << "3,25";
  QTest::newRow("1904 system") << true << 14 << QString() << day - 1462 << XlValue::DateTime(day)
                               << "05.03.2026";
  QTest::newRow("1904 system, plain number")
      << true << 0 << QString() << 17.0 << XlValue::Number(17) << "17";
}

void TestXlReader::datesAndFormats() {
  QFETCH(bool, dates1904);
  QFETCH(int, formatId);
  QFETCH(QString, code);
  QFETCH(double, stored);
  QFETCH(XlValue, value);
  QFETCH(QString, shown);
  XlStreamBuilder b;
  b.SetDates1904(dates1904);
  if (!code.isEmpty())
    b.AddFormat(formatId, code);
  const int xf = b.AddXf(formatId);
  const int s = b.AddSheet(QStringLiteral("Лист1"));
  b.Number(s, 0, 0, stored, xf);
  const auto book = Read(b);
  QCOMPARE(book->CellValue(1, 1, 1), value);
  QCOMPARE(book->DisplayText(1, 1, 1), shown);
}

void TestXlReader::saveThatWouldNotReadBack() {
  // More sheets than the reader takes: the writer could write them, but the file would
  // not open again, so the save is refused and the file on disk stays as it was.
  QDir folder(dir_.filePath(QStringLiteral("save")));
  QVERIFY(folder.mkpath(QStringLiteral(".")));
  const QString path = folder.filePath(QStringLiteral("report.xls"));
  XlBookData small;
  small.AddSheet(QStringLiteral("Лист1"));
  small.SetCellValue(1, 1, 1, XlValue::Text(QStringLiteral("прежний")));
  XlWriter::Save(small, path);
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();

  XlBookData many;
  for (int s = 1; s <= 4097; ++s)
    many.AddSheet(QStringLiteral("Л%1").arg(s));
  try {
    XlWriter::Save(many, path);
    QFAIL("saved");
  } catch (const XlError &e) {
    QCOMPARE(e.Kind(), XlErrorKind::Limit);
    QVERIFY2(e.Message().contains(QStringLiteral("не читается")), qPrintable(e.Message()));
    QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
  }
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), before);
  QCOMPARE(folder.entryList(QDir::Files), QStringList{QStringLiteral("report.xls")});
  QCOMPARE(XlReader::Load(path)->CellValue(1, 1, 1).TextValue(), QStringLiteral("прежний"));
}

void TestXlReader::openingCopiesNothing() {
  // An open reads the file where it is: nothing goes to the temporary folder, which here
  // is a plain file (nothing can be made in it, not even by root).
  XlBookData book;
  book.AddSheet(QStringLiteral("Лист1"));
  book.SetCellValue(1, 1, 1, XlValue::Text(Sample(20000, true)));
  const QString path = dir_.filePath(QStringLiteral("plain.xls"));
  XlWriter::Save(book, path);
  const QString notFolder = dir_.filePath(QStringLiteral("not-a-folder"));
  {
    QFile f(notFolder);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  const QByteArray before = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(notFolder));
  QTemporaryFile probe;
  const bool tempWorks = probe.open();
  std::shared_ptr<XlBookData> back;
  QString error;
  try {
    back = XlReader::Load(path);
  } catch (const XlError &e) {
    error = e.Message();
  }
  if (before.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", before);
  QVERIFY(!tempWorks);
  QCOMPARE(error, QString());
  QVERIFY(back->CellValue(1, 1, 1).TextValue() == Sample(20000, true));
}

QTEST_GUILESS_MAIN(TestXlReader)
#include "tst_xlreader.moc"
