// How clipboard formats become X selection targets and come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/backend/x11/ClipboardTargets.h"
#include "platform/text/Convert.h"

using namespace win;
using namespace win::input;
using namespace std::string_literals;

namespace {

std::string WideBlock(const std::wstring& text) {
  std::string b((text.size() + 1) * sizeof(wchar_t), '\0');
  std::memcpy(b.data(), text.data(), text.size() * sizeof(wchar_t));
  return b;
}

TEST(ClipboardTargetsTest, RendersEachTargetFromTheContent) {
  std::string narrowDrop(20, '\0');
  narrowDrop[0] = 20;
  narrowDrop += "/a b\0/c\0\0"s;
  const ClipboardContent content = {
      {CF_UNICODETEXT, WideBlock(L"Gr\u00fc\u00dfe \u65e5")},
      {CF_HDROP, narrowDrop},
      {19, "raw\0bytes"s},
  };
  struct Case {
    const char* target;
    std::optional<x11::Rendered> expected;
  };
  const Case cases[] = {
      {"UTF8_STRING", x11::Rendered{"UTF8_STRING",
                                    "Gr\xc3\xbc\xc3\x9f"
                                    "e \xe6\x97\xa5"}},
      {"text/plain;charset=utf-8", x11::Rendered{"text/plain;charset=utf-8",
                                                 "Gr\xc3\xbc\xc3\x9f"
                                                 "e \xe6\x97\xa5"}},
      {"TEXT", x11::Rendered{"UTF8_STRING",
                             "Gr\xc3\xbc\xc3\x9f"
                             "e \xe6\x97\xa5"}},
      {"STRING", x11::Rendered{"STRING",
                               "Gr\xfc\xdf"
                               "e ?"}},
      {"text/uri-list", x11::Rendered{"text/uri-list", "file:///a%20b\r\nfile:///c\r\n"}},
      {"x-special/gnome-copied-files",
       x11::Rendered{"x-special/gnome-copied-files", "copy\nfile:///a%20b\nfile:///c"}},
      {"application/x-kelda-cf-19", x11::Rendered{"application/x-kelda-cf-19", "raw\0bytes"s}},
      {"application/x-kelda-cf-20", std::nullopt},
      {"application/x-kelda-cf-1x", std::nullopt},
      {"image/png", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = x11::Render(c.target, content);
    ASSERT_EQ(c.expected.has_value(), r.has_value()) << c.target;
    if (!r) continue;
    EXPECT_EQ(c.expected->type, r->type) << c.target;
    EXPECT_EQ(c.expected->bytes, r->bytes) << c.target;
  }
  // Narrow text serves the same targets when there is no wide text.
  const auto narrow = x11::Render("UTF8_STRING", {{CF_TEXT, "caf\xc3\xa9\0junk"s}});
  ASSERT_TRUE(narrow);
  EXPECT_EQ("caf\xc3\xa9", narrow->bytes);
}

TEST(ClipboardTargetsTest, FormatsFromOfferedTargets) {
  EXPECT_EQ((std::vector<UINT>{CF_HDROP, CF_UNICODETEXT, CF_TEXT, 19}),
            x11::FormatsFrom({"TARGETS", "x-special/gnome-copied-files", "text/uri-list", "STRING",
                              "image/png", "application/x-kelda-cf-19"}));
  EXPECT_TRUE(x11::FormatsFrom({"TARGETS", "TIMESTAMP", "image/png"}).empty());
}

TEST(ClipboardTargetsTest, BuildsWindowsFormatsFromTargets) {
  const auto wide = x11::Build(CF_UNICODETEXT, "UTF8_STRING", "\xe6\x97\xa5!");
  ASSERT_TRUE(wide);
  EXPECT_EQ(WideBlock(L"\u65e5!"), *wide);
  EXPECT_EQ("\xc3\xa9\0"s, *x11::Build(CF_TEXT, "STRING", "\xe9"));

  const auto files = x11::Build(CF_HDROP, "x-special/gnome-copied-files", "cut\nfile:///x%20y\nfile:///z");
  ASSERT_TRUE(files);
  EXPECT_EQ(dropfiles::BuildWide({L"/x y", L"/z"}), *files);
  EXPECT_FALSE(x11::Build(CF_HDROP, "text/uri-list", "http://example.org/\r\n"));
  EXPECT_EQ("raw", *x11::Build(19, "application/x-kelda-cf-19", "raw"));
}

// Where an "HTML Format" description says a part starts, as a number.
long Offset(const std::string& block, const std::string& name) {
  const size_t at = block.find(name + ":");
  return at == std::string::npos ? -2 : std::stol(block.substr(at + name.size() + 1, 8));
}

TEST(ClipboardTargetsTest, HtmlFormatTakesTheFixedLayout) {
  const std::string piece =
      "<b>Gr\xc3\xbc\xc3\x9f"
      "e</b> \xe2\x9c\x93";
  const std::string block = x11::HtmlFormatAround(piece);
  const std::string expected =
      "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000190\r\nStartFragment:00000134\r\n"
      "EndFragment:00000152\r\n<html><body>\r\n<!--StartFragment -->\r\n" +
      piece + "\r\n<!--EndFragment-->\r\n</body>\r\n</html>"s + '\0';
  EXPECT_EQ(expected, block);
  EXPECT_EQ(97, Offset(block, "StartHTML"));
  EXPECT_EQ(134, Offset(block, "StartFragment"));
  EXPECT_EQ(long(piece.size()), Offset(block, "EndFragment") - Offset(block, "StartFragment"));
  EXPECT_EQ(Offset(block, "EndFragment") + 38, Offset(block, "EndHTML"));
  EXPECT_EQ(size_t(Offset(block, "EndHTML")) + 1, block.size()) << "EndHTML is the length without the zero";
  EXPECT_EQ(piece, block.substr(134, piece.size()));

  // What other programs put on their text/html: marks and zeros go, UTF-16 becomes UTF-8.
  struct Case {
    const char* name;
    std::string in;
  };
  const Case cases[] = {
      {"UTF-8 with its mark", "\xef\xbb\xbf<i>\xe6\x97\xa5</i>"s},
      {"trailing zeros", "<i>\xe6\x97\xa5</i>\0\0"s},
      {"UTF-16 little-endian", "\xff\xfe<\0i\0>\0\xe5\x65<\0/\0i\0>\0"s},
      {"UTF-16 big-endian", "\xfe\xff\0<\0i\0>\x65\xe5\0<\0/\0i\0>"s},
  };
  for (const auto& c : cases) {
    const std::string b = x11::HtmlFormatAround(c.in);
    EXPECT_EQ("<i>\xe6\x97\xa5</i>", b.substr(134, size_t(Offset(b, "EndFragment") - 134))) << c.name;
    EXPECT_EQ(size_t(Offset(b, "EndHTML")) + 1, b.size()) << c.name;
  }
}

TEST(ClipboardTargetsTest, OnlySoundHtmlFormatIsOfferedAsHtml) {
  const std::string good = x11::HtmlFormatAround("<p>x</p>");
  const std::string whole = good.substr(97, good.size() - 98);
  // A description of the same size with other numbers in front of the same HTML.
  auto with = [&](long sh, long eh, long sf, long ef) {
    char d[160];
    std::snprintf(
        d, sizeof d,
        "Version:0.9\r\nStartHTML:%08ld\r\nEndHTML:%08ld\r\nStartFragment:%08ld\r\nEndFragment:%08ld\r\n", sh,
        eh, sf, ef);
    return std::string(d) + whole + '\0';
  };
  struct Case {
    const char* name;
    std::string block;
    std::optional<std::string> html;
  };
  const Case cases[] = {
      {"ours", good, whole},
      {"only the fragment's offsets",
       "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000000099\r\nEndFragment:000000107\r\n"
       "<html><body><p>x</p></body></html>"s,
       "<p>x</p>"},
      {"no StartHTML and EndHTML lines",
       "StartFragment:46\r\nEndFragment:54\r\n<html><body><p>x</p></body></html>"s, "<p>x</p>"},
      {"EndFragment beyond the block", with(97, 180, 134, 100000), std::nullopt},
      {"the same numbers", with(97, 180, 134, 142), whole},
      {"EndHTML one beyond the zero", with(97, 181, 134, 142), std::nullopt},
      {"the HTML's start past the fragment", with(135, 180, 134, 142), std::nullopt},
      {"fragment's end before its start", with(97, 180, 142, 134), std::nullopt},
      {"fragment's end after the HTML's end", with(97, 140, 134, 142), std::nullopt},
      {"a number that is none",
       "Version:0.9\r\nStartHTML:0x61\r\nEndHTML:00000180\r\nStartFragment:00000134\r\n"
       "EndFragment:00000142\r\n"s +
           whole + '\0',
       std::nullopt},
      {"no fragment offsets", "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000180\r\n"s + whole,
       std::nullopt},
      {"plain text", "just text"s, std::nullopt},
      {"empty", ""s, std::nullopt},
  };
  const UINT html = x11::HtmlFormat();
  ASSERT_NE(0u, html);
  for (const auto& c : cases) {
    EXPECT_EQ(c.html, x11::HtmlOf(c.block)) << c.name;
    const ClipboardContent content = {{html, c.block}};
    const auto targets = x11::OfferedTargets(content);
    const bool offered = std::find(targets.begin(), targets.end(), "text/html") != targets.end();
    EXPECT_EQ(c.html.has_value(), offered) << c.name;
    // The block itself always goes to our other processes.
    EXPECT_NE(targets.end(),
              std::find(targets.begin(), targets.end(), "application/x-kelda-cf-" + std::to_string(html)))
        << c.name;
    const auto r = x11::Render("text/html", content);
    EXPECT_EQ(c.html, r ? std::optional<std::string>(r->bytes) : std::nullopt) << c.name;
  }
  // Read back: text/html becomes the layout above, the block of another process of ours stays as it is.
  EXPECT_EQ((std::vector<UINT>{html, CF_UNICODETEXT, CF_TEXT}),
            x11::FormatsFrom({"text/html", "UTF8_STRING"}));
  EXPECT_EQ(x11::HtmlFormatAround("<p>x</p>"), *x11::Build(html, "text/html", "<p>x</p>"));
  EXPECT_EQ(good, *x11::Build(html, "application/x-kelda-cf-" + std::to_string(html), good));
  EXPECT_EQ("application/x-kelda-cf-" + std::to_string(html), x11::SourcesFor(html).front());
}

}  // namespace
