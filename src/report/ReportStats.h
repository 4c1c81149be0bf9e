#pragma once
// Statistics of one group of report values (the resistances, or the voltages),
// kept as they come: count, minimum, maximum, mean and standard deviation by
// Welford's method, so a new value costs the same whatever came before. The
// standard deviation is that of a sample (divided by n - 1); the spread is the
// range (maximum - minimum) in percent of the mean.
#include <QLocale>
#include <QString>

class ReportStats {
public:
  void Add(double value);
  void Clear() { *this = ReportStats(); }

  int Count() const { return count_; }
  // Of no values: NaN.
  double Min() const;
  double Max() const;
  double Mean() const;
  // Of fewer than two values: NaN.
  double StdDev() const;
  // NaN without values or with a mean of zero.
  double SpreadPercent() const;

  // The statistics as the window shows them, the values in the unit with the SI
  // prefix that fits the largest of them (in magnitude), four significant digits;
  // a statistic that does not exist reads "—".
  struct Texts {
    QString count, min, max, mean, stdDev, spread;
    QString unit; // the prefixed unit of min .. stdDev ("мОм")
  };
  Texts Format(const QString &baseUnit, const QLocale &locale = QLocale()) const;

private:
  int count_ = 0;
  double min_ = 0, max_ = 0, mean_ = 0, m2_ = 0;
};
