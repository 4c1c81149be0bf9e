#pragma once
// One measurement, a plain record copied by value. The main window keeps two:
// the current one and the previous one. A new measurement overwrites only the
// fields it produces (a voltage leaves the resistance, current and Valid as
// they were).
#include "app/Clock.h"

#include <QtGlobal>

struct MeasurementRecord {
  // 0 R (resistance), 1 R+L (resistance with inductance), 2 U (voltage).
  quint8 Kind = 0;
  // Resistance in the unit RUnit; RRaw in microohms as decoded and adjusted.
  double R = 0.0;
  qint32 RRaw = 0;
  // Current in the unit IUnit; IRaw in microamperes as decoded and adjusted.
  double I = 0.0;
  qint32 IRaw = 0;
  // 0 micro-, 1 milli-, 2 the unit itself (ohm, ampere).
  quint8 RUnit = 0;
  quint8 IUnit = 0;
  // When the measurement ended (local time).
  SystemTime Time;
  // Holds a completed R or R+L measurement with its time; never cleared.
  bool Valid = false;
  // Voltage in volts.
  qint32 U = 0;
};

// Measurement kinds, as kept in MeasurementRecord::Kind and the start request.
enum : quint8 { KindR = 0, KindRL = 1, KindU = 2 };
