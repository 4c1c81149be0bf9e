#include "xls/XlFileReplace.h"

#include "xls/XlError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMaxLinkHops = 40; // as the kernel allows

// The system's text for an error number, in the user's language when the C library
// has it (the application set the locale from the environment).
QString SystemText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

XlError Failed(const QString &path, const QString &why) {
  return XlError(XlErrorKind::Io,
                 QStringLiteral("Невозможно записать файл «%1»: %2").arg(path, why));
}

QByteArray Native(const QString &path) {
  return QFile::encodeName(path);
}

// The file a path names, links followed (a dangling link names its missing target).
QString Resolve(const QString &path) {
  QString current = QFileInfo(path).absoluteFilePath();
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    const QFileInfo info(current);
    if (!info.isSymLink())
      return current;
    current = QFileInfo(info.symLinkTarget()).absoluteFilePath();
  }
  throw Failed(path, SystemText(ELOOP));
}

bool InGroup(gid_t group) {
  if (group == getegid())
    return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0)
    return false;
  std::vector<gid_t> groups(size_t(count), 0);
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[size_t(i)] == group)
      return true;
  return false;
}

// Whether the mode bits let this user write the file. Root is held to them too, as
// other editors do: a file nobody may write is read-only for root as well.
bool ModeAllowsWriting(const struct stat &st) {
  const uid_t user = geteuid();
  if (user == 0)
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (st.st_uid == user)
    return (st.st_mode & S_IWUSR) != 0;
  if (InGroup(st.st_gid))
    return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

bool WriteAll(int fd, const char *data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 20)));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// The temporary file, removed unless it became the target.
class TempFile {
public:
  explicit TempFile(QByteArray path) : path_(std::move(path)) {}
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  ~TempFile() {
    if (fd_ >= 0)
      ::close(fd_);
    if (!kept_ && created_)
      ::unlink(path_.constData());
  }
  bool Create() {
    // A leftover of an earlier save (killed before its rename) goes first.
    ::unlink(path_.constData());
    fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created_ = fd_ >= 0;
    return created_;
  }
  int Fd() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void Keep() { kept_ = true; }
  const QByteArray &Path() const { return path_; }

private:
  QByteArray path_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

// Flushes a folder's entries (the rename) to the disk. File systems that cannot
// flush a folder say EINVAL; that is no failure of the save.
bool SyncFolder(const QString &folder) {
  const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return true; // nothing to flush through; the rename itself has happened
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

} // namespace

namespace XlFileReplace {

bool IsReadOnly(const QString &path) {
  try {
    struct stat st {};
    return ::stat(Native(Resolve(path)).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           !ModeAllowsWriting(st);
  } catch (const XlError &) {
    return false; // a loop of links: no file to judge
  }
}

QString TempPathFor(const QString &target) {
  const QFileInfo info(target);
  return info.absoluteDir().filePath(QStringLiteral(".%1.r7310-save").arg(info.fileName()));
}

void Write(const QString &path, const QByteArray &fileBytes) {
  const QString target = Resolve(path);
  const QByteArray nativeTarget = Native(target);

  struct stat old {};
  bool exists = false;
  if (::stat(nativeTarget.constData(), &old) == 0) {
    exists = true;
    if (S_ISDIR(old.st_mode))
      throw Failed(path, QStringLiteral("это папка, а не файл"));
    if (!S_ISREG(old.st_mode))
      throw Failed(path, QStringLiteral("это не обычный файл"));
    if (!ModeAllowsWriting(old))
      throw XlError(XlErrorKind::Io, QStringLiteral("Файл «%1» только для чтения: отчет в него не "
                                                    "сохранен. Сохраните отчет под другим именем.")
                                         .arg(path));
  } else if (errno != ENOENT) {
    throw Failed(path, SystemText(errno));
  }

  TempFile temp(Native(TempPathFor(target)));
  if (!temp.Create())
    throw Failed(path, SystemText(errno));
  if (exists) {
    // The replaced file keeps its owner, group and mode. Only root may give a file
    // away; a user may pick a group of their own. What cannot be kept is said.
    struct stat fresh {};
    if (::fstat(temp.Fd(), &fresh) != 0)
      throw Failed(path, SystemText(errno));
    if ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
        ::fchown(temp.Fd(), old.st_uid, old.st_gid) != 0) {
      const int error = errno;
      throw Failed(
          path,
          QStringLiteral("владельца и группу файла сохранить нельзя (%1)").arg(SystemText(error)));
    }
    if (::fchmod(temp.Fd(), old.st_mode & 07777) != 0)
      throw Failed(
          path,
          QStringLiteral("права доступа к файлу сохранить нельзя (%1)").arg(SystemText(errno)));
  }
  if (!WriteAll(temp.Fd(), fileBytes.constData(), fileBytes.size()))
    throw Failed(path, SystemText(errno));
  if (::fsync(temp.Fd()) != 0)
    throw Failed(path, SystemText(errno));
  if (!temp.Close())
    throw Failed(path, SystemText(errno));
  if (::rename(temp.Path().constData(), nativeTarget.constData()) != 0)
    throw Failed(path, SystemText(errno));
  temp.Keep(); // it is the target now
  if (!SyncFolder(QFileInfo(target).absolutePath()))
    throw Failed(path, SystemText(errno));
}

} // namespace XlFileReplace
