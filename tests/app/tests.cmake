# Suites of src/app
r7310_add_test(NAME tst_mainmodel SOURCES app/tst_mainmodel.cpp)
r7310_add_test(NAME tst_about SOURCES app/tst_about.cpp)
r7310_add_test(NAME tst_formmain SOURCES app/tst_formmain.cpp GUI)
r7310_add_test(NAME tst_application SOURCES app/tst_application.cpp GUI)
r7310_add_test(NAME tst_viewdata SOURCES app/tst_viewdata.cpp)
