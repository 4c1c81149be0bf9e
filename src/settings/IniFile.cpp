#include "settings/IniFile.h"

#include "base/AppError.h"

#include <QFile>
#include <QSaveFile>
// Bytes are kept as they are (UTF-8 in, UTF-8 out); names compare case-insensitively.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

struct IniFile::Impl {
  CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
};

namespace {
// Keeps the lines that are a section header, a key=value pair, a comment or
// blank; anything else (junk, binary bytes, a NUL at which the parser would
// stop, a "[" without "]" that would swallow the next line) is dropped, so that
// junk never hides the keys after it.
QByteArray Sanitized(QByteArray data) {
  data.replace('\0', '\n');
  QByteArray out;
  out.reserve(data.size());
  for (const QByteArray &line : data.split('\n')) {
    const QByteArray t = line.trimmed();
    bool keep = t.isEmpty() || t.startsWith(';') || t.startsWith('#');
    if (!keep && t.startsWith('['))
      keep = t.indexOf(']') > 1;
    else if (!keep)
      keep = t.indexOf('=') > 0;
    if (keep)
      out += line;
    out += '\n';
  }
  return out;
}
} // namespace

IniFile::IniFile(const QString &path) : path_(path), d_(std::make_unique<Impl>()) {
  d_->ini.SetSpaces(false);
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly))
    return; // no file (or unreadable): every read gives its default
  const QByteArray data = Sanitized(file.readAll());
  d_->ini.LoadData(data.constData(), static_cast<size_t>(data.size()));
}

IniFile::~IniFile() = default;

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const {
  const QByteArray s = section.toUtf8(), k = key.toUtf8();
  const char *value = d_->ini.GetValue(s.constData(), k.constData(), nullptr);
  return value ? QString::fromUtf8(value) : def;
}

bool IniFile::ParseInteger(const QString &text, int *value) {
  const QString t = text.trimmed();
  if (t.isEmpty())
    return false;
  for (int i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
        !(i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
      return false;
  }
  bool ok = false;
  const int v = t.toInt(&ok, 10);
  if (ok)
    *value = v;
  return ok;
}

int IniFile::ReadInteger(const QString &section, const QString &key, int def) const {
  int value = def;
  if (ParseInteger(ReadString(section, key, QString()), &value))
    return value;
  return def;
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

QMap<QString, QString> IniFile::ReadSection(const QString &section) const {
  QMap<QString, QString> result;
  const QByteArray s = section.toUtf8();
  CSimpleIniA::TNamesDepend keys;
  d_->ini.GetAllKeys(s.constData(), keys);
  for (const auto &entry : keys) {
    const char *value = d_->ini.GetValue(s.constData(), entry.pItem, "");
    result.insert(QString::fromUtf8(entry.pItem), QString::fromUtf8(value));
  }
  return result;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value) {
  const QByteArray s = section.toUtf8(), k = key.toUtf8(), v = value.toUtf8();
  d_->ini.SetValue(s.constData(), k.constData(), v.constData());
  Save();
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value) {
  WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::Save() {
  std::string text;
  if (d_->ini.Save(text) < 0)
    throw AppError(QStringLiteral("Невозможно записать файл настроек %1").arg(path_));
  QSaveFile file(path_);
  // A folder we may not create files in can still hold a writable settings file.
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    throw AppError(
        QStringLiteral("Невозможно записать файл настроек %1:\n%2").arg(path_, file.errorString()));
  }
}
