# Benchmarks of the instrument link. Built with the project, not run as tests:
#   build/bench/link_tick    CPU time of one idle poll tick
#   build/bench/link_memory  resident memory of the idle program beside the simulator
add_executable(link_tick link_tick.cpp QtBenchMain.cpp)
target_link_libraries(link_tick PRIVATE r7310core r7310testsupport benchmark::benchmark)
target_compile_options(link_tick PRIVATE ${R7310_WARNINGS})

add_executable(link_memory link_memory.cpp QtBenchMain.cpp)
target_link_libraries(link_memory PRIVATE r7310sim benchmark::benchmark)
target_compile_options(link_memory PRIVATE ${R7310_WARNINGS})
target_compile_definitions(link_memory PRIVATE R7310_EXE="$<TARGET_FILE:r7310>")
add_dependencies(link_memory r7310)

list(APPEND BENCH_TARGETS link_tick link_memory)
