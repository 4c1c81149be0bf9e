/*
 * Gives the settings window its name, title and fixed size, and connects the dialog data's change
 * signal to Render before FormCreate runs.
 */
#include "settings/Setting.h"

TFormSettings::TFormSettings(MainModel &model, QWidget *parent) : QDialog(parent), m_(model) {
  setObjectName(QStringLiteral("FormSettings"));
  setWindowTitle(QStringLiteral("Настройка"));
  setFixedSize(kClientWidth, kClientHeight);
  connect(&m_.dialog, &SettingsView::changed, this, &TFormSettings::Render);
  FormCreate();
}

void TFormSettings::FormCreate() {}

void TFormSettings::Render() {}
