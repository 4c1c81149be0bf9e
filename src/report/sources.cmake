# Sources of src/report
list(APPEND CORE_SOURCES)
list(APPEND GUI_SOURCES)
list(APPEND CORE_SOURCES
  src/report/ReportLayout.cpp
  src/report/Reports.cpp
  src/report/ReportCreate.cpp
  src/report/ReportAdd.cpp
  src/report/ReportOpen.cpp
  src/report/ReportJournal.cpp
  src/report/ReportRecover.cpp
)
list(APPEND GUI_SOURCES
  src/report/ReportSheetModel.cpp
  src/report/SheetWindow.cpp
  src/report/ReportPrinter.cpp
  src/report/ReportPresenter.cpp
  src/report/ReportChart.cpp
  src/report/ReportStatsPanel.cpp
)
# The report's readings as points, their statistics and the exports.
list(APPEND CORE_SOURCES
  src/report/SiPrefix.cpp
  src/report/ReportStats.cpp
  src/report/ReportSeries.cpp
  src/report/ExportFile.cpp
  src/report/CsvExport.cpp
)
