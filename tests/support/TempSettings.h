#pragma once
// Points the settings file into a fresh temporary folder for one test, and back
// afterwards.
#include <QString>
#include <QTemporaryDir>

class TempSettings {
public:
  TempSettings();
  ~TempSettings();
  QString Path() const { return path_; }
  // Writes the file with the given text (UTF-8).
  void Write(const QByteArray &text) const;
  QByteArray Read() const;
  bool Exists() const;

private:
  QTemporaryDir dir_;
  QString path_;
};
