// The file share, fetched with curl from the phone's address and from elsewhere; the readers of
// the phone's file-share links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/screen/tests/idc/IdcTestSupport.h"
#include "tests/support/LoopbackListener.h"

namespace {

using namespace idc_test;
namespace fs = std::filesystem;

std::string Sha256(const std::string& path) {
  const std::string out = kelda_test::Run({"sha256sum", path}).out;
  return out.substr(0, out.find(' '));
}

struct Fetch {
  int exitCode;
  std::string status;  // "<code> <content type>" as curl reports them
};

// curl from the given local address (empty: the system's choice); output into body.
Fetch Curl(const std::string& from, const std::string& url, const std::string& body,
           const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv = {"curl", "-s", "--noproxy", "*", "--max-time", "20", "--path-as-is",
                                   "-o", body, "-w", "%{http_code} %{content_type}"};
  if (!from.empty()) argv.insert(argv.end(), {"--interface", from});
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(url);
  const kelda_test::RunResult r = kelda_test::Run(argv);
  return {r.exitCode, r.out};
}

class IdcFileShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSessionKey();
    _folder = fs::path(std::getenv("KELDA_ROOT") ? std::getenv("KELDA_ROOT") : "/tmp") / "share";
    fs::create_directories(_folder / "a folder");
    _file = (_folder / "clip.png").string();
    std::ofstream out(_file, std::ios::binary);
    for (int i = 0; i < 200000; ++i) out.put(char((i * 7) ^ (i >> 5)));
  }

  fs::path _folder;
  std::string _file;
};

TEST_F(IdcFileShareTest, ThePhoneGetsWhatWasOfferedAndNothingElseAnswers) {
  int closed;
  {
    kelda_test::LoopbackListener gone;
    closed = gone.Port();
  }
  IdcSettings settings;
  settings.mainServerPort = closed;
  settings.fileSharePort = 0;
  settings.connectAttempts = 1;
  settings.connectThreadPause = std::chrono::milliseconds(1);
  RecordingDelegate delegate;
  CInterDevicesCommand idc(settings);
  idc.SetEventDelegate(&delegate);
  EXPECT_EQ(idc.AddSharedFile(win::Utf8ToWide(_file)), 0);
  // The share runs on whether or not the phone's port answers.
  ASSERT_TRUE(idc.Start(L"127.0.0.2", closed, L"PC", L"USB", closed));
  const int port = idc.GetFileSharePort();
  ASSERT_GT(port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string body = (_folder / "body").string();

  const Fetch got = Curl("127.0.0.2", base + "/fileshare/0", body);
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(got.status, "200 image/png");
  EXPECT_EQ(Sha256(body), Sha256(_file));
  fs::remove(body);
  const Fetch head = Curl("127.0.0.2", base + "/fileshare/0", body, {"-I"});
  EXPECT_EQ(head.status, "200 image/png");

  // From another address the connection is closed without an answer.
  const Fetch other = Curl("127.0.0.1", base + "/fileshare/0", body);
  EXPECT_NE(other.exitCode, 0);
  EXPECT_EQ(other.status.substr(0, 3), "000");

  const struct {
    const char* path;
    std::vector<std::string> extra;
  } refused[] = {
      {"/fileshare/1", {}},      {"/fileshare/../x", {}}, {"/fileshare/-1", {}},
      {"/index.html", {}},       {"/fileshare/abc", {}},  {"/fileshare/0x", {}},
      {"/fileshare/", {}},       {"/", {}},               {"/fileshare/00000000001", {}},
      {"/fileshare/0", {"-X", "POST", "-d", "x"}},       {"/fileshare/0", {"-X", "DELETE"}},
      {"/x/fileshare/0", {}},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(std::string(r.path) + (r.extra.empty() ? "" : " " + r.extra[1]));
    const Fetch f = Curl("127.0.0.2", base + r.path, body, r.extra);
    EXPECT_EQ(f.exitCode, 0);
    EXPECT_EQ(f.status.substr(0, 3), "404");
  }

  // An entry that is no longer a regular file is not served.
  EXPECT_EQ(idc.AddSharedFile(win::Utf8ToWide((_folder / "a folder").string())), 1);
  EXPECT_EQ(Curl("127.0.0.2", base + "/fileshare/1", body).status.substr(0, 3), "404");

  EXPECT_TRUE(idc.Stop());
  EXPECT_EQ(idc.GetFileSharePort(), 0);
  EXPECT_NE(Curl("127.0.0.2", base + "/fileshare/0", body).exitCode, 0);
}

TEST(IdcFileShareLinkTest, LinksSplitIntoBaseNameAndSize) {
  const struct {
    std::wstring link, base, name;
    int64_t size;
  } cases[] = {
      {L"http://10.0.0.2:6007/get?x=1&fn=My%20File.jpg&size=2048&t=1", L"http://10.0.0.2:6007/get",
       L"My%20File.jpg", 2048},
      {L"http://10.0.0.2:6007/get?fn=a.txt", L"http://10.0.0.2:6007/get", L"a.txt", 0},
      {L"http://h/get?x=1&size=12", L"http://h/get", L"http://h/get?x=1&size=12", 12},
      {L"http://h/get?fn=a&size=big", L"http://h/get", L"a", 0},
      {L"junk before https://h/get?fn=b&size=3", L"https://h/get", L"b", 3},
      {L"http://h/get?fn=x&size=9&duet|to", L"http://h/get/duet|to", L"duet|to", 0},
      {L"http://h/duet|to?fn=x", L"http://h/duet|to", L"duet|to", 0},
      {L"http://10.0.0.2:6007/files/My%20File.jpg", L"http://10.0.0.2:6007/files/My%20File.jpg", L"My File.jpg", 0},
      {L"http://h/files/%E6%97%A5.txt", L"http://h/files/%E6%97%A5.txt", L"\u65e5.txt", 0},
      {L"http://h/!@#$%/My%20File.jpg", L"http://h/!@#$%/My%20File.jpg", L"My%20File.jpg", 0},
      {L"http://h/duet|to/", L"http://h/duet|to/", L"duet|to", 0},
      {L"name%21", L"name%21", L"name!", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.link));
    std::wstring base, name;
    int64_t size = -1;
    CInterDevicesCommand::ParseFileShareUrl(c.link, base, name, size);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(size, c.size);
  }
}

TEST(IdcFileShareLinkTest, PortsAndPercentDecoding) {
  const struct {
    std::wstring url;
    int port;
  } ports[] = {
      {L"http://10.0.0.2:6007/list", 6007}, {L"http://10.0.0.2/list", -1}, {L"http://h:abc/x", 0},
      {L"http://h:8081", 8081},              {L"h", -1},
  };
  for (const auto& c : ports) EXPECT_EQ(CInterDevicesCommand::GetPortFromUrl(c.url), c.port) << win::WideToUtf8(c.url);

  const std::wstring longName(300, L'a');
  const struct {
    std::wstring text, decoded;
  } decodes[] = {
      {L"My%20File.jpg", L"My File.jpg"},
      {L"%41%62%7e", L"Ab~"},
      {L"ends in %", L"ends in %"},
      {L"ends in %4", L"ends in %4"},
      {L"not %zz hex", L"not %zz hex"},
      {L"%E6%97%A5%E6%9C%AC", L"\u65e5\u672c"},
      {L"\u00fc plain", L"\u00fc plain"},
      // At most 261 bytes, and never half a character.
      {longName, std::wstring(261, L'a')},
      {std::wstring(260, L'a') + L"%E6%97%A5", std::wstring(260, L'a')},
      {std::wstring(258, L'a') + L"%E6%97%A5b", std::wstring(258, L'a') + L"\u65e5"},
  };
  for (const auto& c : decodes) EXPECT_EQ(CInterDevicesCommand::UrlDecode(c.text), c.decoded) << win::WideToUtf8(c.text);
}

}  // namespace
