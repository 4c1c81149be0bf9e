# Suites of src/periodic: r7310_add_test(...)
r7310_add_test(NAME tst_periodic SOURCES periodic/tst_periodic.cpp TIMEOUT 60)
r7310_add_test(NAME tst_periodic_display SOURCES periodic/tst_periodic_display.cpp TIMEOUT 60)
r7310_add_test(NAME tst_periodic_sim SOURCES periodic/tst_periodic_sim.cpp TIMEOUT 120)
