// The manager's file-transfer side on recording stand-ins and the real handlers: the phone's
// answer to a file offer, the link's file callbacks and what they become in the main window.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "KmsManagerFixture.h"
#include "KmsTestSupport.h"
#include "app/kms/CKMSManager.h"
#include "app/kms/FileReceiveHandler.h"
#include "app/kms/FileSendHandler.h"
#include "lindra/Lindra.h"

namespace {

using namespace kms_test;

TEST(CKMSManagerTransferTest, AnAcceptedOfferSendsEveryFileAndTheWindowFollows) {
  KmsFixture f;
  f.Offer(2);
  f.Answer(true);
  EXPECT_TRUE(f.manager->IsSending());
  ASSERT_EQ(1u, f.FilesSent());
  const std::string first = f.link.files[0].path;
  const CString path = W(first);
  f.manager->onSendFileTransmissionStart(path, 100);
  f.manager->onSendFileTransmissionStatus(path, 60);
  f.manager->onSendFileTransmissionSuccess(path, 100);
  ASSERT_EQ(2u, f.FilesSent());
  EXPECT_TRUE(f.manager->IsSending());
  const std::string second = f.link.files[1].path;
  f.manager->onSendFileTransmissionStart(W(second), 200);
  f.manager->onSendFileTransmissionSuccess(W(second), 200);
  EXPECT_FALSE(f.manager->IsSending());
  EXPECT_TRUE(f.lines.Contains("File Transfer Completed"));
  EXPECT_EQ(
      (std::vector<std::string>{"window.ClearPhoneScreenInputPaused",
                                "gui.KMS_UploadStarted " + first + " f0.bin 100 2 300 0 Galaxy",
                                "gui.KMS_UploadProgressReceived 60", "gui.KMS_UploadProgressReceived 100",
                                "gui.KMS_UploadSucceeded 100 2 0",
                                "gui.KMS_UploadStarted " + second + " f1.bin 200 2 300 1 Galaxy",
                                "gui.KMS_UploadProgressReceived 200", "gui.KMS_UploadSucceeded 200 2 1"}),
      f.Gui());
}

TEST(CKMSManagerTransferTest, TheLastFileOfATransferWithSomeCorruptedFilesRaisesItsNotice) {
  KmsFixture f;
  f.Offer(1, CKMSManager::kSomeFilesCorrupted);
  f.Answer(true);
  f.manager->onSendFileTransmissionSuccess(W(f.link.files[0].path), 100);
  EXPECT_FALSE(f.manager->IsSending());
  // Called from the link's thread itself: the window only posts.
  EXPECT_TRUE(f.log.Has("gui.KMS_PostCommand3"));
}

// A send the link refuses, first or next, ends the transfer in the window.
TEST(CKMSManagerTransferTest, ASendTheLinkRefusesStopsTheTransfer) {
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "first" : "next");
    KmsFixture f;
    f.Offer(2);
    if (first)
      f.link.sendFileResults = {-1};
    else
      f.link.sendFileResults = {0, -1};
    f.Answer(true);
    if (!first) f.manager->onSendFileTransmissionSuccess(W(f.link.files[0].path), 100);
    EXPECT_FALSE(f.manager->IsSending());
    EXPECT_TRUE(f.log.Has("gui.KMS_TransferStopped 1"));
  }
}

TEST(CKMSManagerTransferTest, ThePhonesAnswerToAnOffer) {
  const CString one = AfxGetStrRes(L"PC_KELDA_BODY_COULDNOT_TRANSFER_SOME_ITEM");
  const CString many = AfxGetStrRes(L"PC_KELDA_BODY_COULDNOT_TRANSFER_SOME_ITEMS");
  const CString space = AfxGetStrRes(L"PC_KELDA_BODY_THERE_ISNOT_ENOUGH_SPACE_ON_YOUR_PHONE");
  const CString wrong = AfxGetStrRes(L"PC_KELDA_BODY_SOMETHING_WENT_WRONG");
  auto popup = [](const CString& title, const CString& message) {
    return "window.ShowCommonPopup " + U(title) + " | " + U(message) + " | 1";
  };
  struct Row {
    const char* name;
    int files, errorCode;
    bool result;
    int code;
    bool sending;
    std::vector<std::string> window;
    size_t filesSent;
  };
  const Row rows[] = {
      {"all corrupted", 1, CKMSManager::kAllFilesCorrupted, true, 0, false, {"gui.KMS_PostCommand4"}, 0},
      {"too many", 1, CKMSManager::kTooManyFiles, true, 0, false, {"gui.KMS_PostCommand1"}, 0},
      {"no space, one file", 1, 0, false, 413, false, {popup(one, space)}, 0},
      {"no space, two files", 2, 0, false, 413, false, {popup(many, space)}, 0},
      {"busy", 1, 0, false, 503, false, {popup(one, wrong)}, 0},
      {"busy while sending", 1, 0, false, 503, true, {"gui.KMS_PostCommand5"}, 0},
      {"another code", 1, 0, false, 400, false, {}, 0},
      {"accepted while sending", 1, 0, true, 0, true, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KmsFixture f;
    f.Offer(row.files, row.errorCode);
    if (row.sending) {  // a transfer of the manager already runs
      f.Answer(true);
      ASSERT_TRUE(f.manager->IsSending());
      std::lock_guard<std::mutex> hold(f.link.lock);
      f.link.files.clear();
    }
    f.log.Clear();
    f.Answer(row.result, row.code);
    EXPECT_EQ(row.window, f.Gui());
    EXPECT_EQ(row.filesSent, f.FilesSent());
  }
}

TEST(CKMSManagerTransferTest, ReceivedFilesReachTheWindowAndTheLastOneRaisesTheNoticeOnce) {
  KmsFtSupport support(true);
  KmsFixture f;
  ASSERT_EQ(0, f.receiver.AddFile(L"a.txt", 5));
  ASSERT_EQ(0, f.receiver.AddFile(L"b.txt", 7));
  f.receiver.SetTargetFolder(W(f.folder.string() + "/"));
  const std::string target = f.folder.string() + "/";
  f.receiver.StartTransferFile();  // asks for a.txt
  f.manager->onReceiveFileTransmissionStart(L"a.txt", L"a.txt", 5);
  EXPECT_TRUE(f.receiver.IsRunning());
  f.manager->onReceiveFileTransmissionSuccess(L"a.txt", L"a.txt", 5);
  EXPECT_FALSE(f.receiver.IsRunning());
  f.manager->onReceiveFileTransmissionStart(L"b.txt", L"b(1).txt", 7);
  f.manager->onReceiveFileTransmissionSuccess(L"b.txt", L"b(1).txt", 7);
  {
    std::lock_guard<std::mutex> hold(f.link.lock);
    ASSERT_EQ(2u, f.link.sent.size()) << "one request per file";
  }
  const std::vector<std::string> got = f.Gui();
  EXPECT_EQ((std::vector<std::string>{"gui.KMS_DownloadStarted a.txt a.txt " + target + " 5 2 12 0 Galaxy",
                                      "gui.KMS_DownloadSucceeded 5 0 2",
                                      "gui.KMS_DownloadStarted b.txt b(1).txt " + target + " 7 2 12 1 Galaxy",
                                      "gui.KMS_DownloadSucceeded 7 1 2",
                                      "window.ShowFileTransferCompletePopup 2 " + target}),
            got);
}

TEST(CKMSManagerTransferTest, WithTheWindowClosedTheHandlersStillAnswer) {
  KmsFixture f;
  f.manager->SetGUIDelegate(nullptr);
  ASSERT_EQ(0, f.receiver.AddFile(L"a.txt", 5));
  f.receiver.SetTargetFolder(W(f.folder.string() + "/"));
  f.receiver.SetFolderPicker([](const CString&, CString&) { return false; });
  f.manager->onReceiveFileTransmissionSuccess(L"a.txt", L"a.txt", 5);
  auto offer =
      std::make_unique<Record>(Record::KMS_GUI_DELEGATE_CATEGORY, Record::KMS_INIT_FILE_TRANSFER_REQ);
  offer->nRequestId = 41;
  f.dispatcher.PostInvoke(std::move(offer), f.manager.get());
  EXPECT_EQ((std::vector<std::string>{"window.ShowFileTransferCompletePopup 1 " + f.folder.string() + "/"}),
            f.Gui());
  std::lock_guard<std::mutex> hold(f.link.lock);
  ASSERT_FALSE(f.link.sent.empty());
  EXPECT_TRUE(f.link.sent.back().response);
  EXPECT_EQ(41, f.link.sent.back().requestId);
}

TEST(CKMSManagerTransferTest, EndsOfATransferAndTheReceiveHandlersQuestions) {
  KmsFixture f;
  f.sender.SetRunning(true);
  f.manager->onSendFileTransmissionCanceled(L"x", -1);
  EXPECT_FALSE(f.sender.IsRunning());
  f.manager->onSendFileTransmissionCanceled(L"x", -2982);
  f.manager->onSendingFileTransmissionFailed(L"x", -7);
  f.receiver.SetRunning(true);
  f.manager->onReceivingFileTransmissionFailed();
  EXPECT_FALSE(f.receiver.IsRunning());
  f.manager->onReceiveFileTransmissionCanceled(L"y", L"y");
  f.manager->onShowPopupDuplicateFile(4, 2, L"z.txt");
  f.manager->onCancelFile(true);
  EXPECT_EQ((std::vector<std::string>{
                "window.PostCommand 2035", "window.PostCommand 2035", "gui.KMS_UploadCancelled 0",
                "gui.KMS_UploadCancelled 1", "gui.KMS_UploadFailed -7 0", "gui.KMS_DownloadFailed 0",
                "gui.KMS_DownloadCancelled", "gui.KMS_DuplicateFileCount 4 2", "gui.KMS_TransferStopped 1"}),
            f.Gui());
  EXPECT_FALSE(f.manager->IsSending());
}

// A cancel that comes before the send has started waits for the start and then cancels it.
TEST(CKMSManagerTransferTest, ACancelWaitsForTheSendToStart) {
  KmsManagerTimes times;
  times.transferStartWaitMs = 60000;
  KmsFixture f(times);
  f.receiver.SetRunning(true);  // no wait on the receive side
  auto cancel = std::async(std::launch::async, [&] { f.manager->CancelFileTransmission(); });
  // The start may come before the wait begins: then the cancel finds the send running at once.
  f.manager->onSendFileTransmissionStart(L"a.bin", 10);
  cancel.get();
  EXPECT_FALSE(f.sender.IsRunning());
  std::lock_guard<std::mutex> hold(f.link.lock);
  EXPECT_EQ(1, f.link.cancelSends);
  EXPECT_EQ(1, f.link.cancelReceives);
}

}  // namespace

namespace {

// The scanner's finished lists: offered to the phone, a lone empty folder too, and nothing
// while a transfer runs.
TEST(CKMSManagerTransferTest, TheScannersListIsOfferedUnlessATransferRuns) {
  struct Row {
    const char* name;
    int files;
    int folders;
    bool running;
    bool offered;
  };
  const Row rows[] = {{"files", 2, 0, false, true},
                      {"only an empty folder", 0, 1, false, true},
                      {"nothing", 0, 0, false, false},
                      {"while a transfer runs", 1, 0, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KmsFixture f;
    std::vector<CString> files, names, bases, folders;
    for (int i = 0; i < row.files; ++i) {
      const fs::path file = f.folder / ("s" + std::to_string(i) + ".txt");
      WriteFile(file, 10);
      files.push_back(W(file));
      names.push_back(W(file.filename().string()));
      bases.push_back(W(f.folder.string() + "/"));
    }
    for (int j = 0; j < row.folders; ++j) folders.push_back(W((f.folder / "empty").string()));
    f.receiver.SetRunning(row.running);
    f.manager->OnDropFilesInPhone(files, names, bases, folders, 0);
    std::lock_guard<std::mutex> hold(f.link.lock);
    ASSERT_EQ(row.offered ? 1u : 0u, f.link.sent.size());
    if (!row.offered) continue;
    const json::Object offer = Parse(f.link.sent[0].text);
    EXPECT_EQ("InitFileTransfer", Member(offer, "MSG").GetStr());
    EXPECT_EQ(size_t(row.files), f.sender.GetFileCount());
  }
}

TEST(CKMSManagerTransferTest, TheScansNoticesReachTheWindow) {
  KmsFixture f;
  f.manager->OnLongFileName();
  f.manager->OnDropManyFile();
  f.manager->onFileTransferBusy();
  EXPECT_EQ(
      (std::vector<std::string>{"gui.KMS_PostCommand2", "gui.KMS_PostCommand1", "gui.KMS_PostCommand5"}),
      f.Gui());
  EXPECT_FALSE(f.manager->IsConnected());
}

}  // namespace
