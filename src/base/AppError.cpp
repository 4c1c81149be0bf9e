/*
 * Rethrows the stored exception so the catch clauses can pick out its message text.
 */
#include "base/AppError.h"

#include "xls/XlError.h"

QString ExceptionText(const std::exception_ptr &error) {
  try {
    // A null pointer is never rethrown and falls through to the empty text.
    if (error)
      std::rethrow_exception(error);
  } catch (const AppError &e) {
    return e.Message();
  } catch (const XlError &e) {
    return e.Message();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QString();
}
