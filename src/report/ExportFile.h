#pragma once
// Writing an exported file all or nothing: into a temporary file beside the
// target, renamed over it only once everything is written. A folder that cannot
// be written or a failed write leave no file behind (and an older file of that
// name as it was) and throw an AppError that names the file and the reason. The
// writer returns false when it failed; what it throws passes through, the
// temporary file removed all the same.
#include <QString>
#include <functional>

class QIODevice;

namespace ExportFile {

void Write(const QString &path, const std::function<bool(QIODevice &)> &writer);

} // namespace ExportFile
