# Suites of src/xls: the workbook engine alone (r7310xls and its small support library).
r7310_add_test(NAME tst_xlvalue SOURCES xls/tst_xlvalue.cpp XLS)
r7310_add_test(NAME tst_xlengine SOURCES xls/tst_xlengine.cpp XLS TIMEOUT 300)
r7310_add_test(NAME tst_xlfile SOURCES xls/tst_xlfile.cpp XLS TIMEOUT 300)
target_link_libraries(tst_xlfile PRIVATE PkgConfig::GSF) # builds compound files by hand
r7310_add_test(NAME tst_xlfilereplace SOURCES xls/tst_xlfilereplace.cpp XLS TIMEOUT 300)
r7310_add_test(NAME tst_xlreader SOURCES xls/tst_xlreader.cpp XLS TIMEOUT 300)
r7310_add_test(NAME tst_xlpatch SOURCES xls/tst_xlpatch.cpp XLS TIMEOUT 300)
target_link_libraries(tst_xlpatch PRIVATE PkgConfig::GSF) # reads compound files by hand
r7310_add_test(NAME tst_xllibreoffice SOURCES xls/tst_xllibreoffice.cpp XLS LABELS external
  TIMEOUT 600)
