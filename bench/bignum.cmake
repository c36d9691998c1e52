# Modular exponentiation of the big-number library beside OpenSSL's BN_mod_exp (the reference
# only).
add_executable(bench_bignum ${CMAKE_CURRENT_SOURCE_DIR}/bignum_bench.cpp)
kelda_link_area(bench_bignum hexlatch_crypto)
target_link_libraries(bench_bignum PRIVATE OpenSSL::Crypto)
