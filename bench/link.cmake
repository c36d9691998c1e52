# The input link's latency: from sendKeyboardEvent and sendMouseEvent to the whole packet at a
# loopback peer, beside a direct write of the same bytes in the same run.
add_executable(bench_link_input ${CMAKE_CURRENT_LIST_DIR}/link_input_bench.cpp)
target_link_libraries(bench_link_input PRIVATE hexlatch platform_text)

# A 64 MiB file over the link both ways beside a direct loopback copy, disk to disk.
add_executable(bench_link_files ${CMAKE_CURRENT_LIST_DIR}/link_files_bench.cpp)
target_link_libraries(bench_link_files PRIVATE hexlatch platform_text)
