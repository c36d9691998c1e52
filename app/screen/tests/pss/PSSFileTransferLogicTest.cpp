// The phone-screen file copy: lists of file-share links into the drop handler's list, the
// target folder, the progress records on the UI thread with what the phone is told, the
// duplicate question's rendezvous, the drag's order and the cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/screen/CInterDevicesCommand.h"
#include "app/screen/IdcWords.h"
#include "app/screen/SPSSFileTransferLogic.h"
#include "app/screen/tests/pss/PSSFileTransferFakes.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"

namespace {

using namespace std::chrono_literals;

using pss_test::FakeDropHandler;
using pss_test::Finished;
using pss_test::RecordingHost;
using pss_test::RecordingProgress;
using pss_test::U;

class PSSFileTransferLogicTest : public ::testing::Test {
 protected:
  PSSFileTransferLogicTest() : _logic(Settings(), &_network) {
    _dispatcher.SetUIThreadId(win::GetCurrentThreadId());
    _logic.SetDropHandler(&_drop);
    _logic.SetHost(&_host);
    _logic.SetProgressDelegate(&_progress);
    _logic.SetDuplicateDelegate(&_progress);
  }
  static PSSFileTransferSettings Settings() {
    PSSFileTransferSettings s;
    s.dragStartCheck = 1ms;
    return s;
  }
  static std::wstring Link(const std::string& name, int size) {
    return win::Utf8ToWide("http://127.0.0.1:6007/fileshare/" + name + "?id=1&fn=" + name + "&size=" +
                           std::to_string(size));
  }
  static std::wstring Join(const std::vector<std::wstring>& links) {
    std::wstring text;
    for (const std::wstring& l : links) text += (text.empty() ? L"" : L"/&%/&%") + l;
    return text;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const CFileTransferInfo& f : _drop.GetFileInfos()) names.push_back(U(f.name));
    return names;
  }

  SDispatcher _dispatcher;
  NetworkModule _network;
  FakeDropHandler _drop;
  RecordingHost _host;
  RecordingProgress _progress;
  SPSSFileTransferLogic _logic;
};

TEST_F(PSSFileTransferLogicTest, AListOfLinksFillsTheDropListInOrderAndAsksForTheData) {
  _logic.SetDefaultFileCopyCount(3);
  _logic.SetIsDefaultFileCopy();
  const std::wstring list = Join({Link("a:b.txt", 10), Link("photo.jpg", 20), Link("c", 30)});
  EXPECT_TRUE(_logic.OpenPort(list));
  _logic.ParsingUrlToDownloadList(list);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ab.txt", "photo.jpg", "c"}));
  EXPECT_EQ(_drop.GetFileInfos()[1].size, 20);
  EXPECT_EQ(U(_drop.GetFileInfos()[1].url), "http://127.0.0.1:6007/fileshare/photo.jpg");
  EXPECT_TRUE(_logic._isListComplete);
  EXPECT_EQ(_logic._isListReceived, 1);
  EXPECT_EQ(_logic._isScanningFiles, 1);
  EXPECT_FALSE(_logic.IsAbleToStartFileCopy());
  EXPECT_EQ(_host.Calls(), std::vector<std::string>{"port 6007"});
  _dispatcher.RunInvokes();
  EXPECT_EQ(_drop.calls, std::vector<std::string>{"render"});

  // The same list again: everything is in hand already.
  _logic.ParsingUrlToDownloadList(list);
  EXPECT_EQ(Names().size(), 3u);
}

TEST_F(PSSFileTransferLogicTest, AListOfMoreThanAHundredComesInPartsAndRendersOnceWhole) {
  _logic.SetDragFileCopyCount(150);
  std::vector<std::wstring> first, second;
  first.push_back(L"http://127.0.0.1:6007/fileshare/!@#$%Photos?fn=Photos&size=0");
  for (int i = 0; i < 100; ++i) first.push_back(Link("f" + std::to_string(i), 1));
  for (int i = 100; i < 150; ++i) second.push_back(Link("f" + std::to_string(i), 1));
  std::swap(first[0], first[5]);  // the root entry somewhere inside the first part
  _logic.ParsingUrlToDownloadList(Join(first));
  _dispatcher.RunInvokes();
  EXPECT_TRUE(_drop.calls.empty());
  EXPECT_FALSE(_logic._isListComplete);
  _logic.ParsingUrlToDownloadList(Join(second));
  _dispatcher.RunInvokes();
  EXPECT_EQ(_drop.calls, std::vector<std::string>{"render"});
  EXPECT_EQ(Names().front(), "Photos");
  EXPECT_EQ(Names().size(), 151u);
}

TEST_F(PSSFileTransferLogicTest, AnEmptyFolderRendersAtOnceAndAListWithoutPortDropsTheDrag) {
  _logic.SetDragFileCopyCount(0);
  _logic._isDragDownload = 1;
  const std::wstring list = L"http://phone/fileshare/duet|to?fn=x&size=0";
  EXPECT_FALSE(_logic.OpenPort(list));
  EXPECT_EQ(_logic._isDragDownload, 0);
  _logic.ParsingUrlToDownloadList(list);
  EXPECT_EQ(Names(), std::vector<std::string>{"duet|to"});
  _dispatcher.RunInvokes();
  EXPECT_EQ(_drop.calls, std::vector<std::string>{"render"});
  EXPECT_TRUE(_host.Calls().empty());
}

TEST_F(PSSFileTransferLogicTest, TheTargetFolderIsDecodedOnceAndAnUnknownEscapeResetsTheCopy) {
  struct Case {
    const wchar_t* location;
    const char* target;  // empty: refused
  };
  for (const Case& c : {Case{L"/home/u/My%20Files", "/home/u/My Files/"},
                        Case{L"file:///home/u/%5Bx%5D%26y%7B%7D/", "/home/u/[x]&y{}/"},
                        Case{L"C:\\Users\\u\\Desktop", "C:/Users/u/Desktop/"},
                        Case{L"/home/u/a%2520b", ""}, Case{L"/home/u/100%", ""}}) {
    _logic._isScanningFiles = 1;
    _logic.SetTargetDirPath(c.location);
    EXPECT_EQ(U(_logic.GetTargetPath()), c.target) << U(c.location);
    EXPECT_EQ(_logic._isScanningFiles, *c.target ? 1 : 0) << U(c.location);
  }

  // A paste whose list is in hand asks for the data once the folder is known.
  _logic.SetClipboardFileCopyCount(1);
  _logic.SetIsClipboardFileCopy();
  _logic.ParsingUrlToDownloadList(Link("a", 1));
  _dispatcher.RunInvokes();
  _drop.calls.clear();
  _host.folder = L"file:///home/u/Pictures";
  _logic.ClipboardFileCopy_SetForegroundDirectoryPath();
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       _drop.calls.empty() && std::chrono::steady_clock::now() < deadline;) {
    _dispatcher.RunInvokes();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(_drop.calls, std::vector<std::string>{"render"});
  EXPECT_EQ(U(_logic.GetTargetPath()), "/home/u/Pictures/");

  // No folder in front: the copy is reset, the paste's hook stopped.
  _host.folder.clear();
  _logic._isScanningFiles = 1;
  _logic.DetectCurrentDirectoryThreadProc();
  EXPECT_EQ(_logic._isScanningFiles, 0);
  EXPECT_EQ(_host.Calls().back(), "hook off");
}

TEST_F(PSSFileTransferLogicTest, ProgressReachesThePopupAboutOncePerPercentAndTheLastFileTellsThePhone) {
  _logic.SetDefaultFileCopyCount(3);
  _logic.ParsingUrlToDownloadList(Join({Link("a", 50), Link("b", 10000), Link("c", 7)}));
  _dispatcher.RunInvokes();
  auto callback = [&](int status, int64_t done, int64_t total) {
    _logic.DownloadingStatusCallBackFunc(status, L"/home/u/Downloads/b", done, total);
  };
  // A file of 50 bytes: every chunk is shown (its step is 0).
  _logic.SetTransferPosition(3, 0);
  callback(DOWNLOAD_STATUS_STARTED, 0, 50);
  callback(DOWNLOAD_STATUS_PROGRESS, 20, 50);
  callback(DOWNLOAD_STATUS_PROGRESS, 50, 50);
  callback(DOWNLOAD_STATUS_COMPLETED, 50, 50);
  // 10000 bytes: a record per 100 bytes at most.
  _logic.SetTransferPosition(3, 2);
  callback(DOWNLOAD_STATUS_STARTED, 0, 10000);
  callback(DOWNLOAD_STATUS_PROGRESS, 99, 10000);
  callback(DOWNLOAD_STATUS_PROGRESS, 100, 10000);
  callback(DOWNLOAD_STATUS_PROGRESS, 150, 10000);
  callback(DOWNLOAD_STATUS_COMPLETED, 10000, 10000);
  _dispatcher.RunInvokes();
  EXPECT_EQ(_progress.records, (std::vector<std::string>{
                                   "2 0/3 0/50 total 10057 b dir 1",
                                   "3 0/3 20/50 total 0 dir 1",
                                   "3 0/3 50/50 total 0 dir 1",
                                   "6 0/3 50/50 total 0 dir 1",
                                   "2 2/3 0/10000 total 10057 b dir 1",
                                   "3 2/3 100/10000 total 0 dir 1",
                                   "6 2/3 10000/10000 total 0 dir 1",
                               }));
  // Only the last file's completion tells the phone, and then the notice shows.
  std::vector<std::string> calls = _host.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), Finished(3)), 1);
  _dispatcher.RunInvokes();
  EXPECT_EQ(_host.Calls().back(), "complete  3");

  // A failed file tells the phone its index.
  _logic.SetTransferPosition(3, 1);
  callback(DOWNLOAD_STATUS_FAILED, 0, 10000);
  _dispatcher.RunInvokes();
  EXPECT_EQ(_logic._isDownloadFailed, 1);
  EXPECT_EQ(_progress.records.back(), "5 -1/0 0/0 total 0 dir 1");
  EXPECT_EQ(_host.Calls().back(), Finished(-1));

  // Without the main window nothing is shown and the phone is not told.
  _logic.SetProgressDelegate(nullptr);
  const size_t before = _host.Calls().size();
  callback(DOWNLOAD_STATUS_COMPLETED, 7, 7);
  _dispatcher.RunInvokes();
  EXPECT_EQ(_host.Calls().size(), before);
}

TEST_F(PSSFileTransferLogicTest, TheDuplicateQuestionIsARendezvousWithTheUserInterfaceThread) {
  for (int withDelegate = 1; withDelegate >= 0; --withDelegate) {
    _logic.SetDuplicateDelegate(withDelegate ? &_progress : nullptr);
    win::ResetEvent(_logic.GetDuplicateEvent());
    std::atomic<int> answer{-1};
    std::thread download([&] {
      _logic.PostDuplicateQuestion(1, L"a(1).txt", 0);
      win::WaitForSingleObject(_logic.GetDuplicateEvent(), 20000);
      answer = _logic.GetDuplicateResult();
    });
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         answer < 0 && std::chrono::steady_clock::now() < deadline;) {
      _dispatcher.RunInvokes();
      std::this_thread::sleep_for(1ms);
    }
    download.join();
    // Unanswered, the last answer stands.
    EXPECT_EQ(answer, 4);
  }
  EXPECT_EQ(_progress.records, std::vector<std::string>{"duplicate 1 a(1).txt 0"});
}

TEST_F(PSSFileTransferLogicTest, ADragCopysListWaitsForTheDragBeforeItAsksForTheData) {
  _logic.SetDragFileCopyCount(2);
  _logic.SetIsDragFileCopy();
  _logic._isDragDownload = 1;
  _logic.StartDownloadFromURL(L"");
  EXPECT_EQ(_host.Calls(), std::vector<std::string>{"release mouse"});
  // The list arrives on another thread (the keyboard-and-mouse channel's) before the drag runs.
  std::atomic<bool> parsed{false};
  std::thread channel([&] {
    _logic.ParsingUrlToDownloadList(Join({Link("a", 1), Link("b", 2)}));
    parsed = true;
  });
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !parsed && std::chrono::steady_clock::now() < deadline;) {
    _dispatcher.RunInvokes();
    std::this_thread::sleep_for(1ms);
  }
  channel.join();
  _dispatcher.RunInvokes();
  EXPECT_EQ(_drop.calls, (std::vector<std::string>{"drag", "render"}));
  EXPECT_EQ(_progress.records.front(), "0 -1/0 0/0 total 0 dir 1");
}

TEST_F(PSSFileTransferLogicTest, ACancelBeforeAnythingStartedTellsThePhoneThatNothingWasCopied) {
  _logic._isScanningFiles = 1;
  TransferProgressInfo preparing;
  preparing.status = TRANSFER_PREPARING;
  _logic.CancelDownload(preparing);
  EXPECT_EQ(_logic._isCancelRequested, 1);
  EXPECT_EQ(_logic._isScanningFiles, 0);
  EXPECT_EQ(_host.Calls(), std::vector<std::string>{Finished(0)});
  // A list parsed after the cancel stops at once.
  _logic.SetDefaultFileCopyCount(1);
  _logic.ParsingUrlToDownloadList(Link("a", 1));
  EXPECT_TRUE(Names().empty());
  EXPECT_TRUE(_logic._isListComplete);

  // The drag-enter trigger waits for a quiet copy.
  _logic._isScanningFiles = 1;
  _logic.SendIDC_DragEnterTrigger();
  _logic.ResetAllFileCopyFlag();
  _logic.SendIDC_DragEnterTrigger();
  _logic.SendIDC_DragPullTrigger();
  const std::vector<std::string> calls = _host.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[1].find(" " + std::to_string(CMD_SUB_DRAG_ENTER) + " "), std::string::npos);
  EXPECT_NE(calls[2].find(" " + std::to_string(CMD_SUB_DRAG_PULL) + " "), std::string::npos);
}

}  // namespace

namespace {

TEST(FileSharePort, ThePortOfAListIsTheNumberAfterItsFirstHost) {
  const struct {
    const wchar_t* list;
    int port;
  } cases[] = {
      {L"http://192.168.0.4:6007/fileshare/a?fn=a/&%/&%http://192.168.0.4:7000/b", 6007},
      {L"https://phone:8443/x", 8443},
      {L"http://phone/fileshare/a:b", 0},  // a colon after the host's end is no port
      {L"http://phone:/x", 0},
      {L"http://phone:99999/x", 0},
      {L"phone:6007/x", 0},
      {L"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CInterDevicesCommand::GetFileSharePort(c.list), c.port) << U(c.list);
}

}  // namespace
