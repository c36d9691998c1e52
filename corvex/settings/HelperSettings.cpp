#include "corvex/settings/HelperSettings.h"

#include "corvex/settings/SettingShapes.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace corvex::settings {
namespace {

constexpr wchar_t kBuiltInPublisherId[] = L"3c1yjt4zspk6m";
constexpr DWORD kPublisherIdBytes = 2 * (13 + 1);
constexpr DWORD kKeyFileBytes = 2 * 1024;
constexpr char kShippedKey[] = "resources/keys/release-signing.pem";

bool IsPublisherId(const CString& text) {
  if (text.GetLength() != 13) return false;
  for (wchar_t c : text.str())
    if (!(c >= L'0' && c <= L'9') && !(c >= L'a' && c <= L'z')) return false;
  return true;
}

}  // namespace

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
