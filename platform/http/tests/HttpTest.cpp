#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/fs/Fs.h"
#include "platform/http/Http.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "tests/support/HttpPeer.h"
#include "tests/support/LoopbackListener.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestCa.h"

using namespace win;
using kelda_test::HttpPeer;
using kelda_test::Pattern;
using kelda_test::PatternByte;

namespace {

struct Closer {
  void operator()(void* h) const {
    if (h) InternetCloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, Closer>;

Handle Session(DWORD access = INTERNET_OPEN_TYPE_DIRECT, const wchar_t* proxy = nullptr) {
  return Handle(InternetOpenW(L"Kelda Test Agent", access, proxy, nullptr, 0));
}

DWORD Status(HINTERNET request) {
  DWORD status = 0, size = sizeof(status);
  EXPECT_TRUE(
      HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
  return status;
}

struct ReadResult {
  std::string body;
  bool ok = true;
  DWORD error = 0;
};

ReadResult ReadAll(HINTERNET request, DWORD block = 4095) {
  ReadResult r;
  std::string buffer(block, '\0');
  for (;;) {
    DWORD n = 0;
    if (!InternetReadFile(request, buffer.data(), block, &n)) {
      r.ok = false;
      r.error = GetLastError();
      return r;
    }
    if (n == 0) return r;
    r.body.append(buffer.data(), n);
  }
}

std::wstring Url(const HttpPeer& peer, const std::string& path) { return Utf8ToWide(peer.Base() + path); }

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelda_test::UnsetProxies();
    ASSERT_NE(0, peer.Port()) << "the test server did not start";
  }
  HttpPeer peer;
};

TEST_F(HttpTest, GetReportsStatusLengthAndTheWholeBodyWhateverTheStatus) {
  peer.SetRoutes(R"({"/ok": {"body": "hello body"},
                     "/missing": {"status": 404, "reason": "Not Found", "body": "not here"},
                     "/chunked": {"chunked": true, "size": 2500},
                     "/closed": {"length": null, "body": "ends with the connection"}})");
  const struct {
    const char* path;
    DWORD status;
    const char* length;  // null: no Content-Length
    std::string body;
  } cases[] = {
      {"/ok", 200, "10", "hello body"},
      {"/missing", 404, "8", "not here"},
      {"/chunked", 200, nullptr, Pattern(2500)},
      {"/closed", 200, nullptr, "ends with the connection"},
  };
  Handle session = Session();
  for (const auto& c : cases) {
    Handle request(
        InternetOpenUrlW(session.get(), Url(peer, c.path).c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 1));
    ASSERT_TRUE(request) << c.path << " " << GetLastError();
    EXPECT_EQ(c.status, Status(request.get())) << c.path;
    wchar_t text[32];
    DWORD size = sizeof(text);
    const BOOL has = HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr);
    if (c.length) {
      EXPECT_TRUE(has) << c.path;
      EXPECT_EQ(Utf8ToWide(c.length), std::wstring(text)) << c.path;
      EXPECT_EQ(std::wcslen(text) * sizeof(wchar_t), size);
    } else {
      EXPECT_FALSE(has) << c.path;
      EXPECT_EQ(DWORD(ERROR_HTTP_HEADER_NOT_FOUND), GetLastError()) << c.path;
    }
    const ReadResult r = ReadAll(request.get(), 7);
    EXPECT_TRUE(r.ok) << c.path << " " << r.error;
    EXPECT_EQ(c.body, r.body) << c.path;
  }

  // What went out: a GET in origin form with the session's agent name.
  const std::vector<std::string> sent = peer.Requests();
  ASSERT_EQ(4u, sent.size());
  EXPECT_EQ(0u, sent[0].find("GET /ok HTTP/1.1\r\n")) << sent[0];
  EXPECT_NE(std::string::npos, sent[0].find("\r\nUser-Agent: Kelda Test Agent\r\n")) << sent[0];
  EXPECT_NE(std::string::npos, sent[0].find("\r\nHost: 127.0.0.1:" + std::to_string(peer.Port()) + "\r\n"));
}

TEST_F(HttpTest, TextQueriesAnswerTheSizeNeededAndNumbersAreChecked) {
  peer.SetRoutes(
      R"({"/x": {"body": "12345"}, "/odd": {"headers": {"Content-Length": "abc"}, "length": null}})");
  Handle session = Session();
  Handle request(InternetOpenUrlW(session.get(), Url(peer, "/x").c_str(), nullptr, 0, 0, 0));
  ASSERT_TRUE(request);
  wchar_t tiny[1];
  DWORD size = sizeof(tiny);
  EXPECT_FALSE(HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_LENGTH, tiny, &size, nullptr));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(2 * sizeof(wchar_t), size);
  DWORD length = 0;
  size = sizeof(length);
  EXPECT_TRUE(HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length,
                             &size, nullptr));
  EXPECT_EQ(5u, length);

  Handle odd(InternetOpenUrlW(session.get(), Url(peer, "/odd").c_str(), nullptr, 0, 0, 0));
  if (odd) {  // curl may refuse such an answer outright; when it passes, the number is refused
    size = sizeof(length);
    EXPECT_FALSE(HttpQueryInfoW(odd.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size,
                                nullptr));
  }
}

TEST_F(HttpTest, ABodyShorterThanItsLengthFailsAfterWhatArrived) {
  peer.SetRoutes(R"({"/short": {"size": 100000, "cut": 30000}})");
  Handle session = Session();
  Handle request(InternetOpenUrlW(session.get(), Url(peer, "/short").c_str(), nullptr, 0, 0, 0));
  ASSERT_TRUE(request);
  const ReadResult r = ReadAll(request.get());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(DWORD(ERROR_INTERNET_CONNECTION_ABORTED), r.error);
  EXPECT_EQ(Pattern(30000), r.body);
}

TEST_F(HttpTest, RefusedAndUnansweredConnectionsFailToOpen) {
  kelda_test::LoopbackListener closed;
  const uint16_t refusing = closed.Port();
  closed.Close();
  peer.SetRoutes(R"({"/drop": {"drop": true}})");
  Handle session = Session();
  const struct {
    std::wstring url;
    DWORD error;
  } cases[] = {
      {L"http://127.0.0.1:" + std::to_wstring(refusing) + L"/", DWORD(ERROR_INTERNET_CANNOT_CONNECT)},
      {Url(peer, "/drop"), DWORD(ERROR_HTTP_INVALID_SERVER_RESPONSE)},
      {L"ftp://127.0.0.1/file", DWORD(ERROR_INTERNET_UNRECOGNIZED_SCHEME)},
      {L"file:///etc/passwd", DWORD(ERROR_INTERNET_UNRECOGNIZED_SCHEME)},
      {L"no address", DWORD(ERROR_INTERNET_INVALID_URL)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nullptr, InternetOpenUrlW(session.get(), c.url.c_str(), nullptr, 0, 0, 0)) << WideToUtf8(c.url);
    EXPECT_EQ(c.error, GetLastError()) << WideToUtf8(c.url);
  }
}

TEST_F(HttpTest, RedirectsAreFollowedToTheFinalAnswer) {
  peer.SetRoutes(
      R"({"/old": {"status": 302, "reason": "Found", "headers": {"Location": "/new"}, "body": "moved"},
                     "/new": {"body": "the new place"},
                     "/loop": {"status": 301, "headers": {"Location": "/loop"}}})");
  Handle session = Session();
  Handle request(InternetOpenUrlW(session.get(), Url(peer, "/old").c_str(), nullptr, 0, 0, 0));
  ASSERT_TRUE(request);
  EXPECT_EQ(200u, Status(request.get()));
  EXPECT_EQ("the new place", ReadAll(request.get()).body);
  EXPECT_EQ(nullptr, InternetOpenUrlW(session.get(), Url(peer, "/loop").c_str(), nullptr, 0, 0, 0));
  EXPECT_EQ(DWORD(ERROR_HTTP_REDIRECT_FAILED), GetLastError());
}

TEST_F(HttpTest, ProxySessionsSendTheAddressInProxyFormToTheProxy) {
  peer.SetRoutes(R"({"/icons/app.png": {"body": "icon"}})");
  const std::wstring proxy = Utf8ToWide(peer.Host() + ":" + std::to_string(peer.Port()));
  Handle session = Session(INTERNET_OPEN_TYPE_PROXY, proxy.c_str());
  // The name is never looked up here: the proxy is asked for it.
  Handle request(
      InternetOpenUrlW(session.get(), L"http://phone.invalid:6007/icons/app.png", nullptr, 0, 0, 0));
  ASSERT_TRUE(request) << GetLastError();
  EXPECT_EQ("icon", ReadAll(request.get()).body);
  ASSERT_EQ(1u, peer.Requests().size());
  EXPECT_EQ(0u, peer.Requests()[0].find("GET http://phone.invalid:6007/icons/app.png HTTP/1.1\r\n"))
      << peer.Requests()[0];

  // An empty proxy text connects directly.
  Handle direct = Session(INTERNET_OPEN_TYPE_PROXY, L"");
  Handle plain(InternetOpenUrlW(direct.get(), Url(peer, "/icons/app.png").c_str(), nullptr, 0, 0, 0));
  ASSERT_TRUE(plain);
  ASSERT_TRUE(peer.WaitForRequests(2));
  EXPECT_EQ(0u, peer.Requests()[1].find("GET /icons/app.png HTTP/1.1\r\n")) << peer.Requests()[1];
}

TEST_F(HttpTest, ALargeBodyStreamsWhole) {
  constexpr size_t kSize = 24u << 20;
  peer.SetRoutes(R"({"/big": {"size": 25165824}})");
  Handle session = Session();
  Handle request(InternetOpenUrlW(session.get(), Url(peer, "/big").c_str(), nullptr, 0, 0, 0));
  ASSERT_TRUE(request);
  std::string buffer(4095, '\0');
  size_t total = 0;
  bool same = true;
  for (;;) {
    DWORD n = 0;
    ASSERT_TRUE(InternetReadFile(request.get(), buffer.data(), 4095, &n)) << GetLastError();
    if (n == 0) break;
    for (DWORD i = 0; i < n && same; ++i) same = buffer[i] == PatternByte(total + i);
    total += n;
  }
  EXPECT_EQ(kSize, total);
  EXPECT_TRUE(same);
}

// Runs f on a thread of its own; the test waits for it with a deadline.
template <typename F>
auto Async(F f) {
  return std::async(std::launch::async, std::move(f));
}

TEST_F(HttpTest, SilenceEndsARequestOnceTheClockPassesTheTimeOut) {
  auto clock = std::make_shared<test::FakeClock>(1000);
  peer.SetRoutes(R"({"/silent": {"stall": true}, "/stops": {"stall_body": true, "size": 100}})");
  Handle session = Session();
  ASSERT_TRUE(http::UseClock(session.get(), clock));
  DWORD timeout = 3000;
  ASSERT_TRUE(InternetSetOptionW(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout)));
  // A session left on the real clock, with a time-out that the fake clock passes by far.
  Handle other = Session();
  DWORD otherTimeout = 600000;
  ASSERT_TRUE(
      InternetSetOptionW(other.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &otherTimeout, sizeof(otherTimeout)));

  auto open = Async([&] {
    HINTERNET h = InternetOpenUrlW(session.get(), Url(peer, "/silent").c_str(), nullptr, 0, 0, 0);
    return std::make_pair(h, GetLastError());
  });
  auto otherOpen = Async([&] {
    HINTERNET h = InternetOpenUrlW(other.get(), Url(peer, "/silent").c_str(), nullptr, 0, 0, 0);
    return std::make_pair(h, GetLastError());
  });
  ASSERT_TRUE(peer.WaitForRequests(2));
  clock->Advance(2999);
  EXPECT_EQ(std::future_status::timeout, open.wait_for(std::chrono::milliseconds(100)));
  clock->Advance(1);
  ASSERT_EQ(std::future_status::ready, open.wait_for(std::chrono::seconds(10)));
  const auto [handle, error] = open.get();
  EXPECT_EQ(nullptr, handle);
  EXPECT_EQ(DWORD(ERROR_INTERNET_TIMEOUT), error);
  clock->Advance(3600 * 1000);
  EXPECT_EQ(std::future_status::timeout, otherOpen.wait_for(std::chrono::milliseconds(200)));
  InternetCloseHandle(other.get());
  ASSERT_EQ(std::future_status::ready, otherOpen.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(DWORD(ERROR_INTERNET_OPERATION_CANCELLED), otherOpen.get().second);

  // The headers arrive, then the body never does.
  Handle request(InternetOpenUrlW(session.get(), Url(peer, "/stops").c_str(), nullptr, 0, 0, 0));
  ASSERT_TRUE(request);
  auto read = Async([&] { return ReadAll(request.get()); });
  EXPECT_EQ(std::future_status::timeout, read.wait_for(std::chrono::milliseconds(100)));
  clock->Advance(3000);
  ASSERT_EQ(std::future_status::ready, read.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(DWORD(ERROR_INTERNET_TIMEOUT), read.get().error);
}

TEST_F(HttpTest, TheTimeAReaderTakesBetweenReadsIsNotTheServersSilence) {
  auto clock = std::make_shared<test::FakeClock>(1000);
  peer.SetRoutes(R"({"/stops": {"stall_body": true, "size": 100}})");
  Handle session = Session();
  ASSERT_TRUE(http::UseClock(session.get(), clock));
  DWORD timeout = 3000;
  ASSERT_TRUE(InternetSetOptionW(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof(timeout)));
  Handle request(InternetOpenUrlW(session.get(), Url(peer, "/stops").c_str(), nullptr, 0, 0, 0));
  ASSERT_TRUE(request);
  // The reader is busy elsewhere for longer than the time-out before it reads; the read then
  // still waits its full time-out for the server.
  clock->Advance(10000);
  auto read = Async([&] { return ReadAll(request.get()); });
  EXPECT_EQ(std::future_status::timeout, read.wait_for(std::chrono::milliseconds(100)));
  clock->Advance(3000);
  ASSERT_EQ(std::future_status::ready, read.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(DWORD(ERROR_INTERNET_TIMEOUT), read.get().error);
}

TEST_F(HttpTest, ClosingTheSessionOnAnotherThreadCancelsARead) {
  peer.SetRoutes(R"({"/stops": {"stall_body": true, "size": 100}})");
  HINTERNET session = InternetOpenW(L"agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET request = InternetOpenUrlW(session, Url(peer, "/stops").c_str(), nullptr, 0, 0, 0);
  ASSERT_TRUE(request);
  auto read = Async([&] { return ReadAll(request); });
  EXPECT_EQ(std::future_status::timeout, read.wait_for(std::chrono::milliseconds(100)));
  EXPECT_TRUE(InternetCloseHandle(session));
  ASSERT_EQ(std::future_status::ready, read.wait_for(std::chrono::seconds(10)));
  const ReadResult r = read.get();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(DWORD(ERROR_INTERNET_OPERATION_CANCELLED), r.error);
  // Closing the session closed the request too; closing again is harmless.
  EXPECT_FALSE(InternetCloseHandle(request));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_FALSE(InternetCloseHandle(session));
}

TEST_F(HttpTest, ARequestBuiltOnAConnectionSendsItsHeadersAndBodyExactly) {
  peer.SetRoutes(R"({"/upload": {"body": "{\"RC\":0}"}})");
  Handle session = Session();
  Handle connect(InternetConnectW(session.get(), L"127.0.0.1", INTERNET_PORT(peer.Port()), nullptr, nullptr,
                                  INTERNET_SERVICE_HTTP, 0, 1));
  ASSERT_TRUE(connect);
  Handle request(HttpOpenRequestW(connect.get(), L"POST", L"/upload?x=1", nullptr, nullptr, nullptr,
                                  INTERNET_FLAG_KEEP_CONNECTION, 1));
  ASSERT_TRUE(request);
  const std::wstring headers = L"Content-Type: multipart/form-data; boundary=abc\r\nExpect: 100-continue\r\n";
  ASSERT_TRUE(HttpAddRequestHeadersW(request.get(), headers.c_str(), DWORD(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW));
  // Already present: not added twice.
  ASSERT_TRUE(HttpAddRequestHeadersW(request.get(), L"Content-Type: text/plain\r\n", DWORD(-1),
                                     HTTP_ADDREQ_FLAG_ADD_IF_NEW));
  ASSERT_TRUE(HttpAddRequestHeadersW(request.get(), L"User-Agent: Poster\r\n", DWORD(-1),
                                     HTTP_ADDREQ_FLAG_ADD_IF_NEW));
  std::string body = "--abc\r\n" + std::string("\0\x01\xff binary", 10) + "\r\n--abc--";
  INTERNET_BUFFERSW in{};
  in.dwStructSize = sizeof(in);
  in.dwBufferTotal = DWORD(body.size());
  ASSERT_TRUE(HttpSendRequestExW(request.get(), &in, nullptr, 0, 1));
  EXPECT_FALSE(HttpEndRequestW(request.get(), nullptr, 0, 1));  // nothing written yet
  EXPECT_EQ(DWORD(ERROR_INTERNET_INCORRECT_HANDLE_STATE), GetLastError());
  DWORD written = 0;
  ASSERT_TRUE(InternetWriteFile(request.get(), body.data(), DWORD(body.size()), &written));
  EXPECT_EQ(body.size(), written);
  EXPECT_FALSE(InternetWriteFile(request.get(), "x", 1, &written));  // beyond the announced length
  ASSERT_TRUE(HttpEndRequestW(request.get(), nullptr, 0, 1)) << GetLastError();
  EXPECT_EQ(200u, Status(request.get()));
  EXPECT_EQ("{\"RC\":0}", ReadAll(request.get()).body);

  ASSERT_EQ(1u, peer.Requests().size());
  const std::string sent = peer.Requests()[0];
  const size_t end = sent.find("\r\n\r\n");
  ASSERT_NE(std::string::npos, end);
  const std::string head = sent.substr(0, end + 2);
  EXPECT_EQ(0u, head.find("POST /upload?x=1 HTTP/1.1\r\n")) << head;
  EXPECT_NE(std::string::npos, head.find("\r\nContent-Type: multipart/form-data; boundary=abc\r\n")) << head;
  EXPECT_EQ(std::string::npos, head.find("text/plain")) << head;
  EXPECT_NE(std::string::npos, head.find("\r\nExpect: 100-continue\r\n")) << head;
  EXPECT_NE(std::string::npos, head.find("\r\nUser-Agent: Poster\r\n")) << head;
  EXPECT_EQ(std::string::npos, head.find("Kelda Test Agent")) << head;
  EXPECT_NE(std::string::npos, head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"))
      << head;
  EXPECT_EQ(body, sent.substr(end + 4));
}

TEST_F(HttpTest, CertificatesAreVerified) {
  const std::string dir = fs::Root() + "/tls";
  fs::MakeDirectories(dir);
  kelda_test::RunOptions quiet;
  quiet.captureOutput = false;
  quiet.timeout = std::chrono::seconds(60);
  const kelda_test::RunResult made =
      kelda_test::Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                       "-days", "1", "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem"},
                      quiet);
  ASSERT_EQ(0, made.exitCode);
  // A server that speaks TLS with a certificate that nobody vouches for.
  HttpPeer tls("127.0.0.1", 0, dir + "/cert.pem", dir + "/key.pem");
  ASSERT_NE(0, tls.Port());
  tls.SetRoutes(R"({"*": {"body": "secret"}})");
  Handle session = Session();
  EXPECT_EQ(nullptr, InternetOpenUrlW(session.get(), Url(tls, "/").c_str(), nullptr, 0, 0, 0));
  EXPECT_EQ(DWORD(ERROR_INTERNET_INVALID_CA), GetLastError());
}

TEST_F(HttpTest, ATestAuthorityIsTrustedOnlyWhileItIsSet) {
  const std::string dir = fs::Root() + "/ca";
  fs::MakeDirectories(dir);
  kelda_test::TestCa ca(dir);
  ASSERT_TRUE(ca.Ready());
  HttpPeer tls("127.0.0.1", 0, ca.CertificateFile(), ca.KeyFile());
  ASSERT_NE(0, tls.Port());
  tls.SetRoutes(R"({"/posted": {"body": "answer"}})");
  Handle session = Session();
  http::test::SetTrustedCaFile(ca.CaFile());
  {
    Handle connection(InternetConnectW(session.get(), L"127.0.0.1", tls.Port(), nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0));
    Handle request(HttpOpenRequestW(connection.get(), L"POST", L"/posted", nullptr, nullptr, nullptr,
                                    INTERNET_FLAG_SECURE, 0));
    char body[] = "a=1";
    ASSERT_TRUE(HttpSendRequestW(request.get(), L"X-Kind: test\r\n", DWORD(-1), body, 3)) << GetLastError();
    EXPECT_FALSE(HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0));
    EXPECT_EQ(DWORD(ERROR_INTERNET_INCORRECT_HANDLE_STATE), GetLastError());
    EXPECT_EQ(200u, Status(request.get()));
    std::string read;
    for (;;) {
      DWORD available = 0, n = 0;
      ASSERT_TRUE(InternetQueryDataAvailable(request.get(), &available, 0, 0));
      if (available == 0) break;
      std::string chunk(available, '\0');
      ASSERT_TRUE(InternetReadFile(request.get(), chunk.data(), available, &n));
      EXPECT_EQ(available, n);
      read += chunk.substr(0, n);
    }
    EXPECT_EQ("answer", read);
    ASSERT_TRUE(tls.WaitForRequests(1));
    const std::string sent = tls.Requests().at(0);
    EXPECT_EQ(0u, sent.find("POST /posted HTTP/1.1\r\n")) << sent;
    EXPECT_NE(std::string::npos, sent.find("\r\nX-Kind: test\r\n")) << sent;
    EXPECT_EQ("a=1", sent.substr(sent.find("\r\n\r\n") + 4));
  }
  http::test::SetTrustedCaFile(std::string());
  EXPECT_EQ(nullptr, InternetOpenUrlW(session.get(), Url(tls, "/posted").c_str(), nullptr, 0, 0, 0));
  EXPECT_EQ(DWORD(ERROR_INTERNET_INVALID_CA), GetLastError());
}

TEST_F(HttpTest, DownloadToFileTakesThePlaceOfTheFileOnlyWhenWhole) {
  peer.SetRoutes(R"({"/file": {"size": 300000}, "/missing": {"status": 404, "body": "page"},
                     "/short": {"size": 300000, "cut": 1000}})");
  const std::string dir = fs::Root() + "/dl";
  fs::MakeDirectories(dir);
  const std::string target = dir + "/target.bin";
  std::ofstream(target) << "before";
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::wstring file = Utf8ToWide(target);
  EXPECT_EQ(INET_E_DOWNLOAD_FAILURE,
            URLDownloadToFileW(nullptr, Url(peer, "/missing").c_str(), file.c_str(), 0, nullptr));
  EXPECT_EQ(INET_E_DOWNLOAD_FAILURE,
            URLDownloadToFileW(nullptr, Url(peer, "/short").c_str(), file.c_str(), 0, nullptr));
  EXPECT_EQ("before", slurp(target));
  EXPECT_EQ(S_OK, URLDownloadToFileW(nullptr, Url(peer, "/file").c_str(), file.c_str(), 0, nullptr));
  EXPECT_EQ(Pattern(300000), slurp(target));
  // Nothing else was left in the folder.
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Utf8ToWide(dir + "/*").c_str(), &data);
  int entries = 0;
  do {
    ++entries;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  EXPECT_EQ(3, entries);  // ".", ".." and the file
}

TEST(CrackUrlTest, SplitsHttpAddressesIntoTheirParts) {
  const struct {
    const wchar_t* url;
    BOOL ok;
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
    const wchar_t* host = L"";
    INTERNET_PORT port = 0;
    const wchar_t* path = L"";
    const wchar_t* extra = L"";
  } cases[] = {
      {L"http://example.org/a/b?c=1#f", TRUE, INTERNET_SCHEME_HTTP, L"example.org", 80, L"/a/b", L"?c=1#f"},
      {L"HTTPS://Host:8443", TRUE, INTERNET_SCHEME_HTTPS, L"Host", 8443, L"", L""},
      {L"http://user:pw@10.0.0.1:6007/x", TRUE, INTERNET_SCHEME_HTTP, L"10.0.0.1", 6007, L"/x", L""},
      {L"http://[::1]:81/v6", TRUE, INTERNET_SCHEME_HTTP, L"::1", 81, L"/v6", L""},
      {L"http://host?q", TRUE, INTERNET_SCHEME_HTTP, L"host", 80, L"", L"?q"},
      {L"http://host:0/", FALSE},
      {L"http://host:65536/", FALSE},
      {L"http://host:8x/", FALSE},
      {L"http:///path", FALSE},
      {L"http://[::1/", FALSE},
      {L"host/path", FALSE},
      {L"mailto://x", FALSE},
  };
  for (const auto& c : cases) {
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    const BOOL ok = InternetCrackUrlW(c.url, 0, 0, &parts);
    EXPECT_EQ(c.ok, ok) << WideToUtf8(c.url);
    if (!ok || !c.ok) continue;
    EXPECT_EQ(c.scheme, parts.nScheme);
    EXPECT_EQ(std::wstring(c.host), std::wstring(parts.lpszHostName, parts.dwHostNameLength));
    EXPECT_EQ(c.port, parts.nPort) << WideToUtf8(c.url);
    EXPECT_EQ(std::wstring(c.path), std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength))
        << WideToUtf8(c.url);
    EXPECT_EQ(std::wstring(c.extra), std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength));
  }
  // Into the caller's buffers, with the size needed when one is too small.
  wchar_t host[5];
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  parts.dwHostNameLength = 5;
  EXPECT_FALSE(InternetCrackUrlW(L"http://longhost/", 0, 0, &parts));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(9u, parts.dwHostNameLength);
  parts.dwHostNameLength = 5;
  EXPECT_TRUE(InternetCrackUrlW(L"http://host/", 0, 0, &parts));
  EXPECT_EQ(std::wstring(L"host"), host);
  EXPECT_EQ(4u, parts.dwHostNameLength);
}

}  // namespace
