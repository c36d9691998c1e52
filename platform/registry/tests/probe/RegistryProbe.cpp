// A second process for the registry tests, run as another user where a test needs one.
//   platform_registry_probe set <hkcu|hklm> <key> <name> <text>  creates the key, stores the
//                                                                text; prints the first error
//   platform_registry_probe get <hkcu|hklm> <key> <name>         prints the text, or "error <n>"
//   platform_registry_probe delete <hkcu|hklm> <key> <name>      prints RegDeleteValue's result
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"

int main(int argc, char** argv) {
  using namespace win;
  if (argc < 5) return 2;
  const std::string command = argv[1];
  const HKEY hive = std::strcmp(argv[2], "hklm") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const std::wstring key = Utf8ToWide(argv[3]), name = Utf8ToWide(argv[4]);
  HKEY k = nullptr;
  if (command == "set" && argc == 6) {
    LONG rc = RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (rc == ERROR_SUCCESS) {
      const std::string bytes = WideToUtf16LeBytes(Utf8ToWide(argv[5]), true);
      rc = RegSetValueExW(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                          DWORD(bytes.size()));
      RegCloseKey(k);
    }
    std::printf("%ld\n", long(rc));
    return 0;
  }
  LONG rc = RegOpenKeyExW(hive, key.c_str(), 0, KEY_ALL_ACCESS, &k);
  std::wstring text;
  if (rc == ERROR_SUCCESS && command == "get") {
    BYTE data[1024];
    DWORD size = sizeof(data);
    rc = RegQueryValueExW(k, name.c_str(), nullptr, nullptr, data, &size);
    if (rc == ERROR_SUCCESS) text = Utf16LeBytesToWide(data, size, true);
  } else if (rc == ERROR_SUCCESS && command == "delete") {
    rc = RegDeleteValueW(k, name.c_str());
  }
  if (k) RegCloseKey(k);
  if (command == "get" && rc == ERROR_SUCCESS)
    std::printf("%s\n", WideToUtf8(text).c_str());
  else if (command == "get")
    std::printf("error %ld\n", long(rc));
  else
    std::printf("%ld\n", long(rc));
  return 0;
}
