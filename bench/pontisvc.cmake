# The connectivity service's answers to 8 clients beside a minimal server over the same socket calls.
add_executable(bench_pontisvc ${CMAKE_CURRENT_LIST_DIR}/pontisvc_bench.cpp)
target_link_libraries(bench_pontisvc PRIVATE pontisvc_core)
