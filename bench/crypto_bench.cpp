// Prints the throughput of AES-128 (CBC both ways, ECB both ways, CTR), SHA-1 and SHA-256 for
// this library, on the processor's instructions and on its portable code, and for OpenSSL's
// libcrypto at full speed and held to its portable and to its scalar code, and the ratios
// that compare like with like: the processor path with OpenSSL at full speed, the portable
// path with OpenSSL's portable code (for the SHA rows its scalar code, since OpenSSL's
// portable mask leaves the SHA extensions on). Each ratio with a goal prints its verdict.
// Each held-back figure comes from another run of this program with the switch in its
// environment: OpenSSL reads its capability mask when it loads, and the library reads
// KELDA_CRYPTO_PORTABLE at its first use.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "CryptoCoreContainer.h"
#include "core/CpuPaths.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"

extern char** environ;

namespace {

constexpr size_t kChunk = 16384;
// AES-NI and PCLMULQDQ off.
constexpr const char* kPortableMask = "OPENSSL_ia32cap=~0x200000200000000";
// Also SSSE3, AVX, AVX2 and the SHA extensions off: OpenSSL's scalar code throughout.
constexpr const char* kScalarMask = "OPENSSL_ia32cap=~0x1200020200000000:~0x20000020";
constexpr const char* kOursPortable = "KELDA_CRYPTO_PORTABLE=1";

// The best rate over many short timed runs, in MB/s (10^6 bytes per second): a shared
// machine preempts long runs, short ones mostly run undisturbed.
double throughput(const std::function<void()>& processChunk) {
  using Clock = std::chrono::steady_clock;
  double best = 0;
  auto until = Clock::now() + std::chrono::milliseconds(300);
  do {
    auto start = Clock::now();
    for (int i = 0; i < 4; ++i) {
      processChunk();
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::max(best, 4 * kChunk / seconds / 1e6);
  } while (Clock::now() < until);
  return best;
}

std::vector<uint8_t> g_in(kChunk, 0x5a), g_out(kChunk + 32);

struct AesCase {
  const char* name;
  int32_t mode;                   // of the library
  const EVP_CIPHER* (*cipher)();  // of OpenSSL
  bool encrypt;
  double goalFull;  // processor path over OpenSSL at full speed; 0: none
};

const AesCase kAesCases[] = {
    {"AES-128-CBC enc", MODE_CBC_ENC, EVP_aes_128_cbc, true, 0.8},
    {"AES-128-CBC dec", MODE_CBC_DEC, EVP_aes_128_cbc, false, 0.5},
    {"AES-128-ECB enc", MODE_ECB_ENC, EVP_aes_128_ecb, true, 0.5},
    {"AES-128-ECB dec", MODE_ECB_DEC, EVP_aes_128_ecb, false, 0.5},
    {"AES-128-CTR", MODE_CTR_ENC, EVP_aes_128_ctr, true, 0},
};
// The portable path over OpenSSL's portable code, for every AES row.
constexpr double kGoalPortable = 1.0;

const char* kHashNames[] = {"SHA-1", "SHA-256"};
constexpr size_t kRows = std::size(kAesCases) + std::size(kHashNames);

double oursAes(const AesCase& a) {
  uint8_t key[16] = {1, 2, 3}, iv[16] = {};
  CryptoCoreContainer* c = create_CryptoCoreContainer(ID_AES128);
  c->cipherSetup(c, a.mode, PAD_NONE, key, 16, iv);
  double mbps = throughput([&] {
    uint32_t len = 0;
    c->cipherUpdate(c, g_in.data(), kChunk, g_out.data(), &len);
  });
  destroy_CryptoCoreContainer(c);
  return mbps;
}

double oursHash(int32_t id) {
  CryptoCoreContainer* c = create_CryptoCoreContainer(id);
  c->hashInit(c);
  double mbps = throughput([&] { c->hashUpdate(c, g_in.data(), kChunk); });
  uint8_t digest[64];
  c->hashFinal(c, digest);
  destroy_CryptoCoreContainer(c);
  return mbps;
}

double opensslAes(const AesCase& a) {
  uint8_t key[16] = {1, 2, 3}, iv[16] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, a.cipher(), nullptr, key, iv, a.encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  double mbps = throughput([&] {
    int len = 0;
    EVP_CipherUpdate(ctx, g_out.data(), &len, g_in.data(), static_cast<int>(kChunk));
  });
  EVP_CIPHER_CTX_free(ctx);
  return mbps;
}

double opensslHash(const EVP_MD* md) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, md, nullptr);
  double mbps = throughput([&] { EVP_DigestUpdate(ctx, g_in.data(), kChunk); });
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  return mbps;
}

std::vector<double> oursFigures() {
  std::vector<double> v;
  for (const AesCase& a : kAesCases) {
    v.push_back(oursAes(a));
  }
  v.push_back(oursHash(ID_SHA1));
  v.push_back(oursHash(ID_SHA256));
  return v;
}

std::vector<double> opensslFigures() {
  std::vector<double> v;
  for (const AesCase& a : kAesCases) {
    v.push_back(opensslAes(a));
  }
  v.push_back(opensslHash(EVP_sha1()));
  v.push_back(opensslHash(EVP_sha256()));
  return v;
}

constexpr const char* kOursOnly = "--ours-only";
constexpr const char* kOpensslOnly = "--openssl-only";

// Runs this program again in the given mode ("--ours-only" or "--openssl-only") with the
// switch "NAME=value" in its environment (and neither switch inherited), and reads its figures.
std::vector<double> heldBackFigures(const char* mode, const char* setting) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "OPENSSL_ia32cap=", 16) != 0 &&
        std::strncmp(*e, "KELDA_CRYPTO_PORTABLE=", 22) != 0) {
      env.emplace_back(*e);
    }
  }
  env.emplace_back(setting);
  std::vector<char*> envp;
  for (auto& s : env) {
    envp.push_back(s.data());
  }
  envp.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) {
    return {};
  }
  win::base::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, readEnd.get());
  char self[] = "/proc/self/exe";
  std::string modeArg = mode;
  char* argv[] = {self, modeArg.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  writeEnd.reset();
  std::string text;
  win::base::ReadToEnd(readEnd.get(), text, 1 << 16);
  if (rc != 0) {
    return {};
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<double> figures;
  for (const char* p = text.c_str(); *p != '\0';) {
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p) {
      break;
    }
    figures.push_back(v);
    p = end;
  }
  return figures;
}

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// "  0.85 (goal 0.80 met)", or the ratio alone where there is no goal.
std::string verdict(double r, double goal) {
  char text[64];
  if (goal > 0) {
    std::snprintf(text, sizeof text, "%6.2f (goal %.2f %s)", r, goal, r >= goal ? "met" : "not met");
  } else {
    std::snprintf(text, sizeof text, "%6.2f", r);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], kOursOnly) == 0 || std::strcmp(argv[1], kOpensslOnly) == 0)) {
    for (double v : std::strcmp(argv[1], kOursOnly) == 0 ? oursFigures() : opensslFigures()) {
      std::printf("%.1f\n", v);
    }
    return 0;
  }
  // Interleaved rounds, best figure of each: background load hits every column alike.
  std::vector<double> ours(kRows), oursPortable(kRows), full(kRows), portable(kRows), scalar(kRows);
  auto keepBest = [](std::vector<double>& best, const std::vector<double>& now) {
    for (size_t i = 0; i < best.size() && i < now.size(); ++i) {
      best[i] = std::max(best[i], now[i]);
    }
  };
  for (int round = 0; round < 3; ++round) {
    keepBest(ours, oursFigures());
    keepBest(oursPortable, heldBackFigures(kOursOnly, kOursPortable));
    keepBest(full, opensslFigures());
    keepBest(portable, heldBackFigures(kOpensslOnly, kPortableMask));
    keepBest(scalar, heldBackFigures(kOpensslOnly, kScalarMask));
  }
  unsigned paths = qvnt::cpuPathsInUse();
  std::printf("MB/s over %zu-byte pieces\n", kChunk);
  std::printf("  hexlatch:       %s, %s\n", paths & qvnt::kCpuAes ? "AES-NI" : "portable AES",
              paths & qvnt::kCpuSha ? "SHA extensions" : "portable SHA");
  std::printf("  hexlatch-port:  %s\n  openssl-port:   %s\n  openssl-scalar: %s\n", kOursPortable,
              kPortableMask, kScalarMask);
  std::printf("%-16s %9s %13s %13s %13s %15s\n", "", "hexlatch", "hexlatch-port", "openssl-full",
              "openssl-port", "openssl-scalar");
  std::vector<std::string> names;
  for (const AesCase& a : kAesCases) {
    names.emplace_back(a.name);
  }
  names.insert(names.end(), std::begin(kHashNames), std::end(kHashNames));
  for (size_t i = 0; i < kRows; ++i) {
    std::printf("%-16s %9.1f %13.1f %13.1f %13.1f %15.1f\n", names[i].c_str(), ours[i], oursPortable[i],
                full[i], portable[i], scalar[i]);
  }
  std::printf("\nratios, like with like\n%-16s %-28s %-28s\n", "", "hexlatch/openssl-full",
              "hexlatch-port/openssl-port");
  for (size_t i = 0; i < std::size(kAesCases); ++i) {
    std::printf("%-16s %-28s %-28s\n", names[i].c_str(),
                verdict(ratio(ours[i], full[i]), kAesCases[i].goalFull).c_str(),
                verdict(ratio(oursPortable[i], portable[i]), kGoalPortable).c_str());
  }
  std::printf("%-16s %-28s %-28s\n", "", "hexlatch/openssl-full", "hexlatch-port/openssl-scalar");
  for (size_t i = std::size(kAesCases); i < kRows; ++i) {
    std::printf("%-16s %-28s %-28s\n", names[i].c_str(), verdict(ratio(ours[i], full[i]), 0).c_str(),
                verdict(ratio(oursPortable[i], scalar[i]), 0).c_str());
  }
  return 0;
}
