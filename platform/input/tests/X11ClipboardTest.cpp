// The clipboard on a real X display: xclip stands for the other programs of the desktop.
#include <gtest/gtest.h>

#include <cstdio>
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
  Place(CF_UNICODETEXT, WideText(L"Gr\u00fc\u00dfe \u2713"));
  EXPECT_EQ(
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x9c\x93",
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
  test::PumpUntil([&] { return !log.Of(WM_CLIPBOARDUPDATE).empty(); });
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

// Where an "HTML Format" description says a part starts.
long Offset(const std::string& block, const std::string& name) {
  const size_t at = block.find(name + ":");
  return at == std::string::npos ? -1 : std::stol(block.substr(at + name.size() + 1, 8));
}

TEST_F(X11ClipboardTest, HtmlBothWays) {
  const UINT html = RegisterClipboardFormatW(L"HTML Format");
  ASSERT_NE(0u, html);
  // Ours, in the layout of the clipboard sharing, with the text beside it.
  const std::string piece =
      "<b>Gr\xc3\xbc\xc3\x9f"
      "e</b><img src=\"http://x/y.png\">";
  char description[98];
  std::snprintf(
      description, sizeof description,
      "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:%08zu\r\nStartFragment:00000134\r\nEndFragment:%08zu\r\n",
      134 + piece.size() + 38, 134 + piece.size());
  const std::string ours = description + "<html><body>\r\n<!--StartFragment -->\r\n"s + piece +
                           "\r\n<!--EndFragment-->\r\n</body>\r\n</html>" + '\0';
  ASSERT_EQ(97u, ours.find("<html>"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  for (const auto& [format, bytes] :
       {std::pair{html, ours}, std::pair{CF_UNICODETEXT, WideText(L"Gr\u00fc\u00dfe")}}) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    SetClipboardData(format, h);
  }
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(ours.substr(97, ours.size() - 98), Xclip({"-t", "text/html", "-o"}).out);
  EXPECT_EQ(
      "Gr\xc3\xbc\xc3\x9f"
      "e",
      Xclip({"-t", "UTF8_STRING", "-o"}).out);

  // Another program's HTML arrives announced, in the same layout.
  test::MessageLog log;
  HWND listener = log.Create(L"listener");
  ASSERT_TRUE(AddClipboardFormatListener(listener));
  log.Only({WM_CLIPBOARDUPDATE});
  log.Clear();
  const std::string theirs = "<meta charset=\"utf-8\"><p>caf\xc3\xa9 \xe2\x9c\x93</p>";
  ASSERT_TRUE(ForeignPlaces("text/html", theirs));
  test::PumpUntil([&] { return !log.Of(WM_CLIPBOARDUPDATE).empty(); });
  EXPECT_EQ(1u, log.Of(WM_CLIPBOARDUPDATE).size());
  EXPECT_TRUE(IsClipboardFormatAvailable(html));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  const auto block = Fetch(html);
  ASSERT_TRUE(block);
  EXPECT_EQ(97, Offset(*block, "StartHTML"));
  EXPECT_EQ(134, Offset(*block, "StartFragment"));
  EXPECT_EQ(long(theirs.size()), Offset(*block, "EndFragment") - Offset(*block, "StartFragment"));
  EXPECT_EQ(theirs, block->substr(134, theirs.size()));
  EXPECT_EQ(Offset(*block, "EndHTML") + 1, long(block->size())) << "the terminating zero follows EndHTML";
  DestroyWindow(listener);
}

TEST_F(X11ClipboardTest, OurMalformedHtmlIsNotOffered) {
  const UINT html = RegisterClipboardFormatW(L"HTML Format");
  // EndFragment lies beyond the block.
  Place(html,
        "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000150\r\nStartFragment:00000134\r\n"
        "EndFragment:00009999\r\n<html><body>\r\n<!--StartFragment -->\r\n<p>x</p>\r\n</body></html>"s +
            '\0');
  const std::string targets = Xclip({"-t", "TARGETS", "-o"}).out;
  EXPECT_EQ(std::string::npos, targets.find("text/html")) << targets;
  EXPECT_NE(0, Xclip({"-t", "text/html", "-o"}).exitCode);
  // Still ours within the process.
  EXPECT_TRUE(IsClipboardFormatAvailable(html));
}

}  // namespace
