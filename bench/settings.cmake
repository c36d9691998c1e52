# Settings store and logger throughput against a bare SQLite select on the same file.
find_package(SQLite3 REQUIRED)
add_executable(bench_settings ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp)
target_link_libraries(bench_settings PRIVATE corvex SQLite::SQLite3)
