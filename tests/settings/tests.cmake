# Suites of src/settings
r7310_add_test(NAME tst_inifile SOURCES settings/tst_inifile.cpp)
