// The send and receive handlers over the process-wide link facade, against the simulated phone
// (tests/phonesim/link_phone.py): what the handlers send is what reaches the phone, and the
// files go both ways.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "KmsTestSupport.h"
#include "MorvaneKeldaAPIManager.h"
#include "app/kms/FileReceiveHandler.h"
#include "app/kms/FileSendHandler.h"
#include "app/kms/KmsFileLink.h"
#include "hexlatch/link/tests/RecordingHost.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace kms_test;

std::string BytesOf(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

class FileHandlersOverTheLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = FreshFolder("link");
    // The link forwards the phone's ports with adb over USB: here a program that does nothing.
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "adb") << "#!/bin/sh\nexit 0\n";
    ::chmod((bin / "adb").c_str(), 0700);
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    // A single-packet request form, so that each request is one line of the phone's.
    phone = std::make_unique<kelda_test::ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/link_phone.py", "--version", "2"});
    std::string line;
    ASSERT_TRUE(phone->WaitForPrefix("PORTS ", line)) << "the phone did not start";
    int eventPort = 0, filePort = 0;
    ASSERT_EQ(2, std::sscanf(line.c_str(), "PORTS %d %d", &eventPort, &filePort));
    ::setenv("KELDA_LINK_EVENT_PORT", std::to_string(eventPort).c_str(), 1);
    ::setenv("KELDA_LINK_FILE_PORT", std::to_string(filePort).c_str(), 1);
    KmsLinkFacade().initialize(false);
    KmsLinkFacade().setEventListener(&listener);
    ASSERT_EQ(0, KmsLinkFacade().connect(L"127.0.0.1", L"", 0));
    ASSERT_EQ("onConnected", listener.waitFor({"onConnected", "onConnectFailed", "onError"}));
    ASSERT_EQ("0304000500", Packet()) << "the confirm comes first";
  }
  void TearDown() override {
    KmsLinkFacade().destroy();
    KmsLinkFacade().setEventListener(nullptr);
  }
  // The next packet the phone took on the channel, as bytes.
  std::string Packet(const std::string& channel = "EVENT") {
    std::string line;
    if (!phone->WaitForPrefix(channel + " ", line)) return "";
    return line.substr(channel.size() + 1);
  }
  // A common request (type 30): its id and its text.
  bool Request(int& id, std::string& text) {
    const std::string bytes = BytesOf(Packet());
    if (bytes.size() < 8 || bytes[1] != 0x1e) return false;
    id = (uint8_t(bytes[4]) << 24) | (uint8_t(bytes[5]) << 16) | (uint8_t(bytes[6]) << 8) | uint8_t(bytes[7]);
    text = bytes.substr(8);
    return true;
  }
  void PhoneSays(const std::string& command) {
    ASSERT_TRUE(phone->WriteLine(command));
    std::string line;
    ASSERT_TRUE(phone->WaitForPrefix("DONE", line));
  }

  KmsFtSupport support{true};
  link_test::RecordingHost listener;
  std::unique_ptr<kelda_test::ChildProcess> phone;
  fs::path folder;
};

TEST_F(FileHandlersOverTheLinkTest, AFileGoesToThePhoneAfterItsOfferAndOneComesBackIntoItsFolder) {
  const fs::path local = folder / "out" / "a.bin";
  WriteFile(local, 3000);
  FileSendHandler sender(DefaultKmsFileLink());
  sender.SetListSize(1);
  ASSERT_EQ(0, sender.AddFile(0, W(local), L"out/a.bin", W(folder.string() + "/")));
  const int length = sender.InitFileTransferRequest(0);
  ASSERT_GT(length, 0);
  int id = 0;
  std::string text;
  ASSERT_TRUE(Request(id, text));
  EXPECT_EQ(sender.GetTransferCounter(), id);
  const json::Object offer = Parse(text);
  EXPECT_EQ("InitFileTransfer", Member(offer, "MSG").GetStr());
  EXPECT_EQ(
      local.string(),
      Member(Member(Member(offer, "PARAM").GetObject(), "FileInfo").GetArray()[0].GetObject(), "CompletePath")
          .GetStr());

  MorvaneKelda::FileInfo answer;
  answer.parentFolder = W(local);
  answer.name = L"out/a.bin";
  answer.size = 3000;
  sender.SetFileInfoArray({answer});
  ASSERT_TRUE(sender.SendFirstFile());
  std::string line;
  ASSERT_TRUE(phone->WaitForPrefix("RECEIVED ", line));
  EXPECT_EQ(0u, line.find("RECEIVED 3000 "));
  ASSERT_EQ("onSendFileTransmissionSuccess",
            listener.waitFor({"onSendFileTransmissionSuccess", "onSendingFileTransmissionFailed"}));
  EXPECT_FALSE(sender.SendNextFile());

  // The phone offers Docs/b.txt: the receive folder is set, the file asked for, and it lands there.
  const fs::path target = folder / "in";
  fs::create_directories(target / "Docs");  // taken: the files go into Docs(0)
  FileReceiveHandler receiver(DefaultKmsFileLink());
  receiver.SetTransferId(9);
  ASSERT_EQ(0, receiver.AddFile(L"Docs\\b.txt", 1200));
  receiver.SetTargetFolder(W(target.string() + "/"));
  receiver.SetTagetFolderPath();
  receiver.StartTransferFile();
  ASSERT_TRUE(Request(id, text));
  EXPECT_EQ(9, id);
  const json::Object ask = Parse(text);
  EXPECT_EQ("SendMeNextFile", Member(ask, "MSG").GetStr());
  EXPECT_EQ("b.txt", Member(Member(ask, "PARAM").GetObject(), "Name").GetStr());

  const fs::path source = folder / "phone" / "b.txt";
  WriteFile(source, 1200);
  PhoneSays("file " + source.string() + " b.txt 500");
  ASSERT_EQ("onReceiveFileTransmissionSuccess",
            listener.waitFor({"onReceiveFileTransmissionSuccess", "onReceivingFileTransmissionFailed"}));
  EXPECT_EQ(1200u, fs::file_size(target / "Docs(0)" / "b.txt"));
  EXPECT_EQ(target.string() + "/Docs(0)/b.txt", U(receiver.GetCurrentPath()));
}

}  // namespace
