# Suites of src/report: r7310_add_test(...)
r7310_add_test(NAME tst_xlvalue SOURCES report/tst_xlvalue.cpp)
r7310_add_test(NAME tst_xlengine SOURCES report/tst_xlengine.cpp TIMEOUT 300)
r7310_add_test(NAME tst_xlfile SOURCES report/tst_xlfile.cpp TIMEOUT 300)
