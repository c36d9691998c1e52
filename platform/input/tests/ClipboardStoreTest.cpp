// The clipboard without a display: global memory blocks, the store's rules and the
// file-drop block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/text/Convert.h"
#include "platform/win/WinTest.h"

using namespace win;
using namespace std::string_literals;

namespace {

HGLOBAL Block(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

std::string Bytes(HGLOBAL h) {
  const SIZE_T n = GlobalSize(h);
  const void* p = GlobalLock(h);
  if (!p) return "<no block>";
  std::string s(static_cast<const char*>(p), n);
  GlobalUnlock(h);
  return s;
}

TEST(GlobalMemoryTest, BlocksAreZeroedAndSized) {
  for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE, GHND, GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE}) {
    HGLOBAL h = GlobalAlloc(flags, 100);
    ASSERT_NE(nullptr, h) << flags;
    EXPECT_EQ(100u, GlobalSize(h));
    EXPECT_EQ(std::string(100, '\0'), Bytes(h)) << flags;
    EXPECT_EQ(nullptr, GlobalFree(h));
  }
}

TEST(GlobalMemoryTest, FixedBlockIsItsOwnAddressAndMoveableIsNot) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 8);
  EXPECT_EQ(fixed, GlobalLock(fixed));
  EXPECT_TRUE(GlobalUnlock(fixed));
  HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_NE(moveable, GlobalLock(moveable));
  GlobalUnlock(moveable);
  GlobalFree(fixed);
  GlobalFree(moveable);
}

TEST(GlobalMemoryTest, LockCountAndStaleHandles) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  void* p = GlobalLock(h);
  EXPECT_EQ(p, GlobalLock(h));
  EXPECT_TRUE(GlobalUnlock(h));  // one lock left
  SetLastError(99);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(0u, GetLastError());
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(DWORD(ERROR_NOT_LOCKED), GetLastError());
  EXPECT_EQ(nullptr, GlobalFree(h));
  // The freed handle names nothing any more.
  EXPECT_EQ(h, GlobalFree(h));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_EQ(nullptr, GlobalLock(h));
  EXPECT_EQ(0u, GlobalSize(h));
}

class ClipboardStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELDA_HEADLESS", "1", 1);
    test::ResetClipboard();
  }
  void TearDown() override { test::ResetClipboard(); }
};

TEST_F(ClipboardStoreTest, SetThenGetGivesTheSameBlock) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL h = Block("abc");
  EXPECT_EQ(h, SetClipboardData(CF_TEXT, h));
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(h, GetClipboardData(CF_TEXT));
  EXPECT_EQ("abc", Bytes(GetClipboardData(CF_TEXT)));
  EXPECT_EQ(nullptr, GetClipboardData(CF_HDROP));
  CloseClipboard();
}

TEST_F(ClipboardStoreTest, CallsThatNeedTheClipboardOpenFailWithoutIt) {
  SetLastError(0);
  EXPECT_EQ(nullptr, GetClipboardData(CF_TEXT));
  EXPECT_EQ(DWORD(ERROR_CLIPBOARD_NOT_OPEN), GetLastError());
  EXPECT_FALSE(EmptyClipboard());
  HGLOBAL h = Block("x");
  EXPECT_EQ(nullptr, SetClipboardData(CF_TEXT, h));
  EXPECT_FALSE(CloseClipboard());
  GlobalFree(h);  // not taken
}

TEST_F(ClipboardStoreTest, AnotherThreadCannotOpenWhileItIsHeld) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr));  // the holder may open again
  BOOL other = TRUE;
  DWORD error = 0;
  std::thread([&] {
    other = OpenClipboard(nullptr);
    error = GetLastError();
  }).join();
  EXPECT_FALSE(other);
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), error);
  ASSERT_TRUE(CloseClipboard());
  std::thread([&] {
    other = OpenClipboard(nullptr);
    CloseClipboard();
  }).join();
  EXPECT_TRUE(other);
}

TEST_F(ClipboardStoreTest, EmptyFreesAndSetReplacesWhatWasThere) {
  HGLOBAL first = Block("1");
  HGLOBAL second = Block("2");
  HGLOBAL files = Block("f");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, first);
  SetClipboardData(CF_TEXT, second);
  EXPECT_EQ(0u, GlobalSize(first));  // freed by the store
  CloseClipboard();

  // Setting without emptying adds to the content.
  ASSERT_TRUE(OpenClipboard(nullptr));
  SetClipboardData(CF_HDROP, files);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_EQ(0u, GlobalSize(second));
  EXPECT_EQ(0u, GlobalSize(files));
}

TEST_F(ClipboardStoreTest, RefusesWhatIsNoBlock) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  EXPECT_EQ(nullptr, SetClipboardData(CF_TEXT, nullptr));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  int local = 0;
  EXPECT_EQ(nullptr, SetClipboardData(CF_TEXT, &local));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

// --- The file-drop block ---------------------------------------------------------------------

std::string Header(bool wide) {
  DROPFILES d{};
  d.pFiles = 20;
  d.fWide = wide;
  return std::string(reinterpret_cast<const char*>(&d), sizeof(d));
}

TEST(DropFilesTest, QueriesWideAndNarrowBlocks) {
  const std::vector<std::wstring> paths = {L"/home/u/a b.txt", L"/tmp/\u00e9t\u00e9/\U0001F600.png"};
  std::string narrow = Header(false);
  for (const auto& p : paths) narrow += WideToUtf8(p) + '\0';
  narrow += '\0';
  const std::string wide = dropfiles::BuildWide(paths);
  EXPECT_EQ(Header(true), wide.substr(0, 20));

  for (const std::string& block : {narrow, wide}) {
    HGLOBAL h = Block(block);
    EXPECT_EQ(2u, DragQueryFileW(h, 0xFFFFFFFF, nullptr, 0));
    for (UINT i = 0; i < 2; ++i) {
      EXPECT_EQ(paths[i].size(), DragQueryFileW(h, i, nullptr, 0));
      std::wstring buf(paths[i].size() + 1, L'#');
      EXPECT_EQ(paths[i].size(), DragQueryFileW(h, i, buf.data(), UINT(buf.size())));
      EXPECT_EQ(paths[i], buf.c_str());
    }
    // A short buffer gets what fits and a terminator.
    wchar_t shortBuf[5];
    EXPECT_EQ(4u, DragQueryFileW(h, 0, shortBuf, 5));
    EXPECT_STREQ(L"/hom", shortBuf);
    EXPECT_EQ(0u, DragQueryFileW(h, 2, shortBuf, 5));
    GlobalFree(h);
  }
}

TEST(DropFilesTest, MalformedBlocksGiveNothingAndAreNeverOverrun) {
  struct Case {
    const char* what;
    std::string block;
    std::vector<std::wstring> paths;
  };
  std::string farOffset = Header(false) + "a\0\0"s;
  farOffset[0] = char(200);
  std::string insideHeader = Header(false) + "a\0\0"s;
  insideHeader[0] = 4;
  const Case cases[] = {
      {"shorter than the header", std::string(12, '\0'), {}},
      {"offset past the end", farOffset, {}},
      {"offset inside the header", insideHeader, {}},
      {"no path", Header(false) + "\0"s, {}},
      {"no closing zeros", Header(false) + "/a\0/bc"s, {L"/a", L"/bc"}},
      {"odd wide tail", Header(true) + "/\0a\0\0\0x"s, {L"/a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.paths, dropfiles::Read(c.block.data(), c.block.size())) << c.what;
    HGLOBAL h = Block(c.block);
    EXPECT_EQ(c.paths.size(), DragQueryFileW(h, 0xFFFFFFFF, nullptr, 0)) << c.what;
    GlobalFree(h);
  }
  EXPECT_EQ(0u, DragQueryFileW(nullptr, 0xFFFFFFFF, nullptr, 0));
}

TEST(DropFilesTest, UriListBothWays) {
  const std::vector<std::wstring> paths = {L"/home/u/My Music/a&b#1%.mp3", L"/tmp/\u00e9\u65e5.txt",
                                           L"relative/x", L"/plain-name_1.~"};
  const std::string list = dropfiles::ToUriList(paths);
  EXPECT_EQ(
      "file:///home/u/My%20Music/a%26b%231%25.mp3\r\n"
      "file:///tmp/%C3%A9%E6%97%A5.txt\r\n"
      "file:///plain-name_1.~\r\n",
      list);
  const std::vector<std::wstring> absolute = {paths[0], paths[1], paths[3]};
  EXPECT_EQ(absolute, dropfiles::FromUriList(list));

  struct Case {
    const char* list;
    std::vector<std::wstring> paths;
  };
  const Case cases[] = {
      {"# a comment\nfile:///a\n\nfile:///b%20c", {L"/a", L"/b c"}},
      {"FILE://localhost/x\r\nfile:/y\r\n", {L"/x", L"/y"}},
      {"file://otherhost/x\r\nhttp://example.org/z\r\nfile:relative\r\n", {}},
      {"file:///bad%zz%4\r\n", {L"/bad%zz%4"}},
      {"file:///q?x=1#frag\r\n", {L"/q"}},
      // A decoded zero would split the path in two when the list becomes a file-drop block.
      {"file:///tmp/a%00/etc/passwd\r\nfile:///tmp/b\r\n", {L"/tmp/b"}},
      {"file:///tmp/a%00\r\nfile:///%00\r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.paths, dropfiles::FromUriList(c.list)) << c.list;
}

}  // namespace
