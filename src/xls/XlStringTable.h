#pragma once
// The workbook's shared string table as the writer builds it: every distinct text
// once, numbered in the order of first use; written as an SST record, split into
// CONTINUE records as the format requires, and the EXTSST index after it.
#include "xls/XlBookData.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <unordered_map>
#include <vector>

class XlStringTable {
public:
  // The number of `s` in the table, added when new; every call counts as one use.
  // `column` is where the text stands: the column's text before is a cheap first try.
  int Index(const QString &s, size_t column);
  // Appends the SST and CONTINUE records and EXTSST to `out`, the stream so far
  // (EXTSST points into it).
  void Write(QByteArray &out) const;

  // Whether a text needs two bytes per character in the stream.
  static bool NeedsWideChars(const QString &s);
  // The characters of a text: one byte each when all fit, otherwise UTF-16LE.
  static QByteArray Chars(const QString &s, bool wide);

private:
  int Find(const QString &s);

  struct Recent {
    QString text;
    int index = 0;
  };
  std::unordered_map<QString, int, XlBookData::TextHash> index_;
  std::vector<QString> strings_;
  std::array<Recent, 16> recent_;
  qint64 total_ = 0;
};
