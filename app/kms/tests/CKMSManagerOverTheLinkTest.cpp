// The manager over the process-wide link facade against the simulated phone
// (tests/phonesim/link_phone.py): a connect that the phone confirms ends connected with the
// terminal-information and feature-list requests on the wire in that order, the phone's answer
// and its request reach the manager, and the manager's disconnect closes both channels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>

#include "KmsManagerFakes.h"
#include "KmsTestSupport.h"
#include "app/kms/CKMSManager.h"
#include "app/kms/KmsFileLink.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace kms_test;

std::string BytesOf(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// A common request (30) or response (31) of the phone as the hex of its packet: the 4-byte
// header (version, type, 16-bit big-endian length), the 32-bit big-endian request id, the text.
std::string CommonPacket(int type, uint32_t id, const std::string& text) {
  std::string bytes = {char(2),
                       char(type),
                       char((8 + text.size()) >> 8),
                       char((8 + text.size()) & 0xff),
                       char(id >> 24),
                       char(id >> 16),
                       char(id >> 8),
                       char(id)};
  bytes += text;
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {hex[c >> 4], hex[c & 15]};
  return out;
}

TEST(CKMSManagerOverTheLinkTest, ThePhoneConfirmsTheLinkGetsBothRequestsAndSeesItClosed) {
  const fs::path folder = FreshFolder("kmslink");
  const fs::path bin = folder / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "adb") << "#!/bin/sh\nexit 0\n";
  ::chmod((bin / "adb").c_str(), 0700);
  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  kelda_test::ChildProcess phone(std::vector<std::string>{
      "/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/link_phone.py", "--version", "2"});
  std::string line;
  ASSERT_TRUE(phone.WaitForPrefix("PORTS ", line)) << "the phone did not start";
  int eventPort = 0, filePort = 0;
  ASSERT_EQ(2, std::sscanf(line.c_str(), "PORTS %d %d", &eventPort, &filePort));
  ::setenv("KELDA_LINK_EVENT_PORT", std::to_string(eventPort).c_str(), 1);
  ::setenv("KELDA_LINK_FILE_PORT", std::to_string(filePort).c_str(), 1);
  KmsLinkFacade().initialize(false);

  SDispatcher dispatcher;
  CallLog log;
  RecordingKeyboard keyboard(log);
  RecordingMouse mouse(log);
  RecordingDeviceLogic device(log);
  RecordingWindow window(log);
  RecordingGui gui(log);
  // The link's callbacks come on its own thread, and the records they post a moment later: a
  // call is awaited, with the dispatcher run meanwhile.
  auto eventually = [&](const char* call) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);;) {
      dispatcher.RunInvokes();
      if (log.Has(call)) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  {
    CKMSManager manager(DefaultKmsLink(), keyboard, mouse, device, window, nullptr, nullptr, nullptr);
    manager.SetGUIDelegate(&gui);
    manager.Initialize(L"127.0.0.1", nullptr);
    ASSERT_EQ(1, manager.Connect());
    EXPECT_EQ(ST_CONNECTED, manager.GetCurrentStateType());
    EXPECT_TRUE(eventually("device.KMSChannelConnected"));

    ASSERT_TRUE(phone.WaitForPrefix("EVENT ", line));
    EXPECT_EQ("EVENT 0304000500", line) << "the confirm comes first";
    // Two common requests (type 30): id 1 TerminalInfo, id 2 FeatureList.
    const char* names[] = {"TerminalInfo", "FeatureList"};
    for (int id = 1; id <= 2; ++id) {
      ASSERT_TRUE(phone.WaitForPrefix("EVENT ", line));
      const std::string bytes = BytesOf(line.substr(6));
      ASSERT_GE(bytes.size(), 8u);
      EXPECT_EQ(0x1e, bytes[1]);
      EXPECT_EQ(id, (uint8_t(bytes[4]) << 24) | (uint8_t(bytes[5]) << 16) | (uint8_t(bytes[6]) << 8) |
                        uint8_t(bytes[7]));
      EXPECT_EQ(names[id - 1], Member(Parse(bytes.substr(8)), "MSG").GetStr());
    }
    EXPECT_TRUE(eventually("gui.KMS_Connected"));

    // The phone answers the terminal information and says its drag is ready.
    auto say = [&](const std::string& command) {
      ASSERT_TRUE(phone.WriteLine(command));
      ASSERT_TRUE(phone.WaitForPrefix("DONE", line));
    };
    say("send event " +
        CommonPacket(31, 1,
                     R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"DeviceName":"Tab",)"
                     R"("Display":{"Resolution":{"Width":1440,"Height":3040},"Orientation":"V"},)"
                     R"("MouseSpeed":{"SettingNum":0.5}}})"));
    ASSERT_TRUE(log.WaitFor("mouse.SetMouseSpeed 0.500000"));
    const RECT phoneRect = manager.GetPhoneInfo()._phoneRect;
    EXPECT_EQ(1440, phoneRect.right - phoneRect.left);
    EXPECT_EQ("Tab", U(manager.GetPhoneInfo().GetDeviceName()));
    say("send event " + CommonPacket(30, 5, R"({"TYPE":"NOTI","MSG":"DragReady","PARAM":{"TransferID":0}})"));
    ASSERT_TRUE(log.WaitFor("mouse.SetDragReady 1"));

    EXPECT_EQ(1, manager.Disconnect());
    EXPECT_EQ(ST_DISCONNECTED, manager.GetCurrentStateType());
    ASSERT_TRUE(phone.WaitForPrefix("CLOSED ", line));
  }
}

}  // namespace
