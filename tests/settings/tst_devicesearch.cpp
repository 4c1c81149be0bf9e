// "Проверить подключение" and "Найти прибор" against ports that open or not.
// Whether the instrument answered is what the measurement cycle leaves in
// DevConnected; here the test sets it. The search with the simulator on
// pseudo-terminals is in tst_devicesearch_sim.
#include "app/MainModel.h"
#include "link/DeviceSearch.h"
#include "support/DlgModelFixture.h"

#include <QtTest>
#include <memory>

class TestDeviceSearch : public QObject, DlgModelFixture {
  Q_OBJECT

  MainModel &M() { return *m_; }
  static QString Dev(int n) { return QStringLiteral("/fake/com%1").arg(n); }
  void Openable(std::initializer_list<int> ns) {
    ports_->openable.clear();
    for (int n : ns)
      ports_->openable.insert(Dev(n));
  }
  QString Inform() const { return m_->dialog.LabInformCon->text; }

private Q_SLOTS:
  void init() {
    SetUp();
    QByteArray ini = "[Connection]\nComPort=COM1\n[Ports]\n";
    for (int n = 1; n <= 8; ++n)
      ini += QStringLiteral("COM%1=%2\n").arg(n).arg(Dev(n)).toUtf8();
    MakeModel(ini);
    m_->settings.FormCreate();
  }
  void cleanup() { TearDown(); }

  void portNames() {
    QStringList names;
    for (int n = 1; n <= 8; ++n)
      names << DeviceSearch::PortNameFor(n);
    QCOMPARE(names, QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
  }

  void findsTheInstrumentOnCom3() {
    Openable({1, 2, 3});
    const QByteArray before = file_->Read();
    M().ButFindDevClick();
    QCOMPARE(Inform(), QString()); // the first port is tried without "Идет поиск"
    QCOMPARE(M().search.FindPort, 1);
    QVERIFY(M().search.TimerFind.isActive());
    QVERIFY(M().link.PortOpened);

    M().search.TimerFindTimer(); // COM1 silent
    QCOMPARE(M().search.FindPort, 2);
    QCOMPARE(Inform(), QStringLiteral("Идет поиск"));
    M().search.TimerFindTimer(); // COM2 silent
    QCOMPARE(M().search.FindPort, 3);
    QCOMPARE(Inform(), QStringLiteral("Идет поиск"));
    QVERIFY(M().search.TimerFind.isActive());

    M().link.DevConnected = true; // the instrument answered on COM3
    M().search.TimerFindTimer();
    QCOMPARE(M().dialog.ComboCom.Text(), QStringLiteral("COM3"));
    QVERIFY(!M().search.TimerFind.isActive());
    QVERIFY(M().link.PortOpened);
    QCOMPARE(ports_->opened, QStringList({Dev(1), Dev(2), Dev(3)}));
    QCOMPARE(ports_->closes, 2);
    QCOMPARE(file_->Read(), before); // kept only by "Сохранить настройку"
  }

  void skipsPortsThatDoNotOpen_data() {
    QTest::addColumn<QList<int>>("openable");
    QTest::addColumn<QStringList>("informs"); // after the click, then after each wait
    QTest::addColumn<bool>("lastStaysOpen");
    QTest::newRow("none opens") << QList<int>{} << QStringList{"Прибор не найден"} << false;
    QTest::newRow("2 and 5, silent")
        << QList<int>{2, 5} << QStringList{"", "Идет поиск", "Прибор не найден"} << false;
    QTest::newRow("only COM8, silent: it stays open")
        << QList<int>{8} << QStringList{"", "Прибор не найден"} << true;
  }

  void skipsPortsThatDoNotOpen() {
    QFETCH(QList<int>, openable);
    QFETCH(QStringList, informs);
    QFETCH(bool, lastStaysOpen);
    ports_->openable.clear();
    for (int n : openable)
      ports_->openable.insert(Dev(n));
    M().ButFindDevClick();
    QStringList seen{Inform()};
    while (M().search.TimerFind.isActive()) {
      M().search.TimerFindTimer();
      seen << Inform();
    }
    QCOMPARE(seen, informs);
    QCOMPARE(M().search.FindPort, 9);
    QCOMPARE(M().link.PortOpened, lastStaysOpen);
    QCOMPARE(ports_->tried.size(), 8); // every port once, in order
    QCOMPARE(ports_->tried.first(), Dev(1));
    QCOMPARE(ports_->tried.last(), Dev(8));
    QCOMPARE(M().dialog.ComboCom->index, 0);
    if (!lastStaysOpen)
      QVERIFY(M().view.Status(0).startsWith(QStringLiteral("Невозможно открыть COM порт")));
  }

  // Runs the search to its end, each wait passing without an answer.
  void SearchToTheEnd() {
    M().ButFindDevClick();
    while (M().search.TimerFind.isActive())
      M().search.TimerFindTimer();
  }

  void searchThatFindsNothingGivesThePortBack_data() {
    QTest::addColumn<QList<int>>("openable");
    // The port open before the search: COM1 is opened at start-up, any other by the check.
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("stillOpens");
    QTest::newRow("the port chosen by the check") << QList<int>{2, 5} << 5 << true;
    QTest::newRow("the port opened at start-up") << QList<int>{1, 3} << 1 << true;
    QTest::newRow("the port before no longer opens") << QList<int>{2} << 2 << false;
  }

  void searchThatFindsNothingGivesThePortBack() {
    QFETCH(QList<int>, openable);
    QFETCH(int, before);
    QFETCH(bool, stillOpens);
    Openable({});
    for (int n : openable)
      ports_->openable.insert(Dev(n));
    if (before == 1) {
      M().FormCreate();
      M().ReadTimer.stop();
    } else {
      M().dialog.ComboCom.Select(before - 1);
      M().ButCheckConnectClick();
    }
    QVERIFY(M().link.PortOpened);
    QCOMPARE(M().link.OpenedName, DeviceSearch::PortNameFor(before));
    if (!stillOpens)
      Openable({});
    SearchToTheEnd();
    QCOMPARE(Inform(), QStringLiteral("Прибор не найден"));
    QCOMPARE(M().search.FindPort, 9);
    QCOMPARE(ports_->tried.last(), Dev(before)); // after COM8, the port from before
    QCOMPARE(M().link.PortOpened, stillOpens);
    QVERIFY(!M().link.DevConnected); // the instrument there is announced anew
    if (!stillOpens) {
      QVERIFY(M().view.Status(0).startsWith(QStringLiteral("Невозможно открыть COM порт")));
      return;
    }
    QCOMPARE(ports_->opened.last(), Dev(before));
    QCOMPARE(M().link.OpenedName, DeviceSearch::PortNameFor(before));
    QVERIFY(M().ReadTimer.isActive()); // the poll runs there again
  }

  void restartedSearchGivesBackThePortFromBeforeTheFirst() {
    Openable({2, 5});
    M().dialog.ComboCom.Select(4);
    M().ButCheckConnectClick();
    M().ButFindDevClick();
    QCOMPARE(M().link.OpenedName, QStringLiteral("COM2"));
    QVERIFY(M().search.TimerFind.isActive());
    SearchToTheEnd(); // started again while the first one waits on COM2
    QCOMPARE(Inform(), QStringLiteral("Прибор не найден"));
    QCOMPARE(M().link.OpenedName, QStringLiteral("COM5"));
    QCOMPARE(ports_->opened.last(), Dev(5));
  }

  void searchAfterACheckGivesBackTheCheckedPort() {
    // A check in the middle of a search replaces it: a search after it gives
    // back the port the check opened, not the one from before the first search.
    Openable({2, 5});
    M().dialog.ComboCom.Select(4);
    M().ButCheckConnectClick();
    M().ButFindDevClick();
    M().dialog.ComboCom.Select(1);
    M().ButCheckConnectClick();
    QVERIFY(!M().search.TimerFind.isActive());
    QCOMPARE(M().link.OpenedName, QStringLiteral("COM2"));
    SearchToTheEnd();
    QCOMPARE(Inform(), QStringLiteral("Прибор не найден"));
    QCOMPARE(M().link.OpenedName, QStringLiteral("COM2"));
    QCOMPARE(ports_->opened.last(), Dev(2));
  }

  void instrumentFoundKeepsItsPort() {
    // Found: the port it answered on stays; the port from before is not reopened.
    Openable({3, 5});
    M().dialog.ComboCom.Select(4);
    M().ButCheckConnectClick();
    M().ButFindDevClick(); // COM3 opens
    M().link.DevConnected = true;
    M().search.TimerFindTimer();
    QCOMPARE(M().dialog.ComboCom.Text(), QStringLiteral("COM3"));
    QCOMPARE(M().link.OpenedName, QStringLiteral("COM3"));
    QCOMPARE(ports_->opened.last(), Dev(3));
    QVERIFY(!M().search.TimerFind.isActive());
  }

  void searchStartsAtCom1EvenWhenAnotherPortIsOpen() {
    Openable({1, 4});
    M().dialog.ComboCom.Select(3);
    M().ButCheckConnectClick();
    QCOMPARE(ports_->opened.last(), Dev(4));
    M().ButFindDevClick();
    QCOMPARE(ports_->opened.last(), Dev(1));
    QCOMPARE(ports_->closes, 1);
  }

  void checkOpensTheChosenPort() {
    Openable({2});
    M().dialog.ComboCom.Select(1);
    M().ButCheckConnectClick();
    QCOMPARE(Inform(), QStringLiteral("Порт открыт"));
    QVERIFY(M().link.PortOpened);
    QCOMPARE(ports_->opened, QStringList{Dev(2)});

    // Twice: closed and reopened, so the instrument is announced anew.
    M().link.DevConnected = true;
    M().dialog.LabSerNum.SetText(QStringLiteral("4567"));
    M().ButCheckConnectClick();
    QCOMPARE(Inform(), QStringLiteral("Порт открыт"));
    QVERIFY(!M().link.DevConnected);
    QCOMPARE(M().dialog.LabSerNum->text, QString());
    QCOMPARE(ports_->opened, QStringList({Dev(2), Dev(2)}));
  }

  void checkThatFails_data() {
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<QString>("inform");
    QTest::newRow("nothing open before") << false << "Невозможно открыть порт";
    QTest::newRow("a port open before") << true << "Невозможно открыть порт";
  }

  void checkThatFails() {
    QFETCH(bool, openBefore);
    Openable({1});
    if (openBefore)
      M().ButCheckConnectClick(); // COM1
    M().dialog.ComboCom.Select(4);
    M().ButCheckConnectClick();
    QTEST(Inform(), "inform");
    QVERIFY(!M().link.PortOpened);
    QVERIFY(M().view.Status(0).startsWith(QStringLiteral("Невозможно открыть COM порт")));
    // The polls that go on without a port leave both texts standing.
    M().cycle.ReadTimerTimer();
    M().cycle.ReadTimerTimer();
    QTEST(Inform(), "inform");
    QVERIFY(M().view.Status(0).startsWith(QStringLiteral("Невозможно открыть COM порт")));
  }

  void checkStopsASearchInProgress() {
    Openable({1, 2});
    M().ButFindDevClick();
    M().dialog.ComboCom.Select(1);
    M().ButCheckConnectClick();
    QVERIFY(!M().search.TimerFind.isActive());
    QCOMPARE(Inform(), QStringLiteral("Порт открыт"));
  }

  // The poll never ran when the port could not be opened at start-up; a port
  // opened by the check or the search starts it, so the instrument can answer.
  void openedPortStartsThePoll_data() {
    QTest::addColumn<bool>("bySearch");
    QTest::newRow("check") << false;
    QTest::newRow("search") << true;
  }

  void openedPortStartsThePoll() {
    QFETCH(bool, bySearch);
    Openable({});
    M().FormCreate();
    QVERIFY(!M().link.PortOpened);
    QVERIFY(!M().ReadTimer.isActive());
    Openable({1});
    if (bySearch)
      M().ButFindDevClick();
    else
      M().ButCheckConnectClick();
    QVERIFY(M().link.PortOpened);
    QVERIFY(M().ReadTimer.isActive());
    QCOMPARE(M().ReadTimer.interval(), 500);
  }

  void failedOpenLeavesThePollAlone() {
    Openable({});
    M().FormCreate();
    M().ButCheckConnectClick();
    M().ButFindDevClick();
    QVERIFY(!M().ReadTimer.isActive());
  }

  void theWaitRunsOnItsOwnTimer() {
    Openable({1, 2});
    M().search.TimerFind.setInterval(5);
    M().ButFindDevClick();
    QTRY_COMPARE_WITH_TIMEOUT(Inform(), QStringLiteral("Прибор не найден"), 2000);
    QCOMPARE(M().search.FindPort, 9);
  }
};

QTEST_GUILESS_MAIN(TestDeviceSearch)
#include "tst_devicesearch.moc"
