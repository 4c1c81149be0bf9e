/*
 * Redirects the settings file into a fresh temporary folder for this object's lifetime and clears
 * the redirect on destruction. A file that fails to open is skipped on write and reads as empty.
 */
#include "support/TempSettings.h"

#include "settings/SettingsFile.h"

#include <QFile>

// dir_ is declared before path_, so the folder exists when its file path is taken.
TempSettings::TempSettings() : path_(dir_.filePath(QStringLiteral("r7310.INI"))) {
  SettingsFile::SetPathForTesting(path_);
}

TempSettings::~TempSettings() {
  SettingsFile::SetPathForTesting(QString());
}

void TempSettings::Write(const QByteArray &text) const {
  QFile f(path_);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(text);
}

QByteArray TempSettings::Read() const {
  QFile f(path_);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TempSettings::Exists() const {
  return QFile::exists(path_);
}
