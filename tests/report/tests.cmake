# Suites of src/report: r7310_add_test(...)
