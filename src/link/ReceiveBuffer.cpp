/*
 * Keeps pending bytes oldest first at the array's start, shifting them left on each consume or
 * overflow.
 */
#include "link/ReceiveBuffer.h"

#include <cstring>

int ReceiveBuffer::Append(const char *data, int size) {
  if (size <= 0)
    return 0;
  // A chunk of Capacity or more replaces everything: with 100 pending and 1100 arriving, the
  // chunk's last 1023 bytes stay and 177 are dropped.
  if (size >= Capacity) {
    const int dropped = count_ + size - Capacity;
    std::memcpy(buf_.data(), data + (size - Capacity), Capacity);
    count_ = Capacity;
    return dropped;
  }
  int dropped = 0;
  if (count_ + size > Capacity) {
    dropped = count_ + size - Capacity;
    Consume(dropped);
  }
  std::memcpy(buf_.data() + count_, data, static_cast<size_t>(size));
  count_ += size;
  return dropped;
}

void ReceiveBuffer::Consume(int n) {
  if (n <= 0)
    return;
  if (n >= count_) {
    count_ = 0;
    return;
  }
  std::memmove(buf_.data(), buf_.data() + n, static_cast<size_t>(count_ - n));
  count_ -= n;
}
