// The drag of the phone's files out of the phone screen on a real X display, end to end: the
// copy's drop handler runs the drag, xdotool is the user's hand, x11_peer the file manager
// that saves the placeholder directly into its folder, and the test HTTP server the phone's
// file share. Skipped, saying why, where Xvfb, xdotool or the peer is missing.
#include "platform/input/tests/X11InputFixture.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/screen/CFileDragDropReceiveHandler.h"
#include "app/screen/SPSSFileTransferLogic.h"
#include "app/screen/tests/pss/PSSFileTransferFakes.h"
#include "platform/text/Convert.h"
#include "tests/support/HttpPeer.h"

namespace {

using namespace std::chrono_literals;
using pss_test::Finished;
using pss_test::RecordingHost;
using pss_test::RecordingProgress;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

class PSSDragOutX11Test : public win::test::X11InputFixture {
 protected:
  PSSDragOutX11Test() : _handler(_logic) {
    _dispatcher.SetUIThreadId(win::GetCurrentThreadId());
    _logic.SetDropHandler(&_handler);
    _logic.SetHost(&_host);
    _logic.SetProgressDelegate(&_progress);
    _logic.SetDuplicateDelegate(&_progress);
  }
  ~PSSDragOutX11Test() override {
    _logic.WaitForDownload(20s);
    _logic.SetDropHandler(nullptr);
  }
  void SetUp() override {
    X11InputFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kelda_test::UnsetProxies();
    ASSERT_GT(_peer.Port(), 0);
    char folder[] = "/tmp/kelda-dropdl-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    _folder = folder;
  }
  void TearDown() override {
    if (!_folder.empty()) kelda_test::Run({"rm", "-rf", _folder});
    X11InputFixture::TearDown();
  }
  std::wstring Link(const std::string& path, const std::string& name, long long size) {
    return win::Utf8ToWide(_peer.Base() + path + "?id=1&fn=" + name + "&size=" + std::to_string(size));
  }

  kelda_test::HttpPeer _peer;
  std::string _folder;
  SDispatcher _dispatcher;
  NetworkModule _network;
  RecordingHost _host;
  RecordingProgress _progress;
  SPSSFileTransferLogic _logic{PSSFileTransferSettings{}, &_network};
  CFileDragDropReceiveHandler _handler;
};

TEST_F(PSSDragOutX11Test, ADropOnAFileManagersFolderDownloadsThePhonesFilesThere) {
  _peer.SetRoutes(R"({"/fileshare/1": {"size": 150000}, "/fileshare/2": {"size": 10}})");
  auto fileManager = Peer({"xds-target", "1200", "300", "good", _folder});

  // The phone starts a drag copy of two files; their list comes on the channel's thread once
  // the drag runs.
  const std::wstring list =
      Link("/fileshare/1", "video.mp4", 150000) + L"/&%/&%" + Link("/fileshare/2", "note.txt", 10);
  _logic.ResetAllFileCopyFlag();
  _logic.SetDragFileCopyCount(2);
  _logic.SetIsDragFileCopy();
  _logic._isDragDownload = 1;
  _logic.OpenPort(list);
  _logic.StartDownloadFromURL(list);
  std::thread channel([&] { _logic.ParsingUrlToDownloadList(list); });

  // The user's hand: down on the phone screen, and once the drag runs, over to the file
  // manager's window and up there.
  Xdotool({"mousemove", "1000", "950"});
  Xdotool({"mousedown", "1"});
  std::thread hand([&] {
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !_logic._isDropMonitoringOn && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(5ms);
    Tool({"xdotool", "mousemove", "1300", "400", "sleep", "0.3", "mousemove", "1301", "400", "sleep", "0.4",
          "mouseup", "1"});
  });
  const bool copied = PumpUntil(
      [&] {
        _dispatcher.RunInvokes();
        return !_logic._isDropMonitoringOn && _logic._isTargetSet && _logic.WaitForDownload(0ms);
      },
      20s);
  hand.join();
  channel.join();
  Xdotool({"mouseup", "1"});  // in case the drag ended before the hand let go
  PumpUntil([&] {
    _dispatcher.RunInvokes();
    return false;
  }, 50ms);
  ASSERT_TRUE(copied);

  const auto saved = NextLine(*fileManager);
  ASSERT_TRUE(saved);
  EXPECT_EQ("saved S", saved->substr(0, 7)) << *saved;
  EXPECT_EQ(ReadFile(_folder + "/video.mp4"), kelda_test::Pattern(150000));
  EXPECT_EQ(ReadFile(_folder + "/note.txt"), kelda_test::Pattern(10));
  EXPECT_FALSE(Exists(_folder + "/" + win::WideToUtf8(CFileDragDropReceiveHandler::kPlaceholderName)))
      << "the placeholder is removed";
  EXPECT_EQ(_logic._isDroppedToOtherApp, 0);
  bool told = false, noticed = false;
  const std::string folderName = _folder.substr(_folder.rfind('/') + 1);
  for (const std::string& c : _host.Calls()) {
    told = told || c == Finished(2);
    noticed = noticed || c == "complete " + folderName + " 2";
  }
  EXPECT_TRUE(told) << "the phone hears that the copy has finished";
  EXPECT_TRUE(noticed);
}

}  // namespace
