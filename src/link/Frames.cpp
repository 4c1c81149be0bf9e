/*
 * Builds command frames and cuts answer frames out of received bytes, decoding each value field
 * and keeping an incomplete frame at the end for the next read.
 */
#include "link/Frames.h"

#include <limits>

namespace Frames {

QByteArray CommandFrame(char letter) {
  QByteArray frame(CommandSize, '0');
  frame[0] = Start;
  frame[1] = letter;
  return frame;
}

qint64 DecodeField(const char *field, bool rounding) {
  qint64 value = 0;
  int significant = 0;
  bool rounded = false;
  for (int i = 0; i < FieldSize; ++i) {
    value = value * 10 + (static_cast<unsigned char>(field[i]) - 0x30);
    if (value != 0)
      ++significant;
    // Once the value is nonzero, every later byte counts as significant, zeros included:
    // "0001256000" reaches 125 at index 5, the next "6" adds 1, and the result is 1266000.
    if (rounding && !rounded && significant == 3) {
      rounded = true;
      if (i + 1 < FieldSize && field[i + 1] >= '5' && field[i + 1] <= '9')
        value += 1;
    }
  }
  return value;
}

bool FieldIsDigits(const char *field) {
  for (int i = 0; i < FieldSize; ++i) {
    if (field[i] < '0' || field[i] > '9')
      return false;
  }
  return true;
}

bool Rounds(char letter) {
  return letter == Letter::Resistance || letter == Letter::Current;
}

bool FitsReading(qint64 value) {
  return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
}

ScanResult ScanAnswers(const char *data, int count) {
  ScanResult result;
  int pos = 0;
  while (pos < count) {
    const int start = pos++;
    if (data[start] != Start)
      continue;
    // With fewer than eleven bytes after the "~", the scan stops at that "~", so consumed leaves
    // the partial frame in place.
    if (count - pos < AnswerSize - 1) {
      pos = start;
      break;
    }
    Answer a;
    a.letter = data[pos];
    a.value = DecodeField(data + pos + 1, Rounds(a.letter));
    a.digits = FieldIsDigits(data + pos + 1);
    result.answers.append(a);
    pos = start + AnswerSize;
  }
  result.consumed = pos;
  return result;
}

} // namespace Frames
