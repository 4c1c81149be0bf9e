/*
 * Takes the workbook stream out of an .xls compound file, or builds a new compound file in memory
 * with that stream replaced. Reading goes through XlCompoundFile. Rewriting goes through libgsf:
 * the original bytes are opened as an input, CopyStorage walks its storages recursively and writes
 * every child into an in-memory output, and class ids are copied at each storage. Every failure
 * becomes an XlError through Fail, and libgsf's log messages for the compound reader are muted
 * while a rewrite runs.
 */
#include "xls/XlCompound.h"

#include "xls/XlCompoundFile.h"
#include "xls/XlError.h"

#include <QString>
#include <cstring>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <mutex>

namespace {

const char kWorkbook[] = "Workbook";

// Owns one GObject reference and releases it on destruction. It cannot be copied, so each
// reference is released exactly once.
template <typename T> struct Ref {
  T *p = nullptr;
  Ref() = default;
  explicit Ref(T *object) : p(object) {}
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  ~Ref() {
    if (p)
      g_object_unref(p);
  }
};

void IgnoreLog(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

// The compound file reader's own complaints stay quiet: the operator gets ours.
struct QuietCompoundReader {
  // The handler is installed when the object is built and removed by its destructor, so messages
  // are muted only while it lives.
  guint id =
      g_log_set_handler("libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_MASK), IgnoreLog, nullptr);
  QuietCompoundReader() = default;
  QuietCompoundReader(const QuietCompoundReader &) = delete;
  QuietCompoundReader &operator=(const QuietCompoundReader &) = delete;
  ~QuietCompoundReader() { g_log_remove_handler("libgsf:msole", id); }
};

void InitGsf() {
  // gsf_init runs once per process, even when several threads save at the same time.
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

[[noreturn]] void Fail(XlErrorKind kind, const QString &why) {
  throw XlError(kind, QStringLiteral("Книга не может быть сохранена: %1").arg(why));
}

// The compound file over `file`'s bytes (which must outlive it).
GsfInfile *OpenCompound(const QByteArray &file, Ref<GsfInput> &input) {
  // With FALSE the memory input does not free the bytes, which stay owned by `file`.
  input.p = gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()),
                                 gsf_off_t(file.size()), FALSE);
  GError *error = nullptr;
  GsfInfile *ole = input.p ? gsf_infile_msole_new(input.p, &error) : nullptr;
  // libgsf's error text is dropped; the operator sees only the message below.
  g_clear_error(&error);
  if (!ole)
    Fail(XlErrorKind::Format, QStringLiteral("исходный файл не является книгой Excel 97-2003"));
  return ole;
}

QByteArray ReadAll(GsfInput *in) {
  const gsf_off_t size = gsf_input_size(in);
  // A negative size, or one above 1 GiB (1 << 30 bytes), is refused before the buffer is
  // allocated.
  if (size < 0 || size > gsf_off_t(1) << 30)
    Fail(XlErrorKind::Format, QStringLiteral("неверный размер потока в исходном файле"));
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  if (size > 0 && !gsf_input_read(in, size_t(size), reinterpret_cast<guint8 *>(bytes.data())))
    Fail(XlErrorKind::Format, QStringLiteral("исходный файл обрезан или повреждён"));
  return bytes;
}

bool Write(GsfOutput *out, const QByteArray &bytes) {
  // An empty piece counts as written, without calling libgsf.
  return bytes.isEmpty() || gsf_output_write(out, size_t(bytes.size()),
                                             reinterpret_cast<const guint8 *>(bytes.constData()));
}

void CopyClassId(GsfInfile *from, GsfOutfile *to) {
  guint8 clsid[16];
  // The buffer is zeroed, and the id is set on the output only when reading it succeeded.
  std::memset(clsid, 0, sizeof clsid);
  if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(from), clsid))
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to), clsid);
}

// Copies the children of storage `from` into `to`; at the top, the workbook stream
// is replaced by `workbook`. False when a write failed.
bool CopyStorage(GsfInfile *from, GsfOutfile *to, const std::vector<QByteArray> *workbook) {
  bool ok = true;
  const int children = gsf_infile_num_children(from);
  // The loop stops after the first failed write, while a child that cannot be opened throws
  // instead.
  for (int i = 0; ok && i < children; ++i) {
    const char *name = gsf_infile_name_by_index(from, i);
    Ref<GsfInput> child(gsf_infile_child_by_index(from, i));
    if (!name || !child.p)
      Fail(XlErrorKind::Format, QStringLiteral("исходный файл повреждён"));
    // A child counts as a storage when it is an input file that reports a child count of zero or
    // more.
    const bool storage =
        GSF_IS_INFILE(child.p) && gsf_infile_num_children(GSF_INFILE(child.p)) >= 0;
    Ref<GsfOutput> made(gsf_outfile_new_child(to, name, storage ? TRUE : FALSE));
    if (!made.p)
      return false;
    if (storage) {
      CopyClassId(GSF_INFILE(child.p), GSF_OUTFILE(made.p));
      // Nested storages get nullptr, so only a stream named exactly "Workbook" directly under the
      // root is replaced.
      ok = CopyStorage(GSF_INFILE(child.p), GSF_OUTFILE(made.p), nullptr);
    } else if (workbook && std::strcmp(name, kWorkbook) == 0) {
      for (const QByteArray &piece : *workbook)
        ok = ok && Write(made.p, piece);
    } else {
      ok = Write(made.p, ReadAll(child.p));
    }
    // Close is called before the && is checked, so each child is closed even after a failed write.
    ok = gsf_output_close(made.p) && ok;
  }
  return ok;
}

} // namespace

namespace XlCompound {

QByteArray WorkbookStream(const QByteArray &file) {
  // Read as the workbook was read when it was opened.
  try {
    const XlCompoundFile ole(file);
    const QString workbook = QString::fromLatin1(kWorkbook);
    // When there is no Workbook stream, an EncryptedPackage stream marks an encrypted workbook;
    // anything else is taken as an older format.
    if (!ole.HasStream(workbook)) {
      if (ole.HasStream(QStringLiteral("EncryptedPackage")))
        Fail(XlErrorKind::Encrypted, QStringLiteral("книга защищена паролем (зашифрована)"));
      Fail(XlErrorKind::Unsupported,
           QStringLiteral("в файле нет книги Excel 97 или новее (формат старее Excel 97?)"));
    }
    return ole.Stream(workbook);
  } catch (const XlCompoundFile::Failure &failure) {
    // Damaged maps to a cut or broken file, and NotCompound to a file that is not a workbook.
    if (failure.fault == XlCompoundFile::Fault::Damaged)
      Fail(XlErrorKind::Format, QStringLiteral("исходный файл обрезан или повреждён"));
    Fail(XlErrorKind::Format, QStringLiteral("исходный файл не является книгой Excel 97-2003"));
  }
}

QByteArray ReplaceWorkbook(const QByteArray &file, const std::vector<QByteArray> &workbook) {
  InitGsf();
  const QuietCompoundReader quiet;
  Ref<GsfInput> input;
  Ref<GsfInfile> ole(OpenCompound(file, input));
  // The old stream is only checked for presence; its bytes are never read.
  Ref<GsfInput> old(gsf_infile_child_by_name(ole.p, kWorkbook));
  if (!old.p)
    Fail(XlErrorKind::Format, QStringLiteral("в исходном файле нет книги Excel"));
  Ref<GsfOutput> memory(gsf_output_memory_new());
  bool ok = false;
  {
    Ref<GsfOutfile> out(gsf_outfile_msole_new(memory.p));
    if (out.p) {
      CopyClassId(ole.p, out.p);
      ok = CopyStorage(ole.p, out.p, &workbook);
      ok = gsf_output_close(GSF_OUTPUT(out.p)) && ok;
    }
  }
  const auto *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.p));
  const auto size = qsizetype(gsf_output_size(memory.p));
  if (!ok || !bytes || size <= 0)
    Fail(XlErrorKind::Io, QStringLiteral("не удалось собрать файл книги"));
  // The bytes are copied into the QByteArray before `memory` releases its buffer.
  return QByteArray(reinterpret_cast<const char *>(bytes), size);
}

} // namespace XlCompound
