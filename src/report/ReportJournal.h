#pragma once
// The recovery journal: every record added to the open report is appended to a
// file in the user's state folder and flushed to the disk before the add returns,
// so a crash, a power cut or a killed program loses no record since the last save.
//
// One journal file per open report ("*.journal"), made at its first record. Its
// first line names the report's file (empty for a new report, with the report's
// creation time); each further line holds one record with its own date and time
// and the row as the report shows it. Every line carries a checksum, so a damaged
// or half-written line is recognised and skipped. A program holds a lock on its
// own journal while it writes it: a second program never offers to recover a
// report that is still open.
//
// A save starts the journal afresh (its records are in the file now), a close
// without changes removes it, "Нет" to saving at close sets it aside
// ("*.journal.aside") for a week.
#include "link/MeasurementRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

class ReportJournal {
public:
  // A journal left by a program that ended without saving its report.
  struct Found {
    QString file;       // the journal file
    QString reportPath; // empty for a report that was new
    QDateTime created;  // when the report was created (a new one) or opened
    QList<MeasurementRecord> records;
    int damagedLines = 0;
  };

  ReportJournal() = default;
  ~ReportJournal();
  ReportJournal(const ReportJournal &) = delete;
  ReportJournal &operator=(const ReportJournal &) = delete;

  // The folder the journals live in; empty (the default) keeps no journal.
  void SetFolder(const QString &folder);
  const QString &Folder() const { return folder_; }
  // The user's state folder for the program's journals.
  static QString DefaultFolder();

  // The records that follow belong to this report (its file, or empty for a new
  // one created at `created`). Removes the journal of what came before.
  void Start(const QString &reportPath, const QDateTime &created);
  // Appends a record durably. False when it could not; Error() says why.
  bool Append(const MeasurementRecord &record);
  const QString &Error() const { return error_; }
  // The journal's file while it has one (after the first record).
  const QString &File() const { return file_; }
  // The report's records are safe in its file, or there were none to keep.
  void Clear();
  // The operator chose not to save: the journal is kept aside for a week.
  void SetAside();

  // Start-up: journals of other, ended programs that hold records, oldest first.
  // Journals without a record are removed; set-aside ones older than `keepAside`
  // before `now` too.
  QList<Found> Pending(const QDateTime &now, qint64 keepAsideSecs = qint64(7) * 24 * 3600) const;
  static void SetAsideFile(const QString &file);
  static void RemoveFile(const QString &file);

  // One journal file read (for the start-up and tests).
  static Found Read(const QString &file);
  // A record's line (without the checksum) and back; for tests and the benchmark.
  static QByteArray RecordLine(const MeasurementRecord &record);

private:
  bool Open();
  void CloseFile();
  bool WriteLine(const QByteArray &payload);

  QString folder_;
  QString reportPath_;
  QDateTime created_;
  QString file_;
  int fd_ = -1;
  QString error_;
};
