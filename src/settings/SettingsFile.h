#pragma once
// Where the settings file lives: beside the executable, with its base name and
// the extension ".INI". Worked out anew at every access.
#include <QString>

namespace SettingsFile {
QString Path();
// Another settings file (the command line's --settings); an empty path
// restores the default.
void SetPath(const QString &path);
// Tests point the settings file elsewhere the same way.
inline void SetPathForTesting(const QString &path) {
  SetPath(path);
}
} // namespace SettingsFile
