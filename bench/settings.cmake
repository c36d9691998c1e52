# Settings store and logger throughput against a bare SQLite select on the same file.
add_executable(bench_settings ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp)
kelda_link_area(bench_settings corvex)
target_link_libraries(bench_settings PRIVATE SQLite::SQLite3)
