// The wire format as plain functions: command frames, value decoding, cutting
// answer frames out of received bytes, and the bounded receive buffer.
#include "link/Frames.h"
#include "link/ReceiveBuffer.h"

#include <QtTest>

namespace {
// Builds an answer frame as tilde, letter, then the field as given, so a ten-byte field makes the
// 12-byte frame that ScanAnswers cuts out.
QByteArray Answer(char letter, const QByteArray &field) {
  return "~" + QByteArray(1, letter) + field;
}
} // namespace

class TestFrames : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void commandFrame_data();
  void commandFrame();
  void decode_data();
  void decode();
  void scan_data();
  void scan();
  void bufferKeepsNewest();
  void bufferFlood();
};

void TestFrames::commandFrame_data() {
  QTest::addColumn<char>("letter");
  QTest::addColumn<QByteArray>("frame");
  // Range-for over a QByteArray visits its seven letters and not the terminating zero; each
  // expected command is tilde, letter and twelve '0' bytes, 14 bytes in all.
  for (const char c : QByteArray("&ystw#v"))
    QTest::addRow("%c", c) << c << QByteArray("~") + c + QByteArray("000000000000");
}

void TestFrames::commandFrame() {
  QFETCH(char, letter);
  QFETCH(QByteArray, frame);
  const QByteArray f = Frames::CommandFrame(letter);
  QCOMPARE(f.size(), Frames::CommandSize);
  QCOMPARE(f, frame);
}

void TestFrames::decode_data() {
  QTest::addColumn<QByteArray>("field");
  QTest::addColumn<qint64>("rounded"); // "w", "v"
  QTest::addColumn<qint64>("plain");   // "#", "y", and the others
  // The rows expect rounding at the third significant digit: in 12567 the leading 125 becomes 126
  // because the next digit, 6, is 5 or more, and the digits after it are kept, giving 12667; in
  // 12547 the next digit is 4, so nothing changes.
  QTest::addRow("third digit rounded up")
      << QByteArray("0000012567") << qint64(12667) << qint64(12567);
  QTest::addRow("digit below 5 kept") << QByteArray("0000012547") << qint64(12547) << qint64(12547);
  QTest::addRow("three digits, none further")
      << QByteArray("0000000123") << qint64(123) << qint64(123);
  QTest::addRow("999") << QByteArray("0000000999") << qint64(999) << qint64(999);
  // Here 999 rounds to 1000, so the value gains a digit: 9996 gives 10006, with the final 6 kept.
  QTest::addRow("999 carries to 1000") << QByteArray("0000009996") << qint64(10006) << qint64(9996);
  QTest::addRow("zero") << QByteArray("0000000000") << qint64(0) << qint64(0);
  QTest::addRow("serial") << QByteArray("0000004567") << qint64(4577) << qint64(4567);
  QTest::addRow("two digits") << QByteArray("0000000012") << qint64(12) << qint64(12);
  // 199 becomes 200, and the result 2005999999 is not rounded a second time even though its fourth
  // significant digit is now 5.
  QTest::addRow("rounded only once")
      << QByteArray("1995999999") << qint64(2005999999) << qint64(1995999999);
  QTest::addRow("32-bit maximum") << QByteArray("2147483647") << qint64(2157483647)
                                  << qint64(2147483647);
  // Values past INT32_MAX must still decode whole in 64 bits; telling them apart is left to
  // FitsReading.
  QTest::addRow("beyond 32 bits") << QByteArray("2147483648") << qint64(2157483648)
                                  << qint64(2147483648);
  QTest::addRow("rounding crosses 32 bits")
      << QByteArray("2145999999") << qint64(2155999999) << qint64(2145999999);
  QTest::addRow("largest digits") << QByteArray("9999999999") << qint64(10009999999)
                                  << qint64(9999999999);
  // Bytes are not checked to be digits: each adds its code minus 0x30.
  QTest::addRow("colon counts 10") << QByteArray("000000001:") << qint64(20) << qint64(20);
  QTest::addRow("slash counts -1") << QByteArray("000000000/") << qint64(-1) << qint64(-1);
  // A tilde, 0x7E, counts 126 - 48 = 78 in the tens place: 780.
  QTest::addRow("tilde inside the field") << QByteArray("00000000~0") << qint64(780) << qint64(780);
  // Bytes count as unsigned: 0xFF adds 255 - 48 = 207 in each of ten places, 207 × 1111111111 =
  // 229999999977, while zero bytes give -48 × 1111111111 = -53333333328; both fit in qint64.
  QTest::addRow("high bytes, no overflow")
      << QByteArray(10, '\xff') << qint64(229999999977) << qint64(229999999977);
  QTest::addRow("low bytes, no overflow")
      << QByteArray(10, '\0') << qint64(-53333333328) << qint64(-53333333328);
}

void TestFrames::decode() {
  QFETCH(QByteArray, field);
  QFETCH(qint64, rounded);
  QFETCH(qint64, plain);
  // Each field is decoded both ways, so the flag alone must select rounding.
  QCOMPARE(Frames::DecodeField(field.constData(), true), rounded);
  QCOMPARE(Frames::DecodeField(field.constData(), false), plain);
  // Rounds gives the flag for an answer letter: w and v are rounded, the other letters are decoded
  // plain.
  for (const char c : QByteArray("wv"))
    QVERIFY(Frames::Rounds(c));
  for (const char c : QByteArray("#y*st"))
    QVERIFY(!Frames::Rounds(c));
  // FitsReading must accept exactly the int32 range, so the rows at and beyond 2147483647 check
  // both sides of that edge.
  QCOMPARE(Frames::FitsReading(plain), plain >= INT32_MIN && plain <= INT32_MAX);
}

void TestFrames::scan_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("letters");
  QTest::addColumn<QList<qint64>>("values");
  QTest::addColumn<int>("consumed");
  const QByteArray w = Answer('w', "0000012567");
  const QByteArray y = Answer('y', "0000004567");
  QTest::addRow("nothing") << QByteArray() << QByteArray() << QList<qint64>{} << 0;
  // A frame is 12 bytes; consumed is the count of leading bytes the caller may drop after the
  // scan.
  QTest::addRow("one frame") << w << QByteArray("w") << QList<qint64>{12667} << 12;
  QTest::addRow("two frames in order")
      << w + y << QByteArray("wy") << QList<qint64>{12667, 4567} << 24;
  // The bytes 0x00 and 0xFF need the explicit length; bytes outside frames are skipped but still
  // consumed: 2 + 12 + 2 + 12 + 2 = 30.
  QTest::addRow("garbage around") << "ab" + y + QByteArray("\x00\xff", 2) + w + "zz"
                                  << QByteArray("yw") << QList<qint64>{4567, 12667} << 30;
  QTest::addRow("no tilde at all")
      << QByteArray("0123456789abcdef") << QByteArray() << QList<qint64>{} << 16;
  // A trailing tilde may begin a frame still arriving, so only 12 of the 13 bytes are consumed.
  QTest::addRow("tilde last") << y + "~" << QByteArray("y") << QList<qint64>{4567} << 12;
  // Consumption stops at the tilde of the half frame, 12 + 2 = 14, leaving its seven bytes for a
  // later read.
  QTest::addRow("frame then half a frame")
      << w + "xx~v00000" << QByteArray("w") << QList<qint64>{12667} << 14;
  // A partial frame at the start consumes nothing.
  QTest::addRow("eleven bytes") << w.left(11) << QByteArray() << QList<qint64>{} << 0;
  // Once a tilde opens a frame the next 11 bytes are its letter and field, so a tilde inside
  // counts as a digit of 78: 78 × 10^4 + 1 = 780001.
  QTest::addRow("tilde in a value field belongs to it")
      << Answer('y', "00000~0001") + w << QByteArray("yw") << QList<qint64>{780001, 12667} << 24;
  // Letters are not checked: q is decoded and returned like any other.
  QTest::addRow("unknown letter is still a frame")
      << Answer('q', "0000000000") + w << QByteArray("qw") << QList<qint64>{0, 12667} << 24;
}

void TestFrames::scan() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, letters);
  QFETCH(QList<qint64>, values);
  QFETCH(int, consumed);
  const Frames::ScanResult r =
      Frames::ScanAnswers(bytes.constData(), static_cast<int>(bytes.size()));
  QByteArray gotLetters;
  QList<qint64> gotValues;
  for (const Frames::Answer &a : r.answers) {
    gotLetters += a.letter;
    gotValues << a.value;
  }
  QCOMPARE(gotLetters, letters);
  QCOMPARE(gotValues, values);
  QCOMPARE(r.consumed, consumed);
}

void TestFrames::bufferKeepsNewest() {
  ReceiveBuffer buf;
  buf.Append(QByteArray(1000, 'a'));
  // 1000 + 36 bytes exceed the capacity of 1023 by 13; Append returns that count of oldest bytes
  // dropped.
  QCOMPARE(buf.Append(QByteArray("0123456789abcdefghijklmnopqrstuvwxyz")), 13);
  QCOMPARE(buf.Count(), ReceiveBuffer::Capacity);
  QVERIFY(buf.Bytes().endsWith("0123456789abcdefghijklmnopqrstuvwxyz"));
  // 1000 - 13 = 987 'a' bytes remain ahead of the 36 new ones.
  QCOMPARE(buf.Bytes().left(1023 - 36), QByteArray(1000 - 13, 'a'));
  buf.Consume(1000);
  // Consuming 1000 of 1023 bytes leaves the last 23.
  QCOMPARE(buf.Bytes(), QByteArray("defghijklmnopqrstuvwxyz"));
  // Consuming more than is held empties the buffer without failing.
  buf.Consume(100);
  QCOMPARE(buf.Count(), 0);
}

void TestFrames::bufferFlood() {
  // Several kilobytes at once: the buffer holds the newest 1023 bytes, so the
  // frame at the end is whole and the frames at the start are gone.
  QByteArray flood;
  for (int i = 0; i < 400; ++i)
    flood += Answer('y', QByteArray::number(i).rightJustified(10, '0'));
  ReceiveBuffer buf;
  // The lone tilde is dropped with the oldest flood bytes, so the returned count covers it: 4800 +
  // 1 - 1023 = 3778.
  buf.Append("~");
  QCOMPARE(buf.Append(flood), static_cast<int>(flood.size()) + 1 - ReceiveBuffer::Capacity);
  QCOMPARE(buf.Count(), ReceiveBuffer::Capacity);
  QCOMPARE(buf.Bytes(), flood.right(ReceiveBuffer::Capacity));
  const Frames::ScanResult r = Frames::ScanAnswers(buf.Data(), buf.Count());
  // 1023 = 85 × 12 + 3; the three leading bytes are the digits 314 of a cut frame, hold no tilde,
  // and are consumed along with the 85 whole frames.
  QCOMPARE(r.answers.size(), ReceiveBuffer::Capacity / 12);
  QCOMPARE(r.answers.last().value, 399);
  QCOMPARE(r.consumed, buf.Count());
}

QTEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
