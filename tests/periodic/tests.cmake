# Suites of src/periodic: r7310_add_test(...)
r7310_add_test(NAME tst_periodic SOURCES periodic/tst_periodic.cpp TIMEOUT 60)
