// The real modal UI's box that does not wait: it opens over the window and
// returns at once, the event loop and its timers go on, and a box with the same
// text is not stacked on one still up.
#include "app/WidgetModalUi.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

class TestWidgetModalUi : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void noticeDoesNotWait() {
    QWidget window;
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WidgetModalUi ui;
    ui.SetParent(&window);
    auto up = [&window] {
      QList<QMessageBox *> boxes;
      for (QMessageBox *b : window.findChildren<QMessageBox *>())
        if (b->isVisible())
          boxes << b;
      return boxes;
    };
    const QString lost = QStringLiteral("Проверьте соединение с прибором");
    ui.Notice(lost, QStringLiteral("Ошибка"), ModalUi::Icon::Error);
    QTRY_COMPARE(up().size(), 1);
    QPointer<QMessageBox> first = up().constFirst();
    QCOMPARE(first->text(), lost);
    QCOMPARE(first->windowTitle(), QStringLiteral("Ошибка"));
    QCOMPARE(first->icon(), QMessageBox::Critical);
    QCOMPARE(first->windowModality(), Qt::WindowModal);
    // The timers run behind it.
    QTimer poll;
    poll.setInterval(10);
    QSignalSpy ticks(&poll, &QTimer::timeout);
    poll.start();
    QTRY_VERIFY(ticks.count() >= 5);
    // No storm: the same text again adds nothing while the first is up.
    for (int i = 0; i < 20; ++i)
      ui.Notice(lost, QStringLiteral("Ошибка"), ModalUi::Icon::Error);
    QCoreApplication::processEvents();
    QCOMPARE(up().size(), 1);
    // Clicked away, it goes; the next loss shows a box again.
    first->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(first.isNull());
    QCOMPARE(up().size(), 0);
    ui.Notice(lost, QStringLiteral("Ошибка"), ModalUi::Icon::Error);
    QTRY_COMPARE(up().size(), 1);
  }
};

QTEST_MAIN(TestWidgetModalUi)
#include "tst_widgetmodalui.moc"
