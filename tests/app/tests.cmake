# Suites of src/app: r7310_add_test(...)
