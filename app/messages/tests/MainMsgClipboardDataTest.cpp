#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainMsgClipboardData.h"
#include "app/messages/tests/MainMessageTestSupport.h"

using namespace MorvaneKeldaMain;
using Clipboard = MainMsgClipboardData;

namespace {

constexpr size_t kCut = Clipboard::kSentDataBytes;
constexpr size_t kMax = Clipboard::kMaxDataBytes;

const std::string kE = "\xc3\xa9";             // two bytes
const std::string kHan = "\xed\x95\x9c";       // three bytes
const std::string kFace = "\xf0\x9f\x98\x80";  // four bytes

// The limits count UTF-8 bytes and never send part of a character.
TEST(ClipboardData, LimitsAtTheirBoundaries) {
  const struct {
    std::string data;
    int itemCount;
    size_t sentBytes;
    const char* result;
  } cases[] = {
      {std::string(kCut, 'a'), 0, kCut, "None"},
      {std::string(kCut + 1, 'a'), 0, kCut, "OverLimit"},
      {std::string(kCut - 2, 'a') + kE, 0, kCut, "None"},
      // A character across the cut is left out whole.
      {std::string(kCut - 1, 'a') + kE, 0, kCut - 1, "OverLimit"},
      {std::string(kCut - 2, 'a') + kHan, 0, kCut - 2, "OverLimit"},
      {std::string(kCut - 1, 'a') + kHan, 0, kCut - 1, "OverLimit"},
      {std::string(kCut - 3, 'a') + kFace, 0, kCut - 3, "OverLimit"},
      {std::string(kCut - 4, 'a') + kFace + "b", 0, kCut, "OverLimit"},
      {std::string(kMax, 'a'), 0, kCut, "OverLimit"},
      {std::string(kMax - 2, 'a') + kE, 0, kCut, "OverLimit"},
      {std::string(kMax + 1, 'a'), 0, 0, "ExceedSize"},
      {std::string(kMax - 1, 'a') + kE, 0, 0, "ExceedSize"},
      // The item count only matters while the data fits.
      {"small", 750, 5, "ExceedCount"},
      {"small", 749, 5, "None"},
      {"small", 751, 5, "None"},
      {std::string(kCut, 'a'), 750, kCut, "ExceedCount"},
      {std::string(kCut + 1, 'a'), 750, kCut, "OverLimit"},
      {std::string(kMax + 1, 'a'), 750, 0, "ExceedSize"},
      {"", 0, 0, "None"},
  };
  for (const auto& c : cases) {
    const char* result = nullptr;
    const std::string sent = Clipboard::SentData(c.data, c.itemCount, &result);
    const std::string label =
        std::to_string(c.data.size()) + " bytes, " + std::to_string(c.itemCount) + " items";
    EXPECT_STREQ(c.result, result) << label;
    EXPECT_EQ(c.sentBytes, sent.size()) << label;
    EXPECT_EQ(c.data.substr(0, c.sentBytes), sent) << label;
  }
}

std::unique_ptr<Clipboard> Text(const std::wstring& data, int itemCount = 1) {
  auto m = std::make_unique<Clipboard>(KIND_NOTI);
  m->contentType = Clipboard::CONTENT_TEXT;
  m->SetData(CString(data));
  m->plainText = L"never sent";
  m->itemCount = itemCount;
  return m;
}

TEST(ClipboardData, EncodeIsPrettyAndCarriesTheCutData) {
  const auto image = [] {
    auto m = std::make_unique<Clipboard>(KIND_NOTI);
    m->contentType = Clipboard::CONTENT_IMAGE;
    m->SetData(L"/home/u/Pictures/shot.jpg");
    m->fileList.push_back(L"/tmp/\u00e9.jpg");
    return std::unique_ptr<MainServiceMessage>(std::move(m));
  };
  const std::string cutText(kCut - 1, 'x');
  static const std::string overLimit =
      std::string("{\n    \"TYPE\": \"NOTI\",\n    \"MSG\": \"Clipboard\",\n") +
      "    \"PARAM\": {\n        \"ClipboardType\": \"TXT\",\n" +
      "        \"ClipboardUrl\": [],\n        \"ClipboardData\": \"" + cutText +
      "\",\n        \"ClipboardResult\": \"OverLimit\",\n" + "        \"ClipboardPlainText\": \"\"\n    }\n}";
  main_messages_test::RunEncodeCases(
      {
          {[] { return std::unique_ptr<MainServiceMessage>(Text(L"hello \u00e9")); },
           "{\n    \"TYPE\": \"NOTI\",\n    \"MSG\": \"Clipboard\",\n    \"PARAM\": {\n"
           "        \"ClipboardType\": \"TXT\",\n        \"ClipboardUrl\": [],\n"
           "        \"ClipboardData\": \"hello \xc3\xa9\",\n        \"ClipboardResult\": \"None\",\n"
           "        \"ClipboardPlainText\": \"\"\n    }\n}"},
          // SetData puts the image's path into the file list and its name into the data.
          {image,
           "{\n    \"TYPE\": \"NOTI\",\n    \"MSG\": \"Clipboard\",\n    \"PARAM\": {\n"
           "        \"ClipboardType\": \"IMG\",\n        \"ClipboardUrl\": [\n"
           "            \"/home/u/Pictures/shot.jpg\",\n            \"/tmp/\xc3\xa9.jpg\"\n        ],\n"
           "        \"ClipboardData\": \"shot.jpg\",\n        \"ClipboardResult\": \"None\",\n"
           "        \"ClipboardPlainText\": \"\"\n    }\n}"},
          // A multibyte character across the cut, and "TYPE" whatever the kind.
          {[&cutText] {
             auto m = Text(win::Utf8ToWide(cutText) + L"\ud55c");
             m->kind = KIND_NONE;
             return std::unique_ptr<MainServiceMessage>(std::move(m));
           },
           overLimit.c_str()},
          {[] {
             auto m = Text(L"f");
             m->contentType = 7;
             return std::unique_ptr<MainServiceMessage>(std::move(m));
           },
           "{\n    \"TYPE\": \"NOTI\",\n    \"MSG\": \"Clipboard\",\n    \"PARAM\": {\n"
           "        \"ClipboardUrl\": [],\n        \"ClipboardData\": \"f\",\n"
           "        \"ClipboardResult\": \"None\",\n        \"ClipboardPlainText\": \"\"\n    }\n}"},
          // No content: -1 at once, without a line.
          {[] {
             auto m = Text(L"x");
             m->contentType = Clipboard::CONTENT_NONE;
             return std::unique_ptr<MainServiceMessage>(std::move(m));
           },
           nullptr, nullptr},
      },
      // Both lines go to the program's logger, not the protocol log.
      [](const std::string&) { return std::vector<std::wstring>{}; });
}

TEST(ClipboardData, TheLoggerSeesTheLengthButNeverTheClipboardText) {
  messages_test::LogCapture log;
  auto m = Text(L"secret clipboard words", 2);
  const std::string text = messages_test::EncodeText(*m);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(log.HasLineContaining(L"[MorvaneKeldaMain::MainMsgClipboardData::Encode-("));
  EXPECT_TRUE(log.HasLineContaining(
      win::FormatW(L"Invalid message length(MSGLEN : %d, BUFLEN : 0)", int(text.size()))));
  EXPECT_FALSE(log.HasLineContaining(L"secret clipboard words"));
}

TEST(ClipboardData, SetDataAndFileNames) {
  const struct {
    int contentType;
    const wchar_t* text;
    const wchar_t* data;
    size_t files;
  } cases[] = {
      {Clipboard::CONTENT_IMAGE, L"/home/u/Pictures/shot.jpg", L"shot.jpg", 1},
      {Clipboard::CONTENT_IMAGE, L"/tmp/a.jpg.png", L"a.jpg", 1},
      {Clipboard::CONTENT_IMAGE, L"/tmp/x/b.png", L"b.png", 1},
      // Only "/" separates folders here.
      {Clipboard::CONTENT_IMAGE, L"C:\\Users\\u\\c.png", L"C:\\Users\\u\\c.png", 1},
      {Clipboard::CONTENT_IMAGE, L"/tmp/d.gif", L"", 1},
      {Clipboard::CONTENT_IMAGE, L"", L"", 1},
      {Clipboard::CONTENT_TEXT, L"/tmp/e.jpg", L"/tmp/e.jpg", 0},
      {Clipboard::CONTENT_HTML, L"<b>x</b>", L"<b>x</b>", 0},
  };
  for (const auto& c : cases) {
    Clipboard m(KIND_NOTI);
    m.contentType = c.contentType;
    m.data = L"stale";
    m.SetData(c.text);
    EXPECT_EQ(CString(c.data), m.data) << c.text;
    ASSERT_EQ(c.files, m.fileList.size()) << c.text;
    if (c.files) {
      EXPECT_EQ(CString(c.text), m.fileList[0]) << c.text;
    }
  }
  EXPECT_EQ(CString(L"f.jpg"), ExtractFileNameWithExtension(L"/a/b/f.jpg.jpg", L".jpg"));
  EXPECT_EQ(CString(), ExtractFileNameWithExtension(L"/a/b/f", L""));
}

struct ClipRow {
  std::string json;
  bool ok;
  std::vector<std::wstring> log;
  int contentType;
  const wchar_t* typeText;
  const wchar_t* data;
  const wchar_t* plainText;
  bool exSupported;
  size_t files;
};

TEST(ClipboardData, Decode) {
  const auto param = [](const std::string& p) {
    return R"({"TYPE":"NOTI","MSG":"Clipboard","PARAM":)" + p + "}";
  };
  const std::vector<std::wstring> failed = {L"DecodeParam() failed."};
  const std::vector<ClipRow> rows = {
      {param(R"({"ClipboardType":"TXT","ClipboardData":"hi \u00e9","ClipboardPlainText":"hi"})"),
       true,
       {},
       1,
       L"TXT",
       L"hi \u00e9",
       L"hi",
       false,
       0},
      {param(R"({"ClipboardType":"IMG","ClipboardData":"p.png"})"),
       true,
       {},
       2,
       L"IMG",
       L"p.png",
       L"",
       false,
       1},
      {param(R"({"ClipboardType":"HTML"})"), true, {}, 3, L"HTML", L"stale", L"", false, 1},
      // "TXT" empties the file list; the phone's own paths are never kept.
      {param(R"({"ClipboardType":"TXT"})"), true, {}, 1, L"TXT", L"stale", L"", false, 0},
      {param(R"({"ClipboardUrl":["/sdcard/a.jpg","/sdcard/b.jpg"]})"),
       true,
       {},
       0,
       L"",
       L"stale",
       L"",
       false,
       0},
      {param(R"({"ClipboardUrl":7})"), true, {}, 0, L"", L"stale", L"", false, 0},
      {param(R"({"ClipboardData":"d","ClipboardExSupported":true})"), true, {}, 0, L"", L"", L"", true, 0},
      {param(R"({"ClipboardExSupported":false,"ClipboardData":"d"})"), true, {}, 0, L"", L"d", L"", false, 0},
      {param(R"({"ClipboardType":"FILE"})"),
       false,
       {L"Invalid Value.(value : FILE)", L"DecodeParam() failed."},
       0,
       L"",
       L"stale",
       L"",
       false,
       1},
      {param(R"({"ClipboardType":"IMG","ClipboardType":"txt"})"),
       false,
       {L"Invalid Value.(value : txt)", L"DecodeParam() failed."},
       0,
       L"",
       L"stale",
       L"",
       false,
       1},
      {param(R"({"ClipboardType":1})"), false, failed, 0, L"", L"stale", L"", false, 1},
      {param(R"({"ClipboardData":null})"), false, failed, 0, L"", L"stale", L"", false, 1},
      {param(R"({"ClipboardExSupported":"true"})"), false, failed, 0, L"", L"stale", L"", false, 1},
      {param(R"({"ClipboardPlainText":[]})"), false, failed, 0, L"", L"stale", L"", false, 1},
      {param(R"({"ClipboardResult":"None"})"),
       false,
       {L"Invalid Value.(value : ClipboardResult)", L"DecodeParam() failed."},
       0,
       L"",
       L"stale",
       L"",
       false,
       1},
      {param(R"("text")"),
       false,
       {L"Invalid JSON type.(type : 2)", L"DecodeParam() failed."},
       0,
       L"",
       L"stale",
       L"",
       false,
       1},
      {R"({"TYPE":"AUTH","MSG":"Clipboard"})",
       false,
       {L"Invalid JSON tag(Tag : TYPE)"},
       0,
       L"",
       L"stale",
       L"",
       false,
       1},
      {R"({"MSG":"clipboard"})", false, {L"Invalid JSON tag(Tag : MSG)"}, 0, L"", L"stale", L"", false, 1},
      {R"({"MSG":"Clipboard","Extra":1})",
       true,
       {L"Invalid message tag : Extra"},
       0,
       L"",
       L"stale",
       L"",
       false,
       1},
      {R"(null)", false, {}, 0, L"", L"stale", L"", false, 1},
  };
  for (const ClipRow& row : rows) {
    Clipboard m;
    m.data = L"stale";
    m.fileList = {L"/tmp/mine.png"};
    messages_test::LogCapture log;
    EXPECT_EQ(row.ok, m.Decode(messages_test::Parse(row.json))) << row.json;
    EXPECT_EQ(row.log, log.Texts()) << row.json;
    EXPECT_EQ(row.contentType, m.contentType) << row.json;
    EXPECT_EQ(CString(row.typeText), m.typeText) << row.json;
    EXPECT_EQ(CString(row.data), m.data) << row.json;
    EXPECT_EQ(CString(row.plainText), m.plainText) << row.json;
    EXPECT_EQ(row.exSupported, m.exSupported) << row.json;
    EXPECT_EQ(row.files, m.fileList.size()) << row.json;
    EXPECT_EQ(17, m.id);
  }
}

}  // namespace
