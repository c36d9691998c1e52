# Throughput of the cryptographic library beside OpenSSL's libcrypto (the reference only).
find_package(OpenSSL REQUIRED)
add_executable(bench_crypto ${CMAKE_CURRENT_SOURCE_DIR}/crypto_bench.cpp)
target_link_libraries(bench_crypto PRIVATE hexlatch_crypto platform_base OpenSSL::Crypto)
