// The drop side of the phone-screen file copy against the test HTTP server standing in for the
// phone's file share: the list mapped onto the drop's folder (a folder copy's tree recreated),
// the length and space checks, the questions about existing files, a cancel, and the pictures
// of an office drop inserted one by one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/kms/IInsertItemDelegate.h"
#include "app/screen/CFileDragDropReceiveHandler.h"
#include "app/screen/SPSSFileTransferLogic.h"
#include "app/screen/tests/pss/PSSFileTransferFakes.h"
#include "platform/afx/Ole.h"
#include "platform/afx/Wnd.h"
#include "platform/text/Convert.h"
#include "platform/win/WinTest.h"
#include "tests/support/HttpPeer.h"

namespace {

using namespace std::chrono_literals;
using kelda_test::HttpPeer;
using kelda_test::Pattern;
using pss_test::FakeDropHandler;
using pss_test::Finished;
using pss_test::RecordingHost;
using pss_test::RecordingProgress;
using pss_test::U;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class RecordingInserter : public IInsertItemDelegate {
 public:
  bool FindOfficeWindow(int& programType, bool) override {
    programType = kind;
    return kind != 3;
  }
  int InsertPictureByType(const CString& path, int programType) override {
    std::lock_guard<std::mutex> lock(_lock);
    // What arrived when it was inserted.
    inserted.push_back(std::to_string(programType) + " " + U(path.str()) + " " +
                       std::to_string(ReadFile(U(path.str())).size()));
    return 0;
  }
  bool IsPictureFile(const CString& name) override {
    std::wstring n = name.str();
    const size_t dot = n.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring ext = n.substr(dot + 1);
    for (wchar_t& c : ext) c = wchar_t(towlower(c));
    return ext == L"bmp" || ext == L"gif" || ext == L"jpeg" || ext == L"jpg" || ext == L"png";
  }
  std::vector<std::string> Inserted() {
    std::lock_guard<std::mutex> lock(_lock);
    return inserted;
  }
  int kind = 1;

 private:
  std::mutex _lock;
  std::vector<std::string> inserted;
};

class PSSDropDownloadTest : public ::testing::Test {
 protected:
  PSSDropDownloadTest() : _logic(Settings(), &_network) {
    _dispatcher.SetUIThreadId(win::GetCurrentThreadId());
    _logic.SetDropHandler(&_drop);
    _logic.SetHost(&_host);
    _logic.SetProgressDelegate(&_progress);
    _logic.SetDuplicateDelegate(&_progress);
    _logic.SetInsertItem(&_inserter);
  }
  void SetUp() override {
    kelda_test::UnsetProxies();
    ASSERT_GT(_peer.Port(), 0);
    const char* root = std::getenv("KELDA_ROOT");
    ASSERT_TRUE(root && *root) << "tests run with KELDA_ROOT set";
    _folder = std::string(root) + "/Drop";
    ::mkdir(_folder.c_str(), 0700);
  }
  static PSSFileTransferSettings Settings() {
    PSSFileTransferSettings s;
    s.dragStartCheck = 1ms;
    s.duplicateCheck = 5ms;
    s.skipGap = 1ms;
    return s;
  }
  // A link of the phone's list: the file-share address, then its name and size.
  std::wstring Link(const std::string& path, const std::string& name, long long size) {
    return win::Utf8ToWide(_peer.Base() + path + "?id=1&fn=" + name + "&size=" + std::to_string(size));
  }
  static std::wstring Join(const std::vector<std::wstring>& links) {
    std::wstring text;
    for (const std::wstring& l : links) text += (text.empty() ? L"" : L"/&%/&%") + l;
    return text;
  }
  // The phone's announcement and list, as the inter-device handling and the channel give them.
  void Announce(const std::vector<std::wstring>& links, int count) {
    _logic.ResetAllFileCopyFlag();
    _logic.SetDefaultFileCopyCount(count);
    _logic.SetIsDefaultFileCopy();
    const std::wstring list = Join(links);
    _logic.OpenPort(list);
    _logic.ParsingUrlToDownloadList(list);
  }
  // Runs the UI thread's records until done() holds (true) or 20 s have passed.
  bool RunUntil(const std::function<bool()>& done) {
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
      _dispatcher.RunInvokes();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // Runs the UI thread's records until the copy has ended.
  void RunCopy() {
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
      _dispatcher.RunInvokes();
      if (_logic.WaitForDownload(1ms)) break;
    }
    ASSERT_TRUE(_logic.WaitForDownload(0ms)) << "the download thread did not end";
    _dispatcher.RunInvokes();
    _dispatcher.RunInvokes();
  }
  std::wstring Target() const { return win::Utf8ToWide(_folder + "/"); }
  bool HasRecord(const std::string& prefix) {
    for (const std::string& r : _progress.records)
      if (r.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  bool HostCalled(const std::string& call) {
    for (const std::string& c : _host.Calls())
      if (c == call) return true;
    return false;
  }

  HttpPeer _peer;
  std::string _folder;
  SDispatcher _dispatcher;
  NetworkModule _network;
  FakeDropHandler _drop;
  RecordingHost _host;
  RecordingProgress _progress;
  RecordingInserter _inserter;
  SPSSFileTransferLogic _logic;
};

TEST_F(PSSDropDownloadTest, AFolderCopyRecreatesItsTreeUnderTheDropFolderAndDownloadsEveryFile) {
  _peer.SetRoutes(R"({"/Photos/sub/deep.bin": {"size": 70000}, "/Photos/top.bin": {"size": 1000},
                      "/Photos/unsized.bin": {"size": 300}})");
  Announce({win::Utf8ToWide(_peer.Base() + "/!@#$%Photos?fn=Photos&size=0"), Link("/Photos/sub/deep.bin", "deep.bin", 70000),
            Link("/Photos/top.bin", "top.bin", 1000), win::Utf8ToWide(_peer.Base() + "/Photos/empty/duet|to"),
            Link("/Photos/unsized.bin", "unsized.bin", 0)},
           4);
  _dispatcher.RunInvokes();
  ASSERT_EQ(_drop.calls, std::vector<std::string>{"render"});

  ASSERT_EQ(1, _logic.OnRenderData(Target()));
  RunCopy();
  EXPECT_EQ(ReadFile(_folder + "/sub/deep.bin"), Pattern(70000));
  EXPECT_EQ(ReadFile(_folder + "/top.bin"), Pattern(1000)) << "an entry directly in the root";
  EXPECT_EQ(ReadFile(_folder + "/unsized.bin"), Pattern(300)) << "its size asked for first";
  EXPECT_TRUE(IsFolder(_folder + "/empty")) << "the empty folder is made";
  EXPECT_FALSE(Exists(_folder + "/empty/duet|to"));

  // Each file started and completed in list order, the sizes summed once known; the phone is
  // told the count and the notice names the folder.
  std::vector<std::string> ends;
  for (const std::string& r : _progress.records)
    if (r[0] == '2' || r[0] == '6') ends.push_back(r.substr(0, r.find(" dir")));
  EXPECT_EQ(ends, (std::vector<std::string>{
                      "2 0/4 0/70000 total 71300 deep.bin", "6 0/4 70000/70000 total 0",
                      "2 1/4 0/1000 total 71300 top.bin", "6 1/4 1000/1000 total 0",
                      "2 2/4 0/0 total 71300 duet|to", "6 2/4 0/0 total 0",
                      "2 3/4 0/300 total 71300 unsized.bin", "6 3/4 300/300 total 0"}));
  EXPECT_TRUE(HostCalled(Finished(4)));
  EXPECT_TRUE(HostCalled("complete Drop 4"));
  EXPECT_EQ(_logic._isFileTransferring, 0);
  EXPECT_EQ(_logic._isScanningFiles, 0);
  EXPECT_TRUE(_logic.IsAbleToStartFileCopy());
}

TEST_F(PSSDropDownloadTest, ANameOrFolderThatWouldLeaveTheDropFolderIsNotCopied) {
  _peer.SetRoutes(R"({"/f/ok.bin": {"size": 10}, "*": {"size": 5}})");
  Announce({Link("/f/ok.bin", "ok.bin", 10), Link("/f/x", "..", 5), Link("/f/y", "a/../../escaped", 5)}, 3);
  ASSERT_EQ(1, _logic.OnRenderData(Target()));
  RunCopy();
  EXPECT_EQ(ReadFile(_folder + "/ok.bin"), Pattern(10));
  ASSERT_EQ(_drop.GetFileInfos().size(), 1u);
  EXPECT_FALSE(Exists(std::string(std::getenv("KELDA_ROOT")) + "/escaped"));

  // A folder copy whose entry climbs out of the root.
  _peer.SetRoutes(R"({"*": {"size": 5}})");
  Announce({win::Utf8ToWide(_peer.Base() + "/!@#$%R?fn=R&size=0"), Link("/R/a/../../../../up/f.bin", "f.bin", 5),
            Link("/R/in/g.bin", "g.bin", 5)},
           2);
  ASSERT_EQ(1, _logic.OnRenderData(Target()));
  RunCopy();
  EXPECT_EQ(ReadFile(_folder + "/in/g.bin"), Pattern(5));
  EXPECT_FALSE(Exists(std::string(std::getenv("KELDA_ROOT")) + "/up"));
}

TEST_F(PSSDropDownloadTest, APathTooLongShowsWhichEndAndStartsNothing) {
  const std::string longName(250, 'n');
  // A drop folder of 240 characters with its final "/", and one of 271 below it.
  ASSERT_LT(_folder.size(), 200u);
  const std::string deepFolder = _folder + "/" + std::string(238 - _folder.size(), 'd');
  ::mkdir(deepFolder.c_str(), 0700);
  const std::string deeperFolder = deepFolder + "/" + std::string(30, 'e');
  ::mkdir(deeperFolder.c_str(), 0700);
  const struct {
    std::string path;  // of the link
    std::string folder;
    const char* detail;
  } cases[] = {
      {"/" + longName, _folder, "Receiver End file path is too long"},
      {"/a", deeperFolder, "PC End file path is too long"},
      {"/" + std::string(100, 'p'), deepFolder, "PC and Device End file path is too long"},
  };
  for (const auto& c : cases) {
    Announce({Link(c.path, "a", 1)}, 1);
    EXPECT_EQ(1, _logic.OnRenderData(win::Utf8ToWide(c.folder + "/")));
    EXPECT_TRUE(HostCalled(std::string("popup PC_KELDA_BODY_COULDNOT_TRANSFER_SOME_ITEM / ") + c.detail + " 1"))
        << c.detail;
    EXPECT_TRUE(_logic.WaitForDownload(0ms)) << "no download started";
    EXPECT_TRUE(_logic.IsAbleToStartFileCopy()) << "the copy ended";
    EXPECT_FALSE(Exists(c.folder + "/a"));
  }
}

TEST_F(PSSDropDownloadTest, ExistingFilesAreAskedAboutAndTheAnswerDecides) {
  _peer.SetRoutes(R"({"*": {"size": 64}})");
  const struct {
    int answer;
    std::vector<std::string> existing;
    std::vector<std::string> questions;
    std::vector<std::string> downloaded;  // files holding the phone's bytes afterwards
    std::vector<std::string> untouched;   // existing files kept as they were
    std::vector<std::string> absent;
  } cases[] = {
      // Two files of which one exists: one of several, nothing more to come.
      {2, {"a"}, {"duplicate 1 a(1) 0"}, {"a(1)", "b"}, {"a"}, {}},
      // Keep both for all: one question for the two existing files.
      {5, {"a", "b"}, {"duplicate 2 a(1) 1"}, {"a(1)", "b(1)", "c"}, {"a", "b"}, {}},
      {0, {"b"}, {"duplicate 1 b(1) 0"}, {"a", "b"}, {}, {"b(1)"}},
      {4, {"a", "c"}, {"duplicate 2 a(1) 1"}, {"b"}, {"a", "c"}, {"a(1)", "c(1)"}},
      // Cancel: the file in question and those after it are not downloaded.
      {6, {"b"}, {"duplicate 1 b(1) 0"}, {"a"}, {"b"}, {"c", "b(1)"}},
  };
  int round = 0;
  for (const auto& c : cases) {
    const std::string folder = _folder + "/case" + std::to_string(round++);
    ::mkdir(folder.c_str(), 0700);
    for (const std::string& e : c.existing) WriteFile(folder + "/" + e, "old");
    _progress.records.clear();
    _progress.answer = c.answer;
    Announce({Link("/a", "a", 64), Link("/b", "b", 64), Link("/c", "c", 64)}, 3);
    ASSERT_EQ(1, _logic.OnRenderData(win::Utf8ToWide(folder)));
    RunCopy();
    std::vector<std::string> questions;
    for (const std::string& r : _progress.records)
      if (r.rfind("duplicate", 0) == 0) questions.push_back(r);
    EXPECT_EQ(questions, c.questions) << "answer " << c.answer;
    for (const std::string& f : c.downloaded) EXPECT_EQ(ReadFile(folder + "/" + f), Pattern(64)) << f;
    for (const std::string& f : c.untouched) EXPECT_EQ(ReadFile(folder + "/" + f), "old") << f;
    for (const std::string& f : c.absent) EXPECT_FALSE(Exists(folder + "/" + f)) << f;
    if (c.answer == 6) EXPECT_TRUE(HasRecord("4 ")) << "the progress popup closes";
  }
}

TEST_F(PSSDropDownloadTest, ACopyLargerThanTheFreeSpaceDownloadsNothing) {
  _peer.SetRoutes(R"({"*": {"size": 10}})");
  Announce({Link("/a", "a", 10), Link("/huge", "huge", 4000000000000000000LL)}, 2);
  ASSERT_EQ(1, _logic.OnRenderData(Target()));
  RunCopy();
  EXPECT_TRUE(HostCalled("command 2044"));
  EXPECT_TRUE(HasRecord("5 ")) << "a failed record";
  EXPECT_FALSE(Exists(_folder + "/a"));
  EXPECT_TRUE(_logic.IsAbleToStartFileCopy()) << "the copy was reset";
  EXPECT_EQ(_peer.Requests().size(), 0u) << "nothing was fetched";
}

TEST_F(PSSDropDownloadTest, ACancelDeletesTheRunningFileAndEndsTheCopy) {
  _peer.SetRoutes(R"({"/first": {"size": 200000, "hold": 65536, "release": "go"}, "*": {"size": 10}})");
  Announce({Link("/first", "first", 200000), Link("/second", "second", 10)}, 2);
  ASSERT_EQ(1, _logic.OnRenderData(Target()));
  // The first chunk has arrived: the file is being written.
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !HasRecord("3 ") && std::chrono::steady_clock::now() < deadline;) {
    _dispatcher.RunInvokes();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(HasRecord("3 "));
  TransferProgressInfo shown;
  shown.status = TRANSFER_PROGRESS;
  _logic.CancelDownload(shown);
  _peer.Release("go");
  RunCopy();
  EXPECT_FALSE(Exists(_folder + "/first")) << "the partial file is deleted";
  EXPECT_FALSE(Exists(_folder + "/second")) << "the copy ended";
  EXPECT_TRUE(HasRecord("4 "));
  EXPECT_EQ(_logic._isFileTransferring, 0);
}

TEST_F(PSSDropDownloadTest, AnOfficeDropDownloadsOnlyThePicturesAndInsertsEachInListOrder) {
  _peer.SetRoutes(R"({"/fileshare/1": {"size": 100}, "/fileshare/2": {"size": 20}, "/fileshare/3": {"size": 300},
                      "/fileshare/4": {"size": 40}})");
  _inserter.kind = 2;
  Announce({Link("/fileshare/1", "photo.jpg", 100), Link("/fileshare/2", "notes.txt", 20),
            Link("/fileshare/3", "scan.PNG", 300), Link("/Folder/inner.jpg", "inner.jpg", 40)},
           4);
  _logic.SetIsDragFileCopy();
  _logic.DropFileInOffice();
  RunCopy();
  const std::vector<std::string> inserted = _inserter.Inserted();
  ASSERT_EQ(inserted.size(), 2u);
  EXPECT_EQ(inserted[0].substr(0, 2), "2 ");
  EXPECT_NE(inserted[0].find("/PictureInsert/"), std::string::npos) << inserted[0];
  EXPECT_NE(inserted[0].find("_0/photo.jpg 100"), std::string::npos) << "downloaded whole before: " << inserted[0];
  EXPECT_NE(inserted[1].find("_2/scan.PNG 300"), std::string::npos) << inserted[1];
  EXPECT_EQ(_peer.Requests().size(), 2u) << "the text file and the folder entry stay on the phone";
  EXPECT_TRUE(_logic._isOfficeActive);
}

TEST_F(PSSDropDownloadTest, AnOfficeDropWithoutOfficeOrAfterACancelledDragDownloadsNothing) {
  _peer.SetRoutes(R"({"*": {"size": 10}})");
  for (int cancelled = 0; cancelled <= 1; ++cancelled) {
    _inserter.kind = cancelled ? 1 : 3;
    _host.dragCancelled = cancelled == 1;
    Announce({Link("/fileshare/1", "photo.jpg", 10)}, 1);
    _logic.SetIsDragFileCopy();
    _progress.records.clear();
    _logic.DropFileInOffice();
    _dispatcher.RunInvokes();
    EXPECT_TRUE(_logic.WaitForDownload(0ms));
    EXPECT_TRUE(HasRecord("4 ")) << "the progress closes";
    EXPECT_TRUE(_logic.IsAbleToStartFileCopy());
    EXPECT_TRUE(_inserter.Inserted().empty());
  }
  EXPECT_EQ(_peer.Requests().size(), 0u);
}

// The drag out of the phone screen with the drop handler of the copy: the drag's placeholder
// and the drop as the window layer makes them.
class PSSDragOutTest : public PSSDropDownloadTest {
 protected:
  PSSDragOutTest() : _handler(_logic) { _logic.SetDropHandler(&_handler); }
  ~PSSDragOutTest() override {
    win::test::SetDragTarget(nullptr);
    _logic.WaitForDownload(20s);
    _logic.SetDropHandler(nullptr);
  }
  // The phone's drag copy as the inter-device handling starts it, and its list as the channel
  // gives it, on the channel's thread: the list waits for the drag to start.
  std::thread StartDragCopy(const std::wstring& list, int count) {
    _logic.ResetAllFileCopyFlag();
    _logic.SetDragFileCopyCount(count);
    _logic.SetIsDragFileCopy();
    _logic._isDragDownload = 1;
    _logic.OpenPort(list);
    _logic.StartDownloadFromURL(list);
    return std::thread([this, list] { _logic.ParsingUrlToDownloadList(list); });
  }

  CFileDragDropReceiveHandler _handler;
};

// The program in front that takes the drag: a window of the test.
class OfficeWindow : public win::COleDropTarget {
 public:
  win::DROPEFFECT OnDragEnter(win::CWnd*, win::COleDataObject*, DWORD, win::CPoint) override { return win::DROPEFFECT_COPY; }
  win::DROPEFFECT OnDragOver(win::CWnd*, win::COleDataObject*, DWORD, win::CPoint) override { return win::DROPEFFECT_COPY; }
  BOOL OnDrop(win::CWnd*, win::COleDataObject*, win::DROPEFFECT, win::CPoint) override {
    ++drops;
    return TRUE;
  }
  int drops = 0;
};

TEST_F(PSSDragOutTest, ADragOntoAnOfficeProgramDownloadsItsPicturesAndInsertsThem) {
  _peer.SetRoutes(R"({"/fileshare/1": {"size": 100}, "/fileshare/2": {"size": 20}, "/fileshare/3": {"size": 70000}})");
  win::test::MessageLog log;
  HWND window = log.Create(L"office", win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, 200, 100});
  OfficeWindow office;
  ASSERT_TRUE(office.Register(win::CWnd::FromHandle(window)));
  win::test::SetDragTarget(window);
  _inserter.kind = 0;

  std::thread channel = StartDragCopy(Join({Link("/fileshare/1", "photo.jpg", 100), Link("/fileshare/2", "notes.txt", 20),
                                            Link("/fileshare/3", "chart.gif", 70000)}),
                                      3);
  const bool inserted = RunUntil([&] { return _inserter.Inserted().size() == 2; });
  channel.join();
  RunCopy();
  ASSERT_TRUE(inserted);
  EXPECT_EQ(office.drops, 1);
  EXPECT_EQ(_logic._isDroppedToOtherApp, 1);
  EXPECT_EQ(_logic._isDropMonitoringOn, 0);
  const std::vector<std::string> done = _inserter.Inserted();
  EXPECT_NE(done[0].find("/photo.jpg 100"), std::string::npos) << done[0];
  EXPECT_NE(done[1].find("/chart.gif 70000"), std::string::npos) << done[1];
  EXPECT_EQ(_peer.Requests().size(), 2u);
  EXPECT_FALSE(HasRecord("0 ")) << "no preparing popup for a drop into a program";

  // A drag that nobody takes: nothing is downloaded and the copy ends.
  win::test::SetDragTarget(nullptr);
  _progress.records.clear();
  channel = StartDragCopy(Join({Link("/fileshare/1", "photo.jpg", 100)}), 1);
  const bool closed = RunUntil([&] { return HasRecord("4 "); });
  channel.join();
  RunCopy();
  EXPECT_TRUE(closed) << "the progress closes";
  EXPECT_TRUE(_logic.IsAbleToStartFileCopy());
  EXPECT_EQ(_peer.Requests().size(), 2u);
  EXPECT_EQ(office.drops, 1);
  office.Revoke();
  win::DestroyWindow(window);
}

}  // namespace
