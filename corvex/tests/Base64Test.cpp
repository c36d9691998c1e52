#include <gtest/gtest.h>

#include "CorvexTestSupport.h"
#include "corvex/SUtil.h"

using namespace corvex_test;

namespace {

std::string Encode(const std::string& bytes, int* length = nullptr) {
  char* text = nullptr;
  const int n = SUtil::base64_encode(const_cast<char*>(bytes.data()), int(bytes.size()), &text);
  EXPECT_NE(nullptr, text);
  std::string out(text ? text : "");
  SUtil::freeReource(text);
  if (length) *length = n;
  return out;
}

std::string Decode(const std::string& text, int capacity) {
  std::string out(size_t(capacity) + 8, '#');
  const int n = SUtil::base64_decode(const_cast<char*>(text.c_str()),
                                     reinterpret_cast<unsigned char*>(out.data()), capacity);
  // Nothing past the capacity is touched.
  EXPECT_EQ(std::string(8, '#'), out.substr(size_t(capacity))) << text;
  return out.substr(0, size_t(n));
}

// RFC 4648, section 10.
TEST(Base64Test, EncodeAndDecodeTheRfcVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
  };
  for (const auto& [bytes, text] : vectors) {
    int length = -1;
    EXPECT_EQ(text, Encode(bytes, &length)) << bytes;
    EXPECT_EQ(int(text.size()), length);
    EXPECT_EQ(bytes, Decode(text, 16)) << text;
  }
}

TEST(Base64Test, DecodeStopsAtTheCapacityAndSkipsWhatIsNotInTheAlphabet) {
  EXPECT_EQ("abc", Decode("YWJj", 3));
  EXPECT_EQ("ab", Decode("YWJj", 2));
  EXPECT_EQ("", Decode("YWJj", 0));
  EXPECT_EQ("foobar", Decode("Zm9v\r\nYm Fy\t", 6));
  EXPECT_EQ("foobar", Decode("Zm9v\xc3\xa9YmFy", 6));
  EXPECT_EQ(0, SUtil::base64_decode(nullptr, nullptr, 4));
}

TEST(Base64Test, AgreesWithTheBase64ToolOnRandomData) {
  const std::string path = TestFolder("b64") + "/data";
  for (size_t length : {1u, 2u, 3u, 1000u, 4096u, 100001u}) {
    const std::string data = RandomBytes(length, unsigned(length) + 7);
    WriteBytes(path, data);
    const RunResult r = kelda_test::Run({"base64", "-w0", path});
    ASSERT_EQ(0, r.exitCode);
    EXPECT_EQ(r.out, Encode(data)) << length;
    // The tool's wrapped form decodes to the same bytes.
    const RunResult wrapped = kelda_test::Run({"base64", "-w76", path});
    EXPECT_EQ(data, Decode(wrapped.out, int(length))) << length;
  }
}

TEST(Base64Test, EncodingIntoAWideTextLeavesItAloneForNoBytes) {
  CString out(L"kept");
  EXPECT_EQ(0, SUtil::_base64_decode(const_cast<char*>(""), 0, out));
  EXPECT_EQ(CString(L"kept"), out);
  EXPECT_EQ(4, SUtil::_base64_decode(const_cast<char*>("abc"), 3, out));
  EXPECT_EQ(CString(L"YWJj"), out);
}

TEST(Base64Test, FileToTextAndBack) {
  const std::string dir = TestFolder("b64file");
  const CString missing(dir + "/missing");
  EXPECT_EQ(CString(), SUtil::Base64EncodedStringFromFile(missing));
  WriteBytes(dir + "/empty", "");
  EXPECT_EQ(CString(), SUtil::Base64EncodedStringFromFile(CString((dir + "/empty").c_str())));

  const std::string data = RandomBytes(70000, 3);
  WriteBytes(dir + "/in", data);
  const CString text = SUtil::Base64EncodedStringFromFile(CString((dir + "/in").c_str()));
  EXPECT_EQ(kelda_test::Run({"base64", "-w0", dir + "/in"}).out, win::WideToUtf8(text.str()));

  const CString out((dir + "/out").c_str());
  EXPECT_EQ(1, SUtil::CreateFileFromBase64EncodedString(text, out));
  EXPECT_EQ(data, Slurp(dir + "/out"));
}

TEST(Base64Test, CreatingAFileAnswersFailureWhenNothingWasWritten) {
  const std::string dir = TestFolder("b64fail");
  EXPECT_EQ(0, SUtil::CreateFileFromBase64EncodedString(CString(), CString((dir + "/x").c_str())));
  EXPECT_EQ(0, SUtil::CreateFileFromBase64EncodedString(L"YWJj", CString()));
  // The folder does not exist, so the file cannot be created.
  EXPECT_EQ(0, SUtil::CreateFileFromBase64EncodedString(L"YWJj", CString((dir + "/no/such/x").c_str())));
  EXPECT_FALSE(win::PathFileExistsW(CString((dir + "/no").c_str())));
}

}  // namespace
