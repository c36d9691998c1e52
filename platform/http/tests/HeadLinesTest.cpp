// The header lines a caller adds to a request and the head lines of an answer.
#include <gtest/gtest.h>

#include <string>

#include "platform/http/HeadLines.h"

namespace {

using win::http::HeaderList;

TEST(HeadLinesTest, RequestHeadersThatWouldSplitTheRequestAreRefused) {
  struct {
    std::string text;
    bool accepted;
    HeaderList headers;
  } cases[] = {
      {"Accept: */*\r\nX-Empty:\r\nX-Tab: a\tb\n",
       true,
       {{"Accept", "*/*"}, {"X-Empty", ""}, {"X-Tab", "a\tb"}}},
      {"X-A: 1\rInjected: yes\r\n", false, {}},
      {std::string("Ac-\r\0:c\0pty:\r\n", 15), false, {}},
      {std::string("X-A: a\0b\r\n", 10), false, {}},
      {"Two words: x\r\n", false, {}},
      {": no name\r\n", false, {}},
      {"no colon\r\n", false, {}},
  };
  for (const auto& c : cases) {
    HeaderList out;
    EXPECT_EQ(c.accepted, win::http::ParseHeaderLines(c.text, out)) << c.text;
    if (c.accepted) EXPECT_EQ(c.headers, out) << c.text;
  }
}

TEST(HeadLinesTest, TheStatusIsTheThreeDigitsAfterTheFirstBlank) {
  struct {
    const char* line;
    long status;
  } cases[] = {{"HTTP/1.1 200 OK\r\n", 200}, {"HTTP/2 404\r\n", 404},  {"HTTP/1.1 2000 Big\r\n", 0},
               {"HTTP/1.1 20\r\n", 0},       {"HTTP/1.1 -5 x\r\n", 0}, {"HTTP/1.1\r\n", 0},
               {"HTTP/1.1 050 x\r\n", 0},  {"HTTP/1.1 099\r\n", 0}};
  for (const auto& c : cases) {
    long status = -1;
    HeaderList headers = {{"Stale", "x"}};
    EXPECT_EQ(win::http::HeadLine::Status, win::http::ReadHeadLine(c.line, status, headers)) << c.line;
    EXPECT_EQ(c.status, status) << c.line;
    EXPECT_TRUE(headers.empty()) << c.line;
  }
}

}  // namespace
