#pragma once
// The program's model wired through the settings file to real pseudo-terminals:
// the simulated instrument, and silent ports on which nothing answers. Port
// names COM1..COM8 are mapped in the file's [Ports] section; a name without a
// device is mapped to a path that does not exist, so it never opens.
#include "InstrumentSim.h"
#include "app/MainModel.h"
#include "support/ManualClock.h"
#include "support/Pty.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"

#include <QMap>
#include <QStringList>
#include <memory>

class DlgSimRig {
public:
  TempSettings settings;
  ScriptedModalUi ui;
  ManualClock clock;
  InstrumentSim sim;
  std::unique_ptr<Pty> silent[2];
  std::unique_ptr<MainModel> m;

  // Every text LabInformCon showed, in order, and LabPerOstel's while shown.
  QStringList informs;
  QStringList perLabels;

  // Opens the simulator and two silent ports. False when the system has no ptys.
  bool Open();
  QString SimPath() const { return sim.SlavePath(); }
  QString SilentPath(int i) const { return silent[i]->SlavePath(); }

  // Writes the settings file: the port opened at start-up, the port map (COMn ->
  // device; unmapped names do not exist) and any extra text. Then makes the
  // model with a poll of pollMs and runs the main window's FormCreate and the
  // dialog's.
  void Start(const QString &comPort, const QMap<int, QString> &ports, int pollMs,
             const QByteArray &extra = QByteArray());

  // The instrument has answered on the open port: announced, serial number shown.
  bool Connected() const;
  // Waits for n more poll ticks.
  bool Ticks(int n);
};
