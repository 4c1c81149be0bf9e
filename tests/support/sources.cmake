set(TESTSUPPORT_SOURCES
  support/ScriptedModalUi.cpp
  support/Pty.cpp
  support/TempSettings.cpp
)
