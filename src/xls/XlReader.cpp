#include "xls/XlReader.h"

#include "xls/XlBiffCheck.h"
#include "xls/XlError.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>
#include <mutex>

namespace {

constexpr gsf_off_t kMaxStream = gsf_off_t(256) * 1024 * 1024;
constexpr qint64 kMaxFile = qint64(512) * 1024 * 1024;

[[noreturn]] void Fail(const QString &path, XlErrorKind kind, const QString &why) {
  throw XlError(kind, QStringLiteral("Невозможно открыть книгу «%1»: %2").arg(path, why));
}

template <typename T> struct GObjectPtr {
  T *p = nullptr;
  ~GObjectPtr() {
    if (p)
      g_object_unref(p);
  }
};

void IgnoreLog(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

// The compound file reader's complaints about a damaged file stay quiet: the
// operator gets our message instead.
// (Some of them come without a domain of their own.)
struct QuietCompoundReader {
  guint id =
      g_log_set_handler("libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_MASK), IgnoreLog, nullptr);
  guint plainId =
      g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_WARNING), IgnoreLog, nullptr);
  ~QuietCompoundReader() {
    g_log_remove_handler("libgsf:msole", id);
    g_log_remove_handler(nullptr, plainId);
  }
};

// The workbook stream out of the compound file, or a clear reason why there is none.
QByteArray WorkbookStream(const QByteArray &file, const QString &path) {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
  const QuietCompoundReader quiet;
  if (file.isEmpty())
    Fail(path, XlErrorKind::Format, QStringLiteral("файл не является книгой Excel 97-2003 (.xls)"));
  GError *error = nullptr;
  GObjectPtr<GsfInput> input;
  input.p = gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()),
                                 gsf_off_t(file.size()), FALSE);
  if (!input.p)
    Fail(path, XlErrorKind::Limit, QStringLiteral("недостаточно памяти"));
  GObjectPtr<GsfInfile> ole;
  ole.p = gsf_infile_msole_new(input.p, &error);
  g_clear_error(&error);
  if (!ole.p) {
    if (file.startsWith("PK"))
      Fail(path, XlErrorKind::Unsupported,
           QStringLiteral("это книга нового формата (.xlsx), а нужна книга Excel 97-2003 "
                          "(.xls)"));
    Fail(path, XlErrorKind::Format, QStringLiteral("файл не является книгой Excel 97-2003 (.xls)"));
  }
  GObjectPtr<GsfInput> stream;
  stream.p = gsf_infile_child_by_name(ole.p, "Workbook");
  if (!stream.p) {
    GObjectPtr<GsfInput> other;
    other.p = gsf_infile_child_by_name(ole.p, "EncryptedPackage");
    if (other.p)
      Fail(path, XlErrorKind::Encrypted, QStringLiteral("книга защищена паролем (зашифрована)"));
    other.p = gsf_infile_child_by_name(ole.p, "Book");
    if (other.p)
      Fail(path, XlErrorKind::Unsupported,
           QStringLiteral("формат книги старее Excel 97 и не поддерживается"));
    Fail(path, XlErrorKind::Format, QStringLiteral("в файле нет книги Excel"));
  }
  const gsf_off_t size = gsf_input_size(stream.p);
  if (size <= 0 || size > kMaxStream)
    Fail(path, XlErrorKind::Format, QStringLiteral("неверный размер книги в файле"));
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  if (!gsf_input_read(stream.p, size_t(size), reinterpret_cast<guint8 *>(bytes.data())))
    Fail(path, XlErrorKind::Format, QStringLiteral("файл обрезан или повреждён"));
  return bytes;
}

double WidthInCharacters(int stored) {
  if (stored <= 0)
    return 0;
  const double chars = (stored / 256.0 * 7.0 - 5.0) / 7.0;
  return std::max(0.0, std::round(chars * 100.0) / 100.0);
}

} // namespace

namespace XlReader {

std::shared_ptr<XlBookData> Load(const QString &path) {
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
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    Fail(path, XlErrorKind::Io, QStringLiteral("файл не читается (%1)").arg(file.errorString()));
  if (bytes.size() > kMaxFile)
    Fail(path, XlErrorKind::Limit, QStringLiteral("файл слишком велик"));
  return LoadCompound(bytes, path);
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
