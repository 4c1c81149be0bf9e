/*
 * Lets QtTest carry XlErrorKind in data columns and print it by name. The metatype declaration
 * lets addColumn and QFETCH take the type. toString returns a qstrdup'd copy, which QtTest frees
 * after it prints a failed comparison.
 */
#pragma once
// XlErrorKind by name in QCOMPARE failure messages.
#include "xls/XlError.h"

#include <QMetaType>
#include <QtTest>

Q_DECLARE_METATYPE(XlErrorKind)

inline char *toString(XlErrorKind kind) {
  switch (kind) {
  case XlErrorKind::Usage:
    return qstrdup("Usage");
  case XlErrorKind::Argument:
    return qstrdup("Argument");
  case XlErrorKind::Conversion:
    return qstrdup("Conversion");
  case XlErrorKind::NotFound:
    return qstrdup("NotFound");
  case XlErrorKind::Limit:
    return qstrdup("Limit");
  case XlErrorKind::Io:
    return qstrdup("Io");
  case XlErrorKind::Format:
    return qstrdup("Format");
  case XlErrorKind::Unsupported:
    return qstrdup("Unsupported");
  case XlErrorKind::Encrypted:
    return qstrdup("Encrypted");
  }
  // Reached only for a value outside the listed enumerators, so the message still shows something.
  return qstrdup("?");
}
