# RSA-2048 signatures and ECDH on P-256 of the cryptographic library beside OpenSSL's
# libcrypto (the reference only).
add_executable(bench_pubkey ${CMAKE_CURRENT_SOURCE_DIR}/pubkey_bench.cpp)
kelda_link_area(bench_pubkey hexlatch_crypto)
target_link_libraries(bench_pubkey PRIVATE OpenSSL::Crypto)
