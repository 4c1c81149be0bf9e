#pragma once
// The text of the "О программе" box.
#include <QString>

// The program's name and version, then the connected instrument's serial number,
// or that no instrument is connected when the serial number is empty.
QString AboutText(const QString &version, const QString &serial);
