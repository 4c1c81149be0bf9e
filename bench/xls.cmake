# Benchmarks of the workbook engine: a full report (65,536 rows) written and
# opened through the spreadsheet host, peak memory of each, and LibreOffice
# converting the same file, side by side. Built in the plain build; run by hand:
#   build/bench/report_xls_bench
add_executable(report_xls_bench report_xls.cpp)
target_link_libraries(report_xls_bench PRIVATE r7310core r7310testsupport benchmark::benchmark)
target_compile_options(report_xls_bench PRIVATE ${R7310_WARNINGS})
list(APPEND BENCH_TARGETS report_xls_bench)
