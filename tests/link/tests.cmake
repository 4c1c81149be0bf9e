# Suites of src/link: r7310_add_test(...)
