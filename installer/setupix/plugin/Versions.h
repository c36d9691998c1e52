// File versions and facts about the system. Any thread.
#pragma once

#include <string>

namespace setupix {

struct FileVersion {
  unsigned major = 0, minor = 0, build = 0, revision = 0;
};
enum class VersionLookup { Found, NoFile, NoVersion };
VersionLookup ReadFileVersion(const std::string& path, FileVersion& version);

// -1, 0 or 1: the version against a text of dot-separated numbers, part by part (missing
// parts count as 0); against any other text, its "a.b.c.d" form as text.
int CompareVersionWithText(const FileVersion& version, const std::wstring& text);

// The name of the operating system as the usage report gives it.
std::string GetOsName();

}  // namespace setupix
