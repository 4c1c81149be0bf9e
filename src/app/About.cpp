/*
 * Joins with newlines the program name, its version and the trimmed serial number, or a
 * no-instrument line when the serial number is blank.
 */
#include "app/About.h"

#include <QStringList>

QString AboutText(const QString &version, const QString &serial) {
  QStringList lines{QStringLiteral("R7310"), QStringLiteral("Микроомметр 7310"),
                    QStringLiteral("Версия %1").arg(version)};
  const QString number = serial.trimmed();
  if (number.isEmpty())
    lines << QStringLiteral("Прибор не подключен");
  else
    lines << QStringLiteral("Серийный номер прибора: %1").arg(number);
  return lines.join(QLatin1Char('\n'));
}
