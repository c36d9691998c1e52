#include "platform/firewall/Firewall.h"

#include <cwchar>
#include <optional>

#include "platform/fs/Fs.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"

namespace win {
namespace {

// Property names of a rule's record.
constexpr const wchar_t* kName = L"Name";
constexpr const wchar_t* kApplicationName = L"ApplicationName";
constexpr const wchar_t* kProtocol = L"Protocol";
constexpr const wchar_t* kProfiles = L"Profiles";
constexpr const wchar_t* kAction = L"Action";
constexpr const wchar_t* kEnabled = L"Enabled";
constexpr const wchar_t* kDirection = L"Direction";

// Rule keys are numbered; a number taken by another process meanwhile is skipped.
constexpr int kAddAttempts = 64;

class Key {
 public:
  Key() = default;
  ~Key() {
    if (_key) RegCloseKey(_key);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &_key; }
  HKEY get() const { return _key; }

 private:
  HKEY _key = nullptr;
};

HRESULT FromStore(LONG error) { return HRESULT_FROM_WIN32(DWORD(error)); }

std::optional<std::wstring> ReadText(HKEY key, const wchar_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
    return std::nullopt;
  std::string bytes(size, '\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return Utf16LeBytesToWide(bytes.data(), size);
}

std::optional<DWORD> ReadNumber(HKEY key, const wchar_t* name) {
  DWORD type = 0, value = 0, size = sizeof(value);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value))
    return std::nullopt;
  return value;
}

LONG WriteText(HKEY key, const wchar_t* name, const std::wstring& text) {
  const std::string bytes = WideToUtf16LeBytes(text, true);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                        DWORD(bytes.size()));
}

LONG WriteNumber(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

struct Stored {
  std::wstring keyName;
  INetFwRule rule;
};

// The rules key's sub-keys that hold a named rule, in creation order. A record without a
// name (one being written, whose name comes last) is not a rule yet. ERROR_SUCCESS also when
// the key does not exist.
LONG ReadAll(std::vector<Stored>& out, DWORD* highestNumber) {
  out.clear();
  if (highestNumber) *highestNumber = 0;
  Key rules;
  const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFirewallRulesKey, 0, KEY_READ, rules.out());
  if (opened == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (opened != ERROR_SUCCESS) return opened;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD chars = 256;
    const LONG got = RegEnumKeyExW(rules.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (got == ERROR_NO_MORE_ITEMS) break;
    if (got != ERROR_SUCCESS) return got;
    if (highestNumber) {
      wchar_t* end = nullptr;
      const unsigned long number = std::wcstoul(name, &end, 10);
      if (end && *end == L'\0' && number > *highestNumber) *highestNumber = DWORD(number);
    }
    Key record;
    if (RegOpenKeyExW(rules.get(), name, 0, KEY_READ, record.out()) != ERROR_SUCCESS) continue;
    const std::optional<std::wstring> ruleName = ReadText(record.get(), kName);
    if (!ruleName || ruleName->empty()) continue;
    Stored stored{name, {}};
    stored.rule.put_Name(*ruleName);
    stored.rule.put_ApplicationName(ReadText(record.get(), kApplicationName).value_or(L""));
    // A property the record lacks or holds out of range keeps a new rule's value.
    if (auto v = ReadNumber(record.get(), kProtocol)) stored.rule.put_Protocol(LONG(*v));
    if (auto v = ReadNumber(record.get(), kProfiles)) stored.rule.put_Profiles(LONG(*v));
    if (auto v = ReadNumber(record.get(), kAction)) stored.rule.put_Action(LONG(*v));
    if (auto v = ReadNumber(record.get(), kEnabled)) stored.rule.put_Enabled(*v ? TRUE : FALSE);
    if (auto v = ReadNumber(record.get(), kDirection)) stored.rule.put_Direction(LONG(*v));
    out.push_back(std::move(stored));
  }
  return ERROR_SUCCESS;
}

}  // namespace

HRESULT INetFwRule::get_Name(std::wstring* name) const {
  if (!name) return E_POINTER;
  *name = _name;
  return S_OK;
}
HRESULT INetFwRule::put_Name(const std::wstring& name) {
  _name = name;
  return S_OK;
}
HRESULT INetFwRule::get_ApplicationName(std::wstring* path) const {
  if (!path) return E_POINTER;
  *path = _applicationName;
  return S_OK;
}
HRESULT INetFwRule::put_ApplicationName(const std::wstring& path) {
  _applicationName = path;
  return S_OK;
}
HRESULT INetFwRule::get_Protocol(LONG* protocol) const {
  if (!protocol) return E_POINTER;
  *protocol = _protocol;
  return S_OK;
}
HRESULT INetFwRule::put_Protocol(LONG protocol) {
  if (protocol < 0 || protocol > NET_FW_IP_PROTOCOL_ANY) return E_INVALIDARG;
  _protocol = protocol;
  return S_OK;
}
HRESULT INetFwRule::get_Profiles(LONG* profiles) const {
  if (!profiles) return E_POINTER;
  *profiles = _profiles;
  return S_OK;
}
HRESULT INetFwRule::put_Profiles(LONG profiles) {
  if (profiles <= 0) return E_INVALIDARG;
  _profiles = profiles;
  return S_OK;
}
HRESULT INetFwRule::get_Action(LONG* action) const {
  if (!action) return E_POINTER;
  *action = _action;
  return S_OK;
}
HRESULT INetFwRule::put_Action(LONG action) {
  if (action != NET_FW_ACTION_BLOCK && action != NET_FW_ACTION_ALLOW) return E_INVALIDARG;
  _action = action;
  return S_OK;
}
HRESULT INetFwRule::get_Enabled(BOOL* enabled) const {
  if (!enabled) return E_POINTER;
  *enabled = _enabled;
  return S_OK;
}
HRESULT INetFwRule::put_Enabled(BOOL enabled) {
  _enabled = enabled ? TRUE : FALSE;
  return S_OK;
}
HRESULT INetFwRule::get_Direction(LONG* direction) const {
  if (!direction) return E_POINTER;
  *direction = _direction;
  return S_OK;
}
HRESULT INetFwRule::put_Direction(LONG direction) {
  if (direction != NET_FW_RULE_DIR_IN && direction != NET_FW_RULE_DIR_OUT) return E_INVALIDARG;
  _direction = direction;
  return S_OK;
}

HRESULT INetFwRules::Enumerate(std::vector<INetFwRule>* rules) const {
  if (!rules) return E_POINTER;
  std::vector<Stored> stored;
  if (const LONG error = ReadAll(stored, nullptr); error != ERROR_SUCCESS) return FromStore(error);
  rules->clear();
  for (auto& s : stored) rules->push_back(std::move(s.rule));
  return S_OK;
}

HRESULT INetFwRules::get_Count(LONG* count) const {
  if (!count) return E_POINTER;
  std::vector<Stored> stored;
  if (const LONG error = ReadAll(stored, nullptr); error != ERROR_SUCCESS) return FromStore(error);
  *count = LONG(stored.size());
  return S_OK;
}

HRESULT INetFwRules::Add(const INetFwRule& rule) {
  std::wstring name, application;
  LONG protocol = 0, profiles = 0, action = 0, direction = 0;
  BOOL enabled = FALSE;
  rule.get_Name(&name);
  if (name.empty()) return E_INVALIDARG;
  rule.get_ApplicationName(&application);
  rule.get_Protocol(&protocol);
  rule.get_Profiles(&profiles);
  rule.get_Action(&action);
  rule.get_Enabled(&enabled);
  rule.get_Direction(&direction);
  Key rules;
  if (const LONG error =
          RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFirewallRulesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, rules.out(), nullptr);
      error != ERROR_SUCCESS)
    return FromStore(error);
  std::vector<Stored> stored;
  DWORD highest = 0;
  if (const LONG error = ReadAll(stored, &highest); error != ERROR_SUCCESS) return FromStore(error);
  for (int attempt = 0; attempt < kAddAttempts; ++attempt) {
    const std::wstring keyName = std::to_wstring(highest + 1 + DWORD(attempt));
    Key record;
    DWORD disposition = 0;
    if (const LONG error = RegCreateKeyExW(rules.get(), keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS, nullptr, record.out(), &disposition);
        error != ERROR_SUCCESS)
      return FromStore(error);
    if (disposition != REG_CREATED_NEW_KEY) continue;
    // The name goes last: until it is there, readers pass the record by.
    LONG error = WriteText(record.get(), kApplicationName, application);
    if (error == ERROR_SUCCESS) error = WriteNumber(record.get(), kProtocol, DWORD(protocol));
    if (error == ERROR_SUCCESS) error = WriteNumber(record.get(), kProfiles, DWORD(profiles));
    if (error == ERROR_SUCCESS) error = WriteNumber(record.get(), kAction, DWORD(action));
    if (error == ERROR_SUCCESS) error = WriteNumber(record.get(), kEnabled, enabled ? 1 : 0);
    if (error == ERROR_SUCCESS) error = WriteNumber(record.get(), kDirection, DWORD(direction));
    if (error == ERROR_SUCCESS) error = WriteText(record.get(), kName, name);
    if (error != ERROR_SUCCESS) {
      RegDeleteTreeW(rules.get(), keyName.c_str());
      return FromStore(error);
    }
    return S_OK;
  }
  return FromStore(ERROR_ALREADY_EXISTS);
}

HRESULT INetFwRules::Remove(const std::wstring& name) {
  std::vector<Stored> stored;
  if (const LONG error = ReadAll(stored, nullptr); error != ERROR_SUCCESS) return FromStore(error);
  for (const Stored& s : stored) {
    std::wstring ruleName;
    s.rule.get_Name(&ruleName);
    if (ruleName != name) continue;
    Key rules;
    LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFirewallRulesKey, 0, KEY_ALL_ACCESS, rules.out());
    if (error == ERROR_SUCCESS) error = RegDeleteTreeW(rules.get(), s.keyName.c_str());
    // Another process took it away first: it is gone either way.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_KEY_DELETED) error = ERROR_SUCCESS;
    return FromStore(error);
  }
  return S_OK;
}

HRESULT INetFwPolicy2::get_Rules(INetFwRules* rules) const { return rules ? S_OK : E_POINTER; }

}  // namespace win
