#include "core/CpuPaths.h"

#include <cstdlib>
#include <cstring>

#if QVNT_X86_PATHS && defined(__clang__)
#include <cpuid.h>
#endif

namespace qvnt {

namespace {

#if QVNT_X86_PATHS
bool hasShaExtensions() {
#if defined(__clang__)
  // clang's __builtin_cpu_supports knows no "sha" yet: CPUID leaf 7 says it in EBX bit 29.
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & (1u << 29)) != 0;
#else
  return __builtin_cpu_supports("sha");
#endif
}
#endif

}  // namespace

unsigned cpuPathsOffered() {
  unsigned paths = 0;
#if QVNT_X86_PATHS
  // The library may be used from constructors that run before the compiler's own set-up.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3")) {
    paths |= kCpuAes;
  }
  if (hasShaExtensions() && __builtin_cpu_supports("sse4.1")) {
    paths |= kCpuSha;
  }
#endif
  return paths;
}

unsigned detail::chooseCpuPaths() {
  // Threads that race here all compute the same value.
  const char* portable = std::getenv("KELDA_CRYPTO_PORTABLE");
  unsigned paths = portable != nullptr && std::strcmp(portable, "1") == 0 ? 0 : cpuPathsOffered();
  detail::g_cpuPaths.store(paths, std::memory_order_relaxed);
  return paths;
}

void pinCpuPaths(unsigned paths) {
  detail::g_cpuPaths.store(paths & cpuPathsOffered(), std::memory_order_relaxed);
}

void unpinCpuPaths() { detail::chooseCpuPaths(); }

}  // namespace qvnt
