// The world an update runs in, for the update client's tests: the maker's key (made by
// openssl, named by the machine store), a loopback server with the installer and its
// signature, a recording installer and a recording main program.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"
#include "tests/support/HttpPeer.h"
#include "tests/support/RunProgram.h"

namespace novaup_test {

inline const wchar_t* const kUserKey = L"Software\\Morvane\\Morvane Kelda";
inline const wchar_t* const kMachineKey = L"SOFTWARE\\Morvane\\Morvane Kelda";

inline void PutText(HKEY root, const wchar_t* path, const wchar_t* name, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(win::ERROR_SUCCESS,
            win::RegCreateKeyExW(root, path, 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const std::string bytes = win::WideToUtf16LeBytes(win::Utf8ToWide(text), true);
  win::RegSetValueExW(key, name, 0, win::REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                      DWORD(bytes.size()));
  win::RegCloseKey(key);
}

inline void PutDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(win::ERROR_SUCCESS,
            win::RegCreateKeyExW(root, path, 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr));
  win::RegSetValueExW(key, name, 0, win::REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  win::RegCloseKey(key);
}

// The user's DWORD setting, or -1 when it is missing.
inline long long UserDword(const wchar_t* name) {
  HKEY key = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kUserKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
    return -1;
  DWORD value = 0, size = 4, type = 0;
  const LONG rc = win::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  win::RegCloseKey(key);
  return rc == win::ERROR_SUCCESS ? (long long)value : -1;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The lines a recording program wrote, one per run.
inline std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(Slurp(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class UpdateWorld {
 public:
  UpdateWorld() : root(win::fs::Root()), userFolder(root + "/AppData/Roaming/Morvane/Morvane Kelda") {
    kelda_test::UnsetProxies();
    keys = root + "/keys";
    std::filesystem::create_directories(keys);
    MakeKey("maker");
    MakeKey("other");
    PutText(win::HKEY_LOCAL_MACHINE, kMachineKey, L"SignatureKeyFile", keys + "/maker.pem");
    mainProgram = root + "/MorvaneKelda";
    WriteProgram(mainProgram, "echo \"started $#\" >> '" + root + "/main-runs'");
    PutText(win::HKEY_CURRENT_USER, kUserKey, L"InstallPath", mainProgram);
  }

  void MakeKey(const std::string& name) {
    const std::string key = keys + "/" + name;
    ASSERT_EQ(0, kelda_test::Run({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt",
                                  "ec_paramgen_curve:P-256", "-out", key + ".key"})
                     .exitCode);
    ASSERT_EQ(
        0,
        kelda_test::Run({"openssl", "pkey", "-in", key + ".key", "-pubout", "-out", key + ".pem"}).exitCode);
  }

  static void WriteProgram(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
  }

  // A shell installer that records its arguments, padded to about size bytes so that the
  // download reports progress more than once.
  std::string Installer(size_t size = 0) const {
    std::string script = "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + root + "/installer-runs'\necho >> '" + root +
                         "/installer-runs'\nexit 0\n";
    while (script.size() < size) script += "# padding padding padding padding padding padding padding\n";
    return script;
  }

  // The signature of bytes by the named key, as openssl makes it.
  std::string Signature(const std::string& bytes, const std::string& signer) const {
    const std::string file = keys + "/signed.bin";
    std::ofstream(file, std::ios::binary) << bytes;
    const auto result = kelda_test::Run(
        {"openssl", "dgst", "-sha256", "-sign", keys + "/" + signer + ".key", "-out", file + ".sig", file});
    EXPECT_EQ(0, result.exitCode);
    return Slurp(file + ".sig");
  }

  // Routes of the installer at path and its signature at path + ".sig".
  static std::string Routes(const std::string& path, const std::string& installer,
                            const std::string& signature, const std::string& installerExtra = "") {
    return "{\"" + path + "\": {\"body_hex\": \"" + Hex(installer) + "\"" + installerExtra + "}, \"" + path +
           ".sig\": {\"body_hex\": \"" + Hex(signature) + "\"}}";
  }

  std::vector<std::string> InstallerRuns() const { return Lines(root + "/installer-runs"); }
  std::vector<std::string> MainRuns() const { return Lines(root + "/main-runs"); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(userFolder + "/" + name); }

  std::string root;
  std::string userFolder;
  std::string keys;
  std::string mainProgram;
};

}  // namespace novaup_test
