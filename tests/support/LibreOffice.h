#pragma once
// LibreOffice as an independent reader and writer of our workbooks: headless
// conversions with a private profile, and the CSV files it writes.
#include <QList>
#include <QString>
#include <QStringList>

namespace LibreOffice {

// The `soffice` program on PATH, or an empty string when it is not installed.
QString Find();

// Converts `file` with `soffice` into a fresh folder below `outRoot`, with the
// given target ("csv:..." or "xls:...") and, if given, input filter; returns
// the paths of the files written (none when it fails or takes too long).
QStringList Convert(const QString &soffice, const QString &outRoot, const QString &file,
                    const QString &target, const QString &inFilter = {});

// The rows of a comma separated UTF-8 file, each a list of its cells.
QList<QStringList> ReadCsv(const QString &path);

} // namespace LibreOffice
