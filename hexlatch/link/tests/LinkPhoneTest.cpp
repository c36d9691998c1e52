// The link through its facade against the simulated phone (tests/phonesim/link_phone.py): the
// bytes the phone sees for each call, what the host hears of the phone's packets, the framing
// of the received stream, the handshake and its deadline, disconnects, the port forward and
// the server role.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "LinkPhoneFixture.h"
#include "LinkTestSupport.h"
#include "MorvaneKeldaAPIManager.h"
#include "framework/LinkResult.h"
#include "framework/MorvaneKeldaFramework.h"
#include "framework/Settings.h"
#include "event/EventSocketController.h"
#include "file/FileSocketController.h"
#include "socket/SocketManager.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackListener.h"

namespace {

using link_test::bytesOf;
using link_test::hexOf;
using link_test::phonePacket;
using LinkPhoneTest = link_test::LinkPhoneFixture;

using namespace MorvaneKeldaNamespace;
using namespace std::chrono_literals;
using link_test::EventRecorder;

TEST_F(LinkPhoneTest, EachCallReachesThePhoneAsItsPacket) {
  startPhone();
  connectToPhone();
  EXPECT_EQ(_connected.first, CONNECTION_USB);
  EXPECT_STREQ(_connected.textData(), "127.0.0.1");
  char keys[4] = {0, 0, 0, 0x1E};
  struct Case {
    const char* name;
    std::function<int()> call;
    const char* packet;
  };
  const Case cases[] = {
      {"keyboard", [&] { return _api->sendKeyboardEvent(7, 1, 0, keys); }, "0315000b00010000 00001e"},
      {"mouse", [&] { return _api->sendMouseEvent(7, 0, 100, 200); }, "0314000e0000 00000064 000000c8"},
      {"working device", [&] { return _api->changeWorkingDevice(true); }, "0303000501"},
      {"resolution", [&] { return _api->requestDisplayResolution(0); }, "03350004"},
      {"device name", [&] { return _api->requestDeviceName(0); }, "03360004"},
      {"cancel sending", [&] { return _api->cancelSendFile(); }, "032c0004"},
      {"cancel receiving", [&] { return _api->cancelRecvFile(); }, "032d0004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 0);
    std::string expected = c.packet;
    std::erase(expected, ' ');
    EXPECT_EQ(nextPacket(), expected);
  }
  // The phone's heartbeat is answered.
  phoneSays("send event 03010004");
  EXPECT_EQ(nextPacket(), "0305000500");
}

TEST_F(LinkPhoneTest, ClipboardTextGoesInChunksAndLongTextIsCut) {
  startPhone();
  connectToPhone();
  // 3000 bytes, 1000 UTF-16 units: under the limit.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "\xe2\x82\xac";
  ASSERT_EQ(_api->sendClipBoard(0, reinterpret_cast<unsigned char*>(text.data()), int(text.size())), 0);
  EXPECT_EQ(nextPacket(), "0320000800000bb8");
  std::string received;
  for (size_t total : {1450, 1450, 112}) {
    const std::string chunk = bytesOf(nextPacket());
    ASSERT_EQ(chunk.size(), total);
    EXPECT_EQ(chunk.substr(0, 4), std::string("\x03\x21", 2) + char(total >> 8) + char(total & 0xFF));
    received += chunk.substr(4);
  }
  EXPECT_EQ(received, text);
  EXPECT_EQ(nextPacket(), "03220004");

  // Counted in UTF-16 units: "é" is two bytes here and one unit there.
  struct Cut {
    int units, sentUnits;
  };
  for (const Cut cut : {Cut{2049, 2047}, Cut{2048, 2048}}) {
    SCOPED_TRACE(cut.units);
    std::string accents;
    for (int i = 0; i < cut.units; ++i) accents += "\xc3\xa9";
    ASSERT_EQ(_api->sendClipBoard(0, reinterpret_cast<unsigned char*>(accents.data()), int(accents.size())),
              0);
    const std::string start = bytesOf(nextPacket());
    ASSERT_EQ(start.size(), 8u);
    const uint32_t announced = uint32_t(uint8_t(start[4])) << 24 | uint32_t(uint8_t(start[5])) << 16 |
                               uint32_t(uint8_t(start[6])) << 8 | uint8_t(start[7]);
    EXPECT_EQ(announced, uint32_t(cut.sentUnits * 2));
    std::string body;
    for (std::string p = bytesOf(nextPacket()); p.size() > 1 && p[1] == 0x21; p = bytesOf(nextPacket()))
      body += p.substr(4);
    EXPECT_EQ(body, accents.substr(0, size_t(cut.sentUnits) * 2));
  }
}

TEST_F(LinkPhoneTest, PacketFormsFollowThePhonesVersion) {
  struct Case {
    int version;
    std::vector<std::string> request;  // a 10-byte common request 0x0102 of "0123456789"
    std::string resolution;
  };
  const std::string data = "30313233343536373839";
  const Case cases[] = {
      {3, {"0364001400000102000000000000000a00000000", "0365000e" + data, "03660004"}, "03350004"},
      {2, {"031e001200000102" + data}, "03350004"},
      {0, {"031e001200000102" + data}, "03330004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    startPhone({"--version", std::to_string(c.version)});
    connectToPhone();
    std::string bytes = bytesOf(data);
    ASSERT_EQ(
        _api->sendCommonRequest(0, 0x0102, reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())),
        0);
    for (const std::string& packet : c.request) EXPECT_EQ(nextPacket(), packet);
    ASSERT_EQ(_api->requestDisplayResolution(0), 0);
    EXPECT_EQ(nextPacket(), c.resolution);
    EXPECT_EQ(Settings::getInstance().peerProtocolVersion, c.version);
  }
}

TEST_F(LinkPhoneTest, ThePhonesPacketsReachTheHost) {
  startPhone();
  connectToPhone();
  LinkEvent event;
  phoneSays("send event 0333000d010000043800000780");
  ASSERT_TRUE(_events.waitFor(DUETTO_RESOLUTION_RECEIVED, event));
  EXPECT_EQ(hexOf(std::string(event.text.data(), size_t(event.length))), "010000043800000780");

  phoneSays("send event " + phonePacket(3, 52, hexOf("Pixel")));
  ASSERT_TRUE(_events.waitFor(DUETTO_DEVICE_NAME_RECEIVED, event));
  EXPECT_STREQ(event.textData(), "Pixel");

  // A clipboard of 3 bytes arrives with its terminator counted.
  phoneSays("send event " + phonePacket(3, 32, "00000003") + phonePacket(3, 33, hexOf("abc")) +
            phonePacket(3, 34, ""));
  ASSERT_TRUE(_events.waitFor(DUETTO_CLIPBOARD_RECEIVED, event));
  EXPECT_EQ(event.first, 4);
  EXPECT_STREQ(event.textData(), "abc");

  // A common message of 10 bytes in buffers of 6 and 4: one event of 10.
  phoneSays("send event " + phonePacket(3, 103, "00000009000000000000000a00000000") +
            phonePacket(3, 104, hexOf("KMS_FT")) + phonePacket(3, 104, hexOf("_SUP")) +
            phonePacket(3, 105, ""));
  ASSERT_TRUE(_events.waitFor(DUETTO_COMMON_RESPONSE_RECEIVED, event));
  EXPECT_EQ(event.first, 9);
  EXPECT_EQ(event.second, 10);
  EXPECT_EQ(std::string(event.text.data(), size_t(event.length)), "KMS_FT_SUP");

  phoneSays("send event " + phonePacket(3, 30, "00000005" + hexOf("hi")));
  ASSERT_TRUE(_events.waitFor(DUETTO_COMMON_REQUEST_RECEIVED, event));
  EXPECT_EQ(event.first, 5);
  EXPECT_EQ(std::string(event.text.data(), size_t(event.length)), "hi");

  phoneSays("send event 0303000501");
  ASSERT_TRUE(_events.waitFor(DUETTO_WORKING_DEVICE_CHANGED, event));
  EXPECT_EQ(event.first, 1);
}

TEST_F(LinkPhoneTest, TheReceivedStreamIsCutIntoPacketsWhateverItsReads) {
  startPhone();
  connectToPhone();
  const std::string a = phonePacket(3, 30, "00000001" + hexOf("first"));
  const std::string b = phonePacket(3, 30, "00000002" + hexOf("second"));
  struct Case {
    const char* name;
    std::string command;
  };
  const Case cases[] = {
      {"a byte at a time", "pieces event 1 " + a + b},
      {"two packets in one write", "send event " + a + b},
      {"every header split over two reads", "pieces event 2 " + a + b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    phoneSays(c.command);
    LinkEvent first, second;
    ASSERT_TRUE(_events.waitFor(DUETTO_COMMON_REQUEST_RECEIVED, first));
    ASSERT_TRUE(_events.waitFor(DUETTO_COMMON_REQUEST_RECEIVED, second));
    EXPECT_EQ(first.first, 1);
    EXPECT_EQ(second.first, 2);
  }

  // 1000 bytes announced, 600 sent: nothing until the other 400 come.
  const std::string big = phonePacket(3, 30, "00000003" + std::string(992 * 2, 'a'));
  phoneSays("send event " + big.substr(0, 1200));
  EXPECT_FALSE(_events.waitFor(DUETTO_COMMON_REQUEST_RECEIVED, 300ms));
  phoneSays("send event " + big.substr(1200));
  LinkEvent event;
  ASSERT_TRUE(_events.waitFor(DUETTO_COMMON_REQUEST_RECEIVED, event));
  EXPECT_EQ(event.second, 992);

  // A common start too short for its fields is dropped and the next packet read; a clipboard
  // start of 0x7FFFFFFF is refused and the link goes on.
  phoneSays("send event " + phonePacket(3, 100, "00000004") + phonePacket(3, 32, "7fffffff") +
            phonePacket(3, 33, hexOf("lost")) + phonePacket(3, 34, "") + phonePacket(3, 32, "00000002") +
            phonePacket(3, 33, hexOf("ok")) + phonePacket(3, 34, ""));
  ASSERT_TRUE(_events.waitFor(DUETTO_CLIPBOARD_RECEIVED, event));
  EXPECT_STREQ(event.textData(), "ok");

  // A total of 3 cannot be cut: the link is closed.
  phoneSays("send event 03010003");
  EXPECT_TRUE(phoneSaid("CLOSED event"));
  EXPECT_TRUE(_events.waitFor(DUETTO_DISCONNECTED));
}

TEST_F(LinkPhoneTest, APhoneThatDoesNotAnswerFailsTheConnectAfter500Ms) {
  link_test::FastForwardClock clock;
  MorvaneKeldaFramework::instance().setClock(clock);
  startPhone({"--no-confirm"});
  ASSERT_EQ(_api->connect(CString(L"127.0.0.1"), CString(L""), 0), 0);
  EXPECT_EQ(nextPacket(), "0304000500");
  LinkEvent failed;
  ASSERT_TRUE(_events.waitFor(DUETTO_CONNECT_FAILED, failed));
  EXPECT_EQ(failed.first, CONNECTION_USB);
  EXPECT_TRUE(phoneSaid("CLOSED event"));
  const std::vector<win::DWORD> waits = clock.expiredWaits();
  EXPECT_NE(std::find(waits.begin(), waits.end(), EventSocketController::kHandshakeWaitMs), waits.end());
  const std::vector<int> codes = _events.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), DUETTO_CONNECTED), 0);
  _api->destroy();
  _api.reset();
  MorvaneKeldaFramework::instance().setClock(_patient);
}

TEST_F(LinkPhoneTest, DisconnectTellsWhetherTheLinkHadCarriedData) {
  // Before any data: onError with -1992, and the handshake it cut short reports nothing.
  startPhone({"--no-confirm"});
  ASSERT_EQ(_api->connect(CString(L"127.0.0.1"), CString(L""), 0), 0);
  ASSERT_EQ(nextPacket(), "0304000500");
  ASSERT_EQ(_api->disconnect(), 0);
  LinkEvent event;
  ASSERT_TRUE(_events.waitFor(DUETTO_ERROR, event));
  EXPECT_EQ(event.first, LINK_DISCONNECT_WITHOUT_DATA);
  EXPECT_TRUE(phoneSaid("CLOSED event"));

  // After data: onDisconnected, then onDisconnectCompletedFromPC.
  startPhone();
  connectToPhone();
  ASSERT_EQ(_api->disconnect(), 0);
  ASSERT_TRUE(_events.waitFor(DUETTO_DISCONNECT_COMPLETED_FROM_PC, event));
  EXPECT_EQ(event.first, CONNECTION_USB);
  EXPECT_TRUE(phoneSaid("CLOSED event"));
  const std::vector<int> codes = _events.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), DUETTO_CONNECT_FAILED), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), DUETTO_DISCONNECTED), 1);
  // The link may be made again.
  startPhone();
  connectToPhone();
}

TEST_F(LinkPhoneTest, ThePortIsForwardedBeforeTheConnect) {
  startPhone();
  ASSERT_EQ(_api->connect(CString(L"127.0.0.1"), CString(L""), 0), 0);
  std::string line;
  ASSERT_TRUE(_phone->WaitForPrefix("ACCEPT event", line));
  const std::string forward =
      "forward tcp:" + std::to_string(_eventPort) + " tcp:" + std::to_string(_eventPort);
  EXPECT_NE(line.find(forward), std::string::npos) << line;
}

TEST_F(LinkPhoneTest, AnAdbThatHangsIsEndedAndTheConnectGoesOn) {
  writeAdb("echo $$ >> '" + _adbLog + ".pid'\nexec sleep 60\n");
  link_test::FastForwardClock clock;
  MorvaneKeldaFramework::instance().setClock(clock);
  startPhone();
  connectToPhone();
  ASSERT_TRUE(phoneSaid("ACCEPT file")) << "the file channel connects too";
  const std::vector<win::DWORD> waits = clock.expiredWaits();
  EXPECT_EQ(std::count(waits.begin(), waits.end(), SocketManager::kPortForwardLimitMs), 2)
      << "one forward per channel";
  std::ifstream pidFile(_adbLog + ".pid");
  int ended = 0;
  for (pid_t pid; pidFile >> pid; ++ended) EXPECT_NE(::kill(pid, 0), 0) << "a hanging adb still runs";
  EXPECT_EQ(ended, 2);
  _api->destroy();
  _api.reset();
  MorvaneKeldaFramework::instance().setClock(_patient);
}

// A phone whose accept queue is full: a connect to it neither succeeds nor fails.
class SilentPhone {
 public:
  SilentPhone() : _listener(0) {
    for (int& fd : _queued) {
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(_listener.Port());
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
  }
  ~SilentPhone() {
    for (int fd : _queued) ::close(fd);
  }
  int port() const { return _listener.Port(); }

 private:
  kelda_test::LoopbackListener _listener;
  int _queued[3];
};

TEST_F(LinkPhoneTest, AConnectThatHangsEndsAtItsLimitOrAtDisconnect) {
  SilentPhone silent;
  ::setenv("KELDA_LINK_EVENT_PORT", std::to_string(silent.port()).c_str(), 1);
  ::setenv("KELDA_LINK_FILE_PORT", std::to_string(silent.port()).c_str(), 1);
  {
    // At its limit: onError with -1995.
    link_test::FastForwardClock clock;
    MorvaneKeldaFramework::instance().setClock(clock);
    _api = std::make_unique<MorvaneKeldaAPIManager>();
    ASSERT_EQ(_api->connect(CString(L"127.0.0.1"), CString(L""), 0), 0);
    LinkEvent error;
    ASSERT_TRUE(_events.waitFor(DUETTO_ERROR, error));
    EXPECT_EQ(error.first, LINK_CONNECT_FAILED);
    const std::vector<win::DWORD> waits = clock.expiredWaits();
    EXPECT_NE(std::find(waits.begin(), waits.end(), SocketManager::kConnectLimitMs), waits.end());
    _api->destroy();
    MorvaneKeldaFramework::instance().setClock(_patient);
  }
  // A disconnect ends the connect at once: its threads are joined when
  // it returns, and the connect reports nothing.
  ASSERT_EQ(_api->initialize(false), 0);
  ASSERT_EQ(_api->connect(CString(L"127.0.0.1"), CString(L""), 0), 0);
  SocketManager* manager = MorvaneKeldaFramework::instance().eventChannel()->socketManager();
  ASSERT_TRUE(manager->isConnectThreadRunning());
  ASSERT_EQ(_api->disconnect(), 0);
  EXPECT_FALSE(manager->isConnectThreadRunning());
  LinkEvent error;
  ASSERT_TRUE(_events.waitFor(DUETTO_ERROR, error));
  EXPECT_EQ(error.first, LINK_DISCONNECT_WITHOUT_DATA);
  EXPECT_FALSE(_events.waitFor(DUETTO_ERROR, 200ms));
}

TEST_F(LinkPhoneTest, AsServerThePhoneConnectsAndConfirmsFirst) {
  ::setenv("KELDA_LINK_EVENT_PORT", "0", 1);
  ::setenv("KELDA_LINK_FILE_PORT", "0", 1);
  _api = std::make_unique<MorvaneKeldaAPIManager>();
  ASSERT_EQ(_api->initialize(true), 0);
  EXPECT_TRUE(_api->isConnectAsServer());
  ASSERT_EQ(_api->connect(CString(L""), CString(L""), 0), 0);
  MorvaneKeldaFramework& framework = MorvaneKeldaFramework::instance();
  int eventPort = 0, filePort = 0;
  ASSERT_TRUE(waitForServerPorts(eventPort, filePort));
  _phone = std::make_unique<kelda_test::ChildProcess>(std::vector<std::string>{
      "/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/link_phone.py", "--connect-event",
      std::to_string(eventPort), "--connect-file", std::to_string(filePort)});
  phoneSays("confirm event");
  EXPECT_EQ(nextPacket(), "0304000500") << "the server answers the phone's confirm";
  LinkEvent connected;
  ASSERT_TRUE(_events.waitFor(DUETTO_CONNECTED, connected));
  EXPECT_STREQ(connected.textData(), "127.0.0.1");
  // A second connect in the server role is refused (and still answers 0).
  EXPECT_EQ(_api->connect(CString(L""), CString(L""), 0), 0);
  EXPECT_EQ(framework.connect("", "", false), LINK_ALREADY_CREATED);
}

TEST(LinkFacadeTest, RefusalsWithoutALink) {
  EventRecorder events;
  MorvaneKeldaFramework::instance().notifier().setTarget(&events);
  MorvaneKeldaAPIManager api;
  char keys[4] = {};
  EXPECT_EQ(api.sendKeyboardEvent(0, 1, 0, keys), LINK_NOT_CONNECTED);
  EXPECT_EQ(api.sendMouseEvent(0, 1, 2, 3), LINK_NOT_CONNECTED);
  struct Clamp {
    int given, stored;
  };
  for (const Clamp c : {Clamp{1, 2}, Clamp{16, 15}, Clamp{7, 7}}) {
    api.setHeartBeatTimeoutCounter(c.given);
    EXPECT_EQ(Settings::getInstance().heartBeatTimeoutCounter, c.stored);
  }
  EXPECT_EQ(api.destroy(), 0);
  EXPECT_EQ(api.sendKeyboardEvent(0, 1, 0, keys), LINK_NOT_INITIALIZED);
  EXPECT_EQ(api.disconnect(), LINK_NOT_INITIALIZED);
  EXPECT_EQ(api.setFileRecvFolder(CString(L"/tmp")), LINK_NOT_INITIALIZED);
  EXPECT_EQ(api.destroy(), LINK_NOT_INITIALIZED);
  EXPECT_EQ(api.initialize(false), 0);
  EXPECT_EQ(api.sendKeyboardEvent(0, 1, 0, keys), LINK_NOT_CONNECTED);
  EXPECT_EQ(api.destroy(), 0);
  MorvaneKeldaFramework::instance().notifier().setTarget(nullptr);
}

}  // namespace
