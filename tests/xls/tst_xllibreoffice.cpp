// An independent reader agrees with our files, and we read its files: LibreOffice
// (headless, private profile) converts the workbooks we write to CSV, cell for
// cell; and workbooks it writes as "MS Excel 97" open in our engine with the
// right values, and survive being saved again by us. Workbooks it writes with
// content of its own (formulas, fonts, merged cells, a chart, names) keep all of
// it when we add a record and save.
#include "support/LibreOffice.h"
#include "support/XlReportFixture.h"
#include "xls/XlBiffRecord.h"
#include "xls/XlBiffRecords.h"
#include "xls/XlCompound.h"
#include "xls/XlEngine.h"
#include "xls/XlReader.h"
#include "xls/XlWriter.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks that an independent spreadsheet program, LibreOffice run headless through the support
// helpers, agrees with the engine in both directions. Every slot works in one temporary directory
// and goes through Convert: either LibreOffice turns our workbooks into CSV or flat OpenDocument,
// or it turns CSV and flat XML it was given into Excel 97 files that our engine opens, edits and
// saves. The slots compare cell text, values, formats, column widths, sheet names and
// LibreOffice's own content (formulas, fonts, merged cells, charts, names) before and after our
// save. initTestCase must run first; it finds soffice and skips the whole case when it is absent.
// Tests that depend on display text set the default locale to ru_RU first, so our engine shows
// decimal commas and dotted dates.
class TestXlLibreOffice : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void ourReportReadByLibreOffice();
  void layoutSurvivesLibreOffice();
  void libreOfficeWorkbookReadByUs();
  void richAndLongTextsChartAndFormats();
  void foreignContentKept_data();
  void foreignContentKept();
  void newRecordBesideBuiltInDates();

private:
  // Converts `file` into `dir` with the given target ("csv:..." or "xls:..."); returns the outputs.
  QStringList Convert(const QString &file, const QString &target, const QString &inFilter = {});
  // Holds every input and output file of all slots; QTemporaryDir removes it with its contents
  // when the test object is destroyed.
  QTemporaryDir dir_;
  // Path of the soffice binary from LibreOffice::Find; an empty path makes initTestCase skip the
  // case, so the other slots never see it empty.
  QString soffice_;
};

namespace {

// Comma separated, UTF-8, cells as shown, every sheet into its own file named after the sheet.
const QString kCsvAllSheets =
    QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1");

} // namespace

void TestXlLibreOffice::initTestCase() {
  soffice_ = LibreOffice::Find();
  // A skip in initTestCase skips every test function of the class, so machines without LibreOffice
  // report skips, not failures.
  if (soffice_.isEmpty())
    QSKIP("LibreOffice (soffice) is not installed: scripts/install-deps installs it");
  QVERIFY(dir_.isValid());
}

QStringList TestXlLibreOffice::Convert(const QString &file, const QString &target,
                                       const QString &inFilter) {
  // All outputs land in the shared temporary directory, so callers must pick distinct input names;
  // outputs are named after the input.
  return LibreOffice::Convert(soffice_, dir_.path(), file, target, inFilter);
}

void TestXlLibreOffice::ourReportReadByLibreOffice() {
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  const QString path = dir_.filePath(QStringLiteral("report.xls"));
  // The CSV must then hold one heading row plus these six records, 7 rows in all.
  const int records = 6;
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    // LayOut fills `book` through the pointer and returns the report sheet; records start at row
    // 2, under the heading row.
    auto sheet = XlReportFixture::LayOut(*app, &book);
    for (int i = 0; i < records; ++i)
      XlReportFixture::WriteRow(*sheet, 2 + i, XlReportFixture::Sample(i));
    // The save happens inside the block, and the conversion below runs only after the block has
    // ended.
    book->SaveAs(path);
  }
  const QStringList csv = Convert(path, kCsvAllSheets);
  // The report has a single sheet, so the all-sheets filter yields exactly one CSV file.
  QCOMPARE(csv.size(), 1);
  // The sheet's name comes out in the file name.
  QVERIFY2(csv.first().endsWith(QStringLiteral("-Результат измерений.csv")),
           qPrintable(csv.first()));
  const QList<QStringList> rows = LibreOffice::ReadCsv(csv.first());
  QCOMPARE(rows.size(), 1 + records);
  QCOMPARE(rows[0], XlReportFixture::Headings());
  // Parses the fixture's text as our engine would under the ru_RU default set above, so the
  // expected number does not depend on how the text was written.
  auto number = [](const QString &ours) { return XlValue::Recognize(ours).ToNumber(); };
  for (int i = 0; i < records; ++i) {
    const XlReportRow r = XlReportFixture::Sample(i);
    const QStringList &got = rows[1 + i];
    // Seven fields, one per report column; a missing or extra field would shift every comparison
    // below.
    QCOMPARE(got.size(), 7);
    // LibreOffice's CSV shows the cell as formatted, so an unpadded fixture date such as 5.3.2026
    // must come out as 05.03.2026.
    QCOMPARE(got[0], QDate::fromString(r.date, QStringLiteral("d.M.yyyy"))
                         .toString(QStringLiteral("dd.MM.yyyy")));
    QCOMPARE(
        got[1],
        QTime::fromString(r.time, QStringLiteral("H:m:s")).toString(QStringLiteral("HH:mm:ss")));
    QCOMPARE(got[2], r.kind);
    // Records of kind U have no current, so both the value and its unit cell must be exported as
    // empty fields.
    if (r.kind == QLatin1String("U")) {
      QCOMPARE(got[3], QString());
      QCOMPARE(got[4], QString());
    } else {
      QCOMPARE(got[3].toDouble(), number(r.current)); // LibreOffice's own locale: a point
      QCOMPARE(got[4], r.currentUnit);
    }
    // Compared as numbers, not text, since LibreOffice may print a different number of decimals
    // than the fixture string has.
    QCOMPARE(got[5].toDouble(), number(r.result));
    QCOMPARE(got[6], r.resultUnit);
  }
}

void TestXlLibreOffice::layoutSurvivesLibreOffice() {
  // LibreOffice reads our column widths and alignments and writes them back as its
  // own Excel 97 file, which we read: the report layout makes the trip both ways.
  const QString path = dir_.filePath(QStringLiteral("layout.xls"));
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    // Only the heading row and the column layout are written, with no records, so only widths,
    // alignments and headings go through the round trip.
    XlReportFixture::LayOut(*app, &book);
    book->SaveAs(path);
  }
  // LibreOffice reads our file and writes its own Excel 97 file, which we then open.
  const QStringList xls = Convert(path, QStringLiteral("xls:MS Excel 97"));
  QCOMPARE(xls.size(), 1);
  auto app = XlEngine::CreateApplication();
  auto sheet = app->WorkBooks()->Open(xls.first(), 0, false, 1)->WorkSheets(1);
  QCOMPARE(sheet->Name(), XlReportFixture::SheetName());
  for (int c = 1; c <= 7; ++c) {
    auto column = sheet->Columns()->Item(c);
    // Half a character of tolerance, because the width passes through LibreOffice's own units and
    // back.
    QVERIFY2(qAbs(column->ColumnWidth() - XlReportFixture::Widths()[c - 1]) < 0.5,
             qPrintable(QStringLiteral("column %1: %2").arg(c).arg(column->ColumnWidth())));
    QCOMPARE(column->HorizontalAlignment(), XlReportFixture::Alignments()[c - 1]);
    QCOMPARE(sheet->Cells(1, c)->Value().ToText(), XlReportFixture::Headings()[c - 1]);
  }
}

void TestXlLibreOffice::libreOfficeWorkbookReadByUs() {
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  const QString csvPath = dir_.filePath(QStringLiteral("made.csv"));
  {
    QFile f(csvPath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Dates and times are written in ISO form so that LibreOffice recognizes them as dates and
    // times on import; the third record leaves current and its unit empty.
    f.write(QStringLiteral("Дата,Время,Тип,Ток,Размерность,Результат,Размерность\n"
                           "2026-03-05,09:05:03,R,12.5,мА,0.25,мкОм\n"
                           "2026-12-31,23:59:59,R+L,100,А,1234,Ом\n"
                           "2026-01-02,00:00:01,U,,,220,В\n")
                .toUtf8());
  }
  const QStringList xls =
      Convert(csvPath, QStringLiteral("xls:MS Excel 97"), QStringLiteral("CSV:44,34,76,1"));
  QCOMPARE(xls.size(), 1);
  auto app = XlEngine::CreateApplication();
  auto book = app->WorkBooks()->Open(xls.first(), 0, false, 1);
  auto sheet = book->WorkSheets(1);
  // LibreOffice names the only sheet after the CSV file's base name.
  QCOMPARE(sheet->Name(), QStringLiteral("made"));
  auto value = [&](int row, int column) { return sheet->Cells(row, column)->Value(); };
  // Column 5 is the first of two headings with the same text; it must be read back as written.
  QCOMPARE(value(1, 5).ToText(), QStringLiteral("Размерность"));
  // The ISO text became a real date in LibreOffice, and we read it as a date, not as text.
  QCOMPARE(value(2, 1).GetKind(), XlValue::Kind::DateTime);
  QCOMPARE(value(2, 1).ToText(), QStringLiteral("05.03.2026"));
  // The date is checked by its serial number, so this holds whatever display format LibreOffice
  // chose.
  QCOMPARE(value(3, 1).ToNumber(), XlValue::SerialFromDate(QDate(2026, 12, 31)));
  // 9:05:03 is 32703 seconds, so the stored day fraction must be 32703 / 86400, about 0.3785.
  QCOMPARE(value(2, 2).ToNumber(), (9 * 3600 + 5 * 60 + 3) / 86400.0);
  // 23:59:59 is 86399 seconds, just under one whole day; this checks that a time close to midnight
  // is not rounded up to the next day.
  QCOMPARE(value(3, 2).ToNumber(), (23 * 3600 + 59 * 60 + 59) / 86400.0);
  QCOMPARE(value(3, 3).ToText(), QStringLiteral("R+L"));
  QCOMPARE(value(2, 4).GetKind(), XlValue::Kind::Number);
  QCOMPARE(value(2, 4).ToNumber(), 12.5);
  // A number shown as text uses the ru_RU decimal comma, so 0.25 reads as "0,25".
  QCOMPARE(value(2, 6).ToText(), QStringLiteral("0,25"));
  QCOMPARE(value(4, 6).ToNumber(), 220.0);
  // The U record's empty current field must stay an empty cell, not a zero or an empty string.
  QVERIFY(value(4, 4).IsEmpty());
  QCOMPARE(value(4, 7).ToText(), QStringLiteral("В"));
  // Row 5 lies below the last record; reading it must give an empty value.
  QVERIFY(value(5, 1).IsEmpty());

  // Saved again by us, LibreOffice reads the same cells back.
  const QString again = dir_.filePath(QStringLiteral("again.xls"));
  // Saved by our writer over LibreOffice's file, under a new name, so both files can be compared
  // below.
  book->SaveAs(again);
  const QStringList before = Convert(xls.first(), kCsvAllSheets);
  const QStringList after = Convert(again, kCsvAllSheets);
  QCOMPARE(before.size(), 1);
  QCOMPARE(after.size(), 1);
  // The heading row must match exactly.
  QCOMPARE(LibreOffice::ReadCsv(after.first()).mid(0, 1),
           LibreOffice::ReadCsv(before.first()).mid(0, 1));
  const QList<QStringList> a = LibreOffice::ReadCsv(after.first()),
                           b = LibreOffice::ReadCsv(before.first());
  QCOMPARE(a.size(), b.size());
  // Row 0 was checked above; columns 0 and 1 hold the dates and times and are left out.
  for (int r = 1; r < a.size(); ++r)
    for (int c : {2, 3, 4, 5, 6}) // dates and times keep their values, not LibreOffice's formats
      QCOMPARE(a[r].value(c), b[r].value(c));
}

namespace {

// A spreadsheet in LibreOffice's flat XML: on sheet "Тексты" a partly bold text, a
// 9,000-character Cyrillic text (18,000 bytes in the file), an 18,000-character Latin
// one, a date, a time and a number with three decimals, two column widths; on
// "Диаграмма" a chart of those cells; on "После" a date and a width.
QByteArray FlatSpreadsheet(const QString &cyrillic, const QString &latin) {
  // Both placeholders are filled in one arg call, so text put in for %1 is never scanned again for
  // %2; the generated texts are only letters and need no XML escaping.
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:chart="urn:oasis:names:tc:opendocument:xmlns:chart:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <number:date-style style:name="D1"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
  <number:time-style style:name="T1"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>
  <number:number-style style:name="N1"><number:number number:decimal-places="3" number:min-integer-digits="1"/></number:number-style>
  <style:style style:name="cd" style:family="table-cell" style:data-style-name="D1"/>
  <style:style style:name="ct" style:family="table-cell" style:data-style-name="T1"/>
  <style:style style:name="cn" style:family="table-cell" style:data-style-name="N1"/>
  <style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="5cm"/></style:style>
  <style:style style:name="co2" style:family="table-column"><style:table-column-properties style:column-width="3cm"/></style:style>
  <style:style style:name="b" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="Тексты">
   <table:table-column table:style-name="co1"/><table:table-column table:style-name="co2"/>
   <table:table-row><table:table-cell office:value-type="string"><text:p>обычный <text:span text:style-name="b">жирный</text:span> текст</text:p></table:table-cell>
     <table:table-cell table:style-name="cd" office:value-type="date" office:date-value="2026-03-05"/></table:table-row>
   <table:table-row><table:table-cell office:value-type="string"><text:p>%1</text:p></table:table-cell>
     <table:table-cell table:style-name="ct" office:value-type="time" office:time-value="PT09H05M03S"/></table:table-row>
   <table:table-row><table:table-cell office:value-type="string"><text:p>%2</text:p></table:table-cell>
     <table:table-cell table:style-name="cn" office:value-type="float" office:value="0.125"/></table:table-row>
  </table:table>
  <table:table table:name="Диаграмма">
   <table:table-row><table:table-cell>
    <draw:frame draw:z-index="0" svg:width="8cm" svg:height="6cm" svg:x="0cm" svg:y="0cm">
     <draw:object draw:notify-on-update-of-ranges="Тексты.B1:Тексты.B3">
      <office:document office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.chart">
       <office:body><office:chart>
        <chart:chart svg:width="8cm" svg:height="6cm" chart:class="chart:bar">
         <chart:plot-area table:cell-range-address="Тексты.B1:Тексты.B3" chart:data-source-has-labels="none">
          <chart:axis chart:dimension="x" chart:name="primary-x"/>
          <chart:axis chart:dimension="y" chart:name="primary-y"/>
          <chart:series chart:values-cell-range-address="Тексты.B1:Тексты.B3" chart:class="chart:bar"/>
         </chart:plot-area>
        </chart:chart>
       </office:chart></office:body>
      </office:document>
     </draw:object>
    </draw:frame>
   </table:table-cell></table:table-row>
  </table:table>
  <table:table table:name="После">
   <table:table-column table:style-name="co2"/>
   <table:table-row><table:table-cell table:style-name="cd" office:value-type="date" office:date-value="2025-12-31"/></table:table-row>
  </table:table>
 </office:spreadsheet></office:body>
</office:document>
)")
      .arg(cyrillic, latin)
      .toUtf8();
}

// A cell of a flat OpenDocument spreadsheet.
QString Text(const QString &s, const QString &attrs = {}) {
  // `attrs` goes straight after the value-type attribute, so callers must start it with a space;
  // `s` is inserted without XML escaping.
  return QStringLiteral("<table:table-cell office:value-type=\"string\"%1><text:p>%2</text:p>"
                        "</table:table-cell>")
      .arg(attrs, s);
}
QString Number(double v, const QString &attrs = {}) {
  // arg(double) without %L ignores the ru_RU default and writes a point, as OpenDocument values
  // require.
  return QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\"%2/>")
      .arg(v)
      .arg(attrs);
}
QString Formula(const QString &f, double cached) {
  // The cached value travels with the formula, so a reader that does not recalculate still sees a
  // result.
  return QStringLiteral("<table:table-cell table:formula=\"%1\" office:value-type=\"float\" "
                        "office:value=\"%2\"/>")
      .arg(f)
      .arg(cached);
}

// The report sheet as a user left it in LibreOffice: headings, two records (dates and
// times in the report's formats), and `extra` of one kind: heading cells, cells
// after the headings, cells after the records, a second sheet, names.
struct Extra {
  // Each string is spliced raw into the document at its own place; an empty field adds nothing, so
  // a default Extra gives the bare report sheet.
  QString headingAttrs, headingCells, recordCells[2], sheets, names, shapes;
};

QString FlatSpreadsheet(const Extra &x) {
  QString doc = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
      "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
      "xmlns:chart=\"urn:oasis:names:tc:opendocument:xmlns:chart:1.0\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
      "<office:automatic-styles>"
      "<number:date-style style:name=\"N1\"><number:day number:style=\"long\"/>"
      "<number:text>.</number:text><number:month number:style=\"long\"/>"
      "<number:text>.</number:text><number:year number:style=\"long\"/></number:date-style>"
      "<number:time-style style:name=\"N2\"><number:hours number:style=\"long\"/>"
      "<number:text>:</number:text><number:minutes number:style=\"long\"/>"
      "<number:text>:</number:text><number:seconds number:style=\"long\"/></number:time-style>"
      "<style:style style:name=\"cd\" style:family=\"table-cell\" "
      "style:data-style-name=\"N1\"/>"
      "<style:style style:name=\"ct\" style:family=\"table-cell\" "
      "style:data-style-name=\"N2\"/>"
      "<style:style style:name=\"hb\" style:family=\"table-cell\"><style:text-properties "
      "fo:font-weight=\"bold\" fo:color=\"#ff0000\"/></style:style>"
      "</office:automatic-styles><office:body><office:spreadsheet>"
      "<table:table table:name=\"Результат измерений\">");
  // Shapes go first inside the table, before the heading row.
  doc += x.shapes + QStringLiteral("<table:table-row>");
  const QStringList &headings = XlReportFixture::Headings();
  // headingAttrs is applied to every heading cell, so a style given there covers the whole heading
  // row.
  for (int c = 0; c < headings.size(); ++c)
    doc += Text(headings[c], x.headingAttrs);
  // Extra heading cells follow the seven headings, from column 8 onwards.
  doc += x.headingCells + QStringLiteral("</table:table-row>");
  // Dates in ISO form and times as ISO 8601 durations, as the OpenDocument value attributes take
  // them.
  const char *dates[] = {"2026-03-05", "2026-12-31"};
  const char *times[] = {"PT09H05M03S", "PT23H59M59S"};
  // Two records under the headings, rows 2 and 3, each given the date style cd and the time style
  // ct.
  for (int r = 0; r < 2; ++r) {
    doc += QStringLiteral("<table:table-row><table:table-cell office:value-type=\"date\" "
                          "office:date-value=\"%1\" table:style-name=\"cd\"/>"
                          "<table:table-cell office:value-type=\"time\" "
                          "office:time-value=\"%2\" table:style-name=\"ct\"/>")
               .arg(QLatin1String(dates[r]), QLatin1String(times[r]));
    // The seven report columns: record 0 has current 12.5 and result 0.25, record 1 has 13.5 and
    // 1.25; recordCells[r] then adds cells after column 7.
    doc += Text(QStringLiteral("R")) + Number(12.5 + r) + Text(QStringLiteral("мА")) +
           Number(0.25 + r) + Text(QStringLiteral("мкОм")) + x.recordCells[r] +
           QStringLiteral("</table:table-row>");
  }
  // Extra sheets follow the report sheet, and the names follow all sheets, inside the spreadsheet
  // body.
  doc += QStringLiteral("</table:table>") + x.sheets + x.names +
         QStringLiteral("</office:spreadsheet></office:body></office:document>\n");
  return doc;
}

} // namespace

void TestXlLibreOffice::richAndLongTextsChartAndFormats() {
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  // Both strings are created uninitialized and every character is set by the loops below.
  QString cyrillic(9000, Qt::Uninitialized), latin(18000, Qt::Uninitialized);
  for (int i = 0; i < cyrillic.size(); ++i)
    cyrillic[i] = QChar(char16_t(0x0410 + i * 7 % 64));
  for (int i = 0; i < latin.size(); ++i)
    latin[i] = QChar(char16_t('a' + i * 5 % 26));
  const QString fods = dir_.filePath(QStringLiteral("texts.fods"));
  {
    QFile f(fods);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(FlatSpreadsheet(cyrillic, latin));
  }
  const QStringList xls = Convert(fods, QStringLiteral("xls:MS Excel 97"));
  QCOMPARE(xls.size(), 1);

  // Used twice, on LibreOffice's file and on our re-save of it, so both must show the same
  // content; arguments are sheet, row, column, all counted from 1.
  auto check = [&](const XlBookData &book) {
    QCOMPARE(book.SheetCount(), 3);
    QCOMPARE(book.SheetName(1), QStringLiteral("Тексты"));
    QCOMPARE(book.SheetName(2), QStringLiteral("Диаграмма"));
    QCOMPARE(book.SheetName(3), QStringLiteral("После"));
    // The partly bold text must read as its plain characters, with the bold span's formatting
    // dropped from the value.
    QCOMPARE(book.CellValue(1, 1, 1).TextValue(), QStringLiteral("обычный жирный текст"));
    // The 9,000-character text must arrive complete, with no truncation at any length limit.
    QVERIFY(book.CellValue(1, 2, 1).TextValue() == cyrillic);
    QVERIFY(book.CellValue(1, 3, 1).TextValue() == latin);
    QCOMPARE(book.CellValue(1, 1, 2), XlValue::FromDate(QDate(2026, 3, 5)));
    QCOMPARE(book.DisplayText(1, 1, 2), QStringLiteral("05.03.2026"));
    QCOMPARE(book.CellValue(1, 2, 2).GetKind(), XlValue::Kind::DateTime);
    // A tolerance instead of exact equality, since the time comes from LibreOffice's conversion of
    // PT09H05M03S.
    QVERIFY(qAbs(book.CellValue(1, 2, 2).NumberValue() - (9 * 3600 + 5 * 60 + 3) / 86400.0) < 1e-9);
    QCOMPARE(book.DisplayText(1, 2, 2), QStringLiteral("09:05:03"));
    QCOMPARE(book.CellValue(1, 3, 2), XlValue::Number(0.125));
    // The three-decimal number style of the flat file becomes the format code 0.000.
    QCOMPARE(book.CellFormat(1, 3, 2), QStringLiteral("0.000"));
    // Displayed under the ru_RU default, with a decimal comma.
    QCOMPARE(book.DisplayText(1, 3, 2), QStringLiteral("0,125"));
    // 5 cm and 3 cm in characters of the standard font (LibreOffice rounds its own way).
    QVERIFY2(qAbs(book.ColumnWidth(1, 1) - 26.3) < 2,
             qPrintable(QString::number(book.ColumnWidth(1, 1))));
    QVERIFY2(qAbs(book.ColumnWidth(1, 2) - 15.5) < 2,
             qPrintable(QString::number(book.ColumnWidth(1, 2))));
    QCOMPARE(book.RowCount(2), 0); // the chart is no cell
    QCOMPARE(book.CellValue(3, 1, 1), XlValue::FromDate(QDate(2025, 12, 31)));
    QCOMPARE(book.DisplayText(3, 1, 1), QStringLiteral("31.12.2025"));
    // Both columns use the same 3 cm style, so their widths must match almost exactly.
    QVERIFY(qAbs(book.ColumnWidth(3, 1) - book.ColumnWidth(1, 2)) < 0.01);
  };
  const auto book = XlReader::Load(xls.first());
  check(*book);
  // A record taken and saved by us; it all reads back, and LibreOffice reads our file.
  book->SetCellValue(1, 4, 1, XlValue::Text(QStringLiteral("запись")));
  const QString again = dir_.filePath(QStringLiteral("texts-again.xls"));
  XlWriter::Save(*book, again);
  const auto back = XlReader::Load(again);
  check(*back);
  QCOMPARE(back->CellValue(1, 4, 1).TextValue(), QStringLiteral("запись"));
  const QStringList csv = Convert(again, kCsvAllSheets);
  // One CSV per sheet, the chart sheet included, so LibreOffice must read all three sheets of our
  // file.
  QCOMPARE(csv.size(), 3);
}

void TestXlLibreOffice::foreignContentKept_data() {
  QTest::addColumn<QString>("document");
  // Each needle must appear in LibreOffice's flat export of both the file it wrote and the file
  // after our save.
  QTest::addColumn<QStringList>("kept"); // in LibreOffice's flat export, before and after
  Extra formulas;
  formulas.headingCells = Text(QStringLiteral("Удвоено"));
  // Doubles the result column: 0.25 * 2 = 0.5 for the first record and 1.25 * 2 = 2.5 for the
  // second.
  formulas.recordCells[0] = Formula(QStringLiteral("of:=[.F2]*2"), 0.5);
  formulas.recordCells[1] = Formula(QStringLiteral("of:=[.F3]*2"), 2.5);
  formulas.sheets = QStringLiteral("<table:table table:name=\"Заметки\">");
  // The second sheet gets three rows with 10, 20 and 30 in column C, so the total row below has a
  // cached sum of 60.
  for (int r = 1; r <= 3; ++r)
    formulas.sheets += QStringLiteral("<table:table-row>") + Text(QStringLiteral("п")) +
                       Text(QStringLiteral("x")) + Number(r * 10) +
                       QStringLiteral("</table:table-row>");
  formulas.sheets += QStringLiteral("<table:table-row>") + Text(QStringLiteral("Итого")) +
                     Text(QStringLiteral("всего")) +
                     Formula(QStringLiteral("of:=SUM([.C1:.C3])"), 60) +
                     QStringLiteral("</table:table-row></table:table>");
  QTest::newRow("formulas") << FlatSpreadsheet(formulas)
                            << QStringList{QStringLiteral("of:=[.F2]*2"),
                                           QStringLiteral("of:=[.F3]*2"),
                                           QStringLiteral("of:=SUM([.C1:.C3])"),
                                           QStringLiteral("table:name=\"Заметки\"")};
  Extra fonts;
  // The leading space is needed because Text inserts the attributes directly after its own.
  fonts.headingAttrs = QStringLiteral(" table:style-name=\"hb\"");
  QTest::newRow("bold red headings")
      << FlatSpreadsheet(fonts)
      << QStringList{QStringLiteral("fo:font-weight=\"bold\""), QStringLiteral("#ff0000")};
  Extra merged;
  // Spans two columns after the headings; the covered cell that follows fills the second column of
  // the span.
  merged.headingCells =
      Text(QStringLiteral("Объединено"), QStringLiteral(" table:number-columns-spanned=\"2\" "
                                                        "table:number-rows-spanned=\"1\"")) +
      QStringLiteral("<table:covered-table-cell/>");
  QTest::newRow("merged cell") << FlatSpreadsheet(merged)
                               << QStringList{QStringLiteral("table:number-columns-spanned=\"2\"")};
  Extra chart;
  // A bar chart drawn over the report sheet, plotting the result column of both records, F2:F3.
  chart.shapes = QStringLiteral(
      "<table:shapes><draw:frame draw:z-index=\"0\" svg:width=\"8cm\" svg:height=\"5cm\" "
      "svg:x=\"2cm\" svg:y=\"3cm\"><draw:object><office:document "
      "office:mimetype=\"application/vnd.oasis.opendocument.chart\" office:version=\"1.2\">"
      "<office:body><office:chart><chart:chart chart:class=\"chart:bar\" svg:width=\"8cm\" "
      "svg:height=\"5cm\"><chart:plot-area table:cell-range-address=\"'Результат "
      "измерений'.F2:'Результат измерений'.F3\"><chart:axis chart:dimension=\"x\" "
      "chart:name=\"primary-x\"/><chart:axis chart:dimension=\"y\" chart:name=\"primary-y\"/>"
      "<chart:series chart:values-cell-range-address=\"'Результат измерений'.F2:'Результат "
      "измерений'.F3\" chart:class=\"chart:bar\"/></chart:plot-area></chart:chart>"
      "</office:chart></office:body></office:document></draw:object></draw:frame>"
      "</table:shapes>");
  QTest::newRow("chart") << FlatSpreadsheet(chart)
                         << QStringList{QStringLiteral("<chart:chart"),
                                        QStringLiteral("chart:class=\"chart:bar\"")};
  Extra name;
  // The name covers both records, A2 to G3 of the report sheet.
  name.names = QStringLiteral("<table:named-expressions><table:named-range table:name=\"Записи\" "
                              "table:base-cell-address=\"$'Результат измерений'.$A$2\" "
                              "table:cell-range-address=\"$'Результат измерений'.$A$2:.$G$3\"/>"
                              "</table:named-expressions>");
  QTest::newRow("defined name") << FlatSpreadsheet(name)
                                << QStringList{QStringLiteral("table:name=\"Записи\"")};
}

void TestXlLibreOffice::foreignContentKept() {
  QFETCH(QString, document);
  QFETCH(QStringList, kept);
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  // Each data row writes to its own file, named after its data tag.
  const QString source = dir_.filePath(QStringLiteral("%1.fods").arg(QTest::currentDataTag()));
  {
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(document.toUtf8());
  }
  const QStringList made = Convert(source, QStringLiteral("xls:MS Excel 97"));
  QCOMPARE(made.size(), 1);
  // A copy of LibreOffice's file is needed because made.first() is overwritten by the Save below.
  const QString original = made.first() + QStringLiteral(".orig.xls");
  QVERIFY(QFile::copy(made.first(), original));

  // Opened, a record added as the report adds it, saved.
  const XlReportRow record = XlReportFixture::Sample(4);
  {
    auto app = XlEngine::CreateApplication();
    auto book = app->WorkBooks()->Open(made.first(), 0, false, 1);
    auto sheet = book->WorkSheets(1);
    // The flat file has one heading row and two records, so the first free row must be 4.
    const int row = sheet->LastRow(1, 7) + 1;
    QCOMPARE(row, 4);
    XlReportFixture::WriteRow(*sheet, row, record);
    book->Save();
  }

  // Converts to flat OpenDocument and returns its text; on a failed conversion or read it returns
  // an empty string, which the check below rejects.
  auto flat = [&](const QString &xls) {
    const QStringList out = Convert(xls, QStringLiteral("fods"));
    if (out.size() != 1)
      return QString();
    QFile f(out.first());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  // Both files are exported by LibreOffice, so a needle missing only from `after` means our save
  // dropped it.
  const QString before = flat(original), after = flat(made.first());
  QVERIFY(!before.isEmpty() && !after.isEmpty());
  for (const QString &needle : kept) {
    QVERIFY2(before.contains(needle), qPrintable(QStringLiteral("not written: ") + needle));
    QVERIFY2(after.contains(needle), qPrintable(QStringLiteral("lost: ") + needle));
  }

  // Every sheet reads as before, the report sheet with the new record below.
  QStringList csvBefore = Convert(original, kCsvAllSheets);
  QStringList csvAfter = Convert(made.first(), kCsvAllSheets);
  // Sorting pairs the files by sheet name, because within each list the file names differ only in
  // the sheet name.
  csvBefore.sort();
  csvAfter.sort();
  QCOMPARE(csvAfter.size(), csvBefore.size());
  for (int i = 0; i < csvAfter.size(); ++i) {
    QList<QStringList> a = LibreOffice::ReadCsv(csvAfter[i]);
    const QList<QStringList> b = LibreOffice::ReadCsv(csvBefore[i]);
    // Sheets other than the report sheet must come back unchanged, field for field.
    if (!csvAfter[i].endsWith(QStringLiteral("-Результат измерений.csv"))) {
      QCOMPARE(a, b);
      continue;
    }
    // The report sheet has exactly one row more, the added record at the end.
    QCOMPARE(a.size(), b.size() + 1);
    const QStringList added = a.takeLast();
    // Only the leading fields of each old row are compared, up to the width it had before, so
    // fields beyond that width do not fail the check.
    for (int r = 0; r < b.size(); ++r)
      QCOMPARE(a[r].mid(0, b[r].size()), b[r]);
    // The new record must show in the report's own formats, not in any format LibreOffice's
    // content brought in.
    QCOMPARE(added.value(0), QStringLiteral("05.05.2026"));
    QCOMPARE(added.value(1), QStringLiteral("04:04:28"));
    QCOMPARE(added.value(2), record.kind);
    QCOMPARE(added.value(6), record.resultUnit);
  }
}

void TestXlLibreOffice::newRecordBesideBuiltInDates() {
  // Dates and times under the built-in formats 14 and 21 (as Excel and xlwt write
  // them) show in the reader's locale: LibreOffice here shows them as "01/01/2026" and
  // "12:00:00 AM". A record added to such a file must not take those formats over.
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  const QString plain = dir_.filePath(QStringLiteral("built-in-plain.xls"));
  {
    auto app = XlEngine::CreateApplication();
    std::shared_ptr<XlWorkbook> book;
    auto sheet = XlReportFixture::LayOut(*app, &book);
    for (int i = 0; i < 2; ++i)
      XlReportFixture::WriteRow(*sheet, 2 + i, XlReportFixture::Sample(i));
    book->SaveAs(plain);
  }
  QFile in(plain);
  QVERIFY(in.open(QIODevice::ReadOnly));
  // Takes the workbook stream out of the compound file; the records are then rewritten directly
  // and wrapped again below.
  const QByteArray stream = XlCompound::WorkbookStream(in.readAll());
  // Filled from our FORMAT records: the date format code maps to 14 and any other code to 21.
  QHash<int, int> builtIn; // our format id -> the built-in one
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream))
    if (r.type == XlBiff::FORMAT)
      builtIn.insert(r.U16(0), r.String(2) == QLatin1String("dd.mm.yyyy") ? 14 : 21);
  QByteArray crafted;
  quint32 removed = 0;
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream)) {
    // Each record is copied as its header plus its body.
    QByteArray bytes = stream.mid(r.pos, XlBiff::kHeaderSize + r.size);
    if (r.type == XlBiff::FORMAT) {
      // FORMAT records are left out, and their bytes are counted so that later stream offsets can
      // be shifted.
      removed += quint32(bytes.size());
      continue;
    }
    if (r.type == XlBiff::XF && builtIn.contains(r.U16(2)))
      XlLittleEndian::Write16(bytes, XlBiff::kHeaderSize + 2, builtIn.value(r.U16(2)));
    if (r.type == XlBiff::BOUNDSHEET) // (every FORMAT record stands before the sheet list)
      XlLittleEndian::Write32(bytes, XlBiff::kHeaderSize, r.U32(0) - removed);
    crafted += bytes;
  }
  const QString path = dir_.filePath(QStringLiteral("built-in.xls"));
  {
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The rewritten stream is wrapped in a compound file again, since the engine and LibreOffice
    // open that, not a bare stream.
    out.write(XlWriter::CompoundFile(crafted));
  }
  auto app = XlEngine::CreateApplication();
  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  // Row 4 is just below the two records written above.
  XlReportFixture::WriteRow(*book->WorkSheets(1), 4, XlReportFixture::Sample(4));
  book->Save();
  const QStringList csv = Convert(path, kCsvAllSheets);
  QCOMPARE(csv.size(), 1);
  const QList<QStringList> rows = LibreOffice::ReadCsv(csv.first());
  // The heading row, the two records and the added one.
  QCOMPARE(rows.size(), 4);
  QCOMPARE(rows[3].value(0), QStringLiteral("05.05.2026"));
  // The added record must show in the report's own formats, not in the built-in ones its
  // neighbours use.
  QCOMPARE(rows[3].value(1), QStringLiteral("04:04:28"));
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestXlLibreOffice)
#include "tst_xllibreoffice.moc"
