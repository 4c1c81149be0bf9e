#pragma once
// The report's readings against time, following a ReportSeries live: the
// resistances (R and R+L) on the left axis in ohms with a fitting SI prefix, the
// voltages on the right axis in volts, a point per record joined by a line. The
// mouse wheel zooms around the cursor, a rubber band zooms into a rectangle (the
// right button zooms back out); ResetZoom() fits everything again. While zoomed,
// new points are drawn but the view stays where the operator put it. Hovering a
// point shows its row, time and value. A line with more than 1,500 points in
// view is drawn thinned out to the lowest and highest point of each pixel column,
// without markers; hovering still finds every point.
#include "report/ReportSeries.h"

#include <QChartView>
#include <array>
#include <optional>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class ReportChart : public QChartView {
  Q_OBJECT
public:
  explicit ReportChart(QWidget *parent = nullptr);
  ~ReportChart() override;

  // The series followed (null: none); it must outlive the chart or be unset first.
  void SetSeries(const ReportSeries *series);

  QLineSeries *Line(ValueGroup group) const { return lines_[size_t(group)]; }
  QValueAxis *ValueAxis(ValueGroup group) const { return valueAxes_[size_t(group)]; }
  QDateTimeAxis *TimeAxis() const { return timeAxis_; }
  // The power of ten of the group's axis unit (-3 for "мОм").
  int Exponent(ValueGroup group) const { return exponents_[size_t(group)]; }

  bool IsZoomed() const { return zoomed_; }
  void ResetZoom();
  // Zooms by `factor` (above 1: in) keeping the point under `pos` (view coordinates) in place.
  void ZoomAt(const QPointF &pos, double factor);

  // The tooltip for the mouse at `pos` (view coordinates): the nearest point within a
  // few pixels, or an empty text.
  QString HoverText(const QPoint &pos) const;
  // "Строка 12, R+L\n05.03.2026 09:05:03\n12,6 мОм".
  static QString PointText(const ReportPoint &point);

  // Saves the chart as it is shown: SVG for a name ending in ".svg", PNG otherwise.
  // All or nothing (ExportFile); throws AppError on failure.
  void SaveImage(const QString &path);
  // The file dialog's filter and default extension.
  static const QString &ImageFilter(); // "Рисунок PNG (*.png)|*.png|Рисунок SVG (*.svg)|*.svg"
  static const QString &ImageExtension(); // "png"

Q_SIGNALS:
  void zoomedChanged(bool zoomed);

protected:
  void wheelEvent(QWheelEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  void Rebuild();
  void OnPointInserted(ValueGroup group, int index);
  // Prefixes, titles, which axes show; the ranges unless zoomed; the lines drawn.
  // `changed`: the only group with a new point (the other is redrawn only if the
  // time axis moved).
  void Refresh(std::optional<ValueGroup> changed = std::nullopt);
  // False when the range shown still fits.
  bool FitTimeAxis();
  void FitValueAxis(ValueGroup group);
  // Hands the line what is in view: every point, or thinned out when there are many.
  void Draw(ValueGroup group);
  void OnRangeChanged();
  const std::vector<ReportPoint> &PointsOf(ValueGroup group) const;
  QPointF Plotted(const ReportPoint &point, ValueGroup group) const;

  const ReportSeries *series_ = nullptr;
  QDateTimeAxis *timeAxis_;
  std::array<QLineSeries *, kValueGroups> lines_{};
  std::array<QValueAxis *, kValueGroups> valueAxes_{};
  std::array<int, kValueGroups> exponents_{};
  std::array<bool, kValueGroups> fitted_{}; // the value axis has a range for the group's points
  bool zoomed_ = false;
  bool fitting_ = false;
};
