# Benchmark of the recovery journal: one record appended and flushed, and a whole add
# with and without the journal. Built in the plain build; run by hand:
#   build/bench/journal_bench
add_executable(journal_bench journal_bench.cpp)
target_link_libraries(journal_bench PRIVATE r7310core r7310testsupport benchmark::benchmark)
target_compile_options(journal_bench PRIVATE ${R7310_WARNINGS})
list(APPEND BENCH_TARGETS journal_bench)
