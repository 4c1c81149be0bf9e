#include "report/ReportChart.h"

#include "report/ExportFile.h"
#include "report/SiPrefix.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kReachPixels = 8.0; // how near the cursor a point counts as hovered
constexpr qint64 kMsecsPerDay = 86400000;
// More points of a line in view than this are drawn thinned out, as a line alone:
// their markers would merge into a band anyway, and Qt Charts redraws (and strokes,
// for hovering) every point it holds at each change, which a full report makes slow.
constexpr size_t kMarkerLimit = 1500;

const std::array<QString, kValueGroups> &LineNames() {
  static const std::array<QString, kValueGroups> names{QStringLiteral("R, R+L"),
                                                       QStringLiteral("U")};
  return names;
}

const std::array<QString, kValueGroups> &AxisNames() {
  static const std::array<QString, kValueGroups> names{QStringLiteral("Сопротивление"),
                                                       QStringLiteral("Напряжение")};
  return names;
}

QString KindText(MeasureKind kind) {
  switch (kind) {
  case MeasureKind::R:
    return QStringLiteral("R");
  case MeasureKind::RL:
    return QStringLiteral("R+L");
  default:
    return QStringLiteral("U");
  }
}

double Largest(const ReportStats &s) {
  return s.Count() > 0 ? std::max(std::fabs(s.Min()), std::fabs(s.Max())) : 0.0;
}

} // namespace

// The chart is given at construction: setChart() would let go of a default chart
// without deleting it.
ReportChart::ReportChart(QWidget *parent) : QChartView(new QChart, parent) {
  setObjectName(QStringLiteral("ReportChart"));
  QChart *c = chart();
  c->setLocalizeNumbers(true);
  c->setLocale(QLocale());
  c->legend()->setAlignment(Qt::AlignBottom);
  c->setMargins(QMargins(4, 4, 4, 4));
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::RectangleRubberBand);
  setMouseTracking(true);

  timeAxis_ = new QDateTimeAxis;
  timeAxis_->setTickCount(6);
  c->addAxis(timeAxis_, Qt::AlignBottom);
  const std::array<QColor, kValueGroups> colors{QColor(0x1f, 0x5f, 0xbf), QColor(0xd9, 0x6c, 0x00)};
  for (int g = 0; g < kValueGroups; ++g) {
    auto *line = new QLineSeries;
    line->setName(LineNames()[size_t(g)]);
    line->setColor(colors[size_t(g)]);
    line->setPointsVisible(true);
    line->setMarkerSize(6);
    c->addSeries(line);
    auto *axis = new QValueAxis;
    axis->setTickCount(6);
    axis->setLinePenColor(colors[size_t(g)]);
    axis->setLabelsColor(colors[size_t(g)]);
    c->addAxis(axis, g == 0 ? Qt::AlignLeft : Qt::AlignRight);
    line->attachAxis(timeAxis_);
    line->attachAxis(axis);
    lines_[size_t(g)] = line;
    valueAxes_[size_t(g)] = axis;
    connect(axis, &QValueAxis::rangeChanged, this, &ReportChart::OnRangeChanged);
  }
  connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, &ReportChart::OnRangeChanged);
  Rebuild();
}

ReportChart::~ReportChart() = default;

void ReportChart::SetSeries(const ReportSeries *series) {
  if (series_)
    disconnect(series_, nullptr, this, nullptr);
  series_ = series;
  if (series_) {
    connect(series_, &ReportSeries::reset, this, &ReportChart::Rebuild);
    connect(series_, &ReportSeries::pointInserted, this, &ReportChart::OnPointInserted);
  }
  Rebuild();
}

QPointF ReportChart::Plotted(const ReportPoint &point, ValueGroup group) const {
  return QPointF(double(point.msecs), point.value / SiPrefix::Scale(Exponent(group)));
}

const std::vector<ReportPoint> &ReportChart::PointsOf(ValueGroup group) const {
  static const std::vector<ReportPoint> none;
  return series_ ? series_->Points(group) : none;
}

void ReportChart::Rebuild() {
  if (zoomed_) {
    zoomed_ = false;
    Q_EMIT zoomedChanged(false);
  }
  Refresh();
}

void ReportChart::OnPointInserted(ValueGroup group, int /*index*/) {
  if (zoomed_ && fitted_[size_t(group)] &&
      SiPrefix::ExponentFor(Largest(series_->Stats(group))) == Exponent(group)) {
    Draw(group); // the view stays where the operator put it
    return;
  }
  Refresh(group);
}

void ReportChart::Refresh(std::optional<ValueGroup> changed) {
  bool any = false;
  for (ValueGroup group : {ValueGroup::Resistance, ValueGroup::Voltage}) {
    const size_t g = size_t(group);
    const bool has = !PointsOf(group).empty();
    any = any || has;
    const int exponent = has ? SiPrefix::ExponentFor(Largest(series_->Stats(group))) : 0;
    if (exponent != exponents_[g])
      fitted_[g] = false; // the axis's numbers are in another unit now
    exponents_[g] = exponent;
    valueAxes_[g]->setTitleText(QStringLiteral("%1, %2").arg(
        AxisNames()[g], SiPrefix::Unit(exponents_[g], ReportRows::BaseUnit(group))));
    lines_[g]->setVisible(has);
    valueAxes_[g]->setVisible(has);
    for (QLegendMarker *m : chart()->legend()->markers(lines_[g]))
      m->setVisible(has);
    if (!has)
      fitted_[g] = false;
  }
  timeAxis_->setVisible(any);
  chart()->setTitle(any ? QString() : QStringLiteral("Нет записей для графика"));
  fitting_ = true;
  bool moved = false; // the time axis: what is in view of either line
  if (!zoomed_) {
    moved = FitTimeAxis();
    for (ValueGroup group : {ValueGroup::Resistance, ValueGroup::Voltage})
      FitValueAxis(group);
  } else {
    // While zoomed only a group's first points, or a new prefix, give its axis a range.
    for (ValueGroup group : {ValueGroup::Resistance, ValueGroup::Voltage})
      if (!fitted_[size_t(group)])
        FitValueAxis(group);
  }
  fitting_ = false;
  for (ValueGroup group : {ValueGroup::Resistance, ValueGroup::Voltage})
    if (moved || !changed || *changed == group || lines_[size_t(group)]->count() == 0)
      Draw(group);
}

bool ReportChart::FitTimeAxis() {
  qint64 first = 0, last = 0;
  bool any = false;
  for (ValueGroup group : {ValueGroup::Resistance, ValueGroup::Voltage}) {
    const auto &points = PointsOf(group);
    if (points.empty())
      continue;
    first = any ? std::min(first, points.front().msecs) : points.front().msecs;
    last = any ? std::max(last, points.back().msecs) : points.back().msecs;
    any = true;
  }
  if (!any)
    first = last = QDateTime::currentMSecsSinceEpoch();
  // A margin of a thirtieth of the span, rounded up to 1, 2 or 5 times a power of ten
  // (so it stays put while the span grows a little), and room on the right for the
  // next records: most new records need no new range, and no redrawing of the other
  // line.
  double pad = first == last ? 30000.0 : std::max(1000.0, double(last - first) / 30);
  const double decade = std::pow(10.0, std::floor(std::log10(pad)));
  pad = (pad <= decade ? 1 : pad <= 2 * decade ? 2 : pad <= 5 * decade ? 5 : 10) * decade;
  const qint64 from = first - qint64(pad);
  const qint64 shownFrom = timeAxis_->min().toMSecsSinceEpoch(),
               shownTo = timeAxis_->max().toMSecsSinceEpoch();
  if (shownFrom == from && shownTo >= last + qint64(pad) / 2 && shownTo <= last + 4 * qint64(pad))
    return false;
  timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(from),
                      QDateTime::fromMSecsSinceEpoch(last + 3 * qint64(pad)));
  return true;
}

void ReportChart::FitValueAxis(ValueGroup group) {
  QValueAxis *axis = valueAxes_[size_t(group)];
  if (PointsOf(group).empty()) {
    axis->setRange(0, 1);
    return;
  }
  const ReportStats &stats = series_->Stats(group);
  const double scale = SiPrefix::Scale(Exponent(group));
  const double lo = stats.Min() / scale, hi = stats.Max() / scale;
  const double margin = hi > lo ? (hi - lo) * 0.08 : std::max(std::fabs(lo) * 0.1, 1.0);
  // Worked out aside and set only when it differs: each change redraws the line.
  QValueAxis nice;
  nice.setTickCount(6);
  nice.setRange(lo - margin, hi + margin);
  nice.applyNiceNumbers();
  if (nice.min() != axis->min() || nice.max() != axis->max() ||
      nice.tickCount() != axis->tickCount()) {
    axis->setTickCount(nice.tickCount());
    axis->setRange(nice.min(), nice.max());
  }
  fitted_[size_t(group)] = true;
}

void ReportChart::Draw(ValueGroup group) {
  const auto &points = PointsOf(group);
  QLineSeries *line = lines_[size_t(group)];
  // A line of a few points is handed whole. Otherwise the points in view, and one
  // beyond each edge so that the line runs on out of the plot.
  const qint64 from = timeAxis_->min().toMSecsSinceEpoch(),
               to = timeAxis_->max().toMSecsSinceEpoch();
  size_t first = 0, last = points.size();
  if (points.size() > kMarkerLimit) {
    const auto before = [](const ReportPoint &p, qint64 t) { return p.msecs < t; };
    first = size_t(std::lower_bound(points.begin(), points.end(), from, before) - points.begin());
    last = size_t(std::lower_bound(points.begin() + qptrdiff(first), points.end(), to + 1, before) -
                  points.begin());
  }
  const bool all = last - first <= kMarkerLimit;
  first = first > 0 ? first - 1 : 0;
  last = std::min(points.size(), last + 1);
  QList<QPointF> plotted;
  if (all) {
    plotted.reserve(qsizetype(last - first));
    for (size_t i = first; i < last; ++i)
      plotted.append(Plotted(points[i], group));
  } else {
    // Too many to tell apart: per pixel column its lowest and its highest point, in
    // time order, so an outlier stays in sight whatever the zoom.
    const double columns = std::max(100.0, chart()->plotArea().width());
    const double span = double(std::max<qint64>(1, to - from));
    const auto column = [&](size_t i) {
      return std::clamp(std::floor(double(points[i].msecs - from) / span * columns), -1.0, columns);
    };
    plotted.reserve(qsizetype(columns * 2 + 8));
    for (size_t i = first; i < last;) {
      const double c = column(i);
      size_t lo = i, hi = i, j = i;
      for (; j < last && column(j) == c; ++j) {
        if (points[j].value < points[lo].value)
          lo = j;
        if (points[j].value > points[hi].value)
          hi = j;
      }
      plotted.append(Plotted(points[std::min(lo, hi)], group));
      if (lo != hi)
        plotted.append(Plotted(points[std::max(lo, hi)], group));
      i = j;
    }
  }
  line->setPointsVisible(all);
  line->replace(plotted);
}

void ReportChart::OnRangeChanged() {
  // Times of one day show the time of day only, with the day in the title.
  const QDateTime from = timeAxis_->min(), to = timeAxis_->max();
  const bool oneDay = from.date() == to.date() && from.msecsTo(to) < kMsecsPerDay;
  timeAxis_->setFormat(oneDay ? QStringLiteral("hh:mm:ss") : QStringLiteral("dd.MM.yy hh:mm"));
  timeAxis_->setTitleText(
      oneDay ? QStringLiteral("Время, %1").arg(from.toString(QStringLiteral("dd.MM.yyyy")))
             : QStringLiteral("Дата и время"));
  if (fitting_)
    return;
  // The operator zoomed: what is in view changed.
  if (!zoomed_) {
    zoomed_ = true;
    Q_EMIT zoomedChanged(true);
  }
  for (ValueGroup group : {ValueGroup::Resistance, ValueGroup::Voltage})
    Draw(group);
}

void ReportChart::ResetZoom() {
  if (zoomed_) {
    zoomed_ = false;
    Q_EMIT zoomedChanged(false);
  }
  Refresh();
}

void ReportChart::ZoomAt(const QPointF &pos, double factor) {
  const QRectF plot = chart()->plotArea();
  QPointF at = chart()->mapFromScene(mapToScene(pos.toPoint()));
  if (!plot.contains(at))
    at = plot.center();
  const QRectF rect(at.x() - (at.x() - plot.left()) / factor,
                    at.y() - (at.y() - plot.top()) / factor, plot.width() / factor,
                    plot.height() / factor);
  chart()->zoomIn(rect);
}

void ReportChart::wheelEvent(QWheelEvent *event) {
  const int steps = event->angleDelta().y();
  if (steps == 0) {
    event->ignore();
    return;
  }
  ZoomAt(event->position(), steps > 0 ? 1.25 : 0.8);
  event->accept();
}

void ReportChart::mouseMoveEvent(QMouseEvent *event) {
  const QString text = HoverText(event->pos());
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(event->globalPosition().toPoint(), text, this);
  QChartView::mouseMoveEvent(event);
}

QString ReportChart::HoverText(const QPoint &pos) const {
  if (!series_)
    return {};
  QChart *c = chart();
  const QPointF at = c->mapFromScene(mapToScene(pos));
  if (!c->plotArea()
           .adjusted(-kReachPixels, -kReachPixels, kReachPixels, kReachPixels)
           .contains(at))
    return {};
  const ReportPoint *best = nullptr;
  double bestDistance = kReachPixels;
  for (ValueGroup group : {ValueGroup::Resistance, ValueGroup::Voltage}) {
    QLineSeries *line = lines_[size_t(group)];
    const auto &points = series_->Points(group);
    if (!line->isVisible() || points.empty())
      continue;
    // The points within reach in time, found by their times (they are in order).
    const double t0 = c->mapToValue(at - QPointF(kReachPixels, 0), line).x();
    const double t1 = c->mapToValue(at + QPointF(kReachPixels, 0), line).x();
    auto it = std::lower_bound(points.begin(), points.end(), std::min(t0, t1),
                               [](const ReportPoint &p, double t) { return double(p.msecs) < t; });
    for (int seen = 0; it != points.end() && double(it->msecs) <= std::max(t0, t1) && seen < 4096;
         ++it, ++seen) {
      const QPointF p = c->mapToPosition(Plotted(*it, group), line);
      const double d = std::hypot(p.x() - at.x(), p.y() - at.y());
      if (d <= bestDistance) {
        bestDistance = d;
        best = &*it;
      }
    }
  }
  return best ? PointText(*best) : QString();
}

QString ReportChart::PointText(const ReportPoint &point) {
  return QStringLiteral("Строка %1, %2\n%3\n%4")
      .arg(point.row)
      .arg(KindText(point.kind),
           QDateTime::fromMSecsSinceEpoch(point.msecs)
               .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
           SiPrefix::Text(point.value, ReportRows::BaseUnit(ReportRows::GroupOf(point.kind))));
}

const QString &ReportChart::ImageFilter() {
  static const QString filter =
      QStringLiteral("Рисунок PNG (*.png)|*.png|Рисунок SVG (*.svg)|*.svg");
  return filter;
}

const QString &ReportChart::ImageExtension() {
  static const QString ext = QStringLiteral("png");
  return ext;
}

void ReportChart::SaveImage(const QString &path) {
  // As shown; a chart never shown yet (its tab not opened) is laid out at a common size.
  QSize size = this->size();
  if (!isVisible() || size.width() < 200 || size.height() < 150) {
    size = size.expandedTo(QSize(800, 500));
    chart()->resize(size);
  }
  const QRectF source = chart()->sceneBoundingRect();
  const QRectF target(QPointF(0, 0), QSizeF(size));
  if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
    ExportFile::Write(path, [&](QIODevice &out) {
      QSvgGenerator svg;
      svg.setOutputDevice(&out);
      svg.setSize(size);
      svg.setViewBox(QRect(QPoint(0, 0), size));
      svg.setTitle(windowTitle());
      QPainter painter;
      if (!painter.begin(&svg))
        return false;
      painter.setRenderHint(QPainter::Antialiasing);
      scene()->render(&painter, target, source);
      return painter.end();
    });
    return;
  }
  const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene()->render(&painter, target, source);
  }
  ExportFile::Write(path, [&](QIODevice &out) { return image.save(&out, "PNG"); });
}
