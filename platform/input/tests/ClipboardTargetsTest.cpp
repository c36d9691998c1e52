// How clipboard formats become X selection targets and come back.
#include <gtest/gtest.h>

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
  EXPECT_TRUE(x11::FormatsFrom({"TARGETS", "TIMESTAMP", "text/html"}).empty());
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

}  // namespace
