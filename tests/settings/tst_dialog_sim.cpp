// The settings dialog against the simulated instrument and silent ports on real
// pseudo-terminals mapped to COM1..COM3: the device search, the connection
// check, and the dialog shown modally while the poll goes on. The poll and the
// search's wait are shortened.
#include "app/MainWindow.h"
#include "settings/SettingsWindow.h"
#include "support/DlgSimRig.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestDialogSim : public QObject {
  Q_OBJECT

  std::unique_ptr<DlgSimRig> r_;
  std::unique_ptr<TFormSettings> form_;

  // Silent on COM1 and COM2, the instrument on COM3; the port at start-up given.
  bool Start(const QString &comPort) {
    r_ = std::make_unique<DlgSimRig>();
    if (!r_->Open())
      return false;
    r_->Start(comPort, {{1, r_->SilentPath(0)}, {2, r_->SilentPath(1)}, {3, r_->SimPath()}}, 30);
    r_->m->search.TimerFind.setInterval(400);
    form_ = std::make_unique<TFormSettings>(SettingsWindowModel(*r_->m));
    return true;
  }
  void Click(const char *button) {
    QTest::mouseClick(form_->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
  }
  QString Shown(const char *label) {
    // The windows render at the next turn of the event loop after a change.
    QCoreApplication::sendPostedEvents();
    return form_->findChild<QLabel *>(QLatin1String(label))->text();
  }

private Q_SLOTS:
  void cleanup() {
    form_.reset();
    r_.reset();
  }

  void searchFindsTheInstrumentOnCom3() {
    QVERIFY(Start(QStringLiteral("COM1")));
    QVERIFY(r_->m->ReadTimer.isActive());
    const QByteArray fileBefore = r_->settings.Read();
    r_->informs.clear();
    Click("ButFindDev");
    QTRY_VERIFY_WITH_TIMEOUT(!r_->m->search.TimerFind.isActive() && r_->Connected(), 10000);
    // Each open closes the port tried before: "Порт закрыт" comes first.
    QCOMPARE(r_->informs, QStringList({"Порт закрыт", "Идет поиск", "Порт закрыт", "Идет поиск",
                                       "Прибор подключен"}));
    QCOMPARE(Shown("LabInformCon"), QStringLiteral("Прибор подключен"));
    QCOMPARE(Shown("LabSerNum"), QStringLiteral("4567"));
    QCOMPARE(form_->findChild<QComboBox *>(QStringLiteral("ComboCom"))->currentText(),
             QStringLiteral("COM3"));
    QCOMPARE(r_->m->search.FindPort, 3);
    QVERIFY(r_->m->link.PortOpened);
    QVERIFY(r_->sim.ReceivedLetters().contains('y'));

    // Not kept until "Сохранить настройку".
    QCOMPARE(r_->settings.Read(), fileBefore);
    Click("ButSave");
    const QByteArray after = r_->settings.Read();
    QVERIFY(after.contains("ComPort=COM3\n"));
    QVERIFY(after.contains("ComNumber=2\n"));
  }

  // The port could not be opened at start-up, so the poll never ran; the search
  // opens ports and starts it, and finds the instrument.
  void searchAfterAStartWithoutPort() {
    QVERIFY(Start(QStringLiteral("COM5")));
    QVERIFY(!r_->m->link.PortOpened);
    QVERIFY(!r_->m->ReadTimer.isActive());
    Click("ButFindDev");
    QTRY_VERIFY_WITH_TIMEOUT(!r_->m->search.TimerFind.isActive(), 10000);
    QCOMPARE(Shown("LabInformCon"), QStringLiteral("Прибор подключен"));
    QCOMPARE(r_->m->dialog.ComboCom.Text(), QStringLiteral("COM3"));
    QVERIFY(r_->Connected());
  }

  void nothingCanBeOpened() {
    r_ = std::make_unique<DlgSimRig>();
    QVERIFY(r_->Open());
    r_->Start(QStringLiteral("COM1"), {}, 30);
    form_ = std::make_unique<TFormSettings>(SettingsWindowModel(*r_->m));
    Click("ButFindDev");
    QCOMPARE(Shown("LabInformCon"), QStringLiteral("Прибор не найден"));
    QVERIFY(!r_->m->search.TimerFind.isActive());
    QVERIFY(r_->m->view.Status(0).startsWith(QStringLiteral("Невозможно открыть COM порт")));
  }

  void checkTwiceAnnouncesAgain() {
    QVERIFY(Start(QStringLiteral("COM1")));
    r_->m->dialog.ComboCom.Select(2);
    for (int i = 1; i <= 2; ++i) {
      r_->informs.clear();
      Click("ButCheckConnect");
      QTRY_VERIFY_WITH_TIMEOUT(r_->Connected(), 10000);
      QCOMPARE(r_->informs.first(), QStringLiteral("Порт закрыт"));
      QVERIFY(r_->informs.contains(QStringLiteral("Порт открыт")));
      QCOMPARE(r_->informs.last(), QStringLiteral("Прибор подключен"));
      QCOMPARE(int(r_->sim.ReceivedLetters().count('y')), i); // a fresh serial-number request
    }
  }

  void pollsGoOnWhileTheDialogIsOpen() {
    QVERIFY(Start(QStringLiteral("COM3")));
    QTRY_VERIFY_WITH_TIMEOUT(r_->Connected(), 10000);
    r_->sim.ClearLog();
    QTimer::singleShot(400, form_.get(), &QDialog::close);
    form_->exec();
    const QByteArray seen = r_->sim.ReceivedLetters();
    QVERIFY2(seen.count('&') >= 5, seen.constData());
  }
};

QTEST_MAIN(TestDialogSim)
#include "tst_dialog_sim.moc"
