// Clipboard sharing on the window layer's clipboard without a display (the process's own
// store), against a recording stand-in for the phone; and, on an Xvfb of its own, with xclip
// as the other program of the desktop.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "app/features/SMediaShareSubLogic.h"
#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/text/Convert.h"
#include "platform/win/WinTest.h"
#include "tests/support/X11ClipboardFixture.h"

namespace {

std::string Narrow(const CString& text) { return win::WideToUtf8(text.str()); }

struct Sent {
  int kind;
  std::string text, secondText;
  std::vector<std::string> files;
  int status;
};

class RecordingPhone : public features::IMediaShareHost {
 public:
  CString address = L"192.168.49.1";
  bool extended = true, newClipboard = true, device = true, pssInterface = true;
  std::vector<CString> scannedNames;
  int scanCode = 0;
  UINT scannedCount = 0;
  std::vector<Sent> sent;
  std::vector<std::string> idc;

  CString GetDeviceIP() override { return address; }
  bool IsSrcSupportExClipboard() override { return extended; }
  bool IsSrcSupportNewClipboard() override { return newClipboard; }
  bool HasDevice() override { return device; }
  void SendMainControlMessage_ClipboardData(int kind, const CString& text, const CString& secondText,
                                            const std::vector<CString>& files, int status) override {
    Sent s{kind, Narrow(text), Narrow(secondText), {}, status};
    for (const CString& f : files) s.files.push_back(Narrow(f));
    sent.push_back(s);
  }
  bool SendIDCMessage_ClipboardData(const CString& text) override {
    if (pssInterface) idc.push_back(Narrow(text));
    return pssInterface;
  }
  int GetAllClipboardFiles(HDROP, UINT count, std::vector<CString>& names) override {
    scannedCount = count;
    names = scannedNames;
    return scanCode;
  }
  void OpenVideoPort(const CString&) override {}
};

UINT HtmlFormat() { return win::RegisterClipboardFormatW(L"HTML Format"); }

std::string WideBytes(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

// Replaces the clipboard's content by these blocks.
void Place(const std::map<UINT, std::string>& content) {
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  win::EmptyClipboard();
  for (const auto& [format, bytes] : content) {
    HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes.size());
    std::memcpy(win::GlobalLock(block), bytes.data(), bytes.size());
    win::GlobalUnlock(block);
    win::SetClipboardData(format, block);
  }
  ASSERT_TRUE(win::CloseClipboard());
}

// The clipboard's block of a format; nullopt when it is not there.
std::optional<std::string> Fetch(UINT format) {
  if (!win::OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::string> out;
  if (HANDLE block = win::GetClipboardData(format)) {
    out = std::string(static_cast<const char*>(win::GlobalLock(block)), win::GlobalSize(block));
    win::GlobalUnlock(block);
  }
  win::CloseClipboard();
  return out;
}

std::optional<std::wstring> FetchText() {
  const auto bytes = Fetch(win::CF_UNICODETEXT);
  if (!bytes) return std::nullopt;
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes->data()));
}

// The number after "name:" in an "HTML Format" description.
long Offset(const std::string& block, const std::string& name) {
  const size_t at = block.find(name + ":");
  return at == std::string::npos ? -1 : std::stol(block.substr(at + name.size() + 1, 8));
}

class ClipboardShareTest : public ::testing::Test {
 protected:
  void SetUp() override { win::test::ResetClipboard(); }
  void TearDown() override { win::test::ResetClipboard(); }

  // The PC's clipboard changed and the user moves over to the phone.
  const Sent* Send() {
    phone.sent.clear();
    logic.SetClipboardUpdated(1);
    logic.SendRequestClipboardData();
    return phone.sent.size() == 1 ? &phone.sent[0] : nullptr;
  }

  RecordingPhone phone;
  SMediaShareSubLogic logic{phone};
};

TEST_F(ClipboardShareTest, WhatThePcClipboardHoldsGoesToThePhoneAsItsKind) {
  const std::string browserImage =
      win::HtmlFormatAround("<img src=\"https://pictures.example/cat.png\" alt=\"cat\" width=\"40\">");
  const std::string htmlWithImage = win::HtmlFormatAround(
      "<div class=\"x\"><span>Look:</span><img src=\"http://example.org/a.png\"><br>\r\n"
      "<a href=\"http://example.org\">here</a><p></p></div><!-- note -->");
  const struct {
    const char* what;
    std::map<UINT, std::string> content;
    Sent expected;
  } cases[] = {
      {"a browser's copied image: its address in an image fragment, sent as HTML",
       {{win::CF_BITMAP, "bitmap"}, {HtmlFormat(), browserImage}},
       {3, "<body><img src=\"https://pictures.example/cat.png\"></body>", "", {}, 0}},
      {"a copied image whose text is its address",
       {{win::CF_BITMAP, "bitmap"},
        {HtmlFormat(), browserImage},
        {win::CF_UNICODETEXT, WideBytes(L"https://pictures.example/dog.png")}},
       {3, "<body><img src=\"https://pictures.example/dog.png\"></body>", "", {}, 0}},
      {"HTML with a picture: the flattened fragment and the text",
       {{HtmlFormat(), htmlWithImage}, {win::CF_UNICODETEXT, WideBytes(L"Look: here")}},
       {3, "<body>Look:<img src=\"http://example.org/a.png\"><br>here</body>", "Look: here", {}, 0}},
      {"HTML without a picture goes as its text",
       {{HtmlFormat(), win::HtmlFormatAround("<b>bold</b>")}, {win::CF_UNICODETEXT, WideBytes(L"bold")}},
       {1, "bold", "", {}, 0}},
      {"plain text",
       {{win::CF_UNICODETEXT, WideBytes(L"Gr\u00fc\u00dfe \u65e5")}},
       {1, "Gr\u00fc\u00dfe \u65e5", "", {}, 0}},
      {"nothing usable: kind 0, empty", {{win::CF_BITMAP, "bitmap"}}, {0, "", "", {}, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Place(c.content);
    const Sent* s = Send();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(c.expected.kind, s->kind);
    EXPECT_EQ(c.expected.text, s->text);
    EXPECT_EQ(c.expected.secondText, s->secondText);
    EXPECT_EQ(0u, s->files.size());
    EXPECT_EQ(0, logic.IsClipboardUpdated());
  }
}

TEST_F(ClipboardShareTest, FilesGoAsTheScansNamesWithItsCode) {
  Place({{win::CF_HDROP, win::dropfiles::BuildWide({L"/home/u/a.txt", L"/home/u/empty.txt", L"/home/u/d"})}});
  phone.scannedNames = {L"a.txt", L"d/b.txt"};
  phone.scanCode = 720;
  const Sent* s = Send();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(4, s->kind);
  EXPECT_EQ((std::vector<std::string>{"a.txt", "d/b.txt"}), s->files);
  EXPECT_EQ(720, s->status);
  EXPECT_EQ(3u, phone.scannedCount);
}

TEST_F(ClipboardShareTest, LongTextIsCutAtItsLimit) {
  Place({{win::CF_UNICODETEXT, WideBytes(std::wstring(2000000, L'x'))}});
  const Sent* s = Send();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(size_t(SMediaShareSubLogic::kMaxTextLength), s->text.size());
  EXPECT_EQ(1049600, SMediaShareSubLogic::kMaxTextLength);
}

TEST_F(ClipboardShareTest, OnlyAChangedClipboardIsSentAndEachPhoneGetsItsOwnForm) {
  Place({{HtmlFormat(), win::HtmlFormatAround("<img src=\"http://x.example/p.png\">")},
         {win::CF_UNICODETEXT, WideBytes(L"caption")}});
  logic.SendRequestClipboardData();
  EXPECT_TRUE(phone.sent.empty()) << "unchanged";

  // A phone without the extended clipboard gets the text alone.
  phone.extended = false;
  const Sent* s = Send();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(1, s->kind);
  EXPECT_EQ("caption", s->text);
  EXPECT_EQ(0, logic.IsClipboardUpdated());

  // An old phone gets the text on the phone-screen channel; the change stays to be sent.
  phone.newClipboard = false;
  EXPECT_EQ(nullptr, Send());
  EXPECT_EQ(std::vector<std::string>{"caption"}, phone.idc);
  EXPECT_EQ(1, logic.IsClipboardUpdated());

  // Without the device nothing is sent and the change stays.
  phone.newClipboard = true;
  phone.device = false;
  EXPECT_EQ(nullptr, Send());
  EXPECT_EQ(1, logic.IsClipboardUpdated());
}

TEST_F(ClipboardShareTest, FlatteningRemovesBlocksInItsOrder) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      // Everything before the body goes, and so do the closing html tags.
      {"Version:0.9\r\n<html><head><title>t</title></head><body><img src=\"a\"></body></html>",
       "<body><img src=\"a\"></body>"},
      // An unterminated script takes the rest of the text with it.
      {"<html><body><img src=\"a\"><p>kept</p><SCRIPT>var x = 1; <div>gone</div>",
       "<body><img src=\"a\"><p>kept</p>"},
      {"<body><IMG SRC=\"a\"><LINK rel=x><BUTTON "
       "id=b>Go</BUTTON>\t<ul><li>one</li></ul><p></p><em>e</em></body>",
       "<body><IMG SRC=\"a\">Goonee</body>"},
      {"<html><body><p>no picture</p></body></html>", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.out, Narrow(SMediaShareSubLogic::FlattenHtml(win::Utf8ToWide(c.in)))) << c.in;

  CString text = L"a<x>b<x>c";
  SMediaShareSubLogic::RemoveTagBlocks(L"<x", L">", text);
  EXPECT_EQ("abc", Narrow(text));
  CString images = L"1<img src=a>2<IMG src=b";
  EXPECT_TRUE(SMediaShareSubLogic::RemoveImgTags(images));
  EXPECT_EQ("12", Narrow(images));
}

TEST_F(ClipboardShareTest, PhoneTextLandsWithWindowsLineEnds) {
  EXPECT_TRUE(logic.CopyToClipboard({L"TXT", L"first\nsecond\r\nthird", L"", L""}));
  EXPECT_EQ(L"first\r\nsecond\r\nthird", FetchText());
  EXPECT_EQ("first\r\nsecond\r\nthird", Narrow(logic.GetLastPhoneText()));
  EXPECT_FALSE(Fetch(HtmlFormat())) << "the clipboard was emptied";

  // HTML without a picture loses its simple tags and lands as text.
  EXPECT_TRUE(logic.CopyToClipboard({L"HTML", L"<p>one&nbsp;<span>two</span></p><br>three", L"", L""}));
  EXPECT_EQ(L"onetwothree", FetchText());
}

TEST_F(ClipboardShareTest, PhoneHtmlWithAPictureLandsAsHtmlFormatAndText) {
  EXPECT_TRUE(logic.CopyToClipboard(
      {L"HTML", L"<p>Caf\u00e9 <img src=\"content://x\"></p>", L"Caf\u00e9", L"http://ipaddr:8080/pic.png"}));
  const auto block = Fetch(HtmlFormat());
  ASSERT_TRUE(block);
  const std::string fragment = "<p>Caf\xc3\xa9 </p><p></p><img src=\"http://192.168.49.1:8080/pic.png\">";
  EXPECT_EQ(97, Offset(*block, "StartHTML"));
  EXPECT_EQ(134, Offset(*block, "StartFragment"));
  EXPECT_EQ(long(fragment.size()), Offset(*block, "EndFragment") - Offset(*block, "StartFragment"));
  EXPECT_EQ(Offset(*block, "EndFragment") + 38, Offset(*block, "EndHTML"));
  EXPECT_EQ(fragment, block->substr(134, fragment.size()));
  EXPECT_EQ(size_t(Offset(*block, "EndHTML")), strnlen(block->data(), block->size()));
  EXPECT_EQ(L"Caf\u00e9", FetchText());
  EXPECT_TRUE(logic.GetLastPhoneText().IsEmpty()) << "the text of HTML is no phone text of its own";
}

TEST_F(ClipboardShareTest, PhoneImageLandsAsOneImageTagAtThePhonesAddress) {
  EXPECT_TRUE(logic.CopyToClipboard({L"IMG", L"", L"", L"http://ipaddr:8080/shot.jpg"}));
  const auto block = Fetch(HtmlFormat());
  ASSERT_TRUE(block);
  EXPECT_EQ("<img src=\"http://192.168.49.1:8080/shot.jpg\">",
            block->substr(134, size_t(Offset(*block, "EndFragment") - 134)));
  EXPECT_FALSE(FetchText());

  EXPECT_FALSE(logic.CopyToClipboard({L"IMG", L"", L"", L""}));
  EXPECT_FALSE(logic.CopyToClipboard({L"TXT", L"short list", L""}));
  EXPECT_FALSE(logic.CopyToClipboard({L"VIDEO", L"x", L"", L""}));
  EXPECT_TRUE(Fetch(HtmlFormat())) << "nothing changed the clipboard";
}

TEST_F(ClipboardShareTest, AClipboardHeldElsewhereIsLeftForNextTime) {
  Place({{win::CF_UNICODETEXT, WideBytes(L"text")}});
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  std::thread other([&] {
    EXPECT_FALSE(logic.CopyToClipboard({L"TXT", L"from the phone", L"", L""}));
    EXPECT_EQ(nullptr, Send());
    phone.extended = false;
    EXPECT_EQ(nullptr, Send());
  });
  other.join();
  win::CloseClipboard();
  EXPECT_EQ(L"text", FetchText());
  EXPECT_EQ(1, logic.IsClipboardUpdated()) << "sent once the clipboard is free";
  ASSERT_NE(nullptr, Send());
  EXPECT_EQ("text", phone.sent[0].text);
}

// The desktop's clipboard with another program on it.
class DesktopClipboardShareTest : public kelda_test::X11ClipboardFixture {
 protected:
  RecordingPhone phone;
  SMediaShareSubLogic logic{phone};
};

TEST_F(DesktopClipboardShareTest, AnotherProgramsTextGoesAndThePhonesHtmlComesBack) {
  ASSERT_TRUE(ForeignPlaces("UTF8_STRING", "Gr\xc3\xbc\xc3\x9f dich"));
  logic.SetClipboardUpdated(1);
  logic.SendRequestClipboardData();
  ASSERT_EQ(1u, phone.sent.size());
  EXPECT_EQ(1, phone.sent[0].kind);
  EXPECT_EQ("Gr\xc3\xbc\xc3\x9f dich", phone.sent[0].text);

  ASSERT_TRUE(
      logic.CopyToClipboard({L"HTML", L"<b>x</b><img src=\"y\">", L"x", L"http://ipaddr:8080/y.png"}));
  const kelda_test::RunResult html = Xclip({"-o", "-t", "text/html"});
  EXPECT_NE(std::string::npos, html.out.find("<b>x</b><p></p><img src=\"http://192.168.49.1:8080/y.png\">"))
      << html.out;
  EXPECT_EQ("x", Xclip({"-o", "-t", "UTF8_STRING"}).out);
}

}  // namespace
