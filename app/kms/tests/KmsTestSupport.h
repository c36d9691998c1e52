// What the file-transfer tests share: a fresh folder under the test's root, files in it, and the
// JSON of a message that a handler sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/messages/Json.h"
#include "corvex/SUtil.h"
#include "platform/text/Convert.h"

namespace kms_test {

namespace fs = std::filesystem;

inline fs::path FreshFolder(const std::string& name) {
  const char* root = std::getenv("KELDA_ROOT");
  fs::path folder = fs::path(root ? root : "/tmp") / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

inline void WriteFile(const fs::path& path, size_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'k');
}

inline CString W(const fs::path& path) { return CString(win::Utf8ToWide(path.string()).c_str()); }
inline CString W(const std::string& text) { return CString(win::Utf8ToWide(text).c_str()); }
inline std::string U(const CString& text) { return win::WideToUtf8(text.str()); }

inline json::Object Parse(const std::string& text) {
  json::Value value;
  EXPECT_TRUE(json::Read(text, value)) << text;
  return value.IsObject() ? value.GetObject() : json::Object();
}

inline const json::Value& Member(const json::Object& object, std::string_view name) {
  static const json::Value none;
  const json::Value* value = json::Find(object, name);
  EXPECT_NE(value, nullptr) << name;
  return value ? *value : none;
}

// The phone's support of file transfer over the link, for one test.
class KmsFtSupport {
 public:
  explicit KmsFtSupport(bool supported) : _was(SUtil::IsSupportKmsFt() != 0) {
    SUtil::SetSupportKmsFt(supported);
  }
  ~KmsFtSupport() { SUtil::SetSupportKmsFt(_was); }

 private:
  bool _was;
};

}  // namespace kms_test
