#pragma once
// The measurement cycle: the poll tick, the instrument's frame protocol, the
// answers of the instrument and the display of results.
//
// Each ReadTimer tick reads what the instrument has sent, acts on every
// complete answer frame in the order received, and polls with "&" if acting
// sent nothing. The start command goes out at the instrument's next "*" answer
// after ButtonStartClick (or a periodic start) requested it.
#include "link/MeasurementRecord.h"
#include "link/ReceiveBuffer.h"

#include <QString>
#include <QtGlobal>

class MainModel;

class MeasurementCycle {
public:
  explicit MeasurementCycle(MainModel &m) : m_(m) {}

  // The current and the previous measurement.
  MeasurementRecord TekRec;
  MeasurementRecord PrevRec;
  // Kind to start (0 R, 1 R+L, 2 U) and whether a start goes out at the next "*".
  quint8 StartKind = KindR;
  bool StartRequested = false;
  // An R or R+L measurement is in progress at the instrument.
  bool Measuring = false;

  // Received bytes not yet consumed.
  ReceiveBuffer RxBuf;
  // A command was sent (or attempted) since the last read.
  bool CmdSent = false;

  // Button "ИЗМЕРИТЬ": requests a start; nothing is sent here.
  void ButtonStartClick();
  // ReadTimer: read and act on the answers, poll if nothing was sent. A tick
  // that arrives while another is still running (a message box opened inside
  // it keeps the event loop going) is skipped.
  void ReadTimerTimer();
  bool InTick() const { return inTick_; }

  // Writes one command frame. With the port closed, only says so in panel 0;
  // a failed or timed-out write closes the port and tells the operator.
  void SendCommand(char letter);
  // Reads what has arrived and acts on each complete answer frame.
  void ReadAnswers();
  // Acts on one answer frame.
  void HandleAnswer(char letter, qint64 value);
  // Moves the current measurement to the previous group.
  void ShiftToPrevious();

private:
  void Ready();
  void Begun(quint8 kind, const QString &status);
  void Resistance(qint32 raw);
  void Current(qint32 raw);
  void Voltage(qint32 u);
  void SerialNumber(qint32 number);

  MainModel &m_;
  bool inTick_ = false;
};
