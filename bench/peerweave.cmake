# Peer-to-peer discovery on loopback: how long two nodes take to find each other, beside the
# beacon interval measured in the same run.
add_executable(bench_peerweave_discovery ${CMAKE_CURRENT_LIST_DIR}/peerweave_discovery_bench.cpp)
kelda_link_area(bench_peerweave_discovery peerweave)
