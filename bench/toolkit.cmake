# The UI loop idling for 3 s (the share of one core it takes, beside the loop that sleeps
# 1 ms at a time, in the same run) and the latency of a worker's record to the UI thread.
add_executable(bench_toolkit_idle ${CMAKE_CURRENT_LIST_DIR}/toolkit_idle_bench.cpp)
target_link_libraries(bench_toolkit_idle PRIVATE toolkit)
