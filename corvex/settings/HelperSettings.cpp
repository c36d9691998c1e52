#include "corvex/settings/HelperSettings.h"

#include <cwctype>

#include "corvex/settings/SettingShapes.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace corvex::settings {
namespace {

constexpr wchar_t kBuiltInPublisherId[] = L"3c1yjt4zspk6m";
constexpr DWORD kPublisherIdBytes = 2 * (13 + 1);
constexpr DWORD kKeyFileBytes = 2 * 1024;
constexpr char kShippedKey[] = "resources/keys/release-signing.pem";
constexpr DWORD kAddressBytes = 2 * 512;

// Built in until a deployment names its own services (the names under .invalid never resolve).
constexpr wchar_t kUpdateService[] = L"https://update.kelda.invalid";
constexpr wchar_t kQaUpdateService[] = L"https://qa-update.kelda.invalid";
constexpr wchar_t kHelpSite[] = L"https://help.kelda.invalid";
constexpr wchar_t kHelpServiceCode[] = L"KELDA";
constexpr wchar_t kHelpCategory[] = L"0";

CString MachineText(const wchar_t* name, const wchar_t* builtIn) {
  CString stored;
  if (ReadText(kMachineKey, name, 0, 1, kAddressBytes, stored)) stored.Trim();
  return stored.IsEmpty() ? CString(builtIn) : stored;
}

// A base address: http or https, a host, no path, query or control character.
bool IsServiceAddress(CString text) {
  text.MakeLower();
  const int start = text.Find(L"https://") == 0 ? 8 : (text.Find(L"http://") == 0 ? 7 : -1);
  if (start < 0 || text.GetLength() == start) return false;
  for (int i = start; i < text.GetLength(); ++i) {
    const wchar_t c = text[i];
    if (c <= L' ' || c == L'/' || c == L'?' || c == L'#' || c == L'@' || c == 0x7F) return false;
  }
  return true;
}

CString ServiceAddress(const wchar_t* name, const wchar_t* builtIn) {
  const CString stored = MachineText(name, builtIn);
  return IsServiceAddress(stored) ? stored : CString(builtIn);
}

// A value that goes into a query: letters, digits and "-_." only.
CString QueryValue(const wchar_t* name, const wchar_t* builtIn) {
  const CString stored = MachineText(name, builtIn);
  for (wchar_t c : stored.str())
    if (!std::iswalnum(c) || c > 0x7F) {
      if (c != L'-' && c != L'_' && c != L'.') return CString(builtIn);
    }
  return stored;
}

bool IsPublisherId(const CString& text) {
  if (text.GetLength() != 13) return false;
  for (wchar_t c : text.str())
    if (!(c >= L'0' && c <= L'9') && !(c >= L'a' && c <= L'z')) return false;
  return true;
}

}  // namespace

CString UpdateServiceUrl(bool qa) {
  return qa ? ServiceAddress(L"QAUpdateServiceUrl", kQaUpdateService)
            : ServiceAddress(L"UpdateServiceUrl", kUpdateService);
}
CString HelpSiteUrl() { return ServiceAddress(L"HelpSiteUrl", kHelpSite); }
CString HelpSiteServiceCode() { return QueryValue(L"HelpSiteServiceCode", kHelpServiceCode); }
CString HelpSiteCategory() { return QueryValue(L"HelpSiteCategory", kHelpCategory); }

CString PublisherId() {
  const CString stored = GetText(nullptr, L"PublisherId", kPublisherIdBytes);
  return IsPublisherId(stored) ? stored : CString(kBuiltInPublisherId);
}

std::string SignatureKeyFile() {
  CString stored;
  std::string path = kShippedKey;
  if (ReadText(kMachineKey, L"SignatureKeyFile", 0, 1, kKeyFileBytes, stored) && !stored.IsEmpty())
    path = win::WideToUtf8(stored.str());
  return path[0] == '/' ? path : win::fs::ModuleFolder() + "/" + path;
}

}  // namespace corvex::settings
