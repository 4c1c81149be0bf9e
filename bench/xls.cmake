# Benchmarks of the workbook engine: a full report (65,536 rows) written and
# opened through the spreadsheet host, peak memory of each, and LibreOffice
# converting the same file, side by side. Built in the plain build; run by hand:
#   build/bench/xls_bench
add_executable(xls_bench xls_bench.cpp)
target_link_libraries(xls_bench PRIVATE r7310xls r7310xlstestsupport benchmark::benchmark
  PkgConfig::GSF) # builds a crafted compound file
target_compile_options(xls_bench PRIVATE ${R7310_WARNINGS})
list(APPEND BENCH_TARGETS xls_bench)
