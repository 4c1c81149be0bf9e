#pragma once
// The workbook engine's error: what kind of failure it is, and the message for the
// operator. It is a std::runtime_error whose what() is the message in UTF-8, so a
// handler that knows only standard exceptions still shows the right text.
#include <QString>
#include <stdexcept>

enum class XlErrorKind {
  // A call the engine cannot take in its present state: after Quit, on a closed
  // workbook, Save of a workbook without a file, showing or printing without a presenter.
  Usage,
  // A value a member does not take: a row, column, width, alignment, sheet name, sheet
  // count or file name out of its range.
  Argument,
  // A cell's value asked as a number when it is text that is no number.
  Conversion,
  // Nothing there: a file, a workbook or sheet by its number.
  NotFound,
  // More than the file format (or the reader) holds: a text longer than a cell takes, a
  // sheet larger than the format, too many cell formats, a workbook too large to read.
  Limit,
  // The file system failed: a file that cannot be read or written, no room for a
  // temporary file.
  Io,
  // No readable workbook, or a workbook the format cannot carry: a foreign or damaged
  // file, a workbook without sheets, a sheet name the format does not allow.
  Format,
  // A workbook in a format the engine does not read: older than Excel 97, or .xlsx.
  Unsupported,
  // A workbook protected by a password (encrypted).
  Encrypted,
};

class XlError : public std::runtime_error {
public:
  XlError(XlErrorKind kind, const QString &message)
      : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}
  XlErrorKind Kind() const { return kind_; }
  const QString &Message() const { return message_; }

private:
  XlErrorKind kind_;
  QString message_;
};
