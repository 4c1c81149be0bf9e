#include "xls/XlReader.h"

#include "xls/XlBiffCheck.h"
#include "xls/XlCompoundFile.h"
#include "xls/XlError.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {

constexpr qint64 kMaxStream = qint64(256) * 1024 * 1024;
constexpr qint64 kMaxFile = qint64(512) * 1024 * 1024;

[[noreturn]] void Fail(const QString &path, XlErrorKind kind, const QString &why) {
  throw XlError(kind, QStringLiteral("Невозможно открыть книгу «%1»: %2").arg(path, why));
}

// The workbook stream out of the compound file, or a clear reason why there is none.
QByteArray WorkbookStream(const QByteArray &file, const QString &path) {
  try {
    const XlCompoundFile ole(file);
    const QString workbook = QStringLiteral("Workbook");
    if (!ole.HasStream(workbook)) {
      if (ole.HasStream(QStringLiteral("EncryptedPackage")))
        Fail(path, XlErrorKind::Encrypted, QStringLiteral("книга защищена паролем (зашифрована)"));
      if (ole.HasStream(QStringLiteral("Book")))
        Fail(path, XlErrorKind::Unsupported,
             QStringLiteral("формат книги старее Excel 97 и не поддерживается"));
      Fail(path, XlErrorKind::Format, QStringLiteral("в файле нет книги Excel"));
    }
    const qint64 size = ole.StreamSize(workbook);
    if (size <= 0 || size > kMaxStream)
      Fail(path, XlErrorKind::Format, QStringLiteral("неверный размер книги в файле"));
    return ole.Stream(workbook);
  } catch (const XlCompoundFile::Failure &failure) {
    if (failure.fault == XlCompoundFile::Fault::Damaged)
      Fail(path, XlErrorKind::Format, QStringLiteral("файл обрезан или повреждён"));
    if (file.startsWith("PK"))
      Fail(path, XlErrorKind::Unsupported,
           QStringLiteral("это книга нового формата (.xlsx), а нужна книга Excel 97-2003 "
                          "(.xls)"));
    Fail(path, XlErrorKind::Format, QStringLiteral("файл не является книгой Excel 97-2003 (.xls)"));
  }
}

double WidthInCharacters(int stored) {
  if (stored <= 0)
    return 0;
  const double chars = (stored / 256.0 * 7.0 - 5.0) / 7.0;
  return std::max(0.0, std::round(chars * 100.0) / 100.0);
}

} // namespace

namespace XlReader {

QByteArray ReadFile(const QString &path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists())
    Fail(path, XlErrorKind::NotFound, QStringLiteral("файл не найден"));
  if (!info.isFile())
    Fail(path, XlErrorKind::NotFound, QStringLiteral("это не файл"));
  if (info.size() > kMaxFile)
    Fail(path, XlErrorKind::Limit, QStringLiteral("файл слишком велик"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    Fail(path, XlErrorKind::Io, QStringLiteral("файл не читается (%1)").arg(file.errorString()));
  // (Reading with a maximum would set aside that much memory first.)
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    Fail(path, XlErrorKind::Io, QStringLiteral("файл не читается (%1)").arg(file.errorString()));
  if (bytes.size() > kMaxFile)
    Fail(path, XlErrorKind::Limit, QStringLiteral("файл слишком велик"));
  return bytes;
}

std::shared_ptr<XlBookData> Load(const QString &path) {
  return LoadCompound(ReadFile(path), path);
}

std::shared_ptr<XlBookData> LoadCompound(const QByteArray &fileBytes,
                                         const QString &nameForMessages) {
  auto book = std::make_shared<XlBookData>();
  XlStreamLayout layout;
  {
    const QByteArray stream = WorkbookStream(fileBytes, nameForMessages);
    layout = XlBiffCheck::Check(stream, book.get());
  }
  for (int s = 0; s < layout.worksheetCount; ++s) {
    const int sheet = s + 1;
    for (const XlColumnLayout &col : layout.sheetColumns[size_t(s)]) {
      for (int c = col.first; c <= col.last && c < XlBookData::kMaxColumns; ++c) {
        if (col.customWidth)
          book->SetColumnWidth(sheet, c + 1, WidthInCharacters(col.storedWidth));
        if (col.alignment != 1)
          book->SetColumnAlignment(sheet, c + 1, col.alignment);
      }
    }
  }
  return book;
}

} // namespace XlReader
