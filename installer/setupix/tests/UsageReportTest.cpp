// The usage report as the endpoint receives it, taken apart by Python's email package.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "installer/setupix/tests/TlsPeerFixture.h"
#include "tests/support/RunProgram.h"

namespace {

using setupix_test::Host;
using setupix_test::TlsPeerFixture;

constexpr wchar_t kMachineKey[] = L"SOFTWARE\\Morvane\\Morvane Kelda";
using SendFn = int(int, const wchar_t*, unsigned, int);

class UsageReportTest : public TlsPeerFixture {
 protected:
  void SetUp() override {
    TlsPeerFixture::SetUp();
    if (HasFatalFailure()) return;
    // The identity is taken from the last adapter that has a hardware address.
    win::net::Interface first, second, none;
    first.name = "eth0";
    first.index = 2;
    first.hardwareAddress = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    second.name = "eth1";
    second.index = 3;
    second.hardwareAddress = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    none.name = "tun0";
    none.index = 4;
    network->interfaces = {first, second, none};
    setenv("LC_ALL", "de_DE.UTF-8", 1);
  }
  void TearDown() override {
    unsetenv("LC_ALL");
    TlsPeerFixture::TearDown();
  }
  // The "response" part of request n as the endpoint's MIME parser sees it.
  std::string ResponsePart(int n, std::string* listing = nullptr) {
    const std::string out = win::fs::Root() + "/parts" + std::to_string(n);
    win::fs::MakeDirectories(out);
    const auto r = kelda_test::Run({"/usr/bin/python3", std::string(KELDA_SOURCE_DIR) + "/corvex/tests/multipart_parts.py",
                                    tls->RequestPath(n), out});
    if (listing) *listing = r.out;
    std::ifstream in(out + "/response.part", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

std::string Expected(const std::string& dt, const std::string& pn, const std::string& pv, const std::string& word,
                     const std::string& va) {
  return "{\n"
         "   \"co\" : \"DE\",\n"
         "   \"dt\" : \"" + dt + "\",\n"
         "   \"pn\" : \"" + pn + "\",\n"
         "   \"pv\" : \"" + pv + "\",\n"
         "   \"rs\" : {\n"
         "      \"Duetto3-PC\" : {\n"
         "         \"" + word + "\" : {\n"
         "            \"" + word + "\" : {\n"
         "               \"ct\" : 1,\n"
         "               \"va\" : \"" + va + "\"\n"
         "            }\n"
         "         }\n"
         "      }\n"
         "   },\n"
         "   \"uk\" : {\n"
         "      \"device\" : \"PC\",\n"
         "      \"os\" : \"Windows NT\"\n"
         "   },\n"
         "   \"uq\" : \"3GXBM4hl6x3YUdlyldKd6Qz9R1Y=\"\n"
         "}\n";
}

TEST_F(UsageReportTest, TheReportIsOneStyledJsonPartOverHttps) {
  SetText(win::HKEY_LOCAL_MACHINE, kMachineKey, L"UsageServerUrl", tls->BaseW());
  tls->SetRoutes(R"({"/usage/": {"body": "thanks"}})");
  struct Case {
    int event;
    const wchar_t* version;
    int demo;
    std::string pn, pv, word, va;
  };
  const Case cases[] = {
      {1, L"3.1.0", 0, "Duetto30", "3.1.0", "Install", "3.1.0"},
      {0, L"", 5, "Duetto3DEMO", "3.0", "Uninstall", ""},
      // The styled writer escapes what is not ASCII.
      {2, L"\u00FC", 0, "Duetto30", "\\u00fc", "Uninstall", "\\u00fc"},
  };
  auto send = Host().Get<SendFn>("SendToCRMData");
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    EXPECT_EQ(1, send(c.event, c.version, 10000, c.demo)) << n;
    ASSERT_TRUE(tls->WaitForRequests(size_t(n)));
    std::string listing;
    const std::string json = ResponsePart(n, &listing);
    std::smatch dt;
    ASSERT_TRUE(std::regex_search(json, dt, std::regex("\"dt\" : \"(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\"")))
        << json;
    EXPECT_EQ(Expected(dt[1], c.pn, c.pv, c.word, c.va), json) << n;
    EXPECT_EQ(std::string::npos, listing.find("DEFECT")) << listing;

    const std::string request = tls->Requests().at(size_t(n - 1));
    EXPECT_EQ(0u, request.find("POST /usage/ HTTP/1.1\r\n")) << request;
    EXPECT_NE(std::string::npos, request.find("\r\nUser-Agent: Duetto3\r\n")) << request;
    std::smatch boundary;
    ASSERT_TRUE(std::regex_search(request, boundary,
                                  std::regex("\r\nContent-Type: multipart/form-data; boundary=([0-9a-f]{16})\r\n")))
        << request;
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    EXPECT_EQ("\r\n--" + boundary[1].str() + "\r\nContent-Disposition: form-data; name=\"response\";\r\n\r\n" + json +
                  "\r\n--" + boundary[1].str() + "--\r\n",
              body);
  }
}

TEST_F(UsageReportTest, OnlyA2xxAnswerOverHttpsCountsAsSent) {
  auto send = Host().Get<SendFn>("SendToCRMData");
  SetText(win::HKEY_LOCAL_MACHINE, kMachineKey, L"UsageServerUrl", tls->BaseW());
  tls->SetRoutes(R"({"/usage/": {"status": 500, "reason": "Internal Server Error", "body": "no"}})");
  EXPECT_EQ(0, send(1, L"3.1", 10000, 0));
  ASSERT_TRUE(tls->WaitForRequests(1));
  // A plain server is never used: the built-in endpoint, which never resolves, is asked.
  plain->SetRoutes(R"({"*": {"body": "thanks"}})");
  SetText(win::HKEY_LOCAL_MACHINE, kMachineKey, L"UsageServerUrl", plain->BaseW());
  EXPECT_EQ(0, send(1, L"3.1", 10000, 0));
  EXPECT_TRUE(plain->Requests().empty());
  EXPECT_EQ(1, Host().Get<int()>("SendToCRMDataTest")());
}

}  // namespace
