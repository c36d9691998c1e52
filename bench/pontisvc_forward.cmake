# One TCP stream and one-byte round trips through the service's forwarding to a phone peer
# on the simulated channel, beside direct loopback copies.
add_executable(bench_pontisvc_forward ${CMAKE_CURRENT_LIST_DIR}/pontisvc_forward_bench.cpp)
target_link_libraries(bench_pontisvc_forward PRIVATE pontisvc_core)
