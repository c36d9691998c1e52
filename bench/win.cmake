# Latency from PostMessage on one thread to GetMessage's return on another, beside a bare
# eventfd wake between two threads in the same run.
add_executable(bench_win_queue ${CMAKE_CURRENT_LIST_DIR}/win_queue_bench.cpp)
target_link_libraries(bench_win_queue PRIVATE platform_win platform_sync)
