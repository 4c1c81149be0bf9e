#pragma once
// One measurement, a plain record copied by value. The program keeps two: the
// current one and the previous one. A new measurement overwrites only the
// fields it produces (a voltage leaves the resistance, current and Valid as
// they were).
#include "base/Clock.h"

#include <QtGlobal>

// The kind of a measurement, as the instrument is asked for it. The numbers are
// the codes the settings file and the report have always used.
enum class MeasureKind : quint8 {
  R = 0,  // resistance
  RL = 1, // resistance with inductance
  U = 2,  // voltage
};

// The scale of a reading's unit: micro-, milli- or the unit itself (ohm, ampere).
enum class UnitScale : quint8 { Micro = 0, Milli = 1, Base = 2 };

// Which of the two records a report row is made from.
enum class RecordSource { Current, Previous };

struct MeasurementRecord {
  MeasureKind Kind = MeasureKind::R;
  // Resistance in the unit RUnit; RRaw in microohms as decoded and adjusted.
  double R = 0.0;
  qint32 RRaw = 0;
  // Current in the unit IUnit; IRaw in microamperes as decoded and adjusted.
  double I = 0.0;
  qint32 IRaw = 0;
  UnitScale RUnit = UnitScale::Micro;
  UnitScale IUnit = UnitScale::Micro;
  // When the measurement ended (local time).
  SystemTime Time;
  // Holds a completed R or R+L measurement with its time; never cleared.
  bool Valid = false;
  // Voltage in volts.
  qint32 U = 0;
};
