# Suites of src/settings: r7310_add_test(...)
