// Errors that escape an event handler are shown in the standard error box with
// their text, and the program goes on.
#include "app/Application.h"
#include "base/AppError.h"
#include "support/ScriptedModalUi.h"
#include "xls/XlError.h"

#include <QTimer>
#include <QtTest>
#include <stdexcept>

class TestApplication : public QObject {
  Q_OBJECT
public:
  ScriptedModalUi *ui = nullptr;

private Q_SLOTS:
  // The three throws queue at zero delay and run in that order. The 10 ms timer fires only if the
  // loop survived all of them, and QTRY_VERIFY keeps spinning the loop until it does.
  void escapedErrorsAreShownAndTheLoopGoesOn() {
    ui->exceptions.clear();
    QTimer::singleShot(0, this, [] { throw AppError(QStringLiteral("Нет принтера")); });
    QTimer::singleShot(0, this, [] { throw std::runtime_error("plain failure"); });
    QTimer::singleShot(0, this, [] { throw 42; });
    bool after = false;
    QTimer::singleShot(10, this, [&after] { after = true; });
    QTRY_VERIFY(after);
    // Each escaped error is recorded with its text: the AppError message, the std::exception
    // what(), and an empty text for the thrown int, which carries none.
    QCOMPARE(ui->exceptions, QStringList({"Нет принтера", "plain failure", QString()}));
  }

  void exceptionText() {
    QCOMPARE(ExceptionText(std::make_exception_ptr(AppError("a"))), QStringLiteral("a"));
    QCOMPARE(ExceptionText(std::make_exception_ptr(std::logic_error("b"))), QStringLiteral("b"));
    QCOMPARE(ExceptionText(std::make_exception_ptr(
                 XlError(XlErrorKind::Usage, QStringLiteral("Книга закрыта")))),
             QStringLiteral("Книга закрыта"));
    // A thrown double has no text, and neither does a null exception_ptr; both give an empty
    // string rather than failing.
    QCOMPARE(ExceptionText(std::make_exception_ptr(1.5)), QString());
    QCOMPARE(ExceptionText(nullptr), QString());
  }
};

// The test needs its own main so that a TApplication exists with the scripted UI installed before
// any test runs. Error boxes are then recorded in `ui` and not shown, and the test object gets the
// same `ui` to read them back.
int main(int argc, char **argv) {
  TApplication app(argc, argv);
  ScriptedModalUi ui;
  app.SetModalUi(&ui);
  TestApplication test;
  test.ui = &ui;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
