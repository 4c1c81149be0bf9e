set(TESTSUPPORT_SOURCES
  support/ScriptedModalUi.cpp
  support/Pty.cpp
  support/TempSettings.cpp
)
list(APPEND TESTSUPPORT_SOURCES support/DlgFakePort.cpp)
list(APPEND TESTSUPPORT_SOURCES support/DlgSimRig.cpp)
list(APPEND TESTSUPPORT_SOURCES support/RepFakePresenter.cpp)
list(APPEND TESTSUPPORT_SOURCES support/TestTime.cpp)
list(APPEND TESTSUPPORT_SOURCES support/DlgModelFixture.cpp)

# The workbook engine's helpers (report sheet fixture, failing host double, LibreOffice,
# error kinds by name): they need nothing of ours but r7310xls.
set(XLS_TESTSUPPORT_SOURCES
  support/XlReportFixture.cpp
  support/XlFailingHost.cpp
  support/LibreOffice.cpp
  support/XlErrorText.h
  support/XlStreamBuilder.cpp
)
list(APPEND TESTSUPPORT_SOURCES support/ReportBook.cpp)
list(APPEND TESTSUPPORT_SOURCES support/TestRecords.cpp)
