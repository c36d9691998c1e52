// The check that a downloaded program comes from the maker before it is run.
//
// There is no Authenticode trust store here. The check is a detached signature: beside the
// file "<name>" lies "<name>.sig", the signature of the file's bytes with SHA-256 by the
// maker's key, as `openssl dgst -sha256 -sign` makes it. It is verified against the public key
// that corvex::settings::SignatureKeyFile names. The file is opened once and checked through
// that descriptor, and the caller runs the same open file (fexecve, or /proc/self/fd/<n>), so
// nothing can put another file at the path between the check and the start.
//
// Status codes are those the system knows from WinVerifyTrust:
//   0                             the signature verifies
//   TRUST_E_NOSIGNATURE           there is no signature file (or it is empty)
//   1                             the signature file is there but cannot be read
//   TRUST_E_BAD_DIGEST            the signature does not verify: the file was changed, or
//                                 another key signed it, or the file changed during the check
//   TRUST_E_PROVIDER_UNKNOWN      the public key cannot be read
//   TRUST_E_SUBJECT_FORM_UNKNOWN  the path names something other than a regular file
//   HRESULT_FROM_WIN32(error)     the file or its signature cannot be opened or read
// Any thread may check; an SSignedFile is used by one thread at a time.
#pragma once

#include <cstdint>

#include "corvex/CorvexApi.h"
#include "platform/base/UniqueFd.h"
#include "platform/text/CString.h"

namespace corvex {
constexpr long TRUST_E_PROVIDER_UNKNOWN = long(int32_t(0x800B0001));
constexpr long TRUST_E_ACTION_UNKNOWN = long(int32_t(0x800B0002));
constexpr long TRUST_E_SUBJECT_FORM_UNKNOWN = long(int32_t(0x800B0003));
constexpr long TRUST_E_SUBJECT_NOT_TRUSTED = long(int32_t(0x800B0004));
constexpr long TRUST_E_NOSIGNATURE = long(int32_t(0x800B0100));
constexpr long TRUST_E_BAD_DIGEST = long(int32_t(0x80096010));
}  // namespace corvex

class CORVEX_API SSignedFile {
 public:
  SSignedFile() = default;
  SSignedFile(SSignedFile&& other) noexcept = default;
  SSignedFile& operator=(SSignedFile&& other) noexcept = default;

  // Opens the file and checks its signature; 0 leaves it open here, any other status (the
  // list above, as SUtil::GetVerifySignature answers it) leaves nothing open.
  long Open(const CString& path);
  // The open, checked file (read-only, closed on exec), or -1.
  int Descriptor() const { return _fd.get(); }
  void Close() { _fd.reset(); }

 private:
  win::base::UniqueFd _fd;
};

// true when SUtil::GetVerifySignature answers 0; a null path is an empty one.
extern "C" CORVEX_API bool DFP_GetVerifySignature(const wchar_t* filePath);
