#pragma once
// The receive buffer: bytes received from the instrument and not yet consumed,
// oldest first, in a fixed 1023 bytes.
//
// Appending never writes past the end. When more bytes are pending than fit,
// the newest 1023 are kept and the oldest dropped: the instrument answers only
// what it is asked, one 12-byte frame per command, so only a flood of noise can
// fill the buffer, and the answers that matter are the latest. Scanning resyncs
// at the next "~" after a frame cut by the drop.
#include <QByteArray>
#include <array>

class ReceiveBuffer {
public:
  static constexpr int Capacity = 1023;

  // Appends, keeping the newest bytes; returns how many bytes were dropped.
  int Append(const char *data, int size);
  int Append(const QByteArray &data) {
    return Append(data.constData(), static_cast<int>(data.size()));
  }
  // Removes the oldest n bytes (all if n >= Count()).
  void Consume(int n);
  void Clear() { count_ = 0; }

  const char *Data() const { return buf_.data(); }
  int Count() const { return count_; }
  QByteArray Bytes() const { return QByteArray(buf_.data(), count_); }

private:
  std::array<char, Capacity> buf_{};
  int count_ = 0;
};
