/*
 * Parses an OLE2 compound file held in memory. The constructor checks the header, gathers the
 * allocation table from the header's list and the DIFAT chain, reads the directory, walks the root
 * storage's tree of entries, and loads the mini stream and its table. After that, Stream reads a
 * named stream in one of two ways: through the regular table in sectors placed after the header,
 * or, for streams below the cutoff, through the mini table in 64-byte pieces of the mini stream.
 * Chain, ReadChain and Sector check every index against the table and the file, and throw Failure
 * rather than read past either.
 */
#include "xls/XlCompoundFile.h"

#include "xls/XlLittleEndian.h"

#include <algorithm>
#include <cstring>

namespace {

// Table values above kLastRegular are markers, not sector numbers.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kLastRegular = 0xFFFFFFFA;
constexpr quint32 kNoEntry = 0xFFFFFFFF;
constexpr int kEntrySize = 128;
constexpr int kMiniShift = 6;
const uchar kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

[[noreturn]] void Damaged() {
  throw XlCompoundFile::Failure{XlCompoundFile::Fault::Damaged};
}

} // namespace

XlCompoundFile::XlCompoundFile(const QByteArray &file) : file_(file) {
  const auto *data = reinterpret_cast<const uchar *>(file.constData());
  // Fewer than 512 bytes cannot hold the header.
  if (file.size() < 512 || std::memcmp(data, kSignature, sizeof kSignature) != 0)
    throw Failure{Fault::NotCompound};
  // Version 3 pairs with 512-byte sectors (shift 9) and version 4 with 4096-byte ones (shift 12).
  // Any other pairing, or a byte order mark other than 0xFFFE, is not a compound file.
  const int major = XlLittleEndian::Read16(data + 26);
  shift_ = XlLittleEndian::Read16(data + 30);
  if (XlLittleEndian::Read16(data + 28) != 0xFFFE ||
      !((major == 3 && shift_ == 9) || (major == 4 && shift_ == 12)))
    throw Failure{Fault::NotCompound};
  // Mini sectors must be 64 bytes (shift 6).
  if (XlLittleEndian::Read16(data + 32) != kMiniShift)
    Damaged();
  sectorSize_ = qint64(1) << shift_;
  // The header takes the first sector's room; a last sector may be cut short.
  sectors_ = (file.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_;
  if (sectors_ <= 0)
    Damaged();
  const quint32 fatSectors = XlLittleEndian::Read32(data + 44);
  const quint32 firstDirectory = XlLittleEndian::Read32(data + 48);
  miniCutoff_ = XlLittleEndian::Read32(data + 56);
  const quint32 firstMiniFat = XlLittleEndian::Read32(data + 60);
  const quint32 miniFatSectors = XlLittleEndian::Read32(data + 64);
  quint32 difat = XlLittleEndian::Read32(data + 68);
  // Neither table can have more sectors than the file holds.
  if (qint64(fatSectors) > sectors_ || qint64(miniFatSectors) > sectors_)
    Damaged();

  // The allocation table's sectors: 109 in the header, the rest in a chain of DIFAT
  // sectors (each ends with the next one's number).
  std::vector<quint32> fatAt;
  fatAt.reserve(fatSectors);
  for (int i = 0; i < 109 && fatAt.size() < fatSectors; ++i)
    fatAt.push_back(XlLittleEndian::Read32(data + 76 + 4 * qsizetype(i)));
  const qint64 perSector = sectorSize_ / 4;
  // steps is bounded by the file's sector count, so a DIFAT chain that loops ends in Damaged.
  for (qint64 steps = 0; fatAt.size() < fatSectors; ++steps) {
    if (difat > kLastRegular || steps >= sectors_)
      Damaged();
    const uchar *s = Sector(difat);
    // With 512-byte sectors, each DIFAT sector gives 127 table sectors, and its 128th entry links
    // to the next DIFAT sector.
    for (qint64 i = 0; i < perSector - 1 && fatAt.size() < fatSectors; ++i)
      fatAt.push_back(XlLittleEndian::Read32(s + 4 * i));
    difat = XlLittleEndian::Read32(s + 4 * (perSector - 1));
  }
  fat_.reserve(size_t(fatSectors) * size_t(perSector));
  for (const quint32 at : fatAt) {
    const uchar *s = Sector(at);
    for (qint64 i = 0; i < perSector; ++i)
      fat_.push_back(XlLittleEndian::Read32(s + 4 * i));
  }

  // The directory: 128-byte entries over a chain of sectors.
  const std::vector<quint32> directory = Chain(fat_, firstDirectory, -1);
  entries_.reserve(directory.size() * size_t(sectorSize_ / kEntrySize));
  for (const quint32 sector : directory) {
    const uchar *s = Sector(sector);
    for (qint64 at = 0; at < sectorSize_; at += kEntrySize) {
      const uchar *e = s + at;
      Entry entry;
      // The name's length counts its closing zero.
      const int chars = std::max(0, std::min(XlLittleEndian::Read16(e + 64), 64) / 2 - 1);
      for (int c = 0; c < chars; ++c)
        entry.name += QChar(char16_t(XlLittleEndian::Read16(e + 2 * qsizetype(c))));
      entry.type = e[66];
      entry.left = XlLittleEndian::Read32(e + 68);
      entry.right = XlLittleEndian::Read32(e + 72);
      entry.child = XlLittleEndian::Read32(e + 76);
      entry.start = XlLittleEndian::Read32(e + 116);
      entry.size = qint64(XlLittleEndian::Read32(e + 120));
      // Only version 4 files use the high 32 bits of the size.
      if (shift_ == 12)
        entry.size |= qint64(XlLittleEndian::Read32(e + 124)) << 32;
      entries_.push_back(entry);
    }
  }
  // Entry 0 must be the root storage (type 5).
  if (entries_.empty() || entries_[0].type != 5)
    Damaged();

  // The root storage's entries: a tree through the left and right links from its child,
  // each entry visited once.
  std::vector<bool> seen(entries_.size(), false);
  // Reaching an entry twice, or an index beyond the directory, is Damaged, so a cyclic tree is
  // refused instead of looping.
  std::vector<quint32> todo{entries_[0].child};
  while (!todo.empty()) {
    const quint32 id = todo.back();
    todo.pop_back();
    if (id == kNoEntry)
      continue;
    if (id >= entries_.size() || seen[id])
      Damaged();
    seen[id] = true;
    // Only the root's direct children are listed. Child links of nested storages are not followed,
    // so Find never sees the streams inside them.
    rootStreams_.push_back(int(id));
    todo.push_back(entries_[id].left);
    todo.push_back(entries_[id].right);
  }

  // The mini stream (in the root entry's sectors) and its allocation table hold the
  // streams shorter than the cutoff.
  const Entry &root = entries_[0];
  if (root.size > 0) {
    // The mini stream cannot be longer than the file's sectors.
    if (root.size > qint64(sectors_) * sectorSize_)
      Damaged();
    miniStream_ = ReadChain(root.start, root.size);
  }
  if (miniFatSectors > 0) {
    const std::vector<quint32> miniFat = Chain(fat_, firstMiniFat, -1);
    miniFat_.reserve(miniFat.size() * size_t(perSector));
    for (const quint32 sector : miniFat) {
      const uchar *s = Sector(sector);
      for (qint64 i = 0; i < perSector; ++i)
        miniFat_.push_back(XlLittleEndian::Read32(s + 4 * i));
    }
  }
}

int XlCompoundFile::Find(const QString &name) const {
  for (const int id : rootStreams_) {
    const Entry &e = entries_[size_t(id)];
    // Only streams (type 2) match, and the first one in tree-walk order wins.
    if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0)
      return id;
  }
  return -1;
}

qint64 XlCompoundFile::StreamSize(const QString &name) const {
  const int id = Find(name);
  return id < 0 ? -1 : entries_[size_t(id)].size;
}

// Follows `table` from `start`: `count` sectors, or to the chain's end when `count` is
// negative. A chain never holds more sectors than the table has entries (else it runs
// in a circle).
std::vector<quint32> XlCompoundFile::Chain(const std::vector<quint32> &table, quint32 start,
                                           qint64 count) const {
  std::vector<quint32> chain;
  quint32 at = start;
  // With count >= 0 exactly count sectors are taken and the end marker is not needed. The size
  // check stops a looping chain after as many steps as the table has entries.
  while (count < 0 ? at != kEndOfChain : qint64(chain.size()) < count) {
    if (at >= table.size() || chain.size() >= table.size())
      Damaged();
    chain.push_back(at);
    at = table[at];
  }
  return chain;
}

QByteArray XlCompoundFile::ReadChain(quint32 start, qint64 bytes) const {
  QByteArray out;
  out.reserve(qsizetype(bytes));
  // For example, 1000 bytes in 512-byte sectors needs (1000 + 511) / 512 = 2 sectors, taking 512
  // bytes and then 488.
  for (const quint32 sector : Chain(fat_, start, (bytes + sectorSize_ - 1) / sectorSize_)) {
    // The +1 skips the header, which fills the first sector's room.
    const qint64 from = (qint64(sector) + 1) * sectorSize_;
    const qint64 take = std::min(sectorSize_, bytes - qint64(out.size()));
    // Only the bytes actually taken must lie in the file, so a last sector cut short can still
    // supply a stream's tail.
    if (from + take > file_.size())
      Damaged();
    out.append(file_.constData() + from, qsizetype(take));
  }
  return out;
}

QByteArray XlCompoundFile::Stream(const QString &name) const {
  const int id = Find(name);
  if (id < 0)
    Damaged();
  const Entry &e = entries_[size_t(id)];
  if (e.size > qint64(sectors_) * sectorSize_)
    Damaged();
  // Streams at or above the cutoff live in regular sectors; the rest live in the mini stream.
  if (e.size >= qint64(miniCutoff_))
    return ReadChain(e.start, e.size);
  // A short stream: 64-byte sectors of the mini stream.
  const qint64 mini = qint64(1) << kMiniShift;
  QByteArray out;
  out.reserve(qsizetype(e.size));
  for (const quint32 sector : Chain(miniFat_, e.start, (e.size + mini - 1) / mini)) {
    // Mini sectors are numbered from the start of the mini stream, with no header to skip.
    const qint64 from = qint64(sector) * mini;
    const qint64 take = std::min(mini, e.size - qint64(out.size()));
    if (from + take > miniStream_.size())
      Damaged();
    out.append(miniStream_.constData() + from, qsizetype(take));
  }
  return out;
}

const uchar *XlCompoundFile::Sector(quint32 sector) const {
  const qint64 from = (qint64(sector) + 1) * sectorSize_;
  // Unlike ReadChain, Sector needs the whole sector to lie inside the file.
  if (sector > kLastRegular || from + sectorSize_ > file_.size())
    Damaged();
  return reinterpret_cast<const uchar *>(file_.constData()) + from;
}
