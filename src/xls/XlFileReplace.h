#pragma once
// The one place where a workbook's bytes reach the disk.
//
// The bytes go into a temporary file beside the target (".NAME.r7310-save" in the
// target's folder), which is flushed to the disk, renamed over the target and its
// folder flushed too: a crash or a power cut leaves either the old file or the new
// one, whole. On any failure the temporary file is removed and the target stays as
// it was.
//
// The file system's word holds:
// - a target whose mode bits deny the user writing (also when running as root) is
//   refused, whoever could force it;
// - a symbolic link is followed: the file it names is replaced, in its own folder,
//   and the link stays a link;
// - an existing file keeps its owner, group and mode; a save that cannot keep them
//   is refused;
// - a new file gets the usual mode less the umask.
// A stale temporary file of an earlier, killed save is removed by the next one.
#include <QByteArray>
#include <QString>

namespace XlFileReplace {

// Writes `fileBytes` as the file `path`. Throws XlError (kind Io) with the reason for
// the operator, in the user's language where the system gives one.
void Write(const QString &path, const QByteArray &fileBytes);

// Whether `path` names an existing file (links followed) that Write refuses as read-only.
bool IsReadOnly(const QString &path);

// The temporary file a save of `target` (a resolved file, not a link) writes first.
QString TempPathFor(const QString &target);

} // namespace XlFileReplace
