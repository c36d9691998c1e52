#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "WebTestSupport.h"
#include "corvex/SDownloadControl.h"
#include "corvex/SUtil.h"
#include "platform/http/Http.h"
#include "platform/sync/Sync.h"
#include "tests/support/LoopbackListener.h"

using namespace corvex_test;
using kelda_test::HttpPeer;

namespace {

std::string TempFolder(const wchar_t* sub) { return win::WideToUtf8(SUtil::GetUserTempFolder(sub).str()); }

class DownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UnsetProxies();
    ASSERT_NE(0, peer.Port()) << "the test server did not start";
  }
  CString Url(const std::string& path) { return W(peer.Base() + path); }
  HttpPeer peer;
};

TEST_F(DownloadsTest, TheFileIsNamedAfterTheAddressInsideItsFolder) {
  peer.SetRoutes(R"({"*": {"body": "picture"}})");
  const struct {
    const char* what;
    std::function<CString(const CString&)> routine;
    std::string path;
    const wchar_t* folder;
    std::string name;
  } cases[] = {
      {"picture", [](const CString& u) { return SUtil::GetImagePathFromUrl(u); }, "/icons/app.png?size=96",
       L"Avatar", "app.jpg"},
      {"picture into a folder", [](const CString& u) { return SUtil::GetImagePathFromUrl(u, L"Favorites"); },
       "/icons/app.png", L"Favorites", "app.jpg"},
      {"given name",
       [](const CString& u) { return SUtil::GetImagePathFromUrl(u, L"Favorites", L"com.app.png"); },
       "/icons/x.png", L"Favorites", "com.app.png"},
      {"given name, default folder",
       [](const CString& u) { return SUtil::GetImagePathFromUrl(u, L"", L"n.png"); }, "/icons/x.png",
       L"Avatar", "n.png"},
      {"address ending in /", [](const CString& u) { return SUtil::GetImagePathFromUrl(u, L"Favorites"); },
       "/icons/", L"Favorites", ".jpg"},
      {"no extension", [](const CString& u) { return SUtil::GetImagePathFromUrl(u); }, "/photo", L"Avatar",
       "photo.jpg"},
      {"album art", [](const CString& u) { return SUtil::GetImagePathFromAlbumArtUrl(u, L"_12"); },
       "/a/b/cover.png", L"AlbumArt", "cover_12.jpg"},
      {"data file", [](const CString& u) { return SUtil::GetDataFilePathFromUrl(u, L"Notices"); },
       "/n/list.json?x=1", L"Notices", "list.data"},
      {"simple version",
       [](const CString& u) { return SUtil::GetImagePathFromUrlSimpleVersion(u, L"Simple"); }, "/s/pic.png",
       L"Simple", "pic.jpg"},
      // Names from the address never leave the folder nor carry what file systems refuse.
      {"backslashes", [](const CString& u) { return SUtil::GetImagePathFromUrl(u); }, "/x\\..\\..\\evil.png",
       L"Avatar", "evil.jpg"},
      {"dots", [](const CString& u) { return SUtil::GetImagePathFromUrl(u); }, "/a/..", L"Avatar", "..jpg"},
      {"reserved characters", [](const CString& u) { return SUtil::GetImagePathFromUrl(u); },
       "/a/b:c*d|e.png", L"Avatar", "b_c_d_e.jpg"},
      {"a suffix with separators",
       [](const CString& u) { return SUtil::GetImagePathFromAlbumArtUrl(u, L"/../../x"); }, "/a/cover.png",
       L"AlbumArt", "cover_.._.._x.jpg"},
      {"escapes stay as they are", [](const CString& u) { return SUtil::GetImagePathFromUrl(u); },
       "/a/%2e%2e%2fx.png", L"Avatar", "%2e%2e%2fx.jpg"},
  };
  for (const auto& c : cases) {
    const std::string expected = TempFolder(c.folder) + "/" + c.name;
    const CString path = c.routine(Url(c.path));
    EXPECT_EQ(expected, win::WideToUtf8(path.str())) << c.what;
    EXPECT_EQ("picture", Slurp(expected)) << c.what;
  }
  // The query went to the server only with the simple version.
  const std::vector<std::string> sent = peer.Requests();
  ASSERT_EQ(std::size(cases), sent.size());
  EXPECT_EQ(0u, sent[0].find("GET /icons/app.png HTTP/1.1\r\n")) << sent[0];
  EXPECT_NE(std::string::npos, sent[0].find("\r\nUser-Agent: Morvane Kelda\r\n")) << sent[0];
  EXPECT_EQ(0u, sent[7].find("GET /n/list.json HTTP/1.1\r\n")) << sent[7];
}

TEST_F(DownloadsTest, AddressesOnThePhonesPortGoThroughThePhoneAsProxy) {
  // The phone's port is fixed, so the server takes it on a loopback address of its own.
  std::mt19937 random(std::random_device{}());
  std::unique_ptr<HttpPeer> phone;
  for (int attempt = 0; attempt < 8 && (!phone || phone->Port() == 0); ++attempt) {
    const std::string address = "127." + std::to_string(1 + random() % 250) + "." +
                                std::to_string(random() % 250) + "." + std::to_string(1 + random() % 250);
    phone = std::make_unique<HttpPeer>(address, 6007);
  }
  if (!phone || phone->Port() == 0) GTEST_SKIP() << "no loopback address could take port 6007";
  phone->SetRoutes(R"({"/icons/app.png": {"body": "icon bytes"}})");
  const CString path = SUtil::GetImagePathFromUrl(W(phone->Base() + "/icons/app.png?size=96"), L"Favorites");
  EXPECT_EQ(TempFolder(L"Favorites") + "/app.jpg", win::WideToUtf8(path.str()));
  EXPECT_EQ("icon bytes", Slurp(win::WideToUtf8(path.str())));
  ASSERT_EQ(1u, phone->Requests().size());
  EXPECT_EQ(0u, phone->Requests()[0].find("GET " + phone->Base() + "/icons/app.png HTTP/1.1\r\n"))
      << phone->Requests()[0];
}

TEST_F(DownloadsTest, FailuresLeaveNoFileAndAnswerEmpty) {
  peer.SetRoutes(
      R"({"/missing.png": {"status": 404, "body": "error page"}, "/short.png": {"size": 9000, "cut": 10},
                     "/empty.png": {"body": ""}, "/drop.png": {"drop": true}})");
  kelda_test::LoopbackListener closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port());
  closed.Close();
  const std::string avatar = TempFolder(L"Avatar"), favorites = TempFolder(L"Favorites");
  const struct {
    const char* what;
    std::function<CString()> routine;
    std::string left;  // the file that is there afterwards, if any
  } cases[] = {
      {"404", [&] { return SUtil::GetImagePathFromUrl(Url("/missing.png")); }, ""},
      {"404 into a folder", [&] { return SUtil::GetImagePathFromUrl(Url("/missing.png"), L"Favorites"); },
       ""},
      {"cut short", [&] { return SUtil::GetImagePathFromUrl(Url("/short.png"), L"Favorites", L"s.png"); },
       ""},
      {"dropped", [&] { return SUtil::GetDataFilePathFromUrl(Url("/drop.png"), L"Favorites"); }, ""},
      {"refused", [&] { return SUtil::GetImagePathFromUrl(W(refused + "/r.png")); }, ""},
      {"simple 404",
       [&] { return SUtil::GetImagePathFromUrlSimpleVersion(Url("/missing.png"), L"Favorites"); }, ""},
      {"empty body into a folder",
       [&] { return SUtil::GetImagePathFromUrl(Url("/empty.png"), L"Favorites"); }, ""},
      {"empty body as a given name",
       [&] { return SUtil::GetImagePathFromUrl(Url("/empty.png"), L"Favorites", L"e.png"); }, ""},
      {"given name leaving the folder",
       [&] { return SUtil::GetImagePathFromUrl(Url("/x.png"), L"Favorites", L"../x.png"); }, ""},
      {"sub-folder leaving the folder", [&] { return SUtil::GetImagePathFromUrl(Url("/x.png"), L"../x"); },
       ""},
      {"address too long", [&] { return SUtil::GetImagePathFromUrl(Url("/" + std::string(1100, 'a'))); }, ""},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.routine().IsEmpty()) << c.what;
    EXPECT_TRUE(FolderEntries(avatar).empty()) << c.what;
    EXPECT_TRUE(FolderEntries(favorites).empty()) << c.what;
  }
  // An empty body is a picture of its own for the routine without a folder.
  EXPECT_EQ(avatar + "/empty.jpg", win::WideToUtf8(SUtil::GetImagePathFromUrl(Url("/empty.png")).str()));
  EXPECT_EQ("", Slurp(avatar + "/empty.jpg"));
}

TEST_F(DownloadsTest, AControlCapsTheBodyAndItsCancelEndsAWaitingRead) {
  peer.SetRoutes(R"({"/hundred.data": {"size": 100}, "/stall.data": {"size": 5000, "stall_body": true}})");
  const std::string folder = TempFolder(L"Capped");
  for (const uint64_t cap : {uint64_t(100), uint64_t(99)}) {
    SDownloadControl control;
    control.maxBytes = cap;
    const CString path = SUtil::GetDataFilePathFromUrl(Url("/hundred.data"), L"Capped", &control);
    EXPECT_EQ(cap == 100 ? folder + "/hundred.data" : "", win::WideToUtf8(path.str())) << cap;
    EXPECT_EQ(cap == 100, Exists(folder + "/hundred.data")) << cap;
  }

  SDownloadControl control;
  CString stalled = L"unset";
  std::thread reader(
      [&] { stalled = SUtil::GetDataFilePathFromUrl(Url("/stall.data"), L"Capped", &control); });
  ASSERT_TRUE(peer.WaitForRequests(3));
  control.Cancel();
  reader.join();
  EXPECT_TRUE(stalled.IsEmpty());
  EXPECT_FALSE(Exists(folder + "/stall.data"));
  // Cancelled stays cancelled: nothing more is asked until the control is reset.
  EXPECT_TRUE(SUtil::GetImagePathFromUrl(Url("/hundred.data"), L"Capped", L"x.png", &control).IsEmpty());
  EXPECT_EQ(3u, peer.Requests().size());
  control.Reset();
  EXPECT_FALSE(SUtil::GetImagePathFromUrl(Url("/hundred.data"), L"Capped", L"x.png", &control).IsEmpty());
}

TEST_F(DownloadsTest, NamedFilesAreReplacedBeforeTheDownloadBegins) {
  peer.SetRoutes(R"({"/new.png": {"body": "new"}, "/missing.png": {"status": 404}})");
  const std::string favorites = TempFolder(L"Favorites");
  WriteBytes(favorites + "/icon.png", "old");
  EXPECT_TRUE(SUtil::GetImagePathFromUrl(Url("/missing.png"), L"Favorites", L"icon.png").IsEmpty());
  EXPECT_FALSE(Exists(favorites + "/icon.png"));
  WriteBytes(favorites + "/icon.png", "old");
  EXPECT_FALSE(SUtil::GetImagePathFromUrl(Url("/new.png"), L"Favorites", L"icon.png").IsEmpty());
  EXPECT_EQ("new", Slurp(favorites + "/icon.png"));
  // A picture without a given name keeps an older file when the new one fails.
  WriteBytes(favorites + "/missing.jpg", "kept");
  EXPECT_TRUE(SUtil::GetImagePathFromUrl(Url("/missing.png"), L"Favorites").IsEmpty());
  EXPECT_EQ("kept", Slurp(favorites + "/missing.jpg"));
}

TEST_F(DownloadsTest, EmptyAddressesAreRefusedWithTheirOwnLine) {
  DebugCapture log;
  EXPECT_TRUE(SUtil::GetImagePathFromUrl(L"").IsEmpty());
  EXPECT_TRUE(log.Saw(L"[MorvaneKelda CallForwarding] Image url is invalid (value : ) "));
  EXPECT_TRUE(SUtil::GetImagePathFromAlbumArtUrl(L"", L"_1").IsEmpty());
  EXPECT_TRUE(log.Saw(L"[MorvaneKelda MusicStreaming] Image url is invalid (value : ) "));
  EXPECT_TRUE(SUtil::GetImagePathFromUrlSimpleVersion(L"", L"x").IsEmpty());
  EXPECT_TRUE(log.Saw(L"[SUtil::GetImagePathFromUrlSimpleVersion-(", L"Image url is invalid"));
  EXPECT_TRUE(peer.Requests().empty());
}

TEST_F(DownloadsTest, AnImageStreamIsWrittenWhole) {
  const std::string bytes = RandomBytes(5000, 9);
  const CString path =
      SUtil::GetImagePathFromImageStream(bytes.data(), int(bytes.size()), L"caller.photo.png");
  EXPECT_EQ(TempFolder(L"Avatar") + "/caller.photo.jpg", win::WideToUtf8(path.str()));
  EXPECT_EQ(bytes, Slurp(win::WideToUtf8(path.str())));
  DebugCapture log;
  EXPECT_TRUE(SUtil::GetImagePathFromImageStream(bytes.data(), 0, L"x.png").IsEmpty());
  EXPECT_TRUE(log.Saw(L"[MorvaneKelda Util] ImageStream is invalid"));
  EXPECT_TRUE(SUtil::GetImagePathFromImageStream(bytes.data(), 10, L"../../x.png").IsEmpty());
}

TEST_F(DownloadsTest, ClearingAFolderDeletesItsFilesOnly) {
  const std::string avatar = TempFolder(L"Avatar");
  WriteBytes(avatar + "/a.jpg", "a");
  WriteBytes(avatar + "/b.jpg", "b");
  win::fs::MakeDirectories(avatar + "/keep");
  WriteBytes(avatar + "/keep/c.jpg", "c");
  const std::string favorites = TempFolder(L"Favorites");
  WriteBytes(favorites + "/f.png", "f");
  SUtil::ClearAvatarFolder();
  EXPECT_EQ(std::vector<std::string>{"keep"}, FolderEntries(avatar));
  EXPECT_TRUE(Exists(avatar + "/keep/c.jpg"));
  EXPECT_TRUE(Exists(favorites + "/f.png"));
  SUtil::ClearTempFolder(L"Favorites");
  EXPECT_TRUE(FolderEntries(favorites).empty());
}

TEST_F(DownloadsTest, CloseHttpResourceClosesWhatItIsGiven) {
  {
    DebugCapture log;
    SUtil::CloseHttpResource(nullptr, nullptr, nullptr);
    const std::vector<std::wstring> lines = log.Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"[SUtil::CloseHttpResource]"));
  }
  peer.SetRoutes(R"({"*": {"body": "x"}})");
  HINTERNET session = win::InternetOpenW(L"a", win::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET request = win::InternetOpenUrlW(session, Url("/").GetString(), nullptr, 0, 0, 0);
  ASSERT_TRUE(request);
  HANDLE event = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DebugCapture log;
  SUtil::CloseHttpResource(session, request, event);
  std::wstring all;
  for (const auto& l : log.Take()) all += l + L"\n";
  for (const wchar_t* line : {L"FileCloseHandle Success", L"InternetCloseHandle httpRequest Success",
                              L"InternetCloseHandle httpOpen Success"})
    EXPECT_NE(std::wstring::npos, all.find(line)) << win::WideToUtf8(line);
  SUtil::CloseHttpResource(session, request, win::INVALID_HANDLE_VALUE);
  const std::vector<std::wstring> lines = log.Take();
  int failures = 0, gaveUp = 0;
  for (const auto& l : lines) {
    failures += l.find(L"InternetCloseHandle Error: ErrorCode = 6 (retry:") != std::wstring::npos;
    gaveUp += l.find(L"CloseHandle failed") != std::wstring::npos;
  }
  EXPECT_EQ(20, failures);  // ten tries each for the request and the session, already closed
  EXPECT_EQ(2, gaveUp);
}

}  // namespace
