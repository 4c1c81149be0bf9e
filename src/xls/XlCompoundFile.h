#pragma once
// Reading an OLE2 compound file (the container of an .xls) from memory: its header,
// sector allocation tables, directory and streams. Every chain is followed at most
// once and bounded by the file's size, so a damaged or crafted container is refused
// in time linear in its size. (The compound file library we write with took seconds
// over a directory of tens of thousands of entries.)
#include <QByteArray>
#include <QString>
#include <vector>

class XlCompoundFile {
public:
  // Why a file cannot be read: not a compound file at all, or a damaged one.
  enum class Fault { NotCompound, Damaged };
  struct Failure {
    Fault fault;
  };

  // Reads the header, the allocation tables and the directory of `file`, which must stay
  // alive as long as this object. Throws Failure.
  explicit XlCompoundFile(const QByteArray &file);

  // Whether the root storage holds a stream of that name (names compare without regard
  // to case, as the format has it).
  bool HasStream(const QString &name) const { return Find(name) >= 0; }
  // The stream's size as the directory gives it; -1 when there is no such stream.
  qint64 StreamSize(const QString &name) const;
  // The stream's bytes. Throws Failure (Damaged) when its sectors do not hold it.
  QByteArray Stream(const QString &name) const;

private:
  struct Entry {
    QString name;
    int type = 0; // 1 storage, 2 stream, 5 root
    quint32 left = 0, right = 0, child = 0;
    quint32 start = 0;
    qint64 size = 0;
  };

  int Find(const QString &name) const;
  // The sectors of the chain from `start` that hold `bytes`, each a valid index.
  std::vector<quint32> Chain(const std::vector<quint32> &table, quint32 start, qint64 count) const;
  QByteArray ReadChain(quint32 start, qint64 bytes) const;
  const uchar *Sector(quint32 sector) const;

  const QByteArray &file_;
  int shift_ = 9;
  qint64 sectorSize_ = 512;
  qint64 sectors_ = 0; // sectors the file holds
  quint32 miniCutoff_ = 4096;
  std::vector<quint32> fat_;
  std::vector<quint32> miniFat_;
  QByteArray miniStream_;
  std::vector<Entry> entries_;
  std::vector<int> rootStreams_; // the entries directly in the root storage
};
