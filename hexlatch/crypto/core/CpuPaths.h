// The processor-specific code paths of the library. Every algorithm that has one keeps its
// portable code beside it and asks here, per call, which to run. The choice is made once, at
// the first use, from what the processor offers; KELDA_CRYPTO_PORTABLE=1 in the environment
// keeps the portable code throughout, so that both can be measured and compared on one machine.
#pragma once

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#define QVNT_X86_PATHS 1
#else
#define QVNT_X86_PATHS 0
#endif

namespace qvnt {

enum CpuPath : unsigned {
  kCpuAes = 1u << 0,  // AES-NI (with SSSE3): AES block encryption and decryption
  kCpuSha = 1u << 1,  // the SHA extensions (with SSE4.1): SHA-1 and SHA-256 compression
};

// The paths the processor can run, whatever the environment says.
unsigned cpuPathsOffered();

// Runs only the given paths, of those offered, until unpinned; 0 pins the portable code. For
// the tests, which run each case on both. Both paths keep the same state in the same layout,
// so a switch between two calls on one context changes no result.
void pinCpuPaths(unsigned paths);
// Back to the choice from the processor and the environment.
void unpinCpuPaths();

namespace detail {
inline constexpr unsigned kCpuPathsUnchosen = ~0u;
// Constant-initialised, so that code running before main already finds it.
inline std::atomic<unsigned> g_cpuPaths{kCpuPathsUnchosen};
unsigned chooseCpuPaths();
}  // namespace detail

inline unsigned cpuPathsInUse() {
  unsigned paths = detail::g_cpuPaths.load(std::memory_order_relaxed);
  return paths != detail::kCpuPathsUnchosen ? paths : detail::chooseCpuPaths();
}

inline bool cpuPathInUse(CpuPath path) { return (cpuPathsInUse() & path) != 0; }

}  // namespace qvnt
