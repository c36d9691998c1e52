// Helpers of the cryptographic library's tests.
//
// Reading known-answer files: the tests' own files under vectors/ and, when the package is
// installed, the NIST and RFC files of python3-cryptography-vectors. Both use the same
// layout: "Name = value" lines, records separated by blank lines, "[section]" headers, and
// "#" comments.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "CryptoCoreContainer.h"
#include "core/CpuPaths.h"

namespace cryptotest {

using Bytes = std::vector<uint8_t>;

struct VectorRecord {
  std::string section;  // the last "[...]" header before the record, without brackets
  int line = 0;         // first line of the record, for failure messages
  std::map<std::string, std::string> fields;

  bool has(const std::string& name) const { return fields.count(name) != 0; }
  const std::string& text(const std::string& name) const;
  Bytes bytes(const std::string& name) const;  // a hex field
  long number(const std::string& name) const;
};

std::vector<VectorRecord> readVectorFile(const std::string& path);

// A file of the tests' own vectors folder.
std::string ownVectors(const std::string& name);
// A file of the installed vector package, or "" when it is not installed.
std::string packageVectors(const std::string& relativePath);

Bytes fromHex(const std::string& hex);
std::string toHex(const uint8_t* data, size_t len);
inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }

// A pointer to the bytes that is never null, also for an empty string: the library tells a
// missing argument from an empty one.
inline const uint8_t* ptr(const Bytes& b) {
  static const uint8_t none = 0;
  return b.empty() ? &none : b.data();
}

// A fixed-seed pseudo-random source for the differential tests.
class TestRandom {
 public:
  explicit TestRandom(uint64_t seed) : _state(seed) {}
  uint32_t next();
  uint32_t below(uint32_t bound) { return next() % bound; }
  Bytes bytes(size_t n);

 private:
  uint64_t _state;
};

struct ContainerDeleter {
  void operator()(CryptoCoreContainer* c) const { destroy_CryptoCoreContainer(c); }
};
using ContainerPtr = std::unique_ptr<CryptoCoreContainer, ContainerDeleter>;

inline ContainerPtr makeContainer(int32_t id) { return ContainerPtr(create_CryptoCoreContainer(id)); }

// The two ways through the algorithms that have a processor-specific path.
enum class CpuPath { Portable, Hardware };

// "Portable" or "Hardware": CTest names each case after it.
void PrintTo(CpuPath path, std::ostream* os);
// "AES-NI", "the SHA extensions" or both, for the paths in the set.
std::string cpuPathInstructions(unsigned paths);

// The fixture of a suite whose cases run on both ways: with the portable code pinned, and with
// every processor path there is. Needs are the qvnt::CpuPath bits the suite exercises; the
// hardware case is skipped, saying why, when the processor offers none of them.
template <unsigned Needs>
class OnBothCpuPaths : public testing::TestWithParam<CpuPath> {
 protected:
  void SetUp() override {
    if (GetParam() == CpuPath::Portable) {
      qvnt::pinCpuPaths(0);
      return;
    }
    if ((qvnt::cpuPathsOffered() & Needs) == 0) {
      GTEST_SKIP() << "this processor lacks " << cpuPathInstructions(Needs)
                   << ": only the portable code can run here";
    }
    qvnt::pinCpuPaths(qvnt::cpuPathsOffered());
  }
  void TearDown() override { qvnt::unpinCpuPaths(); }
};

}  // namespace cryptotest

// Instantiates the TEST_P cases of a suite whose fixture is an OnBothCpuPaths.
#define CRYPTO_TEST_ON_BOTH_CPU_PATHS(Suite) \
  INSTANTIATE_TEST_SUITE_P(, Suite,          \
                           testing::Values(cryptotest::CpuPath::Portable, cryptotest::CpuPath::Hardware))
