#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>

#include "KmsTestSupport.h"
#include "RecordingLink.h"
#include "app/kms/FileSendHandler.h"
#include "app/kms/SKMSFileTransferLogic.h"
#include "platform/fs/Fs.h"
#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/win/Input.h"
#include "platform/win/WinTest.h"
#include "platform/win/WinUser.h"
#include "platform/win/Window.h"

namespace {

using namespace kms_test;
using namespace std::chrono_literals;

std::vector<std::string> Texts(const std::vector<CString>& list) {
  std::vector<std::string> out;
  for (const CString& text : list) out.push_back(U(text));
  return out;
}

class RecordingManager : public IKMSFileTransferManager {
 public:
  bool IsConnected() override { return connected; }
  bool IsFileTransferRunning() override { return running; }
  void CancelFileTransmission() override { Note("cancel"); }
  void OnDropFilesInPhone(std::vector<CString> f, std::vector<CString> n, std::vector<CString> b,
                          std::vector<CString> folders, int errorCode) override {
    std::lock_guard<std::mutex> hold(lock);
    files = Texts(f);
    names = Texts(n);
    bases = Texts(b);
    code = errorCode;
    EXPECT_TRUE(folders.empty());
    calls.push_back("drop");
    changed.notify_all();
  }
  void SetHaveLongFileNameCount(int count) override { Note("long " + std::to_string(count)); }
  void ClipboardFileCopyDownloadStart(const CString& folder) override { Note("receive " + U(folder)); }
  void onSendFileTransmissionCanceled(CString name, int reason) override {
    Note("cancelled '" + U(name) + "' " + std::to_string(reason));
  }
  void OnLongFileName() override { Note("long names"); }

  void Note(const std::string& call) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(call);
    changed.notify_all();
  }
  // Waits at most 10 s for a call; false at the deadline.
  bool WaitFor(const std::string& call) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, 10s,
                            [&] { return std::find(calls.begin(), calls.end(), call) != calls.end(); });
  }

  bool connected = true, running = false;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> calls, files, names, bases;
  int code = -1;
};

class SKMSFileTransferLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop = FreshFolder("scan");
    win::test::ResetClipboard();
  }
  void TearDown() override { win::test::ResetClipboard(); }

  // One pass over the items, as the clipboard synchronisation runs it.
  int ScanOf(const std::vector<fs::path>& items) {
    std::vector<CString> drop;
    for (const fs::path& item : items) drop.push_back(W(item));
    files.clear();
    names.clear();
    bases.clear();
    folders.clear();
    tooLong = folderTooLong = false;
    int code = -1;
    SKMSFileTransferLogic::GetAllClipboardFiles(int(drop.size()), drop, files, names, bases, tooLong,
                                                folderTooLong, code, folders);
    return code;
  }
  std::string Base() const { return desktop.string() + "/"; }
  void PutFilesOnClipboard(const std::vector<std::wstring>& paths) {
    const std::string block = win::dropfiles::BuildWide(paths);
    HGLOBAL mem = win::GlobalAlloc(win::GMEM_MOVEABLE, block.size());
    std::memcpy(win::GlobalLock(mem), block.data(), block.size());
    win::GlobalUnlock(mem);
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    win::EmptyClipboard();
    win::SetClipboardData(win::CF_HDROP, mem);
    win::CloseClipboard();
  }

  fs::path desktop;
  std::vector<CString> files, names, bases, folders;
  bool tooLong = false, folderTooLong = false;
  RecordingManager manager;
  RecordingLink link;
  FileSendHandler sendHandler{link};
  int pulls = 0;
};

TEST_F(SKMSFileTransferLogicTest, ADroppedFolderGoesWithItsNamesBelowItAndItsParentAsBase) {
  WriteFile(desktop / "Photos" / "a.jpg", 4);
  WriteFile(desktop / "Photos" / "2019" / "b.jpg", 4);
  WriteFile(desktop / "Photos" / "~$Report.docx", 4);  // an open document's lock file
  fs::create_directories(desktop / "Photos" / "x");
  fs::create_directory_symlink(desktop / "Photos", desktop / "Photos" / "loop");
  WriteFile(desktop / "~$Direct.docx", 4);
  fs::create_directories(desktop / "Empty");

  EXPECT_EQ(0, ScanOf({desktop / "Photos", desktop / "~$Direct.docx", desktop / "Empty", desktop / "gone"}));
  EXPECT_EQ((std::vector<std::string>{(desktop / "Photos/2019/b.jpg").string(),
                                      (desktop / "Photos/a.jpg").string(), (desktop / "Photos/x").string(),
                                      (desktop / "~$Direct.docx").string(), (desktop / "Empty").string()}),
            Texts(files));
  EXPECT_EQ(
      (std::vector<std::string>{"Photos/2019/b.jpg", "Photos/a.jpg", "Photos/x", "~$Direct.docx", "Empty/"}),
      Texts(names));
  EXPECT_EQ((std::vector<std::string>{Base(), Base(), Base(), "", Base()}), Texts(bases));
  EXPECT_FALSE(tooLong);
  const SKMSFileTransferLogic::ScanState last = SKMSFileTransferLogic::LastScan();
  EXPECT_EQ(Texts(files), Texts(last.files));
  EXPECT_EQ(5, last.foundCount);
}

TEST_F(SKMSFileTransferLogicTest, EmptyFilesAndTooManyEntriesGiveTheirCodes) {
  WriteFile(desktop / "zero1", 0);
  WriteFile(desktop / "zero2", 0);
  WriteFile(desktop / "full", 2);
  std::ofstream(desktop / "broken.lnk") << "not a shortcut";
  EXPECT_EQ(730, ScanOf({desktop / "zero1", desktop / "zero2", desktop / "broken.lnk"}));
  for (const auto* list : {&files, &names, &bases})
    EXPECT_EQ(std::vector<std::string>{"AllFilesCorrupted"}, Texts(*list));
  EXPECT_EQ(720, ScanOf({desktop / "zero1", desktop / "full"}));
  EXPECT_EQ(std::vector<std::string>{(desktop / "full").string()}, Texts(files));
  EXPECT_EQ(0, ScanOf({desktop / "gone"}));
  EXPECT_TRUE(files.empty());

  for (int i = 0; i < 1001; ++i) WriteFile(desktop / "Many" / ("f" + std::to_string(10000 + i)), 1);
  EXPECT_EQ(750, ScanOf({desktop / "Many", desktop / "full"}));
  EXPECT_EQ(1u, files.size());
  EXPECT_EQ(1u, names.size());
  EXPECT_EQ(1u, bases.size());
}

TEST_F(SKMSFileTransferLogicTest, ADropPathTooLongIsLeftOutRatherThanCutShort) {
  // Cut to 260 characters the path would name the folder's other file.
  const std::string stem = (desktop / std::string(250 - desktop.string().size(), 'd')).string() + "/";
  const std::string longer = stem + std::string(8, 'n') + std::string(20, 'x');
  WriteFile(stem + std::string(8, 'n'), 1);  // 260 characters
  WriteFile(longer, 1);
  WriteFile(desktop / "short.txt", 1);
  const std::string block =
      win::dropfiles::BuildWide({win::Utf8ToWide(longer), win::Utf8ToWide((desktop / "short.txt").string())});
  HGLOBAL mem = win::GlobalAlloc(win::GMEM_FIXED, block.size());
  std::memcpy(mem, block.data(), block.size());
  const std::vector<CString> paths = SKMSFileTransferLogic::ReadDrop(static_cast<HDROP>(mem));
  ASSERT_EQ(2u, paths.size());
  EXPECT_TRUE(paths[0].IsEmpty());
  int code = -1;
  SKMSFileTransferLogic::GetAllClipboardFiles(2, static_cast<HDROP>(mem), files, names, bases, tooLong, folderTooLong,
                                              code, folders);
  EXPECT_EQ(std::vector<std::string>{(desktop / "short.txt").string()}, Texts(files));
  EXPECT_TRUE(tooLong);
  win::GlobalFree(mem);
}

TEST_F(SKMSFileTransferLogicTest, APasteOfFilesScansACopyAndEmptiesTheClipboard) {
  WriteFile(desktop / "a.txt", 3);
  PutFilesOnClipboard({win::Utf8ToWide((desktop / "a.txt").string())});
  EXPECT_TRUE(SKMSFileTransferLogic::CheckValidationClipboardFileData());
  {
    SKMSFileTransferLogic logic(&manager, &sendHandler, [this] { ++pulls; });
    logic.SetClipboardFiles();
    ASSERT_TRUE(manager.WaitFor("long 0"));
    EXPECT_EQ(0u, logic.QueuedDrops());
  }
  EXPECT_EQ(std::vector<std::string>{(desktop / "a.txt").string()}, manager.files);
  EXPECT_EQ(std::vector<std::string>{"a.txt"}, manager.names);
  EXPECT_EQ(0, manager.code);
  EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_HDROP));
  EXPECT_FALSE(SKMSFileTransferLogic::CheckValidationClipboardFileData());

  // The phone asks for the clipboard's files: the last scan goes again, from the phone's side.
  PutFilesOnClipboard({L"/not/scanned/again"});
  manager.calls.clear();
  {
    SKMSFileTransferLogic logic(&manager, &sendHandler, [this] { ++pulls; });
    logic.SendClipboardFilesToPhone();
    ASSERT_TRUE(manager.WaitFor("long 0"));
  }
  EXPECT_EQ(std::vector<std::string>{(desktop / "a.txt").string()}, manager.files);
  EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_HDROP));
  EXPECT_EQ(0, pulls);
}

TEST_F(SKMSFileTransferLogicTest, ADropWithNothingToSendCancelsOnBothSides) {
  sendHandler.SetRunning(true);
  {
    SKMSFileTransferLogic logic(&manager, &sendHandler, [this] { ++pulls; });
    logic.SetDroppedFiles(std::vector<CString>{W(desktop / "gone"), CString()});
    ASSERT_TRUE(manager.WaitFor("cancel"));
  }  // the worker is joined
  EXPECT_EQ(1, pulls);
  EXPECT_FALSE(sendHandler.IsRunning());
  EXPECT_EQ(std::vector<std::string>{"cancel"}, manager.calls);
}

TEST_F(SKMSFileTransferLogicTest, TheQueueHandsOnOneDropAtATimeAndOnlyWhenItCan) {
  SKMSFileTransferLogic logic(&manager, &sendHandler, nullptr);
  DropFileInfo drop;
  drop.files = {L"/a"};
  drop.names = {L"a", L"extra"};
  drop.bases = {L""};
  drop.sourceKind = SKMSFileTransferLogic::kSourcePaste;
  drop.errorCode = 720;

  manager.connected = false;
  logic.AddFileDropInfo(drop);
  logic.RequestFileTransfer();
  EXPECT_EQ(1u, logic.QueuedDrops());  // kept for when the link is up
  manager.connected = true;
  logic.RequestFileTransfer();
  EXPECT_EQ(0u, logic.QueuedDrops());
  EXPECT_EQ(std::vector<std::string>{"a"}, manager.names);
  EXPECT_EQ(720, manager.code);

  logic.RequestFileTransfer();
  EXPECT_EQ("cancelled '' -1", manager.calls.back());
  manager.calls.clear();
  manager.running = true;
  logic.AddFileDropInfo(drop);
  logic.RequestFileTransfer();
  manager.running = false;
  drop.sourceKind = SKMSFileTransferLogic::kSourceUnset;
  logic.AddFileDropInfo(drop);
  logic.RequestFileTransfer();
  EXPECT_TRUE(manager.calls.empty());  // both discarded
  EXPECT_EQ(0u, logic.QueuedDrops());
}

TEST_F(SKMSFileTransferLogicTest, AFolderAddressBecomesTheReceiveFolderOnlyWhenItDecodesWhole) {
  SKMSFileTransferLogic logic(&manager, &sendHandler, nullptr);
  const struct {
    const wchar_t* url;
    const char* folder;  // null: refused
  } cases[] = {
      {L"file:///home/u/My%20Files/%5Bold%5D", "/home/u/My Files/[old]/"},
      {L"file:///home/u/%7Ba%7D%26b/", "/home/u/{a}&b/"},
      {L"/home/u/Desktop", "/home/u/Desktop/"},
      {L"file:///home/u/%23x", nullptr},
      {L"file:///home/u/100%25", nullptr},
      {L"relative/folder", nullptr},
  };
  for (const auto& c : cases) {
    manager.calls.clear();
    EXPECT_EQ(c.folder != nullptr, logic.SetTargetDirPath(c.url)) << U(c.url);
    if (c.folder) {
      EXPECT_EQ(std::vector<std::string>{std::string("receive ") + c.folder}, manager.calls);
    } else {
      EXPECT_TRUE(manager.calls.empty()) << U(c.url);
    }
  }
}

TEST_F(SKMSFileTransferLogicTest, APasteGoesToTheDesktopOrToTheFolderOfTheWindowInFront) {
  using namespace win;
  win::test::ResetInput();
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(WNDCLASSEXW);
  cls.lpfnWndProc = DefWindowProcW;
  cls.lpszClassName = L"Kelda Paste Target Test";
  RegisterClassExW(&cls);
  SKMSFileTransferLogic logic(&manager, &sendHandler, nullptr);
  logic.SetShellWindowLister([] {
    return std::vector<ShellWindowInfo>{{L"Photos", L"sftp://host/Photos"},
                                        {L"Photos", L"file:///home/u/Photos%20new"},
                                        {L"Music", L"file:///home/u/Music"}};
  });
  const struct {
    const wchar_t* title;
    std::string call;  // empty: no folder
  } cases[] = {
      {L"Program Manager",
       "receive " + U(CString(win::fs::FolderPathW(win::fs::Folder::Desktop).c_str())) + "/"},
      {L"Photos", "receive /home/u/Photos new/"},
      {L"Documents", ""},
  };
  for (const auto& c : cases) {
    HWND w = CreateWindowExW(0, cls.lpszClassName, c.title, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
    SetForegroundWindow(w);
    manager.calls.clear();
    logic.DetectCurrentDirectoryThreadProc();
    EXPECT_EQ(c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call}, manager.calls)
        << U(c.title);
    DestroyWindow(w);
  }
}

}  // namespace
