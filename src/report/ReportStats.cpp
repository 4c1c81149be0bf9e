/*
 * Accumulates one group's statistics with a constant-cost update per value. Formats them all with
 * one SI prefix, chosen from the largest magnitude.
 */
#include "report/ReportStats.h"

#include "report/SiPrefix.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kNone = QStringLiteral("—");
} // namespace

void ReportStats::Add(double value) {
  ++count_;
  if (count_ == 1) {
    min_ = max_ = mean_ = value;
    m2_ = 0;
    return;
  }
  min_ = std::min(min_, value);
  max_ = std::max(max_, value);
  const double delta = value - mean_;
  mean_ += delta / count_;
  // The update uses the mean both before and after it moves. Example: 2 then 4 gives delta 2, mean
  // 3, m2 = 2 × 1 = 2, so StdDev = sqrt(2 / 1) ≈ 1.414.
  m2_ += delta * (value - mean_);
}

double ReportStats::Min() const {
  return count_ > 0 ? min_ : kNaN;
}

double ReportStats::Max() const {
  return count_ > 0 ? max_ : kNaN;
}

double ReportStats::Mean() const {
  return count_ > 0 ? mean_ : kNaN;
}

double ReportStats::StdDev() const {
  // max() keeps a slightly negative m2_ from rounding out of the square root.
  return count_ > 1 ? std::sqrt(std::max(0.0, m2_) / (count_ - 1)) : kNaN;
}

double ReportStats::SpreadPercent() const {
  if (count_ == 0 || mean_ == 0.0)
    return kNaN;
  // Example: min 9, max 11, mean 10 gives 20 %. The absolute mean keeps the spread positive for
  // negative values.
  return (max_ - min_) / std::fabs(mean_) * 100.0;
}

ReportStats::Texts ReportStats::Format(const QString &baseUnit, const QLocale &locale) const {
  Texts t;
  t.count = locale.toString(count_);
  // With no values the prefix is chosen for zero.
  const double largest = count_ > 0 ? std::max(std::fabs(min_), std::fabs(max_)) : 0.0;
  const int exponent = SiPrefix::ExponentFor(largest);
  const int decimals = SiPrefix::Decimals(largest, exponent);
  t.unit = SiPrefix::Unit(exponent, baseUnit);
  const auto number = [&](double v) {
    return std::isnan(v) ? kNone : SiPrefix::Number(v, exponent, decimals, locale);
  };
  t.min = number(Min());
  t.max = number(Max());
  t.mean = number(Mean());
  t.stdDev = number(StdDev());
  const double spread = SpreadPercent();
  QLocale l = locale;
  // The spread is shown with one decimal and no group separators.
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  t.spread = std::isnan(spread) ? kNone : l.toString(spread, 'f', 1) + QStringLiteral(" %");
  return t;
}
