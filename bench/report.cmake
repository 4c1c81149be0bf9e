# Benchmark of the sheet window with a full report: the table model, the series
# and statistics, the chart, and one more record. Built in the plain build; run by
# hand:  build/bench/report_bench
add_executable(report_bench report_bench.cpp)
target_link_libraries(report_bench PRIVATE r7310gui r7310testsupport benchmark::benchmark)
target_compile_options(report_bench PRIVATE ${R7310_WARNINGS})
list(APPEND BENCH_TARGETS report_bench)
