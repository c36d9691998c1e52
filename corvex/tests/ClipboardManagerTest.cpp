// The clipboard file list: the block it places, what it reads back, and the same on a real
// X display with xclip as the other program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "CorvexTestSupport.h"
#include "corvex/CFileFormat.h"
#include "corvex/ClipboardManager.h"
#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/text/Convert.h"
#include "platform/win/WinTest.h"
#include "tests/support/X11ClipboardFixture.h"

using namespace corvex_test;
using namespace std::string_literals;

namespace {

constexpr auto kAudio = EMediaType(MEDIA_TYPE_AUDIO);
constexpr auto kVideo = EMediaType(MEDIA_TYPE_VIDEO);
constexpr auto kImage = EMediaType(MEDIA_TYPE_IMAGE);
constexpr auto kAny = EMediaType(0);

// What the clipboard holds: the format of the file list and its bytes.
struct Placed {
  UINT format = 0;
  std::string bytes;
};

Placed ClipboardFileList() {
  Placed placed;
  if (!win::OpenClipboard(nullptr)) return placed;
  for (UINT format : {win::CF_HDROP, UINT(ClipboardManager::kFormatWithExtra)}) {
    if (HGLOBAL h = win::GetClipboardData(format)) {
      placed.format = format;
      placed.bytes.assign(static_cast<const char*>(win::GlobalLock(h)), win::GlobalSize(h));
      win::GlobalUnlock(h);
    }
  }
  win::CloseClipboard();
  return placed;
}

void PlaceText(const std::wstring& text) {
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  win::EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes);
  std::memcpy(win::GlobalLock(h), text.c_str(), bytes);
  win::GlobalUnlock(h);
  win::SetClipboardData(win::CF_UNICODETEXT, h);
  win::CloseClipboard();
}

// The block of the shell's layout: the header with the list's offset, then the paths.
std::string Block(const std::string& paths, size_t size) {
  std::string b = "\x14\0\0\0"s + std::string(16, '\0') + paths;
  b.resize(size, '\0');
  return b;
}

class ClipboardManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELDA_HEADLESS", "1", 1);
    win::test::ResetClipboard();
    CFileFormat::FileFormatInitialInitialize();
  }
  void TearDown() override { win::test::ResetClipboard(); }
};

TEST_F(ClipboardManagerTest, PlacesTheShellsFileDropBlock) {
  struct Case {
    const char* what;
    std::list<CString> files;
    CString extra;
    UINT format;
    std::string block;
  };
  const Case cases[] = {
      {"two paths", {L"C:\\a.txt", L"D:\\bb.png"}, L"", win::CF_HDROP, Block("C:\\a.txt\0D:\\bb.png\0"s, 64)},
      {"with an extra text, which comes first",
       {L"C:\\a.txt", L"D:\\bb.png"},
       L"x",
       19,
       Block("x\0C:\\a.txt\0D:\\bb.png\0"s, 64)},
      {"no path", {}, L"", win::CF_HDROP, Block("", 32)},
      {"the size steps by 32", {std::wstring(10, L'a').c_str()}, L"", win::CF_HDROP, Block("aaaaaaaaaa", 64)},
      {"non-ASCII paths stay whole",
       {L"/m/\u00e9\u65e5.mp3"},
       L"",
       win::CF_HDROP,
       Block("/m/\xc3\xa9\xe6\x97\xa5.mp3", 64)},
  };
  for (const auto& c : cases) {
    ClipboardManager manager;
    EXPECT_EQ(1, manager.SetFileList(c.files, c.extra)) << c.what;
    const Placed placed = ClipboardFileList();
    EXPECT_EQ(c.format, placed.format) << c.what;
    EXPECT_EQ(c.block, placed.bytes) << c.what;
  }
}

TEST_F(ClipboardManagerTest, ASecondListOnTheSameObjectHoldsOnlyItsOwnPaths) {
  ClipboardManager manager;
  ASSERT_EQ(1, manager.SetFileList(std::vector<CString>{L"/first/one.mp3", L"/first/two.mp3"}, L""));
  ASSERT_EQ(1, manager.SetFileList(std::vector<CString>{L"/b.mp3"}, L""));
  EXPECT_EQ(Block("/b.mp3", 32), ClipboardFileList().bytes);
}

TEST_F(ClipboardManagerTest, ReadsBackByMediaType) {
  ClipboardManager writer;
  ASSERT_EQ(
      1, writer.SetFileList(std::list<CString>{L"/music/Song.MP3", L"/pictures/b.jpg", L"/x/readme"}, L""));

  struct Case {
    EMediaType type;
    std::vector<std::wstring> files;
    int check;
  };
  const Case cases[] = {
      {kAudio, {L"/music/Song.MP3"}, 1},
      {kImage, {L"/pictures/b.jpg"}, 1},
      {kVideo, {}, 0},
      {kAny, {L"/music/Song.MP3", L"/pictures/b.jpg", L"/x/readme"}, 1},
      {EMediaType(MEDIA_TYPE_AUDIO | MEDIA_TYPE_IMAGE), {}, 0},  // every bit of the type must match
  };
  for (const auto& c : cases) {
    ClipboardManager reader;
    std::list<CString> files;
    CString extra = L"untouched";
    EXPECT_EQ(1, reader.GetFileList(files, extra, c.type));
    EXPECT_EQ(c.files, std::vector<std::wstring>(files.begin(), files.end())) << std::hex << c.type;
    EXPECT_EQ(CString(L"untouched"), extra);
    EXPECT_EQ(c.check, reader.CheckPasteFile(c.type)) << std::hex << c.type;
  }
}

TEST_F(ClipboardManagerTest, TheExtraTextComesBackAsTheExtraText) {
  ClipboardManager writer;
  const std::wstring longPath = L"/deep/" + std::wstring(700, L'd') + L".mp3";  // beyond 520 characters
  ASSERT_EQ(1, writer.SetFileList(std::vector<CString>{longPath.c_str(), L"/b.mp3"}, L"note"));

  ClipboardManager reader;
  std::vector<CString> files = {L"/kept.txt"};
  CString extra;
  EXPECT_EQ(1, reader.GetFileList(files, extra, kAny));
  EXPECT_EQ(CString(L"note"), extra);
  EXPECT_EQ((std::vector<CString>{L"/kept.txt", longPath.c_str(), L"/b.mp3"}), files);
}

TEST_F(ClipboardManagerTest, AClipboardWithoutAFileList) {
  ClipboardManager manager;
  std::list<CString> files;
  CString extra;
  EXPECT_EQ(0, manager.GetFileList(files, extra, kAny));  // empty
  PlaceText(L"just text");
  EXPECT_EQ(0, manager.GetFileList(files, extra, kAny));
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(0, manager.CheckPasteFile(kAny));
}

TEST_F(ClipboardManagerTest, AClipboardHeldElsewhereIsAFailureAndChangesNothing) {
  ClipboardManager manager;
  ASSERT_EQ(1, manager.SetFileList(std::list<CString>{L"/a.mp3"}, L""));
  const Placed before = ClipboardFileList();

  std::promise<void> held, release;
  std::thread holder([&] {
    win::OpenClipboard(nullptr);
    held.set_value();
    release.get_future().wait_for(std::chrono::seconds(30));
    win::CloseClipboard();
  });
  EXPECT_EQ(std::future_status::ready, held.get_future().wait_for(std::chrono::seconds(30)));
  EXPECT_EQ(0, manager.SetFileList(std::list<CString>{L"/other.mp3"}, L""));
  std::list<CString> files;
  CString extra;
  EXPECT_EQ(0, manager.GetFileList(files, extra, kAny));
  EXPECT_EQ(0, manager.CheckPasteFile(kAny));
  release.set_value();
  holder.join();

  const Placed after = ClipboardFileList();
  EXPECT_EQ(before.format, after.format);
  EXPECT_EQ(before.bytes, after.bytes);
}

TEST_F(ClipboardManagerTest, ReadsAWideBlockToo) {
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  win::EmptyClipboard();
  const std::string block = win::dropfiles::BuildWide({L"/w/\U0001F600.mp3", L"/w/b.avi"});
  HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, block.size());
  std::memcpy(win::GlobalLock(h), block.data(), block.size());
  win::GlobalUnlock(h);
  win::SetClipboardData(win::CF_HDROP, h);
  win::CloseClipboard();

  std::list<CString> files;
  CString extra;
  EXPECT_EQ(1, ClipboardManager().GetFileList(files, extra, kAudio));
  EXPECT_EQ(std::list<CString>{L"/w/\U0001F600.mp3"}, files);
}

// --- On the desktop's clipboard --------------------------------------------------------------

class ClipboardManagerX11Test : public kelda_test::X11ClipboardFixture {
 protected:
  void SetUp() override {
    X11ClipboardFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CFileFormat::FileFormatInitialInitialize();
  }
};

TEST_F(ClipboardManagerX11Test, OtherProgramsReadOurListAsFileUris) {
  ClipboardManager manager;
  ASSERT_EQ(
      1, manager.SetFileList(std::list<CString>{L"/home/u/My Music/\u00e9t\u00e9.mp3", L"/tmp/b.jpg"}, L""));
  const auto out = Xclip({"-t", "text/uri-list", "-o"});
  EXPECT_EQ(0, out.exitCode);
  EXPECT_EQ("file:///home/u/My%20Music/%C3%A9t%C3%A9.mp3\r\nfile:///tmp/b.jpg\r\n", out.out);
}

TEST_F(ClipboardManagerX11Test, WeReadTheFileUrisOtherProgramsPlace) {
  ASSERT_TRUE(ForeignPlaces(
      "text/uri-list", "file:///srv/Music/a%20b.mp3\r\nfile:///srv/p.png\r\nhttp://example.org/x.mp3\r\n"));
  ClipboardManager manager;
  std::list<CString> files;
  CString extra = L"untouched";
  EXPECT_EQ(1, manager.GetFileList(files, extra, kAudio));
  EXPECT_EQ(std::list<CString>{L"/srv/Music/a b.mp3"}, files);
  EXPECT_EQ(CString(L"untouched"), extra);
  EXPECT_EQ(1, manager.CheckPasteFile(kImage));
  EXPECT_EQ(0, manager.CheckPasteFile(kVideo));

  ASSERT_TRUE(ForeignPlaces("UTF8_STRING", "only text"));
  files.clear();
  EXPECT_EQ(0, manager.GetFileList(files, extra, kAny));
  EXPECT_TRUE(files.empty());
}

TEST_F(ClipboardManagerX11Test, AnotherOfOurProcessesReadsTheListWithItsExtraText) {
  ClipboardManager manager;
  ASSERT_EQ(1, manager.SetFileList(std::list<CString>{L"/m/a.mp3", L"/m/b.png"}, L"from phone"));
  EXPECT_EQ("1|from phone|/m/a.mp3|/m/b.png", Probe({"clipboard-files", "0"}));
  EXPECT_EQ("1|from phone|/m/b.png", Probe({"clipboard-files", "0x4000000"}));
}

}  // namespace
