// Window data that says by itself when it changed: every real write is seen at
// once (written), and the window is told to render once per event-loop turn
// (changed), however many fields were written.
#include "app/MainView.h"
#include "settings/SettingsView.h"

#include <QSignalSpy>
#include <QtTest>

class TestViewData : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void manyWritesOneRender() {
    MainView v;
    QSignalSpy changed(&v, &ViewData::changed);
    QSignalSpy written(&v, &ViewData::written);
    v.LabTekR.Set(QStringLiteral("R = 12,6 мОм"), true);
    v.ButtonStart.SetEnabled(true);
    v.SetStatus(0, QStringLiteral("Измерение завершено"));
    v.CheckAutoAdd.Set(true);
    QCOMPARE(written.count(), 4);
    QCOMPARE(changed.count(), 0); // not before the event loop's turn
    QVERIFY(v.ChangePending());
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!v.ChangePending());
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);
  }

  void writingTheSameValueChangesNothing() {
    MainView v;
    QSignalSpy written(&v, &ViewData::written);
    v.LabTekType.SetText(v.LabTekType->text);
    v.ButAddTek.SetCaption(v.ButAddTek->caption);
    v.RadIzmR.Set(*v.RadIzmR);
    v.SetStatus(1, v.Status(1));
    QCOMPARE(written.count(), 0);
    QVERIFY(!v.ChangePending());
  }

  void aChangeAfterARenderIsAnnouncedAgain() {
    MainView v;
    QSignalSpy changed(&v, &ViewData::changed);
    v.SetStatus(0, QStringLiteral("a"));
    QCoreApplication::processEvents();
    v.SetStatus(0, QStringLiteral("b"));
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 2);
  }

  void kindGroupActsAsRadioButtonsAndMayShowNone() {
    MainView v;
    v.SetKindChecked(MeasureKind::U, true);
    QVERIFY(!*v.RadIzmR && !*v.RadIzmInd && *v.RadIzmU);
    MeasureKind kind = MeasureKind::R;
    QVERIFY(v.CheckedKind(&kind));
    QCOMPARE(kind, MeasureKind::U);
    v.SetKindChecked(MeasureKind::U, false); // only that one goes off
    QVERIFY(!*v.RadIzmR && !*v.RadIzmInd && !*v.RadIzmU);
    kind = MeasureKind::RL;
    QVERIFY(!v.CheckedKind(&kind));
    QCOMPARE(kind, MeasureKind::RL); // with none checked the kind stays
  }

  void spinsClampAndCombosSelectWithinTheirItems() {
    SettingsView d;
    d.CSpinNumIzm.Set(0);
    QCOMPARE(d.CSpinNumIzm->value, 1);
    d.CSpinNumIzm.Set(5000);
    QCOMPARE(d.CSpinNumIzm->value, 1000);
    d.ComboTimeInt.Select(5);
    QCOMPARE(d.ComboTimeInt->index, -1);
    QCOMPARE(d.ComboTimeInt.Text(), QString());
    d.ComboTimeInt.Select(2);
    QCOMPARE(d.ComboTimeInt.Text(), QStringLiteral("Часов"));
    const PeriodicParams p = d.Params();
    QCOMPARE(p.IntervalUnit, 2);
    QCOMPARE(p.Count, 1000);
    QVERIFY(p.ByCount);
  }
};

QTEST_GUILESS_MAIN(TestViewData)
#include "tst_viewdata.moc"
