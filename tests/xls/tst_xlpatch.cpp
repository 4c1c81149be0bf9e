// Saving a workbook that came from a file patches that file: what the program did
// not change stays byte for byte (the other sheets, the other streams of the
// compound file, the cells of a row around a changed one), strings and formats are
// appended without moving the file's own, and what cannot be patched safely is
// refused before anything is written.
#include "support/XlErrorText.h"
#include "support/XlReportFixture.h"
#include "xls/XlBiffPatch.h"
#include "xls/XlBiffRecord.h"
#include "xls/XlBiffRecords.h"
#include "xls/XlBookData.h"
#include "xls/XlCompound.h"
#include "xls/XlEngine.h"
#include "xls/XlWriter.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-memory.h>
#include <map>

// Qt Test cases for saving workbooks that were opened from a file. Helpers in the anonymous
// namespace take a BIFF workbook stream or a compound file apart, into sheets, records, globals or
// a path-to-bytes map, or build one up. Each test first has the engine write a workbook. Often it
// rewrites that stream into the layout other writers use, then opens it, changes cells and saves.
// It then compares streams, records and bytes before and after, and reopens the file to read
// values back. Every file goes into the shared temporary directory dir_, under a name of its own.
class TestXlPatch : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Qt Test calls init before each test function, so every test runs with the default locale set
  // to Russian; the expected texts below, such as dates written 02.02.2026, are given for that
  // locale.
  void init() { QLocale::setDefault(QLocale(QStringLiteral("ru_RU"))); }
  void unchangedWorkbookSavedAsIs();
  void otherSheetsAndStreamsKept();
  void cellsAroundChangedOnesKept();
  void stringsAppended();
  // Supplies the rows of formulasKeptAndGuarded; Qt Test runs that function once per row added
  // here.
  void formulasKeptAndGuarded_data();
  void formulasKeptAndGuarded();
  void indexesRebuilt();
  void dateFormatsAddedWhereMissing();
  void datesOf1904Workbook();
  void builtInDateFormatsNotReused();
  // Supplies the rows of refusedBeforeWriting: a damaged workbook stream, the error kind expected
  // and a fragment of its message.
  void refusedBeforeWriting_data();
  void refusedBeforeWriting();
  void unpatchableChangeLeavesFile();
  void damagedSources();

private:
  // Writes bytes to a file of this name in dir_ and returns its path; any failed or short write
  // aborts the run with qFatal.
  QString Write(const QString &name, const QByteArray &bytes);
  // Lives as long as the test object, so the files of all tests sit side by side in one directory
  // for the whole run.
  QTemporaryDir dir_;
};

namespace {

using namespace XlBiff;

// Record type of the merged range that formulasKeptAndGuarded puts after the window settings.
enum : quint16 { MERGEDCELLS = 0x00E5 };

// Reads the whole file; an unreadable one aborts the run instead of comparing as empty bytes.
QByteArray ReadFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    qFatal("cannot read %s", qPrintable(path));
  return f.readAll();
}

// One whole record, header and body, as AppendRecord lays it out.
QByteArray Record(quint16 type, const QByteArray &body) {
  QByteArray r;
  AppendRecord(r, type, body);
  return r;
}

// Two little-endian bytes, e.g. U16(164) gives a4 00; used to put record bodies together field by
// field.
QByteArray U16(int v) {
  QByteArray b;
  XlLittleEndian::Append16(b, v);
  return b;
}

// Streams and storages of a compound file by path ("Macros/VBA"), storages as
// "<storage>" followed by their class id.
std::map<QByteArray, QByteArray> Entries(const QByteArray &file) {
  // std::map keeps paths sorted, so two results compare equal only with the same paths, the same
  // bytes and the same class ids.
  std::map<QByteArray, QByteArray> out;
  // FALSE leaves the buffer to file, which is a reference that outlives input until the return.
  GsfInput *input = gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()),
                                         gsf_off_t(file.size()), FALSE);
  // Returns null when the bytes are no compound file, and that aborts the run.
  GsfInfile *ole = gsf_infile_msole_new(input, nullptr);
  if (!ole)
    qFatal("not a compound file");
  // A std::function so that the lambda can call itself for nested storages.
  std::function<void(GsfInfile *, const QByteArray &)> walk = [&](GsfInfile *dir,
                                                                  const QByteArray &prefix) {
    guint8 clsid[16] = {};
    // Each storage, the root included, gets an entry of its own holding its class id, so a lost or
    // changed id makes the maps differ.
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(dir), clsid);
    out[prefix + "<storage>"] = QByteArray(reinterpret_cast<const char *>(clsid), 16);
    for (int i = 0; i < gsf_infile_num_children(dir); ++i) {
      GsfInput *child = gsf_infile_child_by_index(dir, i);
      const QByteArray name = prefix + gsf_infile_name_by_index(dir, i);
      // libgsf gives -1 for a stream and 0 or more for a storage, so an empty storage is still
      // walked and recorded.
      if (gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
        walk(GSF_INFILE(child), name + "/");
      } else {
        // Reads the whole stream into a buffer of exactly its size.
        QByteArray bytes(qsizetype(gsf_input_size(child)), '\0');
        gsf_input_read(child, size_t(bytes.size()), reinterpret_cast<guint8 *>(bytes.data()));
        out[name] = bytes;
      }
      // gsf_infile_child_by_index hands over a reference, released once the child is done.
      g_object_unref(child);
    }
  };
  walk(ole, "");
  // The compound reader goes before the memory input it reads from.
  g_object_unref(ole);
  g_object_unref(input);
  return out;
}

// A compound file with the workbook stream and what other programs keep beside it:
// document properties and a macro storage with its class id.
QByteArray CompoundWithExtras(const QByteArray &workbook) {
  // Collects the compound file in memory; its bytes are copied out once the root is closed.
  GsfOutput *memory = gsf_output_memory_new();
  GsfOutfile *ole = gsf_outfile_msole_new(memory);
  // Writes one stream into a storage and closes it before releasing it.
  auto stream = [](GsfOutfile *dir, const char *name, const QByteArray &bytes) {
    GsfOutput *child = gsf_outfile_new_child(dir, name, FALSE);
    gsf_output_write(child, size_t(bytes.size()),
                     reinterpret_cast<const guint8 *>(bytes.constData()));
    gsf_output_close(child);
    g_object_unref(child);
  };
  stream(ole, "Workbook", workbook);
  // Filler contents of several sizes: 300 bytes is under the 4096-byte cutoff below which compound
  // files keep a stream in the mini stream, while 5000 and 9000 are over it, so both kinds of
  // sector must survive a patch.
  stream(ole, "\005SummaryInformation", QByteArray(300, '\x11'));
  stream(ole, "\005DocumentSummaryInformation", QByteArray(5000, '\x22'));
  // TRUE makes a storage rather than a stream.
  GsfOutput *macros = gsf_outfile_new_child(ole, "_VBA_PROJECT_CUR", TRUE);
  // A class id of distinct bytes, so that Entries shows whether a save keeps it.
  const guint8 clsid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(macros), clsid);
  stream(GSF_OUTFILE(macros), "VBA", QByteArray(9000, '\x33'));
  gsf_output_close(macros);
  g_object_unref(macros);
  // The root is closed before the bytes are taken, because the compound file's directory is
  // written on close.
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  // Copied before memory is released, since the bytes belong to it.
  QByteArray out(
      reinterpret_cast<const char *>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
      qsizetype(gsf_output_size(memory)));
  g_object_unref(memory);
  return out;
}

// The sheets' substreams of a workbook stream, in the order of its sheet list.
QList<QByteArray> Sheets(const QByteArray &stream) {
  // Each BOUNDSHEET starts with the stream offset of its sheet's BOF record, read here in
  // sheet-list order.
  std::vector<quint32> starts;
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream))
    if (r.type == BOUNDSHEET)
      starts.push_back(r.U32(0));
  // A sheet ends where the next sheet by offset begins, whatever the sheet-list order. E.g. starts
  // {900, 500} sort to {500, 900}: the sheet at 500 runs to 900, and the one at 900 runs to the
  // end of the stream.
  std::vector<quint32> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  QList<QByteArray> out;
  for (const quint32 s : starts) {
    const auto next = std::upper_bound(sorted.begin(), sorted.end(), s);
    const qsizetype end = next == sorted.end() ? stream.size() : qsizetype(*next);
    out << stream.mid(qsizetype(s), end - qsizetype(s));
  }
  return out;
}

// The records of a stream of these types, as bytes.
QList<QByteArray> RecordsOf(const QByteArray &stream, std::initializer_list<quint16> types) {
  // Each record is returned with its header, in stream order.
  QList<QByteArray> out;
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream))
    if (std::find(types.begin(), types.end(), r.type) != types.end())
      out << stream.mid(r.pos, kHeaderSize + r.size);
  return out;
}

// The workbook's globals as records, without the ones a patch may remake.
QList<QByteArray> KeptGlobals(const QByteArray &stream) {
  // Walks the records up to the first EOF, which ends the globals, so no sheet records are
  // included.
  QList<QByteArray> out;
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream)) {
    // The string table, its CONTINUE records and its index are skipped, since appending strings
    // rewrites them.
    if (r.type == SST || r.type == CONTINUE || r.type == EXTSST)
      continue;
    // Sheet offsets shift whenever the globals or an earlier sheet change size, so only the rest
    // of each BOUNDSHEET is compared.
    if (r.type == BOUNDSHEET)
      out << stream.mid(r.pos + kHeaderSize + 4, r.size - 4); // without the offset
    else
      out << stream.mid(r.pos, kHeaderSize + r.size);
    if (r.type == EOF_)
      break;
  }
  return out;
}

// Each INDEX record of the stream points at DBCELL records, each of those back at
// the first ROW record of its block; the count of INDEX records is returned, -1 when
// a pointer is wrong.
int CheckIndexes(const QByteArray &stream) {
  // The vector is never changed after Split, so the pointers kept in at stay valid.
  const std::vector<XlBiffRecord> records = XlBiffRecord::Split(stream);
  // Maps the stream offset of each record to the record, so that a pointer resolves only if it
  // hits a record's first byte.
  QHash<quint32, const XlBiffRecord *> at;
  for (const XlBiffRecord &r : records)
    at.insert(quint32(r.pos), &r);
  int indexes = 0;
  for (const XlBiffRecord &r : records) {
    if (r.type != INDEX)
      continue;
    ++indexes;
    // An INDEX body holds a reserved field, the first row, the row after the last, then at offset
    // 12 the offset of DEFCOLWIDTH, and from offset 16 one 4-byte DBCELL offset per block.
    const XlBiffRecord *defColWidth = at.value(r.U32(12));
    if (!defColWidth || defColWidth->type != DEFCOLWIDTH)
      return -1;
    for (int e = 16; e + 4 <= r.size; e += 4) {
      const XlBiffRecord *db = at.value(r.U32(e));
      if (!db || db->type != DBCELL)
        return -1;
      // A DBCELL starts with the distance back from itself to its block's first ROW record. E.g. a
      // DBCELL at 5000 holding 1200 must have a ROW at 3800.
      const XlBiffRecord *row = at.value(quint32(db->pos) - db->U32(0));
      if (!row || row->type != ROW)
        return -1;
    }
  }
  return indexes;
}

// A stream of ours as Excel would lay it out: an INDEX record at the top of every
// sheet and a DBCELL record after every block of rows (their pointers left zero).
QByteArray WithIndexes(const QByteArray &stream) {
  // Every record before the first worksheet BOF goes to the globals; each later record goes to the
  // sheet opened by the latest worksheet BOF.
  const std::vector<XlBiffRecord> records = XlBiffRecord::Split(stream);
  QByteArray globals;
  QList<QByteArray> sheets;
  std::vector<int> entries;
  int blocks = 0;
  quint16 previous = 0;
  for (const XlBiffRecord &r : records) {
    const QByteArray bytes = stream.mid(r.pos, kHeaderSize + r.size);
    // The BOF body's field at offset 2 holds the substream type; only worksheet BOFs start a sheet
    // here.
    if (r.type == BOF && r.U16(2) == kBofWorksheet) {
      sheets << QByteArray();
      blocks = 0;
    }
    if (sheets.isEmpty()) {
      // Notes where the offset field of each BOUNDSHEET body lies in globals, so it can be
      // rewritten once the sheets have grown.
      if (r.type == BOUNDSHEET)
        entries.push_back(int(globals.size()) + kHeaderSize);
      globals += bytes;
      continue;
    }
    // A block of rows ends where a ROW or WINDOW2 follows a cell record, so a DBCELL goes in
    // between; this rests on the writer putting each row's cells right after ROW records.
    if ((r.type == ROW || r.type == WINDOW2) &&
        (previous == NUMBER || previous == LABELSST || previous == BLANK)) {
      sheets.last() += Record(DBCELL, QByteArray(4, '\0'));
      ++blocks;
    }
    sheets.last() += bytes;
    previous = r.type;
    if (r.type == EOF_) {
      // The INDEX goes right after the BOF, whose body is 16 bytes, and needs one 4-byte entry per
      // DBCELL after its 16 fixed bytes.
      const qsizetype afterBof = kHeaderSize + 16;
      sheets.last().insert(afterBof, Record(INDEX, QByteArray(16 + 4 * blocks, '\0')));
    }
  }
  // The globals keep their size, so the first sheet starts right after them and each next one
  // after the previous. E.g. globals of 2000 bytes and sheets of 3000 and 1500 give offsets 2000
  // and 5000.
  quint32 pos = quint32(globals.size());
  for (int s = 0; s < sheets.size(); ++s) {
    XlLittleEndian::Write32(globals, entries[size_t(s)], pos);
    pos += quint32(sheets[s].size());
  }
  return globals + sheets.join();
}

// The fixture lays out the sheet and hands over the book; Sample(0) to Sample(rows - 1) go to rows
// 2 onwards.
std::shared_ptr<XlWorkbook> WriteReport(XlApplication &app, int rows) {
  std::shared_ptr<XlWorkbook> book;
  auto sheet = XlReportFixture::LayOut(app, &book);
  for (int i = 0; i < rows; ++i)
    XlReportFixture::WriteRow(*sheet, 2 + i, XlReportFixture::Sample(i));
  return book;
}

} // namespace

// Files go into dir_, so each test picks its own name to keep from overwriting another's.
QString TestXlPatch::Write(const QString &name, const QByteArray &bytes) {
  QString path = dir_.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
  return path;
}

void TestXlPatch::unchangedWorkbookSavedAsIs() {
  auto app = XlEngine::CreateApplication();
  const QString path = dir_.filePath(QStringLiteral("same.xls"));
  WriteReport(*app, 5)->SaveAs(path);
  const QByteArray before = ReadFile(path);
  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  // Saving with nothing changed must give the very same bytes.
  book->Save();
  QCOMPARE(ReadFile(path), before);

  // Rows added and saved twice: each save patches the file of the save before.
  auto sheet = book->WorkSheets(1);
  // The report already fills rows 2 to 6, so rows 7 and 8 are new, each written by a save of its
  // own.
  XlReportFixture::WriteRow(*sheet, 7, XlReportFixture::Sample(7));
  book->Save();
  XlReportFixture::WriteRow(*sheet, 8, XlReportFixture::Sample(8));
  book->Save();
  auto again = app->WorkBooks()->Open(path, 0, false, 1)->WorkSheets(1);
  QCOMPARE(again->LastRow(1, 7), 8);
  QCOMPARE(again->Cells(8, 7)->Value().ToText(), XlReportFixture::Sample(8).resultUnit);
  QCOMPARE(again->Cells(7, 1)->NumberFormat(), QStringLiteral("dd.mm.yyyy"));
  QCOMPARE(again->Cells(8, 2)->NumberFormat(), QStringLiteral("hh:mm:ss"));
  // Row 6 still holds Sample(4), since sample i went to row 2 + i.
  QCOMPARE(again->Cells(6, 3)->Value().ToText(), XlReportFixture::Sample(4).kind);
}

void TestXlPatch::otherSheetsAndStreamsKept() {
  // Three sheets; the file also holds document properties and a macro storage.
  auto app = XlEngine::CreateApplication();
  // Makes three sheets, so the changed sheet is followed by two untouched ones.
  app->SetSheetsInNewWorkbook(3);
  auto made = app->WorkBooks()->Add();
  for (int c = 1; c <= 7; ++c)
    made->WorkSheets(1)->Cells(1, c)->SetValue(XlReportFixture::Headings()[c - 1]);
  for (int i = 0; i < 40; ++i)
    XlReportFixture::WriteRow(*made->WorkSheets(1), 2 + i, XlReportFixture::Sample(i));
  for (int r = 1; r <= 50; ++r) {
    made->WorkSheets(2)->Cells(r, 1)->SetValue(QStringLiteral("Заметка %1").arg(r));
    made->WorkSheets(3)->Cells(r, 2)->SetValue(QString::number(r * 3));
  }
  const QString plain = dir_.filePath(QStringLiteral("plain.xls"));
  made->SaveAs(plain);
  // The engine's workbook stream, rewrapped with property streams and a macro storage beside it,
  // becomes the file to patch.
  const QByteArray original = CompoundWithExtras(XlCompound::WorkbookStream(ReadFile(plain)));
  const QString path = Write(QStringLiteral("extras.xls"), original);

  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  XlReportFixture::WriteRow(*book->WorkSheets(1), 42, XlReportFixture::Sample(1));
  book->WorkSheets(1)->Cells(42, 9)->SetValue(QStringLiteral("новый текст"));
  book->Save();
  const QByteArray saved = ReadFile(path);

  // Both files are mapped, then Workbook is taken out, so the rest must match whole.
  auto before = Entries(original), after = Entries(saved);
  QVERIFY(before.count("Workbook") && after.count("Workbook"));
  const QByteArray oldStream = before["Workbook"], newStream = after["Workbook"];
  before.erase("Workbook");
  after.erase("Workbook");
  QVERIFY(before == after); // every other stream and storage, class ids included
  QVERIFY(after.count("_VBA_PROJECT_CUR/VBA"));

  // The globals stay the same except the string table and sheet offsets, which a new string and a
  // grown sheet 1 change.
  QCOMPARE(KeptGlobals(newStream), KeptGlobals(oldStream));
  const QList<QByteArray> oldSheets = Sheets(oldStream), newSheets = Sheets(newStream);
  QCOMPARE(newSheets.size(), 3);
  QVERIFY(newSheets[0] != oldSheets[0]);
  QCOMPARE(newSheets[1], oldSheets[1]);
  QCOMPARE(newSheets[2], oldSheets[2]);
  // In the changed sheet the rows before stay as they were, record for record.
  const QList<QByteArray> oldCells = RecordsOf(oldSheets[0], {LABELSST, NUMBER, ROW});
  const QList<QByteArray> newCells = RecordsOf(newSheets[0], {LABELSST, NUMBER, ROW});
  // Row 42 is new: one ROW record plus eight cells, I42 among them, while every old record is
  // still there.
  QCOMPARE(newCells.size(), oldCells.size() + 1 + 8); // a ROW record and eight cells
  // The DIMENSIONS body after its header is compared whole, so the bounds written must take in row
  // 42 and column I.
  QCOMPARE(RecordsOf(newSheets[0], {DIMENSIONS}).first().mid(kHeaderSize),
           QByteArray::fromHex("000000002a00000000000900"
                               "0000"));

  auto sheet = app->WorkBooks()->Open(path, 0, false, 1)->WorkSheets(1);
  QCOMPARE(sheet->Cells(42, 9)->Value().ToText(), QStringLiteral("новый текст"));
  QCOMPARE(sheet->Cells(42, 1)->Value().ToText(), QStringLiteral("02.02.2026"));
  // Row 41 holds Sample(39), which shows that old rows are still readable next to the new one.
  QCOMPARE(sheet->Cells(41, 3)->Value().ToText(), XlReportFixture::Sample(39).kind);
}

void TestXlPatch::cellsAroundChangedOnesKept() {
  // Row 1 holds A1:E1 as one MULRK (1..5), row 2 A2:C2 as one MULBLANK: the forms
  // other writers use for runs of cells.
  auto app = XlEngine::CreateApplication();
  // With one sheet, it is the last thing in the stream.
  app->SetSheetsInNewWorkbook(1); // the one sheet, at the end of the stream
  auto made = app->WorkBooks()->Add();
  auto s = made->WorkSheets(1);
  for (int c = 1; c <= 5; ++c)
    s->Cells(1, c)->SetValue(QString::number(c));
  s->Cells(2, 1)->SetValue(QStringLiteral("x"));
  const QString plain = dir_.filePath(QStringLiteral("runs-plain.xls"));
  made->SaveAs(plain);
  QByteArray stream = XlCompound::WorkbookStream(ReadFile(plain));
  QByteArray rebuilt;
  bool runsDone = false;
  // Cells of the first two rows (a zero-based row index of 0 or 1) are dropped. At the first one,
  // a MULRK and a MULBLANK are put in their place, once.
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream)) {
    const bool cell = r.type == NUMBER || r.type == LABELSST;
    if (cell && r.U16(0) <= 1) {
      if (!runsDone) {
        // MULRK body: row 0, first column 0, then an XF index and an RK value per cell, then the
        // last column.
        QByteArray mulrk = U16(0) + U16(0);
        for (int c = 0; c < 5; ++c) {
          mulrk += U16(15);
          // An RK integer is the value shifted left by two with bit 1 set, e.g. 3 gives 0x0E.
          XlLittleEndian::Append32(mulrk, quint32(c + 1) << 2 | 2); // RK: an integer
        }
        // Last column index 4, so the run covers A1:E1.
        mulrk += U16(4);
        rebuilt += Record(MULRK, mulrk);
        // Row 1, first column 0, three XF indexes and last column 2: a blank run over A2:C2,
        // replacing A2's text.
        rebuilt += Record(MULBLANK, U16(1) + U16(0) + U16(15) + U16(15) + U16(15) + U16(2));
        runsDone = true;
      }
      continue;
    }
    rebuilt += stream.mid(r.pos, kHeaderSize + r.size);
  }
  const QString path = Write(QStringLiteral("runs.xls"), XlWriter::CompoundFile(rebuilt));
  {
    auto sheet = app->WorkBooks()->Open(path, 0, false, 1)->WorkSheets(1);
    // D1 reads back as 4, which shows that the crafted MULRK is read before anything is patched.
    QCOMPARE(sheet->Cells(1, 4)->Value().ToNumber(), 4.0);
  }

  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  auto sheet = book->WorkSheets(1);
  // C1 falls inside the MULRK, G1 lies past it, and B2 falls inside the MULBLANK, so both runs
  // must be split around the cells written.
  sheet->Cells(1, 3)->SetValue(QStringLiteral("три"));
  sheet->Cells(1, 7)->SetValue(QStringLiteral("7"));
  sheet->Cells(2, 2)->SetValue(QStringLiteral("8"));
  book->Save();

  const QByteArray saved = Sheets(XlCompound::WorkbookStream(ReadFile(path))).first();
  // What is left on either side of C1 stays a MULRK, while a single blank cell is written as
  // BLANK.
  QCOMPARE(RecordsOf(saved, {MULRK}).size(), 2);    // A1:B1 and D1:E1
  QCOMPARE(RecordsOf(saved, {MULBLANK}).size(), 0); // A2 and C2 alone
  QCOMPARE(RecordsOf(saved, {BLANK}).size(), 2);
  auto again = app->WorkBooks()->Open(path, 0, false, 1)->WorkSheets(1);
  const QStringList row1{"1", "2", "три", "4", "5", "", "7"};
  for (int c = 1; c <= 7; ++c)
    QCOMPARE(again->Cells(1, c)->Value().ToText(), row1[c - 1]);
  QCOMPARE(again->Cells(2, 2)->Value().ToNumber(), 8.0);
  const QByteArray row = RecordsOf(saved, {ROW}).first().mid(kHeaderSize);
  // The ROW body's field at offset 4 is the column after the row's last cell: G is index 6, so 7.
  QCOMPARE(XlLittleEndian::Read16(row, 4), 7); // the row's cells now reach column G
}

void TestXlPatch::stringsAppended() {
  // A string table over several records; new texts go after it, old cells keep theirs.
  auto app = XlEngine::CreateApplication();
  app->SetSheetsInNewWorkbook(2);
  auto made = app->WorkBooks()->Add();
  // Text i goes to sheet 1 + i % 2, row 1 + i / 2, repeated 1 + i % 5 times. E.g. i = 1199 lands
  // in sheet 2, row 600, five times over, as checked below.
  for (int i = 0; i < 1200; ++i)
    made->WorkSheets(1 + i % 2)
        ->Cells(1 + i / 2, 1)
        ->SetValue(QStringLiteral("Строка %1 ").arg(i).repeated(1 + i % 5));
  const QString path = dir_.filePath(QStringLiteral("strings.xls"));
  made->SaveAs(path);
  const QByteArray oldStream = XlCompound::WorkbookStream(ReadFile(path));

  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  book->WorkSheets(1)->Cells(700, 2)->SetValue(QStringLiteral("Новая строка"));
  // Already in the table, so only the other two texts are added; the SST's unique count at offset
  // 4 becomes 1202.
  book->WorkSheets(1)->Cells(701, 2)->SetValue(QStringLiteral("Строка 0 ")); // one it has
  // An 8000-character text, read back whole below.
  book->WorkSheets(1)->Cells(702, 2)->SetValue(QStringLiteral("Long ").repeated(1600));
  book->Save();
  const QByteArray newStream = XlCompound::WorkbookStream(ReadFile(path));
  // Sheet 2 is untouched and byte for byte the same, which shows that its string indexes still
  // point at the same texts.
  QCOMPARE(Sheets(newStream)[1], Sheets(oldStream)[1]); // its cells' string numbers hold

  // Every bucket of the string table's index points at the start of a string.
  const std::vector<XlBiffRecord> records = XlBiffRecord::Split(newStream);
  const auto ext = std::find_if(records.begin(), records.end(),
                                [](const XlBiffRecord &r) { return r.type == EXTSST; });
  QVERIFY(ext != records.end());
  const auto sst = std::find_if(records.begin(), records.end(),
                                [](const XlBiffRecord &r) { return r.type == SST; });
  QCOMPARE(sst->U32(4), 1200u + 2u);
  QVERIFY((ext - sst) > 3); // split over CONTINUE records
  // After a 2-byte field, each EXTSST bucket is 8 bytes: the string's stream offset, its offset
  // within its record, and a reserved field.
  for (int e = 2; e + 8 <= ext->size; e += 8) {
    const quint32 pos = ext->U32(e);
    const int inRecord = ext->U16(e + 4);
    const auto holder = std::find_if(records.begin(), records.end(), [&](const XlBiffRecord &r) {
      // The record holding the bucket is the one whose start plus the offset within it gives the
      // stream offset.
      return quint32(r.pos + inRecord) == pos;
    });
    QVERIFY2(holder != records.end() && (holder->type == SST || holder->type == CONTINUE),
             qPrintable(QStringLiteral("bucket at %1").arg(pos)));
  }
  auto again = app->WorkBooks()->Open(path, 0, false, 1);
  QCOMPARE(again->WorkSheets(1)->Cells(700, 2)->Value().ToText(), QStringLiteral("Новая строка"));
  QCOMPARE(again->WorkSheets(1)->Cells(702, 2)->Value().ToText().size(), 8000);
  QCOMPARE(again->WorkSheets(2)->Cells(600, 1)->Value().ToText(),
           QStringLiteral("Строка 1199 ").repeated(5));
  QCOMPARE(again->WorkSheets(1)->Cells(1, 1)->Value().ToText(), QStringLiteral("Строка 0 "));
}

void TestXlPatch::indexesRebuilt() {
  // Two sheets of 100 rows, each with its row index; each save rebuilds the index of
  // the sheet it changes and moves the other's with its sheet.
  auto app = XlEngine::CreateApplication();
  app->SetSheetsInNewWorkbook(2);
  auto made = app->WorkBooks()->Add();
  for (int s = 1; s <= 2; ++s)
    for (int i = 0; i < 100; ++i)
      XlReportFixture::WriteRow(*made->WorkSheets(s), 1 + i, XlReportFixture::Sample(i));
  const QString plain = dir_.filePath(QStringLiteral("indexes-plain.xls"));
  made->SaveAs(plain);
  // Every INDEX and DBCELL pointer starts out zero; -1 from CheckIndexes confirms that none of
  // them is right yet.
  const QByteArray stream = WithIndexes(XlCompound::WorkbookStream(ReadFile(plain)));
  const QString path = Write(QStringLiteral("indexes.xls"), XlWriter::CompoundFile(stream));
  QCOMPARE(CheckIndexes(stream), -1); // zero pointers

  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  XlReportFixture::WriteRow(*book->WorkSheets(2), 101, XlReportFixture::Sample(5));
  // The first save changes only sheet 2; the second changes only sheet 1, so each index is rebuilt
  // once and moved once.
  book->Save();
  auto again = app->WorkBooks()->Open(path, 0, false, 1);
  // Row 40 already holds a row, so this write goes over it.
  XlReportFixture::WriteRow(*again->WorkSheets(1), 40, XlReportFixture::Sample(6)); // over a row
  XlReportFixture::WriteRow(*again->WorkSheets(1), 150, XlReportFixture::Sample(7));
  again->Save();

  const QByteArray saved = XlCompound::WorkbookStream(ReadFile(path));
  // 2 means both sheets' INDEX, DBCELL and ROW pointers now all hit the right records.
  QCOMPARE(CheckIndexes(saved), 2);
  const std::vector<XlBiffRecord> records = XlBiffRecord::Split(saved);
  const auto index = std::find_if(records.begin(), records.end(),
                                  [](const XlBiffRecord &r) { return r.type == INDEX; });
  QCOMPARE(index->U32(4), 0u);         // first row
  QCOMPARE(index->U32(8), 150u);       // after the last
  // Rows 1 to 100 and 150 fall into the 32-row blocks 1-32, 33-64, 65-96, 97-128 and 129-160; the
  // last of these holds only row 150, so there are five DBCELL entries.
  QCOMPARE((index->size - 16) / 4, 5); // blocks of rows 1-32, ..., 129-150

  auto sheet = app->WorkBooks()->Open(path, 0, false, 1)->WorkSheets(1);
  QCOMPARE(sheet->Cells(40, 3)->Value().ToText(), XlReportFixture::Sample(6).kind);
  QCOMPARE(sheet->Cells(150, 7)->Value().ToText(), XlReportFixture::Sample(7).resultUnit);
  QCOMPARE(sheet->Cells(100, 7)->Value().ToText(), XlReportFixture::Sample(99).resultUnit);
}

void TestXlPatch::dateFormatsAddedWhereMissing() {
  // A workbook with texts only has no date or time format: the record's date and
  // time get number formats of their own, appended with new cell formats; the
  // built-in date formats (whose look depends on the reader's locale) are not used.
  auto app = XlEngine::CreateApplication();
  app->SetSheetsInNewWorkbook(1);
  auto made = app->WorkBooks()->Add();
  for (int c = 1; c <= 7; ++c)
    made->WorkSheets(1)->Cells(1, c)->SetValue(XlReportFixture::Headings()[c - 1]);
  const QString path = dir_.filePath(QStringLiteral("no-dates.xls"));
  made->SaveAs(path);
  const QByteArray oldStream = XlCompound::WorkbookStream(ReadFile(path));
  // A workbook of texts alone is written with no FORMAT record at all.
  QCOMPARE(RecordsOf(oldStream, {FORMAT}).size(), 0);

  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  XlReportFixture::WriteRow(*book->WorkSheets(1), 2, XlReportFixture::Sample(2));
  XlReportFixture::WriteRow(*book->WorkSheets(1), 3, XlReportFixture::Sample(3));
  book->Save();
  const QByteArray newStream = XlCompound::WorkbookStream(ReadFile(path));

  const QList<QByteArray> formats = RecordsOf(newStream, {FORMAT});
  QCOMPARE(formats.size(), 2);
  // FORMAT body: format id, character count, a flags byte of 0 for 8-bit characters, then the
  // text; new ids start at 164, the first id left to formats of the file's own.
  QCOMPARE(formats[0].mid(kHeaderSize), U16(164) + U16(10) + QByteArray(1, '\0') + "dd.mm.yyyy");
  QCOMPARE(formats[1].mid(kHeaderSize), U16(165) + U16(8) + QByteArray(1, '\0') + "hh:mm:ss");
  const QList<QByteArray> oldXfs = RecordsOf(oldStream, {XF}), newXfs = RecordsOf(newStream, {XF});
  // The old XF records stay in front, in order, so cells that already point at them keep their
  // look.
  QCOMPARE(newXfs.mid(0, oldXfs.size()), oldXfs);
  QCOMPARE(newXfs.size(), oldXfs.size() + 2);
  // An XF body has its number format id at offset 2; the last new XF uses the time format, 165.
  QCOMPARE(XlLittleEndian::Read16(newXfs.last(), kHeaderSize + 2), 165);

  auto sheet = app->WorkBooks()->Open(path, 0, false, 1)->WorkSheets(1);
  QCOMPARE(sheet->Cells(3, 1)->NumberFormat(), QStringLiteral("dd.mm.yyyy"));
  QCOMPARE(sheet->Cells(2, 2)->NumberFormat(), QStringLiteral("hh:mm:ss"));
  QCOMPARE(sheet->Cells(3, 1)->Value().ToText(), QStringLiteral("04.04.2026"));
}

void TestXlPatch::datesOf1904Workbook() {
  // A workbook counting days from 1904 gets the new date in its own count.
  auto app = XlEngine::CreateApplication();
  const QString plain = dir_.filePath(QStringLiteral("1900.xls"));
  WriteReport(*app, 2)->SaveAs(plain);
  QByteArray stream = XlCompound::WorkbookStream(ReadFile(plain));
  // Setting the DATEMODE body to 1 turns the source into a workbook counting days from 1904.
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream))
    if (r.type == DATEMODE)
      XlLittleEndian::Write16(stream, r.pos + kHeaderSize, 1);
  const QString path = Write(QStringLiteral("1904.xls"), XlWriter::CompoundFile(stream));

  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  XlReportFixture::WriteRow(*book->WorkSheets(1), 4, XlReportFixture::Sample(4));
  book->Save();
  const QByteArray sheet = Sheets(XlCompound::WorkbookStream(ReadFile(path))).first();
  double stored = 0;
  for (const XlBiffRecord &r : XlBiffRecord::Split(sheet))
    if (r.type == NUMBER && r.U16(0) == 3 && r.U16(2) == 0)
      std::memcpy(&stored, r.body + 6, 8);
  // The 1904 count is 1462 days behind the 1900 one for the same date.
  QCOMPARE(stored, XlValue::SerialFromDate(QDate(2026, 5, 5)) - 1462);
  auto again = app->WorkBooks()->Open(path, 0, false, 1)->WorkSheets(1);
  QCOMPARE(again->Cells(4, 1)->Value().ToText(), QStringLiteral("05.05.2026"));
}

void TestXlPatch::formulasKeptAndGuarded_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("column");
  QTest::addColumn<bool>("refused");
  QTest::newRow("beside the formulas") << 6 << 3 << false;
  QTest::newRow("below them") << 7 << 1 << false;
  QTest::newRow("over the shared formula's first cell") << 6 << 1 << true;
  QTest::newRow("over a cell sharing it") << 6 << 2 << true;
}

void TestXlPatch::formulasKeptAndGuarded() {
  // Row 6 holds A6:B6 sharing one formula (=7, its record after A6's), and the sheet
  // merges C1:D1 after its window settings: kept byte for byte around new cells; a
  // shared formula's cells cannot be written over alone.
  QFETCH(int, row);
  QFETCH(int, column);
  QFETCH(bool, refused);
  auto app = XlEngine::CreateApplication();
  const QString plain = dir_.filePath(QStringLiteral("formulas-plain.xls"));
  WriteReport(*app, 2)->SaveAs(plain);
  const QByteArray stream = XlCompound::WorkbookStream(ReadFile(plain));
  // A FORMULA record in row 6 (index 5), column c, XF 15, with a cached result of 7.
  auto formula = [](int c) {
    QByteArray body = U16(5) + U16(c) + U16(15);
    XlLittleEndian::AppendDouble(body, 7.0);
    body += U16(0x0008) + QByteArray(4, '\0') + U16(5) + QByteArray(1, '\x01') + U16(5) + U16(0);
    return Record(FORMULA, body);
  };
  const QByteArray shared = Record(SHRFMLA, U16(5) + U16(5) + QByteArray("\x00\x01\x00\x02", 4) +
                                                U16(3) + QByteArray("\x1e\x07\x00", 3));
  // A6's FORMULA, then the SHRFMLA, then B6's FORMULA.
  const QByteArray formulas = formula(0) + shared + formula(1);
  const QByteArray merged = Record(MERGEDCELLS, U16(1) + U16(0) + U16(0) + U16(2) + U16(3));
  QByteArray crafted;
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream)) {
    const QByteArray bytes = stream.mid(r.pos, kHeaderSize + r.size);
    // The formulas go just before WINDOW2 and the merge just after it.
    crafted += r.type == WINDOW2 ? formulas + bytes + merged : bytes;
  }
  const QString path = Write(QStringLiteral("formulas.xls"), XlWriter::CompoundFile(crafted));

  const QByteArray before = ReadFile(path);
  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  book->WorkSheets(1)->Cells(row, column)->SetValue(QStringLiteral("9"));
  // Writing over either cell of the shared formula must throw before anything is written, so the
  // file keeps its bytes.
  if (refused) {
    QVERIFY_THROWS_EXCEPTION(XlError, book->Save());
    QCOMPARE(ReadFile(path), before);
    return;
  }
  book->Save();
  const QByteArray saved = Sheets(XlCompound::WorkbookStream(ReadFile(path))).first();
  QVERIFY(saved.contains(formulas));
  QVERIFY(saved.contains(merged));
  const std::vector<XlBiffRecord> records = XlBiffRecord::Split(saved);
  // The merge must still come after WINDOW2, as the third-to-last and second-to-last records of
  // the sheet.
  QCOMPARE(records[records.size() - 3].type, WINDOW2);
  QCOMPARE(records[records.size() - 2].type, MERGEDCELLS);
  auto again = app->WorkBooks()->Open(path, 0, false, 1)->WorkSheets(1);
  QCOMPARE(again->Cells(row, column)->Value().ToNumber(), 9.0);
}

void TestXlPatch::builtInDateFormatsNotReused() {
  // Dates and times under the built-in formats 14 and 21, as Excel and xlwt write
  // them: those show the reader's locale ("12/12/2026" in an English one), so a new
  // date gets a number format of its own, "dd.mm.yyyy", however the old ones read.
  auto app = XlEngine::CreateApplication();
  const QString plain = dir_.filePath(QStringLiteral("ours.xls"));
  WriteReport(*app, 2)->SaveAs(plain);
  const QByteArray stream = XlCompound::WorkbookStream(ReadFile(plain));
  QHash<int, int> builtIn; // our format id -> the built-in one
  // A FORMAT body has the id, then the text; our date code is mapped to 14 and the other format to
  // 21.
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream))
    if (r.type == FORMAT)
      builtIn.insert(r.U16(0), r.String(2) == QLatin1String("dd.mm.yyyy") ? 14 : 21);
  QCOMPARE(builtIn.size(), 2);
  QByteArray crafted;
  int removed = 0;
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream)) {
    QByteArray bytes = stream.mid(r.pos, kHeaderSize + r.size);
    if (r.type == FORMAT) {
      // The size of every removed FORMAT is summed, so that the sheet offsets can be moved back by
      // as much.
      removed += int(bytes.size());
      continue;
    }
    // XFs that used our format ids now use the built-in ones.
    if (r.type == XF && builtIn.contains(r.U16(2)))
      XlLittleEndian::Write16(bytes, kHeaderSize + 2, builtIn.value(r.U16(2)));
    if (r.type == BOUNDSHEET) // (every FORMAT record stands before the sheet list)
      XlLittleEndian::Write32(bytes, kHeaderSize, r.U32(0) - quint32(removed));
    crafted += bytes;
  }
  const QString path = Write(QStringLiteral("built-in.xls"), XlWriter::CompoundFile(crafted));

  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  QCOMPARE(book->WorkSheets(1)->Cells(2, 1)->NumberFormat(), QStringLiteral("dd.mm.yyyy"));
  XlReportFixture::WriteRow(*book->WorkSheets(1), 4, XlReportFixture::Sample(4));
  book->Save();
  const QByteArray saved = XlCompound::WorkbookStream(ReadFile(path));
  QHash<int, QString> codes;
  std::vector<int> xfFormats;
  int dateXf = -1, timeXf = -1;
  for (const XlBiffRecord &r : XlBiffRecord::Split(saved)) {
    if (r.type == FORMAT)
      codes.insert(r.U16(0), r.String(2));
    if (r.type == XF)
      xfFormats.push_back(r.U16(2));
    // A NUMBER body has the XF index at offset 4; A4 holds the new date and B4 the new time.
    if (r.type == NUMBER && r.U16(0) == 3 && r.U16(2) == 0)
      dateXf = r.U16(4);
    if (r.type == NUMBER && r.U16(0) == 3 && r.U16(2) == 1)
      timeXf = r.U16(4);
  }
  QVERIFY(dateXf >= 0 && timeXf >= 0);
  // XF records are counted in stream order, so a cell's XF index is also the position of its
  // format id in xfFormats.
  QCOMPARE(codes.value(xfFormats[size_t(dateXf)]), QStringLiteral("dd.mm.yyyy"));
  QCOMPARE(codes.value(xfFormats[size_t(timeXf)]), QStringLiteral("hh:mm:ss"));
  // An id of 164 or more is one of the file's own, so neither 14 nor 21 was used for the new date.
  QVERIFY(xfFormats[size_t(dateXf)] >= 164);
}

void TestXlPatch::refusedBeforeWriting_data() {
  QTest::addColumn<QByteArray>("stream");
  QTest::addColumn<XlErrorKind>("kind");
  QTest::addColumn<QString>("message");
  auto app = XlEngine::CreateApplication();
  const QString path = dir_.filePath(QStringLiteral("refused.xls"));
  WriteReport(*app, 3)->SaveAs(path);
  const QByteArray stream = XlCompound::WorkbookStream(ReadFile(path));
  // The workbook BOF is the first record, its header plus a 16-byte body.
  const int afterBof = kHeaderSize + 16;

  QByteArray encrypted = stream;
  // A FILEPASS record right after the BOF marks the stream as encrypted.
  encrypted.insert(afterBof, Record(FILEPASS, QByteArray(54, '\x01')));
  QByteArray older = stream;
  // Sets the BOF version field to 0x0500, the value of BIFF5.
  XlLittleEndian::Write16(older, kHeaderSize, 0x0500);
  // Cutting the last 7 bytes leaves a stream that ends in the middle of a record.
  QByteArray cut = stream.left(stream.size() - 7);

  QTest::newRow("encrypted") << encrypted << XlErrorKind::Encrypted << QStringLiteral("паролем");
  QTest::newRow("Excel 95") << older << XlErrorKind::Unsupported << QStringLiteral("старее");
  QTest::newRow("truncated") << cut << XlErrorKind::Format << QStringLiteral("повреждён");
}

void TestXlPatch::refusedBeforeWriting() {
  QFETCH(QByteArray, stream);
  QFETCH(XlErrorKind, kind);
  QFETCH(QString, message);
  // Built without the engine, so the patch logic meets the damaged source directly; the one cell
  // change means FileBytes cannot just return the source as it is.
  XlBookData book;
  book.AddSheet(QStringLiteral("Результат измерений"));
  book.SetSource(XlWriter::CompoundFile(stream));
  book.SetCellValue(1, 9, 1, XlValue::Number(1));
  try {
    XlWriter::FileBytes(book);
    QFAIL("saved");
  } catch (const XlError &e) {
    QCOMPARE(e.Kind(), kind);
    QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    // Every refusal except a damaged format also carries this further fragment in its message.
    QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("без потерь")) ||
                 kind == XlErrorKind::Format,
             e.what());
  }
}

void TestXlPatch::unpatchableChangeLeavesFile() {
  auto app = XlEngine::CreateApplication();
  const QString path = dir_.filePath(QStringLiteral("renamed.xls"));
  WriteReport(*app, 3)->SaveAs(path);
  const QByteArray before = ReadFile(path);
  auto book = app->WorkBooks()->Open(path, 0, false, 1);
  XlReportFixture::WriteRow(*book->WorkSheets(1), 5, XlReportFixture::Sample(5));
  // A renamed sheet cannot be patched, so the save must fail even with a row added before it.
  book->WorkSheets(1)->SetName(QStringLiteral("Другое имя"));
  try {
    book->Save();
    QFAIL("saved");
  } catch (const XlError &e) {
    QCOMPARE(e.Kind(), XlErrorKind::Unsupported);
    QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("переименован")), e.what());
  }
  QCOMPARE(ReadFile(path), before);
  // Only renamed.xls matches the pattern, so no temporary or partial file is left behind after the
  // refusal.
  QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral("renamed.xls*")}).size(), 1);
}

void TestXlPatch::damagedSources() {
  // A source damaged anywhere (a few bytes of its workbook stream changed) is patched
  // or refused with an XlError: never a crash or a read outside it. The seed is
  // printed; R7310_FUZZ_SEED replays a run.
  auto app = XlEngine::CreateApplication();
  app->SetSheetsInNewWorkbook(2);
  auto made = app->WorkBooks()->Add();
  for (int i = 0; i < 70; ++i) {
    XlReportFixture::WriteRow(*made->WorkSheets(1), 1 + i, XlReportFixture::Sample(i));
    made->WorkSheets(2)->Cells(1 + i, 2)->SetValue(QStringLiteral("Текст %1 ").repeated(1 + i));
  }
  const QString path = dir_.filePath(QStringLiteral("fuzz.xls"));
  made->SaveAs(path);
  // The sheets carry INDEX and DBCELL records with zero pointers, so the rebuilding of indexes is
  // also run on damaged input.
  const QByteArray stream = WithIndexes(XlCompound::WorkbookStream(ReadFile(path)));
  // R7310_FUZZ_SEED replays a run; without it a fresh seed is drawn and printed.
  const quint32 seed = qEnvironmentVariableIsSet("R7310_FUZZ_SEED")
                           ? qEnvironmentVariable("R7310_FUZZ_SEED").toUInt()
                           : QRandomGenerator::global()->generate();
  qInfo("damaged sources: seed %u", seed);
  QRandomGenerator random(seed);
  int patched = 0;
  for (int copy = 0; copy < 400; ++copy) {
    QByteArray damaged = stream;
    // One to four bytes, at random positions, get random values.
    for (int n = 1 + int(random.bounded(4)); n > 0; --n)
      damaged[qsizetype(random.bounded(quint32(damaged.size())))] = char(random.bounded(256));
    XlBookData book;
    book.AddSheet(QStringLiteral("Лист1"));
    book.AddSheet(QStringLiteral("Лист2"));
    book.SetSource(XlWriter::CompoundFile(damaged));
    // Rows run up to 80, beyond the 70 that were written, so new rows are tried as well as old
    // ones.
    const int row = 1 + int(random.bounded(80));
    book.SetCellValue(1 + int(random.bounded(2)), row, 1 + int(random.bounded(8)),
                      random.bounded(2) ? XlValue::Text(QStringLiteral("новое"))
                                        : XlValue::Number(row));
    try {
      XlWriter::FileBytes(book);
      // Counts the copies that could be patched; a refusal has to come as XlError, since anything
      // else thrown fails the test.
      ++patched;
    } catch (const XlError &) {
      // refused: fine
    }
  }
  // At least one copy out of 400 must be patched, so that the run does not pass by refusing
  // everything.
  QVERIFY2(patched > 0, qPrintable(QStringLiteral("seed %1").arg(seed)));
}

// Builds main for the test without a GUI application object.
QTEST_GUILESS_MAIN(TestXlPatch)
#include "tst_xlpatch.moc"
