#pragma once
// The program's own error type: a failure with a message for the operator.
// Thrown by the settings file, the serial port layer and the report code (the
// workbook engine throws its own XlError); caught where an operation's stages say,
// otherwise by the application's notify().
#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
  explicit AppError(const QString &message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString &Message() const { return message_; }

private:
  QString message_;
};

// The text of any exception, for the standard error box: our own message (AppError
// or the engine's XlError), the what() of a standard exception, or an empty text
// for anything else.
QString ExceptionText(const std::exception_ptr &error);
