#pragma once
// Where the settings file lives: beside the executable, with its base name and
// the extension ".INI". Worked out anew at every access.
#include <QString>

namespace SettingsFile {
QString Path();
// Tests point the settings file elsewhere; an empty path restores the default.
void SetPathForTesting(const QString &path);
} // namespace SettingsFile
