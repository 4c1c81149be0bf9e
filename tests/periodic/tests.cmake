# Suites of src/periodic: r7310_add_test(...)
