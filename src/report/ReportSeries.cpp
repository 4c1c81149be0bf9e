/*
 * Turns the record rows of one sheet into time-ordered points in two groups, resistances and
 * voltages, each with running statistics. ReportRows::Read interprets one row: it takes numbers or
 * texts for the date, time and value, and converts the value to ohms or volts by its unit.
 * ReportSeries keeps the state of every row it has read. Cell changes queue row numbers, and a
 * zero-interval timer reads them together. If only new rows changed, their points are inserted in
 * place; if a row read before changed, everything is read again.
 */
#include "report/ReportSeries.h"

#include "report/ReportLayout.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

// The last date serial number a date can have (31.12.9999).
constexpr double kLastSerial = 2958465.0;

// Columns count from 1. A column past the row's last cell reads as an empty value.
const XlValue &CellOf(const std::vector<XlBookData::Cell> &cells, int column) {
  static const XlValue empty;
  return size_t(column) <= cells.size() ? cells[size_t(column - 1)].value : empty;
}

// Numbers and date-time values are taken as date serial numbers. A text is first offered to
// XlValue::Recognize; only if that finds no date-time is it parsed as an ISO 8601 date.
bool ReadDate(const XlValue &v, QDate *out) {
  double serial = 0;
  switch (v.GetKind()) {
  case XlValue::Kind::Number:
  case XlValue::Kind::DateTime:
    serial = v.NumberValue();
    break;
  case XlValue::Kind::Text: {
    const XlValue typed = XlValue::Recognize(v.TextValue());
    if (typed.GetKind() == XlValue::Kind::DateTime) {
      serial = typed.NumberValue();
    } else {
      *out = QDate::fromString(v.TextValue().trimmed(), Qt::ISODate);
      return out->isValid();
    }
    break;
  }
  case XlValue::Kind::Empty:
    return false;
  }
  // The negated test also rejects NaN. The fraction of a day does not matter to the date.
  if (!(serial >= 1.0 && serial < kLastSerial + 1.0))
    return false;
  *out = XlValue::DateFromSerial(serial);
  return out->isValid();
}

// An unrecognized text leaves serial at -1, which the range test rejects.
bool ReadTime(const XlValue &v, QTime *out) {
  double serial = -1;
  switch (v.GetKind()) {
  case XlValue::Kind::Number:
  case XlValue::Kind::DateTime:
    serial = v.NumberValue();
    break;
  case XlValue::Kind::Text: {
    const XlValue typed = XlValue::Recognize(v.TextValue());
    if (typed.GetKind() == XlValue::Kind::DateTime)
      serial = typed.NumberValue();
    break;
  }
  case XlValue::Kind::Empty:
    return false;
  }
  // Only a fraction of a day counts as a time. A full date and time in one cell (a serial of 1 or
  // more) is refused.
  if (!(serial >= 0.0 && serial < 1.0))
    return false;
  *out = XlValue::TimeFromSerial(serial);
  return out->isValid();
}

bool ReadKind(const XlValue &v, MeasureKind *out) {
  if (v.GetKind() != XlValue::Kind::Text)
    return false;
  const QString t = v.TextValue().trimmed();
  // After trimming, only these three exact texts name a kind. Any other text leaves the row
  // without a value.
  if (t == QLatin1String("R"))
    *out = MeasureKind::R;
  else if (t == QLatin1String("R+L"))
    *out = MeasureKind::RL;
  else if (t == QLatin1String("U"))
    *out = MeasureKind::U;
  else
    return false;
  return true;
}

// Time order, rows in order at equal times.
bool Earlier(const ReportPoint &a, const ReportPoint &b) {
  return a.msecs != b.msecs ? a.msecs < b.msecs : a.row < b.row;
}

bool ReadNumber(const XlValue &v, double *out) {
  if (v.GetKind() == XlValue::Kind::Number) {
    *out = v.NumberValue();
    return std::isfinite(*out);
  }
  return v.GetKind() == XlValue::Kind::Text && ReportRows::ParseNumber(v.TextValue(), out);
}

} // namespace

namespace ReportRows {

qint64 LocalMsecs::operator()(const QDate &date, const QTime &time) {
  constexpr qint64 kUnixEpochDay = 2440588; // the Julian day of 1970-01-01
  const qint64 naive =
      (date.toJulianDay() - kUnixEpochDay) * 86400000 + time.msecsSinceStartOfDay();
  // Floor division, so times before the epoch fall into the right hour: naive = -1 gives hour -1,
  // not 0.
  const qint64 hour = naive >= 0 ? naive / 3600000 : (naive - 3599999) / 3600000;
  // QDateTime is asked for the offset only when the local hour differs from the last call. A run
  // of times within one hour costs one look at the time zone.
  if (hour != hour_) {
    hour_ = hour;
    // The offset is local minus UTC. Subtracting it from the naive count gives what QDateTime
    // itself would return.
    offsetMsecs_ = naive - QDateTime(date, time).toMSecsSinceEpoch();
  }
  return naive - offsetMsecs_;
}

bool ParseNumber(QStringView text, double *out) {
  text = text.trimmed();
  if (text.isEmpty() || text.size() >= 64)
    return false;
  return XlValue::ParseNumber(text, {u".", u","}, out);
}

double UnitDivisor(MeasureKind kind, QStringView unit) {
  unit = unit.trimmed();
  // A voltage takes only volts. For R and R+L the divisor brings the value to ohms: 250 in мОм
  // gives 250 / 1e3 = 0.25.
  if (kind == MeasureKind::U)
    return unit == u"В" ? 1.0 : 0.0;
  if (unit == u"мкОм")
    return 1e6;
  if (unit == u"мОм")
    return 1e3;
  if (unit == u"Ом")
    return 1.0;
  return 0.0;
}

ValueGroup GroupOf(MeasureKind kind) {
  return kind == MeasureKind::U ? ValueGroup::Voltage : ValueGroup::Resistance;
}

QString BaseUnit(ValueGroup group) {
  return group == ValueGroup::Voltage ? QStringLiteral("В") : QStringLiteral("Ом");
}

ReportRow Read(const XlBookData &book, int sheet, int row) {
  ReportRow r;
  if (sheet < 1 || sheet > book.SheetCount())
    return r;
  const auto &rows = book.SheetAt(sheet).rows;
  if (row < 1 || size_t(row) > rows.size())
    return r;
  const auto &cells = rows[size_t(row - 1)];
  // A row whose cells are all empty stays Blank. It is neither a point nor counted as skipped.
  if (std::all_of(cells.begin(), cells.end(),
                  [](const XlBookData::Cell &c) { return c.value.IsEmpty(); }))
    return r;
  // ReadTime is called only when the date was read; both are needed for hasTime.
  r.hasTime = ReadDate(CellOf(cells, 1), &r.date) && ReadTime(CellOf(cells, 2), &r.time);
  double number = 0;
  if (ReadKind(CellOf(cells, 3), &r.kind) && ReadNumber(CellOf(cells, 6), &number)) {
    const XlValue &unit = CellOf(cells, 7);
    const double divisor =
        unit.GetKind() == XlValue::Kind::Text ? UnitDivisor(r.kind, unit.TextValue()) : 0.0;
    // A zero divisor means an unknown unit, or a unit cell that is not text. hasValue stays false
    // and the row ends Skipped.
    if (divisor > 0) {
      r.value = number / divisor;
      r.hasValue = true;
    }
  }
  // A row with a time but no value, or a value but no time, is Skipped as a whole.
  r.state = r.hasTime && r.hasValue ? ReportRow::State::Point : ReportRow::State::Skipped;
  return r;
}

} // namespace ReportRows

ReportSeries::ReportSeries(QObject *parent) : QObject(parent) {
  // Single-shot with zero interval: the queued rows are read at the next turn of the event loop,
  // after a record's cells have all arrived.
  updateTimer_.setSingleShot(true);
  updateTimer_.setInterval(0);
  connect(&updateTimer_, &QTimer::timeout, this, &ReportSeries::Update);
}

void ReportSeries::SetBook(std::shared_ptr<const XlBookData> book, int sheet) {
  if (book_)
    disconnect(book_.get(), nullptr, this, nullptr);
  book_ = std::move(book);
  sheet_ = sheet;
  if (book_) {
    connect(book_.get(), &XlBookData::CellChanged, this, &ReportSeries::OnCellChanged);
    // When the book closes, the series lets go of it and reads as empty, emitting reset().
    connect(book_.get(), &XlBookData::Closed, this, [this] { SetBook(nullptr); });
  }
  Rebuild();
}

void ReportSeries::OnCellChanged(int sheet, int row, int /*column*/) {
  // Heading rows above the first record row are never read.
  if (sheet != sheet_ || row < ReportLayout::kFirstRecordRow)
    return;
  // A record's cells come one after another: note the row once.
  if (pending_.empty() || pending_.back() != row)
    pending_.push_back(row);
  if (!updateTimer_.isActive())
    updateTimer_.start();
}

void ReportSeries::Clear() {
  for (auto &p : points_)
    p.clear();
  for (auto &s : stats_)
    s.Clear();
  skipped_ = 0;
  states_.clear();
  pending_.clear();
  updateTimer_.stop();
}

void ReportSeries::Take(int row, const ReportRow &read, bool announce) {
  if (states_.size() < size_t(row))
    states_.resize(size_t(row), ReportRow::State::Blank);
  states_[size_t(row - 1)] = read.state;
  if (read.state == ReportRow::State::Skipped) {
    ++skipped_;
    return;
  }
  if (read.state != ReportRow::State::Point)
    return;
  const ValueGroup group = ReportRows::GroupOf(read.kind);
  auto &points = points_[size_t(group)];
  ReportPoint point;
  point.row = row;
  point.kind = read.kind;
  point.value = read.value;
  point.msecs = local_(read.date, read.time);
  stats_[size_t(group)].Add(point.value);
  // A full read appends and sorts once in Rebuild, rather than placing each point.
  if (!announce) {
    points.push_back(point); // put in order once all are read
    return;
  }
  // Records come in time order; a row written by hand may not.
  auto at = points.end();
  // An in-order point is simply appended. Otherwise upper_bound places it after every equal point,
  // which keeps rows in order at equal times.
  if (!points.empty() && Earlier(point, points.back()))
    at = std::upper_bound(points.begin(), points.end(), point, Earlier);
  const int index = int(at - points.begin());
  points.insert(at, point);
  Q_EMIT pointInserted(group, index);
}

void ReportSeries::Rebuild() {
  Clear();
  if (book_ && sheet_ >= 1 && sheet_ <= book_->SheetCount()) {
    const int rows = int(book_->SheetAt(sheet_).rows.size());
    states_.reserve(size_t(rows));
    for (int row = ReportLayout::kFirstRecordRow; row <= rows; ++row)
      Take(row, ReportRows::Read(*book_, sheet_, row), false);
    for (auto &points : points_)
      if (!std::is_sorted(points.begin(), points.end(), Earlier))
        std::sort(points.begin(), points.end(), Earlier);
  }
  Q_EMIT reset();
  Q_EMIT updated();
}

void ReportSeries::Update() {
  updateTimer_.stop();
  if (!book_ || pending_.empty())
    return;
  std::vector<int> rows;
  // The swap leaves pending_ empty for the next look. Sorting and unique() are needed because
  // OnCellChanged drops only consecutive repeats.
  rows.swap(pending_);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (int row : rows)
    if (size_t(row) <= states_.size() && states_[size_t(row - 1)] != ReportRow::State::Blank) {
      Rebuild(); // a row read before has changed: its old reading is gone from the sums
      return;
    }
  for (int row : rows)
    Take(row, ReportRows::Read(*book_, sheet_, row), true);
  Q_EMIT updated();
}
