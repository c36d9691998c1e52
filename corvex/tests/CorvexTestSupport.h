// Helpers shared by the library's tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvex/settings/SettingShapes.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"

namespace corvex_test {

inline HKEY CreateKey(HKEY root, const wchar_t* path) {
  HKEY k = nullptr;
  EXPECT_EQ(win::ERROR_SUCCESS,
            win::RegCreateKeyExW(root, path, 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &k, nullptr));
  return k;
}

inline void PutDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD v) {
  HKEY k = CreateKey(root, path);
  win::RegSetValueExW(k, name, 0, win::REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  win::RegCloseKey(k);
}

inline void PutText(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text) {
  HKEY k = CreateKey(root, path);
  const std::string bytes = win::WideToUtf16LeBytes(text, true);
  win::RegSetValueExW(k, name, 0, win::REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
  win::RegCloseKey(k);
}

inline void DeleteValue(HKEY root, const wchar_t* path, const wchar_t* name) {
  HKEY k = nullptr;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_ALL_ACCESS, &k) != win::ERROR_SUCCESS) return;
  win::RegDeleteValueW(k, name);
  win::RegCloseKey(k);
}

struct RawValue {
  bool found = false;
  DWORD type = 0;
  std::string bytes;
};

inline RawValue Read(HKEY root, const wchar_t* path, const wchar_t* name) {
  RawValue v;
  HKEY k = nullptr;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &k) != win::ERROR_SUCCESS) return v;
  DWORD size = 0;
  if (win::RegQueryValueExW(k, name, nullptr, &v.type, nullptr, &size) == win::ERROR_SUCCESS) {
    v.bytes.resize(size);
    win::RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(v.bytes.data()), &size);
    v.found = true;
  }
  win::RegCloseKey(k);
  return v;
}

inline DWORD AsDword(const RawValue& v) {
  DWORD d = 0;
  if (v.bytes.size() == 4) std::memcpy(&d, v.bytes.data(), 4);
  return d;
}

inline std::wstring AsText(const RawValue& v) { return win::Utf16LeBytesToWide(v.bytes.data(), v.bytes.size()); }

inline std::vector<std::wstring> ValueNames(HKEY root, const wchar_t* path) {
  std::vector<std::wstring> names;
  HKEY k = nullptr;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ, &k) != win::ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD chars = 256;
    if (win::RegEnumValueW(k, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  win::RegCloseKey(k);
  return names;
}

// Runs the probe program and answers what it printed (without the final line feed).
inline std::string Probe(const std::string& args) {
  const std::string cmd = std::string(KELDA_BINARY_DIR) + "/bin/corvex_probe " + args;
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 512> buf;
    while (fgets(buf.data(), int(buf.size()), p)) out += buf.data();
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace corvex_test
