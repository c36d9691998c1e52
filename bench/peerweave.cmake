# Peer-to-peer discovery on loopback: how long two nodes take to find each other, beside the
# beacon interval measured in the same run.
add_executable(bench_peerweave_discovery ${CMAKE_CURRENT_LIST_DIR}/peerweave_discovery_bench.cpp)
target_link_libraries(bench_peerweave_discovery PRIVATE peerweave_core)
