#include "app/messages/DesDecryptBase64.h"

#include <cstring>
#include <string_view>

#include <crypto++/base64.h>
#include <crypto++/des.h>
#include <crypto++/filters.h>
#include <crypto++/misc.h>
#include <crypto++/modes.h>
#include <crypto++/secblock.h>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The decoder itself skips what it does not know, so the text is checked first: only the
// alphabet and white space, whole groups of four, and at most two '=' at the very end.
bool IsStrictBase64(std::string_view text) {
  size_t letters = 0;
  size_t padding = 0;
  for (char c : text) {
    if (IsSpace(c)) continue;
    if (c == '=') {
      ++padding;
    } else if (!IsBase64Letter(c) || padding > 0) {
      return false;
    }
    ++letters;
  }
  return letters > 0 && letters % 4 == 0 && padding <= 2;
}

bool Finish(bool ok, DWORD code, DWORD* error) {
  win::SetLastError(code);
  if (error) *error = code;
  return ok;
}

}  // namespace

bool DesDecryptBase64(const unsigned char* key, const char* text, CStringA& result, int* length,
                      DWORD* error) {
  if (!key || !text) return Finish(false, DWORD(win::ERROR_INVALID_PARAMETER), error);
  const std::string_view encoded(text);
  if (!IsStrictBase64(encoded)) return Finish(false, des_error::ERROR_INVALID_DATA, error);

  try {
    CryptoPP::SecByteBlock cipher;
    {
      CryptoPP::Base64Decoder decoder;
      decoder.Put(reinterpret_cast<const CryptoPP::byte*>(encoded.data()), encoded.size());
      decoder.MessageEnd();
      cipher.New(size_t(decoder.MaxRetrievable()));
      decoder.Get(cipher.data(), cipher.size());
    }
    if (cipher.empty() || cipher.size() % CryptoPP::DES::BLOCKSIZE != 0)
      return Finish(false, des_error::NTE_BAD_DATA, error);

    CryptoPP::ECB_Mode<CryptoPP::DES>::Decryption des;
    des.SetKey(key, CryptoPP::DES::DEFAULT_KEYLENGTH);
    CryptoPP::SecByteBlock plain(cipher.size());
    CryptoPP::ArraySink* sink = new CryptoPP::ArraySink(plain.data(), plain.size());
    CryptoPP::StreamTransformationFilter filter(des, sink,
                                                CryptoPP::StreamTransformationFilter::PKCS_PADDING);
    filter.Put(cipher.data(), cipher.size());
    filter.MessageEnd();
    const size_t produced = size_t(sink->TotalPutLength());

    const void* zero = std::memchr(plain.data(), 0, produced);
    const size_t n = zero ? size_t(static_cast<const CryptoPP::byte*>(zero) - plain.data()) : produced;
    result = CStringA(reinterpret_cast<const char*>(plain.data()), int(n));
    if (length) *length = int(n);
    return Finish(true, DWORD(win::ERROR_SUCCESS), error);
  } catch (const CryptoPP::Exception&) {
    return Finish(false, des_error::NTE_BAD_DATA, error);
  } catch (const std::exception&) {
    return Finish(false, DWORD(win::ERROR_NOT_ENOUGH_MEMORY), error);
  }
}
