// The clipboard on a real X display: xclip stands for the other programs of the desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/text/Convert.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "tests/support/X11ClipboardFixture.h"

using namespace win;
using namespace std::string_literals;

namespace {

class X11ClipboardTest : public kelda_test::X11ClipboardFixture {
 protected:
  static void Place(UINT format, const std::string& bytes) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    ASSERT_EQ(h, SetClipboardData(format, h));
    ASSERT_TRUE(CloseClipboard());
  }

  // The clipboard's block of the format, or nullopt.
  static std::optional<std::string> Fetch(UINT format) {
    if (!OpenClipboard(nullptr)) return std::nullopt;
    std::optional<std::string> out;
    if (HGLOBAL h = GetClipboardData(format)) {
      const void* p = GlobalLock(h);
      out = std::string(static_cast<const char*>(p), GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }

  static std::string WideText(const std::wstring& text) {
    std::string b((text.size() + 1) * sizeof(wchar_t), '\0');
    std::memcpy(b.data(), text.data(), text.size() * sizeof(wchar_t));
    return b;
  }
};

std::vector<std::wstring> PathsOf(const std::string& block) {
  return dropfiles::Read(block.data(), block.size());
}

TEST_F(X11ClipboardTest, OtherProgramsReadOurFileList) {
  std::string block(20, '\0');
  block[0] = 20;
  block += "/home/u/My Music/\xc3\xa9t\xc3\xa9.mp3\0/tmp/b.jpg\0\0"s;
  Place(CF_HDROP, block);

  EXPECT_EQ("file:///home/u/My%20Music/%C3%A9t%C3%A9.mp3\r\nfile:///tmp/b.jpg\r\n",
            Xclip({"-t", "text/uri-list", "-o"}).out);
  EXPECT_EQ("copy\nfile:///home/u/My%20Music/%C3%A9t%C3%A9.mp3\nfile:///tmp/b.jpg",
            Xclip({"-t", "x-special/gnome-copied-files", "-o"}).out);
  const std::string targets = Xclip({"-t", "TARGETS", "-o"}).out;
  for (const char* t : {"TARGETS", "TIMESTAMP", "MULTIPLE", "text/uri-list", "x-special/gnome-copied-files"})
    EXPECT_NE(std::string::npos, targets.find(t)) << targets;
  EXPECT_EQ(std::string::npos, targets.find("UTF8_STRING")) << targets;
  // Not offered: xclip fails.
  EXPECT_NE(0, Xclip({"-t", "UTF8_STRING", "-o"}).exitCode);
}

TEST_F(X11ClipboardTest, WeReadTheFileListOfAnotherProgram) {
  ASSERT_TRUE(
      ForeignPlaces("text/uri-list", "# copied\r\nfile:///srv/a%20b.mp3\r\nfile:///srv/%E6%97%A5.png\r\n"));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  const auto block = Fetch(CF_HDROP);
  ASSERT_TRUE(block);
  EXPECT_EQ((std::vector<std::wstring>{L"/srv/a b.mp3", L"/srv/\u65e5.png"}), PathsOf(*block));
  DROPFILES header;
  std::memcpy(&header, block->data(), sizeof(header));
  EXPECT_EQ(20u, header.pFiles);
  EXPECT_TRUE(header.fWide);
}

TEST_F(X11ClipboardTest, TextBothWays) {
  Place(CF_UNICODETEXT, WideText(L"Gr\u00fc\u00dfe \u65e5"));
  EXPECT_EQ(
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe6\x97\xa5",
      Xclip({"-t", "UTF8_STRING", "-o"}).out);
  EXPECT_EQ(
      "Gr\xfc\xdf"
      "e ?",
      Xclip({"-t", "STRING", "-o"}).out);

  ASSERT_TRUE(ForeignPlaces("UTF8_STRING", "caf\xc3\xa9"));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_EQ(WideText(L"caf\u00e9"), Fetch(CF_UNICODETEXT));
  EXPECT_EQ("caf\xc3\xa9\0"s, Fetch(CF_TEXT));
  EXPECT_FALSE(Fetch(CF_HDROP));
}

TEST_F(X11ClipboardTest, LargeDataTravelsByIncrBothWays) {
  std::string big;
  for (int i = 0; big.size() < (2u << 20); ++i) big += "line " + std::to_string(i) + " \xe6\x97\xa5\n";
  Place(CF_TEXT, big + '\0');
  const auto out = Xclip({"-t", "UTF8_STRING", "-o"});
  EXPECT_EQ(0, out.exitCode);
  EXPECT_TRUE(out.out == big) << "xclip read " << out.out.size() << " of " << big.size() << " bytes";

  ASSERT_TRUE(ForeignPlaces("UTF8_STRING", big));
  const auto back = Fetch(CF_TEXT);
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == big + '\0') << "read " << back->size() << " of " << big.size() + 1 << " bytes";
}

TEST_F(X11ClipboardTest, AnotherProgramTakingTheClipboardReplacesOurContent) {
  Place(CF_UNICODETEXT, WideText(L"ours"));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(ForeignPlaces("text/uri-list", "file:///x\r\n"));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(Fetch(CF_HDROP));
  EXPECT_EQ(std::vector<std::wstring>{L"/x"}, PathsOf(*Fetch(CF_HDROP)));
  // And ours again after we place something.
  Place(CF_UNICODETEXT, WideText(L"again"));
  EXPECT_EQ("again", Xclip({"-t", "UTF8_STRING", "-o"}).out);
}

TEST_F(X11ClipboardTest, AnotherProgramsChangeIsAnnounced) {
  test::MessageLog log;
  HWND listener = log.Create(L"listener");
  ASSERT_TRUE(AddClipboardFormatListener(listener));
  log.Only({WM_CLIPBOARDUPDATE});
  log.Clear();
  IsClipboardFormatAvailable(CF_TEXT);  // the clipboard's connection watches from now on
  ASSERT_TRUE(ForeignPlaces("UTF8_STRING", "from xclip"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  MSG msg;
  while (log.Of(WM_CLIPBOARDUPDATE).empty() && std::chrono::steady_clock::now() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  EXPECT_EQ(log.Of(WM_CLIPBOARDUPDATE).size(), 1u);
  DestroyWindow(listener);
}

TEST_F(X11ClipboardTest, AnOwnerThatNeverAnswersCostsOneTimeout) {
  // A client that takes the clipboard and then reads none of its events.
  Display* d = XOpenDisplay(DisplayName().c_str());
  ASSERT_NE(nullptr, d);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
  XSync(d, False);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_FALSE(Fetch(CF_HDROP));
  XCloseDisplay(d);
  // The owner went with its connection; nobody owns the clipboard now.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
}

}  // namespace
