#pragma once
// The instrument's wire format, as plain functions.
//
// Command frame (program to instrument), 14 bytes: "~", the command letter,
// ten "0", then two more "0". The instrument reads its command from the first
// two bytes; the last two bytes are always the digit "0" (0x30), so the whole
// frame is printable, fixed for every command, and indistinguishable from a
// longer zero value field to an instrument that looks at it.
//
// Answer frame (instrument to program), 12 bytes: "~", the answer letter, a
// value of ten decimal digits, most significant first.
#include <QByteArray>
#include <QVector>
#include <QtGlobal>
#include <limits>

namespace Frames {

constexpr int CommandSize = 14;
constexpr int AnswerSize = 12;
constexpr int FieldSize = 10;
constexpr char Start = '~';

// The letters of the protocol. The program sends a command frame with one of
// the command letters; the instrument answers with an answer frame.
//
//   letter  sent by the program              answered by the instrument
//   "&"     status poll, when a tick sent    "*" when ready (idle); while it
//           nothing else                     measures, it does not answer "*"
//   "s"     start a resistance measurement   "s": the measurement has begun
//   "t"     start a resistance measurement   "t": the measurement has begun
//           with inductance (R+L)
//   "#"     measure the voltage              "#" + the voltage in volts
//   "w"     the resistance, asked at the     "w" + the resistance in microohms
//           "*" that ends a measurement
//   "v"     the current, asked at the "w"    "v" + the current in microamperes
//   "y"     the serial number, asked at      "y" + the serial number
//           the first "*" after opening
// Every other answer letter is skipped with its twelve bytes.
namespace Letter {
constexpr char Poll = '&';
constexpr char Ready = '*';
constexpr char StartR = 's';
constexpr char StartRL = 't';
constexpr char Resistance = 'w';
constexpr char Current = 'v';
constexpr char Voltage = '#';
constexpr char SerialNumber = 'y';
} // namespace Letter

// The 14 bytes of a command frame for the given letter.
QByteArray CommandFrame(char letter);

// Decodes the ten bytes of a value field. Each byte adds its code minus 0x30
// (bytes are not checked to be digits). With rounding (the answers "w" and
// "v"), when the third significant digit has just been taken and a further
// byte "5".."9" follows, 1 is added once, so that the first three significant
// digits come out rounded instead of cut.
//
// Decoded in 64 bits: ten bytes can never overflow it (|value| < 2.4e11), so
// any field decodes without undefined behaviour. Whether the value fits the
// 32 bits a reading is kept in is the caller's question (FitsReading).
qint64 DecodeField(const char *field, bool rounding);

// All ten bytes of a value field are decimal digits. A field with any other
// byte is line noise, not a reading.
bool FieldIsDigits(const char *field);

// "w" and "v" are rounded; every other letter is taken as it is.
bool Rounds(char letter);

// A reading is kept as a 32-bit signed number.
bool FitsReading(qint64 value);
// Stands for the value of a field that is not all digits: it fits no reading.
constexpr qint64 kInvalidField = std::numeric_limits<qint64>::min();

struct Answer {
  char letter = 0;
  qint64 value = 0;
  // The value field held only digits.
  bool digits = true;
};

struct ScanResult {
  // Complete frames, in the order received, with their decoded values.
  QVector<Answer> answers;
  // Bytes taken by the scan: everything, or up to the "~" of an incomplete
  // frame at the end, which stays for the next read to complete.
  int consumed = 0;
};

// Cuts the answer frames out of received bytes. Bytes before a "~" are
// skipped; a "~" inside a value field belongs to that field.
ScanResult ScanAnswers(const char *data, int count);

} // namespace Frames
