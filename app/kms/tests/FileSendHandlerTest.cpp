#include <gtest/gtest.h>

#include "KmsTestSupport.h"
#include "RecordingLink.h"
#include "app/kms/FileSendHandler.h"
#include "app/messages/FileTransfer.h"

namespace {

using namespace kms_test;

class FileSendHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = FreshFolder("send");
    WriteFile(folder / "Photos" / "a.jpg", 3);
    WriteFile(folder / "Photos" / "zero.txt", 0);
    fs::create_directories(folder / "Photos" / "x");
  }
  // The scanner's three texts for an item below the dropped folder Photos.
  void Add(int index, const std::string& relative) {
    EXPECT_EQ(0, handler.AddFile(index, W(folder / relative), W(relative), W(folder.string() + "/")));
  }
  MorvaneKelda::FileInfo Answer(const fs::path& local, const std::string& phoneName, int64_t size) {
    MorvaneKelda::FileInfo file;
    std::string wire = local.string();
    for (char& c : wire)
      if (c == '/') c = '\\';  // the decoder's separators
    file.parentFolder = W(wire);
    file.name = W(phoneName);
    file.size = size;
    return file;
  }

  KmsFtSupport support{true};
  RecordingLink link;
  FileSendHandler handler{link};
  fs::path folder;
};

TEST_F(FileSendHandlerTest, OffersTheScannedListWithItsEmptyFoldersAndANewTransferId) {
  handler.ClearData();
  handler.SetListSize(3);
  handler.SetEmptyFolderListSize(1);
  Add(0, "Photos/a.jpg");
  Add(1, "Photos/zero.txt");
  Add(2, "Photos/x");
  EXPECT_EQ(-1, handler.AddFile(3, W(folder / "Photos" / "a.jpg"), L"Photos/a.jpg", L""));  // past the list
  EXPECT_EQ(-1, handler.AddFile(0, W(folder / "gone.txt"), L"gone.txt", L""));              // not there
  handler.AddEmptyFolder(0, L"Photos/empty");
  handler.AddEmptyFolder(1, L"ignored");
  EXPECT_EQ(L"Photos", handler.GetSource().str());
  EXPECT_EQ(U(W(folder / "Photos")) + "/", U(handler.GetRootFolder()));
  EXPECT_EQ(3u, handler.GetTotalSize());
  handler.SetListSize(-1);  // a size that cannot be had leaves the list as it is
  EXPECT_EQ(3u, handler.GetFileCount());

  handler.SetClipboardTransfer(77);
  const int first = handler.InitFileTransferRequest(720);
  ASSERT_GT(first, 0);
  ASSERT_EQ(1u, link.sent.size());
  EXPECT_FALSE(link.sent[0].response);
  EXPECT_EQ(int(link.sent[0].text.size()), first);
  const json::Object message = Parse(link.sent[0].text);
  EXPECT_EQ("InitFileTransfer", Member(message, "MSG").GetStr());
  EXPECT_EQ("REQ", Member(message, "TYPE").GetStr());
  const json::Object& param = Member(message, "PARAM").GetObject();
  const int transferId = Member(param, "TransferID").GetInt();
  EXPECT_EQ(link.sent[0].requestId, transferId);
  EXPECT_EQ(0, Member(param, "FileOperation").GetInt());  // the phone's clipboard transfer
  EXPECT_EQ(77, Member(param, "DragDropID").GetInt());
  EXPECT_EQ(720, Member(param, "FileTransferErrorCodeFromPC").GetInt());
  const json::Array& files = Member(param, "FileInfo").GetArray();
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ((folder / "Photos" / "a.jpg").string(), Member(files[0].GetObject(), "CompletePath").GetStr());
  EXPECT_EQ("Photos/a.jpg", Member(files[0].GetObject(), "ParentFolder").GetStr());
  EXPECT_EQ(3, Member(files[0].GetObject(), "Size").GetInt());
  EXPECT_EQ(0, Member(files[2].GetObject(), "Size").GetInt());  // a folder has no length

  // The copy-and-paste mark is used once; the next offer is a drag and drop with the next id.
  const int second = handler.InitFileTransferRequest(0);
  ASSERT_GT(second, 0);
  const json::Object second_message = Parse(link.sent[1].text);
  const json::Object& again = Member(second_message, "PARAM").GetObject();
  EXPECT_EQ(transferId + 1, Member(again, "TransferID").GetInt());
  EXPECT_EQ(1, Member(again, "FileOperation").GetInt());
  EXPECT_FALSE(handler.IsRequestInProgress());

  link.sendResults.push_back(-995);
  EXPECT_EQ(-1, handler.InitFileTransferRequest(0));
}

TEST_F(FileSendHandlerTest, SendsTheAnsweredFilesOneByOneAndOnlyFilesItOffered) {
  handler.ClearData();
  handler.SetListSize(2);
  Add(0, "Photos/a.jpg");
  Add(1, "Photos/zero.txt");
  // The phone's answer names the PC file to read: a file this transfer did not offer is not sent.
  handler.SetFileInfoArray({Answer(folder / "Photos" / "a.jpg", "Photos/a.jpg", 3),
                            Answer("/etc/passwd", "passwd", 10),
                            Answer(folder / "Photos" / "zero.txt", "Photos/zero.txt", 0)});
  ASSERT_EQ(2u, handler.GetFileCount());
  EXPECT_EQ(3u, handler.GetTotalSize());

  ASSERT_TRUE(handler.SendFirstFile());
  ASSERT_TRUE(handler.SendNextFile());
  EXPECT_FALSE(handler.SendNextFile());  // past the end: nothing sent
  ASSERT_EQ(2u, link.files.size());
  EXPECT_EQ((folder / "Photos" / "a.jpg").string(), link.files[0].path);
  EXPECT_EQ("Photos/a.jpg", link.files[0].name);
  EXPECT_EQ("Photos/zero.txt", link.files[1].name);

  // Without relative paths the phone stores the file under the path.
  handler.SetRelativePathSupport(false);
  ASSERT_TRUE(handler.SendFirstFile());
  EXPECT_EQ(link.files.back().path, link.files.back().name);
}

TEST_F(FileSendHandlerTest, AFailedSendStopsTheTransferAndALaterOneCancelsIt) {
  EXPECT_FALSE(handler.SendFirstFile());  // an empty list calls nothing
  EXPECT_TRUE(link.files.empty());

  const auto fill = [&] {
    handler.ClearData();
    handler.SetListSize(2);
    Add(0, "Photos/a.jpg");
    Add(1, "Photos/zero.txt");
    handler.SetFileInfoArray({Answer(folder / "Photos" / "a.jpg", "a.jpg", 3),
                              Answer(folder / "Photos" / "zero.txt", "zero.txt", 0)});
  };
  fill();
  handler.SetRunning(true);
  link.sendFileResults = {-994};
  EXPECT_FALSE(handler.SendFirstFile());
  EXPECT_FALSE(handler.IsRunning());
  EXPECT_EQ(2u, handler.GetFileCount());  // the list stays
  EXPECT_EQ(0, link.cancelSends);

  fill();
  handler.SetRunning(true);
  link.sendFileResults = {0, -994};
  ASSERT_TRUE(handler.SendFirstFile());
  EXPECT_FALSE(handler.SendNextFile());
  EXPECT_EQ(1, link.cancelSends);
  EXPECT_FALSE(handler.IsCancelled());  // ClearData after the cancel starts anew
  EXPECT_FALSE(handler.IsRunning());
  EXPECT_EQ(0u, handler.GetFileCount());
}

TEST_F(FileSendHandlerTest, CancelTriesElevenTimesAtMost) {
  link.cancelResults.assign(FileSendHandler::kCancelTries, -995);
  EXPECT_EQ(-995, handler.CancelAll());
  EXPECT_EQ(FileSendHandler::kCancelTries, link.cancelSends);
  EXPECT_FALSE(handler.IsCancelled());

  link.cancelResults = {-995, -995, 0};
  EXPECT_EQ(0, handler.CancelAll());
  EXPECT_EQ(FileSendHandler::kCancelTries + 3, link.cancelSends);
  EXPECT_TRUE(handler.IsCancelled());
}

TEST_F(FileSendHandlerTest, WithoutTheLinksFileTransferTheNamesStayOnThePc) {
  KmsFtSupport old{false};
  handler.ClearData();
  handler.SetListSize(1);
  Add(0, "Photos/a.jpg");
  const std::vector<SendTransferInfo> entries = handler.GetFileInfos();
  EXPECT_EQ(L"a.jpg", entries[0].path.str());
  EXPECT_EQ(U(W(folder / "Photos" / "a.jpg")), U(entries[0].parentFolder));
  EXPECT_TRUE(entries[0].folder.IsEmpty());
  ASSERT_GT(handler.InitFileTransferRequest(0), 0);
  const json::Object message = Parse(link.sent[0].text);
  const json::Object& param = Member(message, "PARAM").GetObject();
  const json::Object& file = Member(param, "FileInfo").GetArray()[0].GetObject();
  EXPECT_EQ("", Member(file, "Name").GetStr());
  EXPECT_EQ(nullptr, json::Find(file, "CompletePath"));
  EXPECT_EQ(3, Member(file, "Size").GetInt());
}

}  // namespace
