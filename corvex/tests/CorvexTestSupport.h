// Helpers shared by the library's tests.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "corvex/settings/SettingShapes.h"
#include "platform/fs/Fs.h"
#include "platform/registry/Registry.h"
#include "platform/text/CString.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "tests/support/RunProgram.h"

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
  win::RegSetValueExW(k, name, 0, win::REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                      DWORD(bytes.size()));
  win::RegCloseKey(k);
}

inline void DeleteValue(HKEY root, const wchar_t* path, const wchar_t* name) {
  HKEY k = nullptr;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_ALL_ACCESS, &k) != win::ERROR_SUCCESS) return;
  win::RegDeleteValueW(k, name);
  win::RegCloseKey(k);
}

// Removes the settings of the user and of the machine, so that a test starts from nothing
// even when several run in one process.
inline void ClearSettings() {
  win::RegDeleteTreeW(win::HKEY_CURRENT_USER, L"Software\\Morvane");
  win::RegDeleteTreeW(win::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvane");
  win::RegDeleteTreeW(win::HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Morvane");
}

struct RawValue {
  bool found = false;
  DWORD type = 0;
  std::string bytes;
};

inline RawValue Read(HKEY root, const wchar_t* path, const wchar_t* name) {
  RawValue v;
  HKEY k = nullptr;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &k) != win::ERROR_SUCCESS)
    return v;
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

inline std::wstring AsText(const RawValue& v) {
  return win::Utf16LeBytesToWide(v.bytes.data(), v.bytes.size());
}

inline std::vector<std::wstring> ValueNames(HKEY root, const wchar_t* path) {
  std::vector<std::wstring> names;
  HKEY k = nullptr;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ, &k) != win::ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD chars = 256;
    if (win::RegEnumValueW(k, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS)
      break;
    names.emplace_back(name, chars);
  }
  win::RegCloseKey(k);
  return names;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A wide path or text from UTF-8.
inline CString W(const std::string& utf8) { return CString(win::Utf8ToWide(utf8)); }

// Whether anything (a link too) stands at path.
inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reproducible pseudo-random bytes.
inline std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = char(gen() & 0xFF);
  return out;
}

// A fresh folder below the test's KELDA_ROOT.
inline std::string TestFolder(const std::string& name) {
  const std::string path = win::fs::Root() + "/" + name;
  win::fs::MakeDirectories(path);
  return path;
}

// Reference tools (sha1sum, unzip, openssl, python3 ...) run through kelda_test::Run, from an
// argument vector with no shell between.
using kelda_test::RunOptions;
using kelda_test::RunResult;

// Runs the probe program and answers what it printed (without the final line feed).
inline std::string Probe(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(KELDA_BINARY_DIR) + "/bin/corvex_probe");
  std::string out = kelda_test::Run(args).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Collects the debugger output of the process.
class DebugCapture {
 public:
  DebugCapture() {
    win::test::SetDebugOutputSink([this](const std::wstring& s) {
      std::lock_guard<std::mutex> lock(_m);
      _lines.push_back(s);
    });
  }
  ~DebugCapture() { win::test::SetDebugOutputSink(nullptr); }
  std::vector<std::wstring> Take() {
    std::lock_guard<std::mutex> lock(_m);
    return std::exchange(_lines, {});
  }
  // Whether a line since the last look holds part (and also, when given).
  bool Saw(const std::wstring& part, const std::wstring& also = std::wstring()) {
    for (const auto& l : Take())
      if (l.find(part) != std::wstring::npos && l.find(also) != std::wstring::npos) return true;
    return false;
  }

 private:
  std::mutex _m;
  std::vector<std::wstring> _lines;
};

}  // namespace corvex_test
