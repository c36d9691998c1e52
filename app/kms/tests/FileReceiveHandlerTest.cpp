#include <gtest/gtest.h>

#include <set>

#include "KmsTestSupport.h"
#include "RecordingLink.h"
#include "app/kms/FileReceiveHandler.h"

namespace {

using namespace kms_test;

class RecordingKmsDelegate : public IKMSDelegate {
 public:
  void onShowPopupDuplicateFile(int count, int number, CString name) override {
    questions.push_back({count, number, U(name)});
  }
  void onCancelFile(bool flag) override { cancels.push_back(flag); }
  struct Question {
    int count, number;
    std::string name;
  };
  std::vector<Question> questions;
  std::vector<bool> cancels;
};

// Pictures by their extension, letter case as written.
class PictureNames : public IInsertItemDelegate {
 public:
  bool FindOfficeWindow(int&, bool) override { return false; }
  int InsertPictureByType(const CString&, int) override { return 0; }
  bool IsPictureFile(const CString& name) override {
    static const std::set<std::wstring> pictures = {L"jpg", L"JPG", L"jpeg", L"JPEG", L"gif",
                                                    L"GIF", L"bmp", L"BMP",  L"png",  L"PNG"};
    const int dot = name.ReverseFind(L'.');
    return pictures.count((dot < 0 ? name : name.Mid(dot + 1)).str()) > 0;
  }
};

class FileReceiveHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target = FreshFolder("receive");
    handler.SetKMSDelegate(&delegate);
    handler.SetTransferId(41);
  }
  void PickFolder(const fs::path& folder) {
    handler.SetFolderPicker([folder](const CString& title, CString& chosen) {
      EXPECT_EQ(L"Phone to PC", title.str());
      chosen = W(folder);
      return true;
    });
  }
  void Target() { handler.SetTargetFolder(W(target.string() + "/")); }
  json::Object Sent(size_t i) {
    EXPECT_LT(i, link.sent.size());
    return i < link.sent.size() ? Parse(link.sent[i].text) : json::Object();
  }
  std::string AskedName(size_t i) {
    const json::Object message = Sent(i);
    EXPECT_EQ("SendMeNextFile", Member(message, "MSG").GetStr());
    return Member(Member(message, "PARAM").GetObject(), "Name").GetStr();
  }

  KmsFtSupport support{true};
  RecordingLink link;
  RecordingKmsDelegate delegate;
  FileReceiveHandler handler{link};
  fs::path target;
};

TEST_F(FileReceiveHandlerTest, AnnouncedNamesBecomeAFileAndItsFolderInsideTheTarget) {
  const struct {
    const wchar_t* name;
    bool ft;
    int result;
    const wchar_t *file, *folder;
  } cases[] = {
      {L"a\\b\\c.txt", true, 0, L"c.txt", L"a/b"},  // as the decoder hands it on
      {L"a/b/c.txt", true, 0, L"c.txt", L"a/b"},    {L"c.txt", true, 0, L"c.txt", L""},
      {L"New:@@:", true, 0, L"New:@@:", L""},       {L"..\\..\\.bashrc", true, -1, nullptr, nullptr},
      {L"/etc/passwd", true, -1, nullptr, nullptr}, {L"c.txt", false, 0, L"c.txt", L""},
      {L"a/c.txt", false, -1, nullptr, nullptr},  // without folders the name is one part
  };
  for (const auto& c : cases) {
    KmsFtSupport ft(c.ft);
    handler.ClearData();
    EXPECT_EQ(c.result, handler.AddFile(c.name, 12)) << U(c.name);
    const std::vector<SendTransferInfo> files = handler.GetFileInfos();
    ASSERT_EQ(c.result == 0 ? 1u : 0u, files.size()) << U(c.name);
    if (c.result == 0) {
      EXPECT_EQ(c.file, files[0].path.str());
      EXPECT_EQ(c.folder, files[0].folder.str());
      EXPECT_EQ(12u, files[0].size);
    }
  }
}

TEST_F(FileReceiveHandlerTest, TheAnswerToTheOfferFollowsTheFirstRuleThatApplies) {
  handler.AddFile(L"a.txt", 10);
  const struct {
    const char* what;
    bool picked;
    fs::path folder;
    bool running;
    uint64_t extra;  // bytes added to the list
    int code;
    const char* reason;
  } cases[] = {
      {"nothing picked", false, target, false, 0, 400, "User Cancel"},
      {"another transfer", true, target, true, 0, 409, "Conflict"},
      {"more than the disk holds", true, target, false, ~uint64_t(0), 413, "Request Entity Too Large"},
      {"no such folder", true, target / "gone", false, 0, 400, "Bad Request"},
      {"accepted", true, target, false, 0, 0, nullptr},
  };
  int requestId = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    handler.ClearData();
    handler.AddFile(L"a.txt", 10);
    if (c.extra) handler.AddFile(L"b.txt", c.extra);
    if (c.picked)
      PickFolder(c.folder);
    else
      handler.SetFolderPicker([](const CString&, CString&) { return false; });
    link.sent.clear();
    link.recvFolders.clear();
    ++requestId;
    const int length = handler.InitFileTransferResponse(requestId, c.running);
    ASSERT_EQ(1u, link.sent.size());
    EXPECT_EQ(int(link.sent[0].text.size()), length);
    EXPECT_TRUE(link.sent[0].response);
    EXPECT_EQ(requestId, link.sent[0].requestId);
    const json::Object answer = Sent(0);
    EXPECT_EQ(requestId, Member(Member(answer, "PARAM").GetObject(), "TransferID").GetInt());
    if (c.reason) {
      EXPECT_FALSE(Member(answer, "RESULT").GetBool());
      const json::Object& reason = Member(answer, "REASON").GetObject();
      EXPECT_EQ(c.code, Member(reason, "CODE").GetInt());
      EXPECT_EQ(c.reason, Member(reason, "Message").GetStr());
      EXPECT_TRUE(link.recvFolders.empty());
      EXPECT_EQ(0, handler.GetCompleted());
    } else {
      EXPECT_TRUE(Member(answer, "RESULT").GetBool());
      ASSERT_EQ(1u, link.recvFolders.size());
      EXPECT_EQ(target.string() + "/", link.recvFolders[0]);
      EXPECT_EQ(1, handler.GetCompleted());
    }
  }
  link.sendResults.push_back(-995);
  EXPECT_EQ(-1, handler.InitFileTransferResponse(99, false));
}

TEST_F(FileReceiveHandlerTest, ClashingFoldersAreRenamedAndEmptyFoldersMadeBeforeTheFirstFileIsAskedFor) {
  fs::create_directories(target / "Photos");
  fs::create_directories(target / "x" / "New");
  fs::create_symlink("/etc", target / "etc");
  handler.AddFile(L"Photos\\2019\\a.jpg", 5);
  handler.AddFile(L"Photos\\b.jpg", 6);
  handler.AddFile(L"etc\\passwd", 7);
  handler.AddFile(L"top.txt", 8);
  handler.AddFile(L"x\\New:@@:", 0);
  handler.AddFile(L"Lone:@@:", 0);
  Target();
  handler.SetTagetFolderPath();
  handler.StartTransferFile();

  const std::vector<SendTransferInfo> files = handler.GetFileInfos();
  ASSERT_EQ(4u, files.size());  // the two empty folders are made, not asked for
  EXPECT_EQ(L"Photos(0)/2019", files[0].folder.str());
  EXPECT_EQ(L"Photos(0)", files[1].folder.str());
  EXPECT_EQ(L"etc(0)", files[2].folder.str());  // a link is never written through
  EXPECT_EQ(L"", files[3].folder.str());
  EXPECT_TRUE(fs::is_directory(target / "x(0)" / "New"));
  EXPECT_TRUE(fs::is_directory(target / "Lone"));
  EXPECT_EQ(2, handler._plainFileCount.load());  // counted before the empty folders leave the list
  EXPECT_EQ(6, handler._totalFileCount.load());

  ASSERT_EQ(1u, link.sent.size());
  EXPECT_EQ(41, link.sent[0].requestId);
  EXPECT_EQ(41, Member(Member(Sent(0), "PARAM").GetObject(), "TransferID").GetInt());
  EXPECT_EQ("a.jpg", AskedName(0));
  EXPECT_EQ(target.string() + "/Photos(0)/2019/", link.recvFolders.back());
  EXPECT_EQ(target.string() + "/Photos(0)/2019/a.jpg", U(handler.GetCurrentPath()));

  for (const char* name : {"b.jpg", "passwd", "top.txt"}) {
    handler.StartTransferNextFile();
    EXPECT_EQ(name, AskedName(link.sent.size() - 1));
  }
  EXPECT_EQ(target.string() + "/", link.recvFolders.back());
  EXPECT_EQ(3, handler.GetCurrentIndex());
  handler.StartTransferNextFile();  // nothing left
  EXPECT_EQ(4u, link.sent.size());

  link.sendResults.push_back(-995);  // a request that does not go out moves nothing
  handler.ClearData();
  handler.AddFile(L"again.txt", 1);
  Target();
  handler.StartTransferFile();
  EXPECT_EQ(0, handler.GetNextIndex());
}

TEST_F(FileReceiveHandlerTest, ThePhoneAsksOnceAboutExistingFilesWhenItsAppCan) {
  WriteFile(target / "one.txt", 1);
  WriteFile(target / "three.txt", 1);
  for (const bool asks : {false, true}) {
    SCOPED_TRACE(asks);
    link.sent.clear();
    delegate.questions.clear();
    handler.SetAsksDuplicates(asks);
    handler.ClearData();
    for (const wchar_t* name : {L"one.txt", L"two.txt", L"three.txt", L"d\\four.txt"})
      handler.AddFile(name, 3);
    Target();
    handler.StartTransferFile();
    if (asks) {
      ASSERT_EQ(1u, delegate.questions.size());
      EXPECT_EQ(4, delegate.questions[0].count);
      EXPECT_EQ(3, delegate.questions[0].number);
      EXPECT_EQ("one.txt", delegate.questions[0].name);
      EXPECT_TRUE(link.sent.empty());
      EXPECT_TRUE(handler.GetStateTransfer());  // the user goes on
      EXPECT_FALSE(handler.GetAskDuplicates());
      EXPECT_TRUE(handler.GetReceiveOption());
    }
    EXPECT_EQ("one.txt", AskedName(0));
    handler.StartTransferNextFile();
    handler.StartTransferNextFile();  // three.txt exists too: asked for without a question
    EXPECT_EQ("three.txt", AskedName(2));
    EXPECT_EQ(asks ? 1u : 0u, delegate.questions.size());
  }
}

TEST_F(FileReceiveHandlerTest, AnOfficeDropReceivesPicturesEachIntoItsOwnFolderAndCancelsTheRest) {
  PictureNames pictures;
  handler.SetInsertItemDelegate(&pictures);
  for (const wchar_t* name : {L"a.png", L"b.txt", L"c.JPG", L"d.Png", L"e\\f.png"}) handler.AddFile(name, 3);
  Target();
  handler.SetOfficeDrop(true);
  handler.StartTransferNextFile();
  EXPECT_EQ("a.png", AskedName(0));
  const std::string first = link.recvFolders.back();
  EXPECT_NE(first.find("/PictureInsert/"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(first));

  handler.StartTransferNextFile();
  ASSERT_EQ(3u, link.sent.size());
  const json::Object cancelled = Sent(1);
  EXPECT_EQ("CanceledNextFile", Member(cancelled, "MSG").GetStr());
  EXPECT_EQ(1, link.sent[1].requestId);
  EXPECT_EQ(1, Member(Member(cancelled, "PARAM").GetObject(), "TransferID").GetInt());
  EXPECT_EQ("b.txt", Member(Member(cancelled, "PARAM").GetObject(), "Name").GetStr());
  EXPECT_EQ("c.JPG", AskedName(2));
  EXPECT_NE(first, link.recvFolders.back());

  handler.StartTransferNextFile();  // d.Png and a picture in a folder are not for the document
  EXPECT_EQ(5u, link.sent.size());
  EXPECT_EQ(std::vector<bool>({false, false, false}), delegate.cancels);
  EXPECT_EQ(5, handler.GetNextIndex());

  // A cancel notice that does not go out stops the walk rather than asking again and again.
  FileReceiveHandler other{link};
  other.SetInsertItemDelegate(&pictures);
  for (const wchar_t* name : {L"x.txt", L"y.txt"}) other.AddFile(name, 1);
  other.SetOfficeDrop(true);
  link.sendResults.push_back(-995);
  other.StartTransferNextFile();
  EXPECT_EQ(6u, link.sent.size());
  EXPECT_EQ(0, other.GetNextIndex());
}

TEST_F(FileReceiveHandlerTest, CancelAllAsksTheLinkOnceAndMarksTheDrag) {
  link.cancelResults = {-995};
  EXPECT_EQ(-995, handler.CancelAll());
  EXPECT_TRUE(handler.IsDragCancelled());
  EXPECT_FALSE(handler.IsCancelled());
  EXPECT_EQ(0, handler.CancelAll());
  EXPECT_TRUE(handler.IsCancelled());
  EXPECT_EQ(2, link.cancelReceives);
  handler.SetDragListReady(true);
  handler.ClearData();
  EXPECT_FALSE(handler.IsDragListReady());
}

}  // namespace
