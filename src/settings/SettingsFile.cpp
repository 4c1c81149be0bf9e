#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QString &Override() {
  static QString path;
  return path;
}
} // namespace

QString SettingsFile::Path() {
  if (!Override().isEmpty())
    return Override();
  // The executable's path with its extension (if any) replaced by ".INI".
  const QString exe = QCoreApplication::applicationFilePath();
  const QFileInfo info(exe);
  const QString suffix = info.suffix();
  QString base = exe;
  if (!suffix.isEmpty())
    base.chop(suffix.size() + 1);
  return base + QStringLiteral(".INI");
}

void SettingsFile::SetPath(const QString &path) {
  Override() = path;
}
