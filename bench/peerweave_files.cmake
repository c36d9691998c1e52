# A 256 MiB file between two peer-to-peer cores on loopback, plain and secure, beside a direct
# loopback TCP copy of the same bytes into a file in the same run.
add_executable(bench_peerweave_files ${CMAKE_CURRENT_LIST_DIR}/peerweave_files_bench.cpp)
kelda_link_area(bench_peerweave_files peerweave)
