#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/fs/ShellLink.h"
#include "platform/text/Convert.h"
#include "tests/support/RunProgram.h"

namespace {

const std::wstring kTarget = L"C:\\Users\\Public\\R\u00e9sum\u00e9 report.txt";

// A shortcut written by the test's own writer of the file format (make_shortcut.py).
std::string Shortcut(const std::string& kind) {
  const std::string path = win::fs::Root() + "/" + kind + ".lnk";
  const auto r = kelda_test::Run(
      {"/usr/bin/python3", std::string(KELDA_SOURCE_DIR) + "/platform/fs/tests/make_shortcut.py", path, kind});
  EXPECT_EQ(0, r.exitCode) << kind;
  return path;
}

std::vector<unsigned char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

win::HRESULT Resolve(const std::string& path, std::wstring& target) {
  win::ShellLinkW link;
  const win::HRESULT loaded = link.Load(win::Utf8ToWide(path).c_str(), 0);
  if (loaded != win::S_OK) return loaded;
  wchar_t buffer[MAX_PATH] = L"unchanged";
  const win::HRESULT got = link.GetPath(buffer, MAX_PATH, nullptr, 0);
  target = buffer;
  return got;
}

TEST(ShellLinkTest, TargetsFromTheItemListOrTheLinkInformation) {
  std::wstring target;
  const std::string file = Shortcut("file");
  EXPECT_EQ(win::S_OK, Resolve(file, target));
  EXPECT_EQ(kTarget, target);
  // An independent reader of the format agrees on what the file says.
  if (!kelda_test::FindProgram("lnkinfo").empty()) {
    const auto info = kelda_test::Run({"lnkinfo", file});
    EXPECT_NE(std::string::npos, info.out.find("Local path\t\t\t: " + win::WideToUtf8(kTarget))) << info.out;
    EXPECT_NE(std::string::npos, info.out.find("Long name\t\t: R\u00e9sum\u00e9 report.txt")) << info.out;
  }
  EXPECT_EQ(win::S_OK, Resolve(Shortcut("info-only"), target));
  EXPECT_EQ(kTarget, target);
  EXPECT_EQ(win::S_FALSE, Resolve(Shortcut("virtual"), target));
  EXPECT_EQ(L"", target);
  EXPECT_EQ(win::S_FALSE, Resolve(Shortcut("no-list"), target));

  const std::string text = win::fs::Root() + "/notes.lnk";
  std::ofstream(text) << "just some text that is long enough to fill a header of seventy-six bytes, or more.";
  EXPECT_EQ(win::E_FAIL, Resolve(text, target));
  EXPECT_EQ(win::E_FAIL, Resolve(win::fs::Root() + "/missing.lnk", target));
  win::ShellLinkW unloaded;
  wchar_t buffer[MAX_PATH];
  EXPECT_EQ(win::E_FAIL, unloaded.GetPath(buffer, MAX_PATH, nullptr, 0));
}

// Every shortened copy of a good shortcut fails cleanly or resolves; none is read past its
// end (the sanitizer would stop the test).
TEST(ShellLinkTest, TruncatedShortcutsAndItemListsFailCleanly) {
  const std::vector<unsigned char> whole = Bytes(Shortcut("file"));
  ASSERT_GT(whole.size(), 200u);
  const std::string cut = win::fs::Root() + "/cut.lnk";
  int resolved = 0;
  for (size_t n = 0; n < whole.size(); ++n) {
    std::ofstream(cut, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(n));
    std::wstring target;
    const win::HRESULT hr = Resolve(cut, target);
    if (hr == win::S_OK) {
      EXPECT_EQ(kTarget, target) << n;
      ++resolved;
    }
  }
  // Only cuts inside the trailing blocks after the target still resolve.
  EXPECT_LE(resolved, 4);

  // The item list alone, in a buffer of exactly its size at every length.
  const size_t listSize = size_t(whole[76] | (whole[77] << 8));
  for (size_t n = 0; n <= listSize; ++n) {
    auto list = std::make_unique<unsigned char[]>(n ? n : 1);
    std::copy(whole.begin() + 78, whole.begin() + 78 + long(n), list.get());
    wchar_t path[MAX_PATH] = L"x";
    const BOOL ok = win::SHGetPathFromIDListW(list.get(), n, path);
    EXPECT_EQ(n == listSize, ok == TRUE) << n;
    EXPECT_EQ(n == listSize ? kTarget : std::wstring(), std::wstring(path)) << n;
  }
}

}  // namespace
