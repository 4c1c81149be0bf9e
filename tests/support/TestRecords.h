#pragma once
// Measurement records for tests and benchmarks that add many of them.
#include "link/MeasurementRecord.h"

namespace TestRecords {

// Record i of a run: the three kinds in turn, one second apart, from 23:59:50 on
// 31.12.2026 (so the date changes among them); R 1.25 + i mOhm, I 2.5 A, U 100 + i.
MeasurementRecord Numbered(int i);

} // namespace TestRecords
