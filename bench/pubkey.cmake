# RSA-2048 signatures and ECDH on P-256 of the cryptographic library beside OpenSSL's
# libcrypto (the reference only).
find_package(OpenSSL REQUIRED)
add_executable(bench_pubkey ${CMAKE_CURRENT_SOURCE_DIR}/pubkey_bench.cpp)
target_link_libraries(bench_pubkey PRIVATE hexlatch_crypto OpenSSL::Crypto)
