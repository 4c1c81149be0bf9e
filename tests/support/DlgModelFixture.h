#pragma once
// The set-up shared by the settings dialog suites: a temporary settings file, a
// scripted modal UI, a manual clock and the program's model on fake ports
// (DlgFakePort). A suite derives from it and calls SetUp() from init() and
// TearDown() from cleanup().
#include "app/MainModel.h"
#include "support/DlgFakePort.h"
#include "support/ManualClock.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"

#include <QByteArray>
#include <memory>

class DlgModelFixture {
protected:
  // A fresh settings file, UI and clock; no model yet.
  void SetUp();
  // Drops the model, then the settings file.
  void TearDown();
  // Writes `ini` into the settings file unless it is null, then makes the model
  // on a fresh set of fake ports (ports_).
  MainModel &MakeModel(const QByteArray &ini = QByteArray());

  std::unique_ptr<TempSettings> file_;
  std::unique_ptr<ScriptedModalUi> ui_;
  std::unique_ptr<ManualClock> clock_;
  std::shared_ptr<DlgFakePorts> ports_;
  std::unique_ptr<MainModel> m_;
};
