/*
 * Opens the instrument simulator and two silent ptys, then writes a settings file that maps
 * COM1..COM8 and starts a model on real Qt serial devices. Open must succeed before the pty paths
 * are passed to Start. The recorders in Start are connected before either FormCreate runs, so the
 * start-up texts are caught too.
 */
#include "support/DlgSimRig.h"

#include "link/QtPortDevice.h"

#include <QSignalSpy>
#include <QtTest>

bool DlgSimRig::Open() {
  if (!sim.Open())
    return false;
  for (auto &p : silent) {
    p = std::make_unique<Pty>();
    if (!p->IsOpen())
      return false;
  }
  return true;
}

void DlgSimRig::Start(const QString &comPort, const QMap<int, QString> &ports, int pollMs,
                      const QByteArray &extra) {
  QByteArray ini = "[Connection]\nComPort=" + comPort.toUtf8() + "\n[Ports]\n";
  for (int n = 1; n <= 8; ++n) {
    // An unmapped name points to a path beside the settings file that is never created, so opening
    // it always fails.
    const QString device =
        ports.value(n, settings.Path() + QStringLiteral(".no-such-port-%1").arg(n));
    ini += "COM" + QByteArray::number(n) + "=" + device.toUtf8() + "\n";
  }
  settings.Write(ini + extra);
  m = std::make_unique<MainModel>(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
  m->ReadTimer.setInterval(pollMs);
  // Every text LabInformCon takes, except the blank it gets when a check or a
  // search begins.
  QObject::connect(&m->dialog, &SettingsView::written, &m->dialog, [this] {
    if (m->dialog.LabInformCon->text.isEmpty())
      return;
    // Repeats of the text last recorded are skipped; for example, three writes of "A" followed by
    // "B" record "A", "B".
    if (informs.isEmpty() || informs.last() != m->dialog.LabInformCon->text)
      informs << m->dialog.LabInformCon->text;
  });
  QObject::connect(&m->view, &MainView::written, &m->view, [this] {
    const LabelState &l = m->view.LabPerOstel;
    // The main-window label is recorded only while it is visible, and again only when its text
    // changes.
    if (l.visible && (perLabels.isEmpty() || perLabels.last() != l.text))
      perLabels << l.text;
  });
  m->FormCreate();
  m->settings.FormCreate();
}

bool DlgSimRig::Connected() const {
  return m->link.DevConnected && m->dialog.LabSerNum->text == QLatin1String("4567") &&
         m->view.ButtonStart->enabled;
}

bool DlgSimRig::Ticks(int n) {
  QSignalSpy spy(&m->ReadTimer, &QTimer::timeout);
  // Counts timeouts from this moment on and gives up after 10 s, returning false.
  return QTest::qWaitFor([&] { return spy.count() >= n; }, 10000);
}
