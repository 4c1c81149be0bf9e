set(TESTSUPPORT_SOURCES
  support/ScriptedModalUi.cpp
  support/Pty.cpp
  support/TempSettings.cpp
)
list(APPEND TESTSUPPORT_SOURCES support/XlReportFixture.cpp support/XlFailingHost.cpp)
list(APPEND TESTSUPPORT_SOURCES support/DlgFakePort.cpp)
list(APPEND TESTSUPPORT_SOURCES support/DlgSimRig.cpp)
list(APPEND TESTSUPPORT_SOURCES support/RepFakePresenter.cpp)
list(APPEND TESTSUPPORT_SOURCES support/LibreOffice.cpp)
list(APPEND TESTSUPPORT_SOURCES support/TestTime.cpp)
list(APPEND TESTSUPPORT_SOURCES support/DlgModelFixture.cpp)
