# Suites of src/link: r7310_add_test(...)
r7310_add_test(NAME tst_frames SOURCES link/tst_frames.cpp LABELS link)
r7310_add_test(NAME tst_valuetext SOURCES link/tst_valuetext.cpp LABELS link)
r7310_add_test(NAME tst_cycle SOURCES link/tst_cycle.cpp link/FakePort.h TIMEOUT 60 LABELS link)
