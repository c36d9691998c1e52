// The update servlet and the plain GET, against a loopback TLS server.
#include <gtest/gtest.h>

#include <cstring>

#include "installer/setupix/tests/TlsPeerFixture.h"

namespace {

using setupix_test::Host;
using setupix_test::TlsPeerFixture;

constexpr wchar_t kUpdateKey[] = L"Software\\Morvane\\Pellow2.0";
constexpr char kUntouched[] = "untouched";

class NetworkTest : public TlsPeerFixture {
 protected:
  // What GetRecentlyURL leaves in a buffer that held kUntouched.
  std::string RecentUrl() {
    std::vector<char> buffer(1025, '\0');
    std::memcpy(buffer.data(), kUntouched, sizeof(kUntouched));
    Host().Get<void(char*)>("GetRecentlyURL")(buffer.data());
    return buffer.data();
  }
  std::string Get(const std::string& url) {
    std::vector<char> buffer(1025, 'z');
    Host().Get<void(const char*, char*)>("HttpGetRequest")(url.c_str(), buffer.data());
    return buffer.data();
  }
};

TEST_F(NetworkTest, TheServletsAnswerGivesOnlyAnHttpsAddressOnItsOwnHost) {
  SetText(win::HKEY_CURRENT_USER, kUpdateKey, L"ServerURL", tls->BaseW());
  SetText(win::HKEY_CURRENT_USER, kUpdateKey, L"Region", L"K R&x");
  const std::string own = tls->Base() + "/files/setup-3.1.bin";
  struct Case {
    const char* name;
    std::string route;
    std::string expected;
  };
  const Case cases[] = {
      {"address first", R"({"body": ")" + own + R"(]]>"})", own},
      {"inside character data", R"({"body": "<u><![CDATA[)" + own + R"(]]></u>"})", own},
      {"plain http", R"({"body": "http://127.0.0.1/setup.bin]]>"})", kUntouched},
      {"other host", R"({"body": "https://elsewhere.example/setup.bin]]>"})", kUntouched},
      {"no end", R"({"body": ")" + own + R"("})", kUntouched},
      {"end before start", R"({"body": "]]>)" + own + R"(]]>"})", kUntouched},
      {"error status", R"({"status": 404, "reason": "Not Found", "body": ")" + own + R"(]]>"})", kUntouched},
  };
  size_t asked = 0;
  for (const Case& c : cases) {
    tls->SetRoutes(R"({"/PluginHostServlet": )" + c.route + "}");
    EXPECT_EQ(c.expected, RecentUrl()) << c.name;
    ASSERT_TRUE(tls->WaitForRequests(++asked)) << c.name;
  }
  const std::string first = tls->Requests().at(0);
  EXPECT_EQ(0u, first.find("GET /PluginHostServlet?sdk_version=2.0.4.10142_17&region=K%20R%26x&mode=A&adu=NO "
                           "HTTP/1.1\r\n"))
      << first;
  EXPECT_NE(std::string::npos, first.find("\r\nUser-Agent: Morvane Kelda \r\n")) << first;
}

TEST_F(NetworkTest, ALongServerValueIsReadWhole) {
  const std::string path = "/" + std::string(300, 'p');
  SetText(win::HKEY_CURRENT_USER, kUpdateKey, L"ServerURL", tls->BaseW() + win::Utf8ToWide(path) + L"/");
  tls->SetRoutes(R"({"*": {"body": ")" + tls->Base() + R"(/setup.bin]]>"}})");
  EXPECT_EQ(tls->Base() + "/setup.bin", RecentUrl());
  ASSERT_TRUE(tls->WaitForRequests(1));
  EXPECT_EQ(0u, tls->Requests().at(0).find("GET " + path + "/PluginHostServlet?sdk_version=2.0.4.10142_17&region=KR&"
                                           "mode=A&adu=NO HTTP/1.1\r\n"))
      << tls->Requests().at(0);
}

TEST_F(NetworkTest, APlainServerOrAnotherTypeOfValueSendsNothing) {
  plain->SetRoutes(R"({"*": {"body": "http://127.0.0.1/setup.bin]]>"}})");
  SetText(win::HKEY_CURRENT_USER, kUpdateKey, L"ServerURL", plain->BaseW());
  EXPECT_EQ(kUntouched, RecentUrl());
  // A value that is not text does not count as the server: the built-in one is asked, which
  // never resolves.
  HKEY key = nullptr;
  ASSERT_EQ(win::ERROR_SUCCESS, win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kUpdateKey, 0, win::KEY_WRITE, &key));
  const std::string bytes = win::WideToUtf16LeBytes(tls->BaseW(), true);
  ASSERT_EQ(win::ERROR_SUCCESS, win::RegSetValueExW(key, L"ServerURL", 0, win::REG_BINARY,
                                                    reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size())));
  win::RegCloseKey(key);
  tls->SetRoutes(R"({"*": {"body": ")" + tls->Base() + R"(/x]]>"}})");
  EXPECT_EQ(kUntouched, RecentUrl());
  EXPECT_TRUE(plain->Requests().empty());
  EXPECT_TRUE(tls->Requests().empty());
}

TEST_F(NetworkTest, AGetReadsAtMost1024BytesOfASuccessfulAnswer) {
  const std::string big = std::string(1024, 'a') + std::string(2000, 'b');
  tls->SetRoutes(R"({"/big": {"body": ")" + big + R"(", "chunked": true}, "/short": {"body": "hello"},
                    "/fail": {"status": 500, "reason": "Oops", "body": "page"}})");
  EXPECT_EQ(std::string(1024, 'a'), Get(tls->Base() + "/big"));
  EXPECT_EQ("hello", Get(tls->Base() + "/short"));
  EXPECT_EQ("", Get(tls->Base() + "/fail"));
  plain->SetRoutes(R"({"*": {"body": "plain"}})");
  EXPECT_EQ("", Get(plain->Base() + "/short"));
  EXPECT_EQ("", Get("https://127.0.0.1:1/none"));
  EXPECT_TRUE(plain->Requests().empty());
}

TEST_F(NetworkTest, TheConnectedStateDecidesAndAProbeThatNeverAnswersMeansNone) {
  win::net::Interface eth;
  eth.name = "eth0";
  eth.index = 2;
  eth.type = win::MIB_IF_TYPE_ETHERNET;
  eth.up = true;
  eth.ipv4 = {{"10.0.0.2", "255.255.255.0"}};
  network->interfaces = {eth};
  network->routes = {{4, "0.0.0.0", 0, "eth0"}};
  EXPECT_EQ(1, Host().Get<int()>("IsInternetConnected")());
  // Without a default route the probe is asked, which never answers: no connection, within
  // the check's own deadline.
  network->routes.clear();
  EXPECT_EQ(0, Host().Get<int()>("IsInternetConnected")());
}

}  // namespace
