#pragma once
// Texts of a BIFF8 stream that may go on over CONTINUE records: the shared string
// table (SST) and a formula's text result (STRING). Their characters may break off
// at the end of a record and go on in the next one, which then starts with its own
// flags byte (one or two bytes per character from there on); formatting runs and
// phonetic data after the characters go on without one.
#include "xls/XlBiffRecord.h"

#include <QString>
#include <vector>

namespace XlBiffStrings {

// The strings of the SST record records[first] and the CONTINUE records after it,
// in the order of the table. Throws XlError (Format) naming the damage.
std::vector<QString> StringTable(const std::vector<XlBiffRecord> &records, size_t first);
// The text of the STRING record records[first] (and its CONTINUE records).
QString ContinuedString(const std::vector<XlBiffRecord> &records, size_t first);
// An unformatted or formatted string with a 16-bit length at `at`, all in one record
// (a LABEL or RSTRING cell, a FORMAT record); formatting runs and phonetic data are
// skipped.
QString RecordString(const XlBiffRecord &r, int at, const char *name);

} // namespace XlBiffStrings
