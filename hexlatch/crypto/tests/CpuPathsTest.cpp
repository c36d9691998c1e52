// The choice between the portable code and the processor's instructions; that both give the
// same results is what the suites on OnBothCpuPaths show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "CryptoTestSupport.h"
#include "core/CpuPaths.h"
#include "hash/HashAlgorithm.h"

using namespace cryptotest;

namespace {

// Sets or clears the switch for the test and restores the environment after.
class PortableSwitch {
 public:
  PortableSwitch() {
    if (const char* v = std::getenv(kName)) {
      _saved = v;
    }
  }
  ~PortableSwitch() {
    if (_saved) {
      setenv(kName, _saved->c_str(), 1);
    } else {
      unsetenv(kName);
    }
    qvnt::unpinCpuPaths();
  }
  PortableSwitch(const PortableSwitch&) = delete;
  PortableSwitch& operator=(const PortableSwitch&) = delete;

  // Sets the switch (null clears it) and lets the library choose again.
  void set(const char* value) {
    if (value != nullptr) {
      setenv(kName, value, 1);
    } else {
      unsetenv(kName);
    }
    qvnt::unpinCpuPaths();
  }

 private:
  static constexpr const char* kName = "KELDA_CRYPTO_PORTABLE";
  std::optional<std::string> _saved;
};

TEST(CpuPaths, PortableSwitchAndPinning) {
  PortableSwitch env;
  const unsigned offered = qvnt::cpuPathsOffered();
  env.set("1");
  EXPECT_EQ(qvnt::cpuPathsInUse(), 0u);
  env.set("0");
  EXPECT_EQ(qvnt::cpuPathsInUse(), offered);
  env.set(nullptr);
  EXPECT_EQ(qvnt::cpuPathsInUse(), offered);
  // A pin never reaches past what the processor offers.
  qvnt::pinCpuPaths(~0u);
  EXPECT_EQ(qvnt::cpuPathsInUse(), offered);
  qvnt::pinCpuPaths(0);
  EXPECT_EQ(qvnt::cpuPathsInUse(), 0u);
}

// A message whose pieces alternate between the two paths gives what either gives alone:
// both keep the state of the context in the same form.
TEST(CpuPaths, PathsShareTheContextState) {
  const unsigned offered = qvnt::cpuPathsOffered();
  if (offered == 0) {
    GTEST_SKIP() << "this processor lacks " << cpuPathInstructions(qvnt::kCpuAes | qvnt::kCpuSha)
                 << ": only the portable code can run here";
  }
  const Bytes msg = TestRandom(21).bytes(1000);
  const uint32_t pieces[] = {64, 1, 127, 200, 63, 0, 545};  // together 1000 bytes
  // alternate: switch the path before every piece, starting on the processor's; otherwise
  // keep the one pinned.
  auto hash = [&](int32_t id, bool alternate) {
    ContainerPtr c = makeContainer(id);
    c->hashInit(c.get());
    size_t pos = 0, k = 0;
    for (uint32_t n : pieces) {
      if (alternate) {
        qvnt::pinCpuPaths(k++ % 2 == 0 ? offered : 0);
      }
      c->hashUpdate(c.get(), msg.data() + pos, n);
      pos += n;
    }
    Bytes digest(QVNT_HashById(id)->digestLength);
    c->hashFinal(c.get(), digest.data());
    return toHex(digest);
  };
  auto cbc = [&](int32_t mode, const Bytes& in, bool alternate) {
    const uint8_t key[16] = {9, 8, 7}, iv[16] = {1};
    ContainerPtr c = makeContainer(ID_AES128);
    c->cipherSetup(c.get(), mode, PAD_NONE, key, 16, iv);
    Bytes out(in.size());
    uint32_t written = 0;
    for (size_t pos = 0, k = 0; pos < in.size(); pos += 16) {
      if (alternate) {
        qvnt::pinCpuPaths(k++ % 2 == 0 ? offered : 0);
      }
      c->cipherUpdate(c.get(), in.data() + pos, 16, out.data() + pos, &written);
    }
    return out;
  };
  const Bytes blocks(msg.begin(), msg.begin() + 992);
  qvnt::pinCpuPaths(0);
  const std::string sha1 = hash(ID_SHA1, false), sha256 = hash(ID_SHA256, false);
  const Bytes enc = cbc(MODE_CBC_ENC, blocks, false);
  EXPECT_EQ(hash(ID_SHA1, true), sha1);
  EXPECT_EQ(hash(ID_SHA256, true), sha256);
  EXPECT_EQ(toHex(cbc(MODE_CBC_ENC, blocks, true)), toHex(enc));
  EXPECT_EQ(toHex(cbc(MODE_CBC_DEC, enc, true)), toHex(blocks));
  qvnt::unpinCpuPaths();
}

}  // namespace
