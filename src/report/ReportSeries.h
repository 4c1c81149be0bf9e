#pragma once
// The report's readings as points in time, for the chart, the statistics and the
// CSV export. A record row is read leniently, as people may have edited the file:
// dates and times as numbers or as texts, values as numbers or as texts with
// either decimal separator; a row that still says nothing certain (text in a value
// column, an empty date, a unit the program does not know, "Error") is skipped
// and counted, never guessed at.
//
// ReportSeries follows a workbook's change signals. A record's cells are written
// one by one, so the rows written since the last look are read together at the
// next turn of the event loop: appended rows cost one row each; a row that had
// been read before and changes makes everything be read again.
#include "link/MeasurementRecord.h"
#include "report/ReportStats.h"
#include "xls/XlBookData.h"

#include <QDate>
#include <QObject>
#include <QStringView>
#include <QTime>
#include <QTimer>
#include <array>
#include <limits>
#include <memory>
#include <vector>

// Resistances (R and R+L) in ohms, voltages (U) in volts.
enum class ValueGroup : quint8 { Resistance = 0, Voltage = 1 };
constexpr int kValueGroups = 2;

// One reading of the report.
struct ReportPoint {
  int row = 0; // the sheet's row, from 1
  MeasureKind kind = MeasureKind::R;
  double value = 0; // ohms or volts
  qint64 msecs = 0; // the record's local date and time as ms since the epoch
};

// What one record row says.
struct ReportRow {
  enum class State : quint8 { Blank, Skipped, Point };
  State state = State::Blank; // Blank: no cell holds anything
  // Columns 1 and 2.
  bool hasTime = false;
  QDate date;
  QTime time;
  // Columns 3, 6 and 7: the kind and the result converted to ohms or volts.
  bool hasValue = false;
  MeasureKind kind = MeasureKind::R;
  double value = 0;
};

namespace ReportRows {

// Reads one row of the sheet (rows from 1; row 1 holds the headings).
ReportRow Read(const XlBookData &book, int sheet, int row);
// A number as people type it: an optional sign, digits with one "." or "," as
// the decimal separator, an optional exponent; no group separators, nothing else
// (blanks around it are ignored).
bool ParseNumber(QStringView text, double *out);
// How many of the unit a base unit holds: "мкОм" 1e6, "мОм" 1e3, "Ом" 1 for R and
// R+L, "В" 1 for U; 0 for any other unit.
double UnitDivisor(MeasureKind kind, QStringView unit);
ValueGroup GroupOf(MeasureKind kind);

// A local date and time as ms since the epoch, as QDateTime gives it. Asking the
// system costs a look at the time zone each time, so the offset from UTC is asked
// once per hour of local time and kept while the times stay in that hour.
class LocalMsecs {
public:
  qint64 operator()(const QDate &date, const QTime &time);

private:
  qint64 hour_ = std::numeric_limits<qint64>::min();
  qint64 offsetMsecs_ = 0;
};
// "Ом", "В".
QString BaseUnit(ValueGroup group);

} // namespace ReportRows

class ReportSeries : public QObject {
  Q_OBJECT
public:
  explicit ReportSeries(QObject *parent = nullptr);

  // The workbook followed (null: none) and which sheet, from 1. Reads it at once.
  void SetBook(std::shared_ptr<const XlBookData> book, int sheet = 1);
  const std::shared_ptr<const XlBookData> &Book() const { return book_; }

  // A group's points in time order (rows in order at equal times).
  const std::vector<ReportPoint> &Points(ValueGroup group) const { return points_[size_t(group)]; }
  const ReportStats &Stats(ValueGroup group) const { return stats_[size_t(group)]; }
  // Record rows that could not be read.
  int Skipped() const { return skipped_; }

  // Reads the rows written since the last look now, instead of at the next turn
  // of the event loop.
  void Update();

Q_SIGNALS:
  // Every point was read anew (another book, or a row read before changed).
  void reset();
  // A new point at `index` of Points(group).
  void pointInserted(ValueGroup group, int index);
  // After every look that changed anything (and after reset()): the statistics
  // and the skipped count may have changed.
  void updated();

private:
  void OnCellChanged(int sheet, int row, int column);
  void Rebuild();
  void Clear();
  void Take(int row, const ReportRow &read, bool announce);

  ReportRows::LocalMsecs local_;
  std::shared_ptr<const XlBookData> book_;
  int sheet_ = 1;
  std::array<std::vector<ReportPoint>, kValueGroups> points_;
  std::array<ReportStats, kValueGroups> stats_;
  int skipped_ = 0;
  std::vector<ReportRow::State> states_; // by row, from 0
  std::vector<int> pending_;             // rows written since the last look
  QTimer updateTimer_;
};
