/*
 * Finds soffice on PATH, runs it headless to convert a file, and parses the CSV files it writes.
 * Convert gives each run a fresh randomly named output folder, plus a throwaway HOME and user
 * profile. This way runs share no profile, and the folder listing holds only that conversion's
 * output. ReadCsv parses quoted CSV by itself, without soffice.
 */
#include "support/LibreOffice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace LibreOffice {

QString Find() {
  return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

QStringList Convert(const QString &soffice, const QString &outRoot, const QString &file,
                    const QString &target, const QString &inFilter) {
  const QString out =
      QDir(outRoot).filePath(QStringLiteral("out-%1").arg(QRandomGenerator::global()->generate()));
  QDir().mkpath(out);
  QTemporaryDir home;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  p.setProcessEnvironment(env);
  QStringList args{QStringLiteral("-env:UserInstallation=file://") +
                       home.filePath(QStringLiteral("profile")),
                   QStringLiteral("--headless"), QStringLiteral("--norestore")};
  if (!inFilter.isEmpty())
    args << QStringLiteral("--infilter=") + inFilter;
  args << QStringLiteral("--convert-to") << target << QStringLiteral("--outdir") << out << file;
  p.start(soffice, args);
  // The conversion is given 180 s. After that the process is killed and reaped, and an empty list
  // is returned.
  if (!p.waitForFinished(180000)) {
    p.kill();
    p.waitForFinished();
    qWarning("soffice did not finish");
    return {};
  }
  QStringList files;
  for (const QString &name : QDir(out).entryList(QDir::Files))
    files << QDir(out).filePath(name);
  // When nothing was written, the converter's own output is logged to help explain why.
  if (files.isEmpty())
    qWarning("soffice wrote nothing: %s %s", p.readAllStandardOutput().constData(),
             p.readAllStandardError().constData());
  return files;
}

QList<QStringList> ReadCsv(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QString text = QString::fromUtf8(f.readAll());
  QList<QStringList> rows;
  QStringList row;
  QString cell;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      // Inside quotes, a doubled quote gives one quote character, so "a""b" reads as a"b. Commas
      // and newlines are kept as part of the cell.
      if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
        cell += text[++i];
      else if (c == u'"')
        quoted = false;
      else
        cell += c;
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u',') {
      row << cell;
      cell.clear();
    } else if (c == u'\n') {
      rows << (row << cell);
      row.clear();
      cell.clear();
    } else if (c != u'\r') {
      cell += c;
    }
  }
  // This keeps a last row that has no trailing newline. A file ending in a newline adds no empty
  // row.
  if (!cell.isEmpty() || !row.isEmpty())
    rows << (row << cell);
  return rows;
}

} // namespace LibreOffice
