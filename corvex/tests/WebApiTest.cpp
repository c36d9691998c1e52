#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "WebTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/SWebApi.h"
#include "corvex/files/FileIo.h"
#include "platform/sync/Clock.h"
#include "tests/support/LoopbackListener.h"

using namespace corvex_test;
using kelda_test::HttpPeer;

namespace {

WebRecorder gFirst;
WebRecorder gSecond;
bool ToFirst(WEBAPI_DATA* d) { return gFirst.Record(d); }
bool ToSecond(WEBAPI_DATA* d) { return gSecond.Record(d); }

class WebApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UnsetProxies();
    ClearSettings();
    EnvironVar::CreateSettingRegistryKey();
    network = ConnectedNetwork();
    win::net::test::SetSource(network);
    gFirst.Reset();
    gSecond.Reset();
    ASSERT_NE(0, peer.Port()) << "the test server did not start";
    SetMachineText(L"UpdateServiceUrl", peer.BaseW());
  }
  void TearDown() override {
    win::test::SetClock(nullptr);
    win::net::test::SetSource(nullptr);
  }
  CString Url(const std::string& path) { return W(peer.Base() + path); }

  std::shared_ptr<win::net::test::FixedSource> network;
  HttpPeer peer;
};

TEST_F(WebApiTest, TheUpdateEndpointFollowsTheServerSetting) {
  SetMachineText(L"UpdateServiceUrl", L"https://prod.test");
  SetMachineText(L"QAUpdateServiceUrl", L"https://qa.test:8443");
  const struct {
    DWORD server;
    const wchar_t* url;
    const wchar_t* line;
  } cases[] = {
      {1, L"https://qa.test:8443/version/Windows", L"Using QA server to update Morvane Kelda"},
      {2, L"https://prod.test/staging/version/Windows", L"Using Staging server to update Morvane Kelda"},
      {0, L"https://prod.test/version/Windows", L"Using production server to update Morvane Kelda"},
      {DWORD(-1), L"https://prod.test/version/Windows", L"Using production server to update Morvane Kelda"},
      {7, L"https://prod.test/version/Windows", L"Using production server to update Morvane Kelda"},
  };
  for (const auto& c : cases) {
    DebugCapture log;
    EnvironVar::SetShouldUseTestUpdateServer(c.server);
    EXPECT_EQ(std::wstring(c.url), SWebApi::GetUpdateServerURL().str()) << c.server;
    EXPECT_EQ(SWebApi::GetUpdateServerURL(), SWebApi::GetDuettoUpdateUrl(L"x", true, L"y"));
    EXPECT_TRUE(log.Saw(L"[SWebApi::GetUpdateServerURL-(", c.line)) << c.server;
  }
  // A setting that is not a service's base address is not used.
  EnvironVar::SetShouldUseTestUpdateServer(0);
  for (const wchar_t* bad : {L"file:///etc/passwd", L"https://host/path", L"ftp://host", L"https://a b"}) {
    SetMachineText(L"UpdateServiceUrl", bad);
    EXPECT_EQ(CString(L"https://update.kelda.invalid/version/Windows"), SWebApi::GetUpdateServerURL())
        << win::WideToUtf8(bad);
  }
}

TEST_F(WebApiTest, TheVersionQueryReportsWhatTheServiceAnswered) {
  const std::string ok =
      R"({"resultMessage":"ok","version":"2.1.0.7","downloadUrl":"https://cdn.test/setup.exe","isMandatory":"true"})";
  const struct {
    std::string route;
    WEBAPI_RES_TYPE type;
    WEBAPI_ERROR error;
  } cases[] = {
      {R"({"body": )" + JsonText(ok) + "}", WEBAPI_RES_VERSION, WEBAPI_ERROR_NONE},
      {R"({"body": "{\"resultMessage\":\"OK\",\"version\":\"2\"}"})", WEBAPI_RES_END, WEBAPI_ERROR_REFUSED},
      {R"({"body": "{\"version\":\"2\"}"})", WEBAPI_RES_END, WEBAPI_ERROR_REFUSED},
      {R"({"status": 404, "body": "{\"resultMessage\":\"ok\"}"})", WEBAPI_RES_END, WEBAPI_ERROR_NETWORK},
      {R"({"size": 5000, "cut": 100})", WEBAPI_RES_END, WEBAPI_ERROR_NETWORK},
  };
  int requests = 0;
  for (const auto& c : cases) {
    peer.SetRoutes(R"({"/version/Windows": )" + c.route + "}");
    gFirst.Reset();
    {
      SWebApi api(ToFirst);
      api.GetUpdateVersion(L"", false, L"");
      const WebEvent e = gFirst.WaitForEnd();
      EXPECT_EQ(c.type, e.type) << c.route;
      EXPECT_EQ(c.error, e.error) << c.route;
      ASSERT_TRUE(e.info) << c.route;
      if (c.type == WEBAPI_RES_VERSION) {
        EXPECT_EQ(ok, e.info->reply);
        EXPECT_EQ("2.1.0.7", e.info->version);
        EXPECT_EQ("https://cdn.test/setup.exe", e.info->downloadUrl);
        EXPECT_EQ("true", e.info->isMandatory);
      }
    }
    ASSERT_TRUE(peer.WaitForRequests(size_t(++requests)));
  }
  EXPECT_EQ(0u, peer.Requests()[0].find("GET /version/Windows HTTP/1.1\r\n"));
}

TEST_F(WebApiTest, WithoutInternetTheVersionQueryAsksNobody) {
  network->routes.clear();
  DebugCapture log;
  {
    SWebApi api(ToFirst);
    api.GetUpdateVersion(L"", false, L"");
    const WebEvent e = gFirst.WaitForEnd();
    EXPECT_EQ(WEBAPI_RES_END, e.type);
    EXPECT_EQ(WEBAPI_ERROR_NETWORK, e.error);
  }  // the worker has ended, its last line written
  EXPECT_TRUE(log.Saw(L"[AWS Response] Internet Status: 2 | Server Status: 1 | WEBAPI_ERROR: 4"));
  EXPECT_TRUE(peer.Requests().empty());
  SWebApi api(ToFirst);

  // A service that does not accept connections is not asked either.
  network->routes = ConnectedNetwork()->routes;
  kelda_test::LoopbackListener closed;
  SetMachineText(L"UpdateServiceUrl", L"http://127.0.0.1:" + std::to_wstring(closed.Port()));
  closed.Close();
  gFirst.Reset();
  api.GetUpdateVersion(L"", false, L"");
  EXPECT_EQ(WEBAPI_ERROR_NETWORK, gFirst.WaitForEnd().error);
}

TEST_F(WebApiTest, AServiceThatFallsSilentTimesOutOnTheClock) {
  auto clock = std::make_shared<win::test::FakeClock>(5000);
  win::test::SetClock(clock);
  peer.SetRoutes(R"({"/version/Windows": {"stall": true}})");
  SWebApi api(ToFirst);
  api.GetUpdateVersion(L"", false, L"");
  ASSERT_TRUE(peer.WaitForRequests(1));
  EXPECT_TRUE(api.IsWorking());
  clock->Advance(2999);
  EXPECT_EQ(-1, int(gFirst.WaitForEnd(std::chrono::milliseconds(100)).type));
  clock->Advance(1);
  const WebEvent e = gFirst.WaitForEnd();
  EXPECT_EQ(WEBAPI_RES_END, e.type);
  EXPECT_EQ(WEBAPI_ERROR_NETWORK, e.error);
}

TEST_F(WebApiTest, ALargeDownloadReportsProgressAndCompletesWhole) {
  constexpr size_t kSize = 20u << 20;
  peer.SetRoutes(R"({"/setup.bin": {"size": 20971520}, "/chunked.bin": {"size": 10000, "chunked": true}})");
  const std::string folder = TestFolder("downloads");
  SWebApi api(ToFirst);
  api.GetDownLoad(Url("/setup.bin"), W(folder + "/setup.bin"));
  const WebEvent end = gFirst.WaitForEnd(std::chrono::seconds(60));
  EXPECT_EQ(WEBAPI_RES_COMPLETE, end.type);
  EXPECT_EQ(WEBAPI_ERROR_NONE, end.error);
  const std::vector<DownloadProgress> progress = gFirst.Progress();
  ASSERT_EQ((kSize + 4094) / 4095, progress.size());
  uint32_t last = 0;
  for (const auto& p : progress) {
    EXPECT_EQ(kSize, p.total);
    EXPECT_GT(p.received, last);
    EXPECT_EQ(uint32_t(uint64_t(p.received) * 100 / kSize), p.percent);
    last = p.received;
  }
  EXPECT_EQ(kSize, progress.back().received);
  EXPECT_EQ(100u, progress.back().percent);
  EXPECT_TRUE(Slurp(folder + "/setup.bin") == Pattern(kSize));
  EXPECT_EQ(std::vector<std::string>{"setup.bin"}, FolderEntries(folder));

  // Without a length the total and the percentage stay 0.
  gFirst.Reset();
  api.GetDownLoad(Url("/chunked.bin"), W(folder + "/chunked.bin"));
  EXPECT_EQ(WEBAPI_RES_COMPLETE, gFirst.WaitForEnd().type);
  for (const auto& p : gFirst.Progress()) {
    EXPECT_EQ(0u, p.total);
    EXPECT_EQ(0u, p.percent);
  }
  EXPECT_EQ(Pattern(10000), Slurp(folder + "/chunked.bin"));
}

TEST_F(WebApiTest, AFalseAnswerToProgressCancelsAndLeavesNothing) {
  peer.SetRoutes(R"({"/setup.bin": {"size": 100000}})");
  const std::string folder = TestFolder("cancel");
  WriteBytes(folder + "/setup.bin", "the previous file");
  gFirst.Reset(1);
  SWebApi api(ToFirst);
  api.GetDownLoad(Url("/setup.bin"), W(folder + "/setup.bin"));
  const WebEvent end = gFirst.WaitForEnd();
  EXPECT_EQ(WEBAPI_RES_END, end.type);
  EXPECT_EQ(WEBAPI_ERROR_CANCELLED, end.error);
  const std::vector<DownloadProgress> progress = gFirst.Progress();
  ASSERT_EQ(1u, progress.size());
  EXPECT_EQ(4095u, progress[0].received);
  EXPECT_EQ(100000u, progress[0].total);
  EXPECT_EQ("the previous file", Slurp(folder + "/setup.bin"));
  EXPECT_EQ(std::vector<std::string>{"setup.bin"}, FolderEntries(folder));
}

TEST_F(WebApiTest, FailedDownloadsLeaveNoFile) {
  peer.SetRoutes(R"({"/missing": {"status": 404, "body": "<html>not found</html>"},
                     "/short": {"size": 50000, "cut": 20000}, "/drop": {"drop": true}})");
  kelda_test::LoopbackListener closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/x";
  closed.Close();
  const std::string folder = TestFolder("failed");
  const struct {
    std::string url;
    std::string path;
    WEBAPI_ERROR error;
  } cases[] = {
      {peer.Base() + "/missing", folder + "/a.bin", WEBAPI_ERROR_NETWORK},
      {peer.Base() + "/short", folder + "/b.bin", WEBAPI_ERROR_NETWORK},
      {peer.Base() + "/drop", folder + "/c.bin", WEBAPI_ERROR_NETWORK},
      {refused, folder + "/d.bin", WEBAPI_ERROR_NETWORK},
      {peer.Base() + "/missing", folder + "/no/such/folder/e.bin", WEBAPI_ERROR_FILE},
  };
  SWebApi api(ToFirst);
  for (const auto& c : cases) {
    gFirst.Reset();
    api.GetDownLoad(W(c.url), W(c.path));
    const WebEvent e = gFirst.WaitForEnd();
    EXPECT_EQ(WEBAPI_RES_END, e.type) << c.url;
    EXPECT_EQ(c.error, e.error) << c.url;
  }
  EXPECT_TRUE(FolderEntries(folder).empty());
  // The missing folder stopped the last one before any request.
  EXPECT_EQ(3u, peer.Requests().size());
}

TEST_F(WebApiTest, ProgressReachesTheInstanceThatDownloads) {
  peer.SetRoutes(R"({"/f": {"size": 20000}})");
  const std::string folder = TestFolder("two");
  SWebApi first(ToFirst);
  SWebApi second(ToSecond);  // the newer one
  first.GetDownLoad(Url("/f"), W(folder + "/f"));
  EXPECT_EQ(WEBAPI_RES_COMPLETE, gFirst.WaitForEnd().type);
  EXPECT_EQ(5u, gFirst.Progress().size());
  EXPECT_TRUE(gSecond.Events().empty());
}

TEST_F(WebApiTest, DestructionCancelsADownloadInProgress) {
  peer.SetRoutes(R"({"/slow": {"stall_body": true, "size": 100000}})");
  const std::string folder = TestFolder("destroy");
  auto api = std::make_unique<SWebApi>(ToFirst);
  api->GetDownLoad(Url("/slow"), W(folder + "/slow.bin"));
  ASSERT_TRUE(peer.WaitForRequests(1));
  // The request is under way once the server has its headers out.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!api->IsWorking() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(api->IsWorking());
  auto destroyed = std::async(std::launch::async, [&] { api.reset(); });
  ASSERT_EQ(std::future_status::ready, destroyed.wait_for(std::chrono::seconds(10)));
  EXPECT_TRUE(gFirst.Events().empty());
  EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST_F(WebApiTest, TheDownloadPageNamesTheFileToDownload) {
  peer.SetRoutes(
      R"({"/page": {"body": "<meta http-equiv=\"refresh\" content=\"0; URL=)" + peer.Base() +
      R"(/file.bin\">"}, "/file.bin": {"body": "payload"}, "/plain": {"body": "<html>no refresh</html>"},
                 "/gone": {"status": 500, "body": "x"}})");
  const std::string folder = TestFolder("quillary");
  SWebApi api(ToFirst);
  api.GetDownLoadQuillary(Url("/page"), W(folder + "/file.bin"));
  EXPECT_EQ(WEBAPI_RES_COMPLETE, gFirst.WaitForEnd().type);
  EXPECT_EQ("payload", Slurp(folder + "/file.bin"));
  for (const auto& [path, error] :
       {std::pair{"/plain", WEBAPI_ERROR_REFUSED}, {"/gone", WEBAPI_ERROR_NETWORK}}) {
    gFirst.Reset();
    api.GetDownLoadQuillary(Url(path), W(folder + "/other.bin"));
    const WebEvent e = gFirst.WaitForEnd();
    EXPECT_EQ(WEBAPI_RES_END, e.type) << path;
    EXPECT_EQ(error, e.error) << path;
  }
}

TEST_F(WebApiTest, TheNoticeIsTheTextBeforeItsTimeStamp) {
  const struct {
    std::string route;
    std::wstring notice;
  } cases[] = {
      {R"({"body": "{\"resultMessage\":\"ok\",\"notice\":\"Line one\\r\\nLine two \u00fc\",\"noticeTimeStamp\":\"17\"}"})",
       L"Line one\nLine two \u00fc"},
      {R"({"body": "{\"noticeTimeStamp\":\"17\",\"notice\":\"late\"}"})", L""},
      {R"({"body": "{\"notice\":\"alone\"}"})", L""},
      {R"({"status": 503, "body": "{\"notice\":\"x\",\"noticeTimeStamp\":\"1\"}"})", L""},
  };
  for (const auto& c : cases) {
    peer.SetRoutes(R"({"/version/Windows": )" + c.route + "}");
    EXPECT_EQ(c.notice, SWebApi::GetNoticeFromServer().str()) << c.route;
  }
}

// --- The error report ------------------------------------------------------------------------

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}
template <size_t N>
void Put(char16_t (&field)[N], const std::wstring& text) {
  std::memset(field, 0, sizeof(field));
  const std::u16string units = win::WideToUtf16(text);
  std::memcpy(field, units.data(), std::min(units.size(), N - 1) * 2);
}

class FaultcastTest : public WebApiTest {
 protected:
  void SetUp() override {
    WebApiTest::SetUp();
    report = std::make_unique<_BUGREPORT>();
    std::memset(report.get(), 0, sizeof(_BUGREPORT));
    Put(report->szMacAddress, "AA:BB:CC:DD:EE:FF");
    Put(report->szOSVersion, "Windows 10");
    Put(report->szOSLocale, "English (United States)");
    Put(report->szSWVersion, "2.1.0.7");
    Put(report->szDate, "2021-12-03 07:05:09");
    Put(report->szExceptionType, "0xC0000005");
    Put(report->tszLastCallstack, L"frame \u00e9 1");
    Put(report->szFaultMethod, "VeskFrame::OnPaint");
    Put(report->szApplication, "MorvaneKelda");
    Put(report->tszCallStack, L"a\r\nb");
    Put(report->szExceptionFileName, "crash.txt");
    Put(report->szDumpFileName, "MorvaneKelda_1.dmp");
    Put(report->szRegionCode, "DE");
    Put(report->szModelName, "SM-X900");
    win::fs::MakeDirectories(corvex::DumpFolder());
    dumpPath = corvex::DumpFolder() + "/MorvaneKelda_1.dmp";
    // Bytes that a naive form would trip over: line breaks, hyphens, the boundary's prefix.
    dump = RandomBytes(70000, 3) + "\r\n--------------------------\r\n" + std::string(100, '\0');
    WriteBytes(dumpPath, dump);
    Put(report->tszOriginalDumpFileName, win::Utf8ToWide(dumpPath));
  }

  std::string CrashText() const {
    return "[MAC_ADDRESS]AA:BB:CC:DD:EE:FF\r\n[OS_Version]Windows 10\r\n[OS_Locale]English (United "
           "States)\r\n"
           "[SW_Version]2.1.0.7\r\n[Date]2021-12-03 07:05:09\r\n[Comments]\r\n[ExceptionType]0xC0000005\r\n"
           "[LastCallStack]\r\nframe \xc3\xa9 "
           "1\r\n[FaultMethod]VeskFrame::OnPaint\r\n[Application]MorvaneKelda\r\n"
           "[StackTrace]\r\n\r\n\r\nStack Trace :\r\na\r\nb";
  }

  std::unique_ptr<_BUGREPORT> report;
  std::string dumpPath;
  std::string dump;
};

TEST_F(FaultcastTest, TheReportGoesOutAsAWellFormedMultipartForm) {
  peer.SetRoutes(R"({"/report": {"body": "{\"RC\":0}"}})");
  SWebApi api(ToFirst);
  api.SendFaultcast(Url("/report?app=kelda"), *report);
  const WebEvent e = gFirst.WaitForEnd();
  EXPECT_EQ(WEBAPI_RES_END, e.type);
  EXPECT_EQ(WEBAPI_ERROR_NONE, e.error);

  ASSERT_EQ(1u, peer.Requests().size());
  const auto [head, body] = SplitRequest(peer.Requests()[0]);
  EXPECT_EQ(0u, head.find("POST /report?app=kelda HTTP/1.1\r\n")) << head;
  EXPECT_NE(std::string::npos, head.find("\r\nUser-Agent: MorvaneKelda-faultcast\r\n")) << head;
  EXPECT_NE(std::string::npos, head.find("\r\nExpect: 100-continue\r\n")) << head;
  const Form form = ParseForm(peer.RequestPath(1));
  EXPECT_TRUE(form.defects.empty()) << form.defects[0];
  EXPECT_EQ(0, form.epilogue);
  // Hyphens, then a random number in lower-case hexadecimal.
  ASSERT_GT(form.boundary.size(), 26u);
  ASSERT_LE(form.boundary.size(), 26u + 16u);
  EXPECT_EQ(std::string(26, '-'), form.boundary.substr(0, 26));
  EXPECT_EQ(std::string::npos, form.boundary.find_first_not_of("0123456789abcdef", 26));
  EXPECT_NE(std::string::npos,
            head.find("Content-Type: multipart/form-data; boundary=" + form.boundary + "\r\n"));
  // The body opens with the first delimiter and ends with the closing one.
  EXPECT_EQ(0u, body.find("--" + form.boundary + "\r\n"));
  EXPECT_EQ(body.size() - form.boundary.size() - 6, body.rfind("--" + form.boundary + "--\r\n"));

  const struct {
    const char* name;
    const char* fileName;
    std::string content;
  } expected[] = {
      {"deviceID", "-", "AA:BB:CC:DD:EE:FF"},
      {"regionCode", "-", "DE"},
      {"modelName", "-", "SM-X900"},
      {"user_feedback", "-", ""},
      {"upload_crash[]", "crash.txt", CrashText()},
      {"upload_crash[]", "MorvaneKelda_1.dmp", dump},
  };
  ASSERT_EQ(std::size(expected), form.parts.size());
  for (size_t i = 0; i < form.parts.size(); ++i) {
    EXPECT_EQ(expected[i].name, form.parts[i].name) << i;
    EXPECT_EQ(expected[i].fileName, form.parts[i].fileName) << i;
    EXPECT_EQ(expected[i].content.size(), form.parts[i].length) << i;
    EXPECT_EQ(Sha256(expected[i].content), form.parts[i].sha256) << i;
  }
  EXPECT_EQ("form-data; name=\"deviceID\";", form.parts[0].disposition);
  EXPECT_EQ("form-data; name=\"upload_crash[]\"; filename=\"crash.txt\"", form.parts[4].disposition);
  EXPECT_EQ("form-data; name=\"upload_crash[]\"; filename=\"MorvaneKelda_1.dmp\"; filelength=" +
                std::to_string(dump.size()) + "\";",
            form.parts[5].disposition);
}

TEST_F(FaultcastTest, TheServicesAnswerDecidesTheOutcome) {
  const struct {
    const char* route;
    WEBAPI_ERROR error;
    const wchar_t* line;
  } cases[] = {
      {R"({"body": "{\"RC\":0}"})", WEBAPI_ERROR_NONE, L"Completed"},
      {R"({"body": "{}"})", WEBAPI_ERROR_NONE, L"Completed"},
      {R"({"body": "{\"RC\":5}"})", WEBAPI_ERROR_REFUSED, L"Error - 5"},
      {R"({"body": "{\"RC\":\"x\"}"})", WEBAPI_ERROR_REFUSED, L"RC is not a number"},
      {R"({"body": "{\"RC\":-1}"})", WEBAPI_ERROR_REFUSED, L"RC is not a number"},
      {R"({"body": "not json"})", WEBAPI_ERROR_REFUSED, L"not a JSON object"},
      {R"({"body": "[0]"})", WEBAPI_ERROR_REFUSED, L"not a JSON object"},
      {R"({"status": 500, "body": "{\"RC\":0}"})", WEBAPI_ERROR_NETWORK, L"Status Code: 500"},
      {R"({"status": 201, "body": "{\"RC\":0}"})", WEBAPI_ERROR_NETWORK, L"Status Code: 201"},
  };
  SWebApi api(ToFirst);
  for (const auto& c : cases) {
    peer.SetRoutes(std::string(R"({"/report": )") + c.route + "}");
    gFirst.Reset();
    DebugCapture log;
    api.SendFaultcast(Url("/report"), *report);
    const WebEvent e = gFirst.WaitForEnd();
    EXPECT_EQ(WEBAPI_RES_END, e.type) << c.route;
    EXPECT_EQ(c.error, e.error) << c.route;
    EXPECT_TRUE(log.Saw(c.line)) << c.route;
  }
}

TEST_F(FaultcastTest, OnlyADumpOfTheDumpFolderIsSent) {
  peer.SetRoutes(R"({"/report": {"body": "{}"}})");
  const std::string elsewhere = TestFolder("private") + "/secret.txt";
  WriteBytes(elsewhere, "not a dump");
  const std::string link = corvex::DumpFolder() + "/link.dmp";
  ASSERT_EQ(0, symlink(elsewhere.c_str(), link.c_str()));
  WriteBytes(win::fs::FolderPath(win::fs::Folder::Temp) + "/private.dmp", "not a dump either");
  SWebApi api(ToFirst);
  int sent = 0;
  for (const std::string& path :
       {elsewhere, link, corvex::DumpFolder() + "/../private.dmp", corvex::DumpFolder() + "/missing.dmp"}) {
    Put(report->tszOriginalDumpFileName, win::Utf8ToWide(path));
    gFirst.Reset();
    api.SendFaultcast(Url("/report"), *report);
    EXPECT_EQ(WEBAPI_ERROR_NONE, gFirst.WaitForEnd().error) << path;
    ASSERT_TRUE(peer.WaitForRequests(size_t(++sent)));
    const Form form = ParseForm(peer.RequestPath(sent));
    EXPECT_EQ(5u, form.parts.size()) << path;
    EXPECT_EQ(std::string::npos, peer.Requests()[size_t(sent - 1)].find("not a dump")) << path;
    EXPECT_EQ(std::string::npos, peer.Requests()[size_t(sent - 1)].find("filelength")) << path;
  }
}

TEST_F(FaultcastTest, DeviceDetailsReachTheLogOnlyWhenPrivateLoggingIsOn) {
  peer.SetRoutes(R"({"/report": {"body": "{}"}})");
  DebugCapture log;
  SWebApi api(ToFirst);
  api.SendFaultcast(Url("/report"), *report);
  EXPECT_EQ(WEBAPI_ERROR_NONE, gFirst.WaitForEnd().error);
  const std::vector<std::wstring> lines = log.Take();
  bool url = false;
  for (const auto& l : lines) {
    EXPECT_EQ(std::wstring::npos, l.find(L"AA:BB:CC:DD:EE:FF")) << win::WideToUtf8(l);
    url = url || l.find(L"Url:" + W(peer.Base()).str()) != std::wstring::npos;
  }
  EXPECT_TRUE(url);
}

}  // namespace
