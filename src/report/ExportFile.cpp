/*
 * Writes through a QSaveFile. The caller's writer fills it, and only a successful commit puts it
 * under the target name. Every failure goes through Fail, which throws an AppError naming the
 * native path, the reason and any Qt error text.
 */
#include "report/ExportFile.h"

#include "base/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace ExportFile {

namespace {
[[noreturn]] void Fail(const QString &path, const QString &reason, const QString &detail) {
  QString why = reason;
  if (!detail.isEmpty())
    why += QStringLiteral(" (%1)").arg(detail);
  throw AppError(
      QStringLiteral("Невозможно сохранить файл\n%1\n%2").arg(QDir::toNativeSeparators(path), why));
}
} // namespace

void Write(const QString &path, const std::function<bool(QIODevice &)> &writer) {
  QSaveFile file(path);
  file.setDirectWriteFallback(false); // never half a file under the target's name
  if (!file.open(QIODevice::WriteOnly)) {
    // Checks whether the parent is a directory, to tell a missing folder from one that cannot be
    // written.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    Fail(path,
         folder.isDir() ? QStringLiteral("в папку нельзя записать файл")
                        : QStringLiteral("нет такой папки"),
         file.errorString());
  }
  bool written = false;
  try {
    written = writer(file);
  } catch (...) {
    file.cancelWriting(); // the temporary file goes with `file`
    throw;
  }
  // The device error is checked too, so a failed write is caught even when the writer returned
  // true.
  if (!written || file.error() != QFileDevice::NoError) {
    // Empty when only the writer reported failure, and Fail then adds no parentheses.
    const QString detail = file.error() != QFileDevice::NoError ? file.errorString() : QString();
    file.cancelWriting();
    Fail(path, QStringLiteral("ошибка записи"), detail);
  }
  if (!file.commit())
    Fail(path, QStringLiteral("файл не записан"), file.errorString());
}

} // namespace ExportFile
