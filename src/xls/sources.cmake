# Sources of src/xls: the embedded workbook engine (library r7310xls).
set(XLS_SOURCES
  src/xls/XlError.h
  src/xls/XlHost.h
  src/xls/XlPresenter.h
  src/xls/XlValue.cpp
  src/xls/XlNumberFormat.cpp
  src/xls/XlBookData.cpp
  src/xls/XlEngine.cpp
  src/xls/XlWriter.cpp
  src/xls/XlBiffRecords.h
  src/xls/XlBiffCheck.cpp
  src/xls/XlReader.cpp
)
