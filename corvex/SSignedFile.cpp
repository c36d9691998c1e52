#include "corvex/SSignedFile.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "corvex/Log.h"
#include "corvex/settings/HelperSettings.h"
#include "platform/base/Io.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

using corvex::TRUST_E_BAD_DIGEST;
using corvex::TRUST_E_NOSIGNATURE;
using corvex::TRUST_E_PROVIDER_UNKNOWN;
using corvex::TRUST_E_SUBJECT_FORM_UNKNOWN;

// A signature by any key OpenSSL takes for SHA-256 signing is a few hundred bytes; a larger
// file is no signature of ours.
constexpr size_t kLargestSignature = 16 * 1024;

struct Outcome {
  long status = 0;
  long lastError = 0;  // what WinVerifyTrust would leave as the thread's last error
};

DWORD WinErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return win::ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return win::ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return win::ERROR_ACCESS_DENIED;
    case ENOMEM:
      return win::ERROR_NOT_ENOUGH_MEMORY;
    default:
      return win::ERROR_INVALID_FUNCTION;
  }
}

Outcome IoFailure(int error) {
  const long status = long(win::HRESULT_FROM_WIN32(WinErrorOf(error)));
  return {status, status};
}

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};

std::unique_ptr<EVP_PKEY, KeyFree> LoadPublicKey(const std::string& path) {
  std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rbe"));
  if (!file) return nullptr;
  return std::unique_ptr<EVP_PKEY, KeyFree>(PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
}

// The signature file's bytes; an Outcome other than 0 when it is missing or unreadable.
Outcome ReadSignature(const std::string& path, std::vector<unsigned char>& out) {
  // A signature that is there but cannot be read is no missing signature: the system tells
  // the two apart by the last error.
  auto unreadable = [](int error) { return Outcome{TRUST_E_NOSIGNATURE, IoFailure(error).status}; };
  const win::base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return {TRUST_E_NOSIGNATURE, TRUST_E_NOSIGNATURE};
    return unreadable(errno);
  }
  out.assign(kLargestSignature + 1, 0);
  const size_t have = win::base::ReadAll(fd.get(), out.data(), out.size());
  if (have < out.size() && errno != 0) return unreadable(errno);
  if (have == 0) return {TRUST_E_NOSIGNATURE, TRUST_E_NOSIGNATURE};
  if (have > kLargestSignature) return {TRUST_E_BAD_DIGEST, TRUST_E_BAD_DIGEST};
  out.resize(have);
  return {};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The signature check over the open file.
Outcome Verify(int fd, const std::string& path) {
  struct stat before;
  if (::fstat(fd, &before) != 0) return IoFailure(errno);
  if (!S_ISREG(before.st_mode)) return {TRUST_E_SUBJECT_FORM_UNKNOWN, TRUST_E_SUBJECT_FORM_UNKNOWN};

  std::vector<unsigned char> signature;
  if (const Outcome o = ReadSignature(path + ".sig", signature); o.status != 0) return o;

  const std::string keyPath = corvex::settings::SignatureKeyFile();
  const auto key = LoadPublicKey(keyPath);
  if (!key) {
    const CString shown(win::Utf8ToWide(keyPath));
    _Log(1, L"SUtil::GetVerifySignature", __LINE__, L"public key %s cannot be read", shown.GetString());
    return {TRUST_E_PROVIDER_UNKNOWN, TRUST_E_PROVIDER_UNKNOWN};
  }
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return {TRUST_E_PROVIDER_UNKNOWN, TRUST_E_PROVIDER_UNKNOWN};

  std::vector<unsigned char> block(64 * 1024);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return IoFailure(errno);
    if (n == 0) break;
    if (EVP_DigestVerifyUpdate(context.get(), block.data(), size_t(n)) != 1)
      return {TRUST_E_PROVIDER_UNKNOWN, TRUST_E_PROVIDER_UNKNOWN};
    at += n;
  }
  if (EVP_DigestVerifyFinal(context.get(), signature.data(), signature.size()) != 1)
    return {TRUST_E_BAD_DIGEST, TRUST_E_BAD_DIGEST};

  // A writer that held the file open could have changed it while it was read.
  struct stat after;
  if (::fstat(fd, &after) != 0 || !SameFile(before, after)) return {TRUST_E_BAD_DIGEST, TRUST_E_BAD_DIGEST};
  return {};
}

// The status as the system reports it, with its log line.
long Reported(const Outcome& o) {
  const wchar_t* const name = L"SUtil::GetVerifySignature";
  const wchar_t* known = nullptr;
  long result = o.status;
  switch (o.status) {
    case 0:
      return 0;
    case TRUST_E_NOSIGNATURE:
      known = L"TRUST_E_NOSIGNATURE";
      // A missing signature proper, as opposed to one that could not be checked for.
      result = (o.lastError == TRUST_E_NOSIGNATURE || o.lastError == TRUST_E_SUBJECT_FORM_UNKNOWN ||
                o.lastError == TRUST_E_PROVIDER_UNKNOWN)
                   ? TRUST_E_NOSIGNATURE
                   : 1;
      break;
    case corvex::TRUST_E_SUBJECT_NOT_TRUSTED:
      known = L"TRUST_E_SUBJECT_NOT_TRUSTED";
      break;
    case TRUST_E_PROVIDER_UNKNOWN:
      known = L"TRUST_E_PROVIDER_UNKNOWN";
      break;
    case corvex::TRUST_E_ACTION_UNKNOWN:
      known = L"TRUST_E_ACTION_UNKNOWN";
      break;
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
      known = L"TRUST_E_SUBJECT_FORM_UNKNOWN";
      break;
    default:
      break;
  }
  if (known)
    _Log(1, name, __LINE__, L"[%s]WinVerifyTrust returns : %s", name, known);
  else
    _Log(1, name, __LINE__, L"[%s]WinVerifyTrust returns : unknown error(%ld)", name, o.status);
  return result;
}

}  // namespace

long SSignedFile::Open(const CString& path) {
  Close();
  _Log(1, L"SUtil::GetVerifySignature", __LINE__, L"[DSDS]GetVerifySignature : %s\n", path.GetString());
  const std::string file = win::WideToUtf8(path.str());
  win::base::UniqueFd fd(file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  const Outcome outcome = fd ? Verify(fd.get(), file) : IoFailure(file.empty() ? ENOENT : errno);
  const long result = Reported(outcome);
  if (result == 0) _fd = std::move(fd);
  return result;
}
