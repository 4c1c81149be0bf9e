# Sources of src/settings
list(APPEND CORE_SOURCES
  src/settings/IniFile.cpp
  src/settings/SettingsFile.cpp
  src/settings/SettingsView.h
  src/settings/PeriodicParams.h
)
list(APPEND CORE_SOURCES src/settings/SettingsDialog.cpp)
list(APPEND GUI_SOURCES
  src/settings/SettingsWindow.cpp
  src/settings/SpinEdit.cpp
)
