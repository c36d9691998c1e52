# Throughput of the cryptographic library beside OpenSSL's libcrypto (the reference only).
add_executable(bench_crypto ${CMAKE_CURRENT_SOURCE_DIR}/crypto_bench.cpp)
kelda_link_area(bench_crypto hexlatch_crypto)
target_link_libraries(bench_crypto PRIVATE platform_base OpenSSL::Crypto)
