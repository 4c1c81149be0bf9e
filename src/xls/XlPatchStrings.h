#pragma once
// The shared string table as a patch changes it: the file's strings stay at their
// numbers, new ones are appended, and the table with its CONTINUE splits and its
// EXTSST index is written anew. The file's table is read only when a text is written.
#include "xls/XlBiffRecord.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

class XlPatchStrings {
public:
  // The file's SST record is records[sst] (-1: none), its CONTINUE records up to sstEnd.
  XlPatchStrings(const std::vector<XlBiffRecord> &records, int sst, int sstEnd)
      : records_(records), sst_(sst), sstEnd_(sstEnd) {}

  // The number of `text` in the table, appended when new; each call counts as a use.
  quint32 Index(const QString &text);
  bool Added() const { return added_; }
  // The SST, its CONTINUE records and EXTSST, appended to `out` (the stream from its
  // start, which EXTSST points into).
  void Write(QByteArray &out) const;

private:
  struct Entry {
    QByteArray bytes; // as if in one record: header, characters, runs and extra data
    int header = 3;
    int tail = 0;
    bool wide = false;
  };

  void Load();

  const std::vector<XlBiffRecord> &records_;
  int sst_, sstEnd_;
  bool loaded_ = false;
  bool added_ = false;
  quint32 total_ = 0, uses_ = 0;
  std::vector<Entry> entries_;
  QHash<QString, quint32> index_;
};
