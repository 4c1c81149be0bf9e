/*
 * Keeps a crash-proof journal of a report's records as text lines, each made of a CRC-32 checksum
 * in eight hex digits, a blank and a compact JSON payload, with a header line first. The first
 * Append calls Open, which makes the file with a new name, locks it, writes the header and syncs
 * the folder. Every line then goes through WriteLine, which writes it whole and flushes it before
 * returning. Start, Clear and SetAside end a journal by removing or renaming its file. At
 * start-up, Pending and Read collect the journals of other programs that have ended, checking each
 * line's checksum.
 */
#include "report/ReportJournal.h"

#include "report/ReportLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSuffix = QStringLiteral(".journal");
const QString kAsideSuffix = QStringLiteral(".journal.aside");
constexpr int kVersion = 1;

// Every error_ text uses this to turn an errno value into the system's message, in the local
// encoding.
QString SystemText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// CRC-32 (the polynomial of zip files) of a line's content.
quint32 Crc32(const QByteArray &data) {
  // The lookup table is built once, on the first call, by the static lambda.
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k)
        c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  quint32 crc = 0xFFFFFFFFU;
  for (const char ch : data)
    crc = table[(crc ^ quint8(ch)) & 0xFFU] ^ (crc >> 8);
  // The register starts at all ones and is inverted at the end, so an empty payload gives 0.
  return crc ^ 0xFFFFFFFFU;
}

// Zero-padded year, month, day, hours, minutes, seconds and milliseconds. ParseTimeStamp reads
// this exact form back through Qt::ISODateWithMs.
QString TimeStamp(const SystemTime &t) {
  return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
      .arg(t.wYear, 4, 10, QLatin1Char('0'))
      .arg(t.wMonth, 2, 10, QLatin1Char('0'))
      .arg(t.wDay, 2, 10, QLatin1Char('0'))
      .arg(t.wHour, 2, 10, QLatin1Char('0'))
      .arg(t.wMinute, 2, 10, QLatin1Char('0'))
      .arg(t.wSecond, 2, 10, QLatin1Char('0'))
      .arg(t.wMilliseconds, 3, 10, QLatin1Char('0'));
}

// Leaves *t untouched when the text is not a valid date and time with milliseconds.
bool ParseTimeStamp(const QString &text, SystemTime *t) {
  const QDateTime stamp = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!stamp.isValid())
    return false;
  *t = SystemTimeOf(stamp);
  return true;
}

// For example, a checksum of 0x1a2b is written as "00001a2b", then a blank and the payload.
// CheckedLine depends on the blank at index 8 and on the payload starting at index 9.
QByteArray Line(const QByteArray &payload) {
  return QByteArray::number(Crc32(payload), 16).rightJustified(8, '0') + ' ' + payload + '\n';
}

// The content of a whole line whose checksum holds, or an empty object.
QJsonObject CheckedLine(const QByteArray &line) {
  // The shortest line accepted is 10 bytes: eight digits, the blank and one payload byte. Lines
  // arrive here without their '\n', because Read splits on it.
  if (line.size() < 10 || line[8] != ' ')
    return {};
  bool ok = false;
  const quint32 crc = line.left(8).toUInt(&ok, 16);
  const QByteArray payload = line.mid(9);
  if (!ok || crc != Crc32(payload))
    return {};
  return QJsonDocument::fromJson(payload).object();
}

// Only kind and time are checked. Missing numbers read as 0 and a missing "valid" reads as false.
// An empty object fails because its kind is -1, which is how Read counts damaged lines.
bool RecordOf(const QJsonObject &o, MeasurementRecord *rec) {
  const int kind = o.value(QLatin1String("kind")).toInt(-1);
  if (kind < 0 || kind > 2 ||
      !ParseTimeStamp(o.value(QLatin1String("time")).toString(), &rec->Time))
    return false;
  rec->Kind = MeasureKind(kind);
  rec->R = o.value(QLatin1String("R")).toDouble();
  rec->RRaw = qint32(o.value(QLatin1String("RRaw")).toInteger());
  rec->RUnit = UnitScale(o.value(QLatin1String("RUnit")).toInt());
  rec->I = o.value(QLatin1String("I")).toDouble();
  rec->IRaw = qint32(o.value(QLatin1String("IRaw")).toInteger());
  rec->IUnit = UnitScale(o.value(QLatin1String("IUnit")).toInt());
  rec->U = qint32(o.value(QLatin1String("U")).toInteger());
  rec->Valid = o.value(QLatin1String("valid")).toBool();
  return true;
}

// Syncing the directory makes a new file's entry durable. A folder that cannot be opened is
// skipped without an error.
void SyncFolder(const QString &folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

} // namespace

ReportJournal::~ReportJournal() {
  // The program ends with the journal as it is: what it holds is still unsaved.
  if (fd_ >= 0)
    ::close(fd_);
}

void ReportJournal::SetFolder(const QString &folder) {
  folder_ = folder;
}

QString ReportJournal::DefaultFolder() {
  // The XDG state home (made when missing); the application's data folder only
  // where there is no home folder to put it in.
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored in the same way as an unset one. With no usable home
  // folder, the journals go to the application's data folder instead.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QDir::rootPath())
      return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
             QStringLiteral("/journal");
    base = home + QStringLiteral("/.local/state");
  }
  return base + QStringLiteral("/r7310/journal");
}

// Clear deletes the previous report's journal. The new file is not made until the first Append, so
// a report with no records leaves no file behind.
void ReportJournal::Start(const QString &reportPath, const QDateTime &created) {
  Clear();
  reportPath_ = reportPath;
  created_ = created;
}

// The row texts are stored next to the raw fields, but RecordOf reads back only the raw fields.
QByteArray ReportJournal::RecordLine(const MeasurementRecord &rec) {
  QJsonArray row;
  for (const QString &text : ReportLayout::RowTexts(rec))
    row.append(text);
  QJsonObject o;
  o.insert(QLatin1String("kind"), int(rec.Kind));
  o.insert(QLatin1String("time"), TimeStamp(rec.Time));
  o.insert(QLatin1String("R"), rec.R);
  o.insert(QLatin1String("RRaw"), rec.RRaw);
  o.insert(QLatin1String("RUnit"), int(rec.RUnit));
  o.insert(QLatin1String("I"), rec.I);
  o.insert(QLatin1String("IRaw"), rec.IRaw);
  o.insert(QLatin1String("IUnit"), int(rec.IUnit));
  o.insert(QLatin1String("U"), rec.U);
  o.insert(QLatin1String("valid"), rec.Valid);
  o.insert(QLatin1String("row"), row);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool ReportJournal::Open() {
  if (!QDir().mkpath(folder_)) {
    error_ = QStringLiteral("нельзя создать папку %1").arg(folder_);
    return false;
  }
  // The name is the time to the millisecond followed by the process id. Names therefore sort by
  // creation time, which Pending's name ordering relies on. O_EXCL refuses an existing name rather
  // than writing into another program's journal.
  const QString name = QStringLiteral("%1-%2%3").arg(
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")),
      QString::number(::getpid()), kSuffix);
  const QString file = QDir(folder_).filePath(name);
  const int fd = ::open(QFile::encodeName(file).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    error_ = QStringLiteral("%1: %2").arg(file, SystemText(errno));
    return false;
  }
  // Held while this program writes it; the kernel lets go when the program ends.
  ::flock(fd, LOCK_EX | LOCK_NB);
  fd_ = fd;
  file_ = file;
  QJsonObject header;
  header.insert(QLatin1String("journal"), kVersion);
  header.insert(QLatin1String("report"), reportPath_);
  header.insert(QLatin1String("created"), created_.toString(Qt::ISODateWithMs));
  // Clear deletes the half-made file and resets fd_, so the next Append runs Open again from the
  // start.
  if (!WriteLine(QJsonDocument(header).toJson(QJsonDocument::Compact))) {
    Clear();
    return false;
  }
  SyncFolder(folder_); // the new file's name reaches the disk too
  return true;
}

bool ReportJournal::WriteLine(const QByteArray &payload) {
  const QByteArray line = Line(payload);
  // The end offset is taken so that a failed write can be cut back to it. O_APPEND sends every
  // write to the end anyway.
  const off_t before = ::lseek(fd_, 0, SEEK_END);
  const char *data = line.constData();
  qsizetype left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, size_t(left));
    if (n < 0 && errno == EINTR)
      continue;
    // A write that returns zero sets no errno, so it is reported as ENOSPC.
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // No half line stays behind to spoil the next one.
      const bool cut = before >= 0 && ::ftruncate(fd_, before) == 0;
      Q_UNUSED(cut);
      error_ = QStringLiteral("%1: %2").arg(file_, SystemText(error));
      return false;
    }
    data += n;
    left -= n;
  }
  // This flush is what makes a true result from Append mean the record is on the disk.
  if (::fdatasync(fd_) != 0) {
    error_ = QStringLiteral("%1: %2").arg(file_, SystemText(errno));
    return false;
  }
  return true;
}

bool ReportJournal::Append(const MeasurementRecord &record) {
  // With an empty folder the journal is switched off, and Append still reports success.
  if (folder_.isEmpty())
    return true;
  if (fd_ < 0 && !Open())
    return false;
  return WriteLine(RecordLine(record));
}

// Leaves the file on the disk and only forgets it; Clear and SetAside decide what happens to the
// file first.
void ReportJournal::CloseFile() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  file_.clear();
}

void ReportJournal::Clear() {
  if (!file_.isEmpty())
    QFile::remove(file_);
  CloseFile();
}

void ReportJournal::SetAside() {
  if (!file_.isEmpty())
    SetAsideFile(file_);
  CloseFile();
}

void ReportJournal::SetAsideFile(const QString &file) {
  const QString aside = file + QStringLiteral(".aside");
  // The ".aside" name no longer matches Pending's "*.journal" filter, so the file is never offered
  // for recovery. Opening it read-write allows the modification time to be set, which restarts the
  // week that Pending measures.
  if (QFile::rename(file, aside)) {
    // Kept a week from now, however old its last record is.
    QFile f(aside);
    if (f.open(QIODevice::ReadWrite))
      f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
  }
}

void ReportJournal::RemoveFile(const QString &file) {
  QFile::remove(file);
}

ReportJournal::Found ReportJournal::Read(const QString &file) {
  Found found;
  found.file = file;
  QFile f(file);
  // A file that cannot be opened gives a Found with no records and no damaged lines.
  if (!f.open(QIODevice::ReadOnly))
    return found;
  const QByteArray all = f.readAll();
  const QList<QByteArray> lines = all.split('\n');
  bool header = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray &line = lines[i];
    if (line.isEmpty())
      continue;
    const bool whole = i + 1 < lines.size(); // the last piece has no line end: half-written
    // The last, half-written piece gets an empty object, which RecordOf rejects, so it counts as
    // damaged.
    const QJsonObject o = whole ? CheckedLine(line) : QJsonObject();
    MeasurementRecord rec;
    // Only the first object with a "journal" key is taken as the header. A later one falls through
    // to RecordOf, has no kind and counts as damaged.
    if (!header && o.contains(QLatin1String("journal"))) {
      header = true;
      found.reportPath = o.value(QLatin1String("report")).toString();
      found.created =
          QDateTime::fromString(o.value(QLatin1String("created")).toString(), Qt::ISODateWithMs);
    } else if (RecordOf(o, &rec)) {
      found.records.append(rec);
    } else {
      ++found.damagedLines;
    }
  }
  return found;
}

QList<ReportJournal::Found> ReportJournal::Pending(const QDateTime &now,
                                                   qint64 keepAsideSecs) const {
  QList<Found> pending;
  if (folder_.isEmpty())
    return pending;
  const QDir dir(folder_);
  // Set-aside journals whose modification time is more than keepAsideSecs before `now` are deleted
  // before any journal is read.
  for (const QFileInfo &aside : dir.entryInfoList({QLatin1Char('*') + kAsideSuffix}, QDir::Files))
    if (aside.lastModified().secsTo(now) > keepAsideSecs)
      QFile::remove(aside.absoluteFilePath());
  for (const QFileInfo &info :
       dir.entryInfoList({QLatin1Char('*') + kSuffix}, QDir::Files, QDir::Name)) {
    const QString file = info.absoluteFilePath();
    if (file == file_)
      continue; // our own
    // A journal another running program holds is not ours to take.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      continue;
    // The probe fails while another process holds its exclusive lock. Closing the descriptor
    // releases the probe's own lock.
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    if (!free)
      continue;
    Found found = Read(file);
    if (found.damagedLines > 0)
      qWarning("Recovery journal %s: %d damaged line(s) skipped", qPrintable(file),
               found.damagedLines);
    // A journal with only a header or only damaged lines is deleted. Journals that hold records
    // are returned in name order, oldest first.
    if (found.records.isEmpty())
      QFile::remove(file);
    else
      pending.append(found);
  }
  return pending;
}
