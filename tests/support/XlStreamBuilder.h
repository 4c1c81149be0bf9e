#pragma once
// Workbook streams put together record by record, the way other programs write them
// and our writer never does: shared strings with formatting runs and phonetic data,
// split over continuation records wherever a chosen record size falls; chart and
// hidden sheets; formula results; cells far out on the sheet; the 1904 date system.
#include <QByteArray>
#include <QString>
#include <vector>

class XlStreamBuilder {
public:
  // A text as the file carries it: two bytes per character or one (then every
  // character must fit a byte), with formatting runs and phonetic data to skip.
  struct Text {
    QString text;
    bool wide = false;
    int runs = 0;                // formatting runs (four bytes each)
    int phoneticBytes = 0;       // phonetic data after the runs
    bool wideAfterSplit = false; // characters after a split continue two bytes wide
  };
  enum class SheetKind { Worksheet, Chart, Macro };

  // The most a record body holds before a text goes on in a continuation record
  // (the format allows 8,224; smaller values put splits everywhere).
  void SetRecordLimit(int bytes) { limit_ = bytes; }
  void SetDates1904(bool on) { dates1904_ = on; }
  // A number format and a cell format using it (with a horizontal alignment, 0 general,
  // 1 left, 2 centre, 3 right); returns the cell format's number.
  void AddFormat(int id, const QString &code);
  int AddXf(int formatId, int alignment = 0);
  // A shared string; returns its number.
  int AddString(const Text &text);
  int AddSheet(const QString &name, SheetKind kind = SheetKind::Worksheet, bool hidden = false);

  // A record among the workbook's own, before the sheet list (where damaged files
  // carry cells now and then).
  void GlobalsRecord(quint16 type, const QByteArray &body) {
    globalsRecords_ += MakeRecord(type, body);
  }
  // Records of sheet `sheet` (from 0), in order.
  void Record(int sheet, quint16 type, const QByteArray &body);
  void Number(int sheet, int row, int column, double value, int xf = 15);
  void Rk(int sheet, int row, int column, quint32 rk, int xf = 15);
  void LabelSst(int sheet, int row, int column, int string, int xf = 15);
  void Label(int sheet, int row, int column, const Text &text, int xf = 15);
  void BoolErr(int sheet, int row, int column, int value, bool error, int xf = 15);
  // A formula cell whose last result is a number or, for a text, one that follows in a
  // STRING record (split like the shared strings).
  void FormulaNumber(int sheet, int row, int column, double value, int xf = 15);
  void FormulaText(int sheet, int row, int column, const Text &text, int xf = 15);
  // A column range's width (1/256 character) and cell format.
  void ColumnInfo(int sheet, int first, int last, int storedWidth, int xf = 15);

  QByteArray Stream() const;
  // The stream in a compound file, as a file's bytes.
  QByteArray File() const;

  // A record, header and body.
  static QByteArray MakeRecord(quint16 type, const QByteArray &body);

private:
  struct Sheet {
    QString name;
    SheetKind kind;
    bool hidden;
    QByteArray records;
  };
  // The pieces of a text: raw bytes may be split anywhere; characters only between
  // characters, and the next record then starts with a flags byte.
  struct Piece {
    bool chars;
    QByteArray bytes;
    bool wide;
    bool wideAfterSplit;
    QString text;
  };
  static std::vector<Piece> Pieces(const Text &text, bool withRuns);
  QByteArray Continued(quint16 type, const QByteArray &head, const std::vector<Piece> &p) const;

  int limit_ = 8224;
  bool dates1904_ = false;
  std::vector<std::pair<int, QString>> formats_;
  std::vector<std::pair<int, int>> xfs_;
  std::vector<Text> strings_;
  int stringUses_ = 0;
  std::vector<Sheet> sheets_;
  QByteArray globalsRecords_;
};
