/*
 * SetUp makes the file, UI and clock that MakeModel builds the model on, so SetUp must come first.
 * TearDown destroys the model before the settings file.
 */
#include "support/DlgModelFixture.h"
#include "support/ManualClock.h"

void DlgModelFixture::SetUp() {
  file_ = std::make_unique<TempSettings>();
  ui_ = std::make_unique<ScriptedModalUi>();
  clock_ = std::make_unique<ManualClock>();
}

void DlgModelFixture::TearDown() {
  m_.reset();
  file_.reset();
}

MainModel &DlgModelFixture::MakeModel(const QByteArray &ini) {
  if (!ini.isNull())
    file_->Write(ini);
  ports_ = std::make_shared<DlgFakePorts>();
  m_ = std::make_unique<MainModel>(*ui_, *clock_, DlgFakePort::Factory(ports_));
  return *m_;
}
