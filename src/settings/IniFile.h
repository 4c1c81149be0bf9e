#pragma once
// An INI settings file: sections of "key=value" lines. Section and key names
// match without regard to letter case. Reads take a default for a missing file,
// section or key; an int or bool also falls back to its default when the value is
// empty or not a plain decimal integer. Each write replaces the key in place (a
// new key goes to the end of its section, a new section to the end of the file),
// and is on disk when the call returns: the whole file is written to a temporary
// file beside it and renamed over it, so a failed write leaves the old file as it
// was. A failed write throws AppError naming the file.
//
// An accessor lives for one settings operation; it reads the file when made.
#include <QMap>
#include <QString>
#include <memory>

class IniFile {
public:
  explicit IniFile(const QString &path);
  ~IniFile();
  IniFile(const IniFile &) = delete;
  IniFile &operator=(const IniFile &) = delete;

  QString ReadString(const QString &section, const QString &key, const QString &def) const;
  int ReadInteger(const QString &section, const QString &key, int def) const;
  bool ReadBool(const QString &section, const QString &key, bool def) const;
  // All keys of a section with their values (keys as written in the file).
  QMap<QString, QString> ReadSection(const QString &section) const;

  void WriteString(const QString &section, const QString &key, const QString &value);
  void WriteInteger(const QString &section, const QString &key, int value);
  void WriteBool(const QString &section, const QString &key, bool value);

  const QString &Path() const { return path_; }

  // Plain decimal integer with an optional sign and surrounding blanks; nothing else.
  static bool ParseInteger(const QString &text, int *value);

private:
  void Save();

  struct Impl;
  QString path_;
  std::unique_ptr<Impl> d_;
};
