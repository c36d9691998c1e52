# Modular exponentiation of the big-number library beside OpenSSL's BN_mod_exp (the reference
# only).
find_package(OpenSSL REQUIRED)
add_executable(bench_bignum ${CMAKE_CURRENT_SOURCE_DIR}/bignum_bench.cpp)
target_link_libraries(bench_bignum PRIVATE hexlatch_crypto OpenSSL::Crypto)
