// A secured link with the simulated phone through the facade: the key exchange on the event
// channel, then every packet of both channels as a record, and nothing the phone sends in the
// clear (or wrapped twice, or altered) reaching the host.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "LinkPhoneFixture.h"
#include "SecurityClientLibrary/SecurityBrax.h"
#include "SecurityClientLibrary/SecurityHandler.h"
#include "event/EventSocketController.h"
#include "file/FileSocketController.h"
#include "platform/text/Convert.h"
#include "send/SendThreadLooper.h"
#include "socket/SocketManager.h"
#include "tests/support/RunProgram.h"

namespace link_test {
namespace {

namespace fs = std::filesystem;

const std::string kKeyHex = "9a0c5e7713f2d84b61aa0e3c";

std::string sha256Of(const std::string& path) {
  return kelda_test::Run({"sha256sum", path}).out.substr(0, 64);
}

void writeRandom(const std::string& path, size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = char(random());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<uint8_t> bytesOfVector(const std::string& hex) {
  const std::string bytes = bytesOf(hex);
  return {bytes.begin(), bytes.end()};
}

// A clipboard text as the phone's three packets.
std::vector<std::string> clipboardPackets(const std::string& text) {
  char length[16];
  std::snprintf(length, sizeof(length), "%08x", unsigned(text.size()));
  return {phonePacket(3, 32, length), phonePacket(3, 33, hexOf(text)), phonePacket(3, 34, "")};
}

class SecureLinkTest : public LinkPhoneFixture {
 protected:
  void SetUp() override {
    LinkPhoneFixture::SetUp();
    _root = std::getenv("KELDA_ROOT");
    _key = bytesOf(kKeyHex);
  }

  std::vector<std::string> secureOptions() const {
    return {"--key", kKeyHex, "--identity", kLinkUserIdentity};
  }

  void setKey() {
    ASSERT_EQ(_api->setSecurityKey(reinterpret_cast<const unsigned char*>(_key.data()), int(_key.size())), 0);
  }

  // The PC as client, secured, with the phone listening.
  void securedAsClient() {
    startPhone(secureOptions());
    setKey();
    ASSERT_EQ(_api->connect(CString(L"127.0.0.1"), CString(L""), 1), 0);
    ASSERT_TRUE(_events.waitFor(DUETTO_CONNECTED, _connected)) << "the exchange did not finish";
    ASSERT_TRUE(phoneSaid("SECURED"));
  }

  void phoneSends(const std::string& command, const std::vector<std::string>& packets) {
    for (const std::string& packet : packets) phoneSays(command + " " + packet);
  }

  // The packet types the phone saw on the wire of a channel.
  std::multiset<int> wireTypes(const std::string& channel) {
    std::multiset<int> types;
    const std::string prefix = "WIRE " + channel + " ";
    for (const std::string& line : _phone->Lines())
      if (line.rfind(prefix, 0) == 0) types.insert(std::stoi(line.substr(prefix.size())));
    return types;
  }

  std::string _root;
  std::string _key;
};

TEST_F(SecureLinkTest, KeysClipboardAndFilesTravelAsRecordsOnly) {
  ASSERT_NO_FATAL_FAILURE(securedAsClient());
  _api->setFileRecvFolder(CString(win::Utf8ToWide(_root + "/received").c_str()));

  char keys[4] = {'a', 'b', 'c', 'd'};
  ASSERT_EQ(_api->sendKeyboardEvent(0, 1, 0, keys), 0);
  EXPECT_EQ(nextPacket(), "0315000b00010061626364");
  ASSERT_EQ(_api->sendMouseEvent(0, 2, 300, 400), 0);
  EXPECT_EQ(nextPacket(),
            "0314000e0002"
            "0000012c"
            "00000190");
  const std::string text = "a secret of the clipboard";
  ASSERT_EQ(_api->sendClipBoard(0, reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                                int(text.size())),
            0);
  for (const std::string& packet : clipboardPackets(text)) EXPECT_EQ(nextPacket(), packet);
  // The phone's heartbeat may come in the clear; the answer goes as a record.
  phoneSays("send event 01010004");
  EXPECT_EQ(nextPacket(), "0305000500");

  const std::string outgoing = _root + "/out.bin";
  writeRandom(outgoing, 12000, 3);
  ASSERT_EQ(_api->sendFile(CString(win::Utf8ToWide(outgoing).c_str()), CString(L"out.bin"), 0), 0);
  std::string line;
  ASSERT_TRUE(_phone->WaitForPrefix("RECEIVED ", line));
  EXPECT_EQ(line, "RECEIVED 12000 " + sha256Of(outgoing));

  LinkEvent event;
  phoneSends("seal event", clipboardPackets("from the phone"));
  ASSERT_TRUE(_events.waitFor(DUETTO_CLIPBOARD_RECEIVED, event));
  EXPECT_STREQ(event.textData(), "from the phone");
  const std::string incoming = _root + "/in.bin";
  writeRandom(incoming, 7000, 4);
  phoneSays("file " + incoming + " in.bin 1000");
  ASSERT_TRUE(_events.waitFor(DUETTO_FILE_RECEIVE_SUCCESS, event));
  EXPECT_EQ(sha256Of(_root + "/received/in.bin"), sha256Of(incoming));

  const std::multiset<int> event_types = wireTypes("event");
  EXPECT_EQ(event_types.count(90), 2u) << "the PC's hello and acknowledgement";
  EXPECT_EQ(event_types.size(), event_types.count(90) + event_types.count(91));
  const std::multiset<int> file_types = wireTypes("file");
  // A start, nine data packets of at most 1398 bytes and an end: the whole file, whatever its
  // name.
  EXPECT_EQ(file_types.count(91), 11u);
  EXPECT_EQ(file_types.size(), file_types.count(91));
}

TEST_F(SecureLinkTest, AsServerThePhoneStartsTheExchange) {
  ::setenv("KELDA_LINK_EVENT_PORT", "0", 1);
  ::setenv("KELDA_LINK_FILE_PORT", "0", 1);
  _api = std::make_unique<MorvaneKeldaAPIManager>();
  ASSERT_EQ(_api->initialize(true), 0);
  setKey();
  ASSERT_EQ(_api->connect(CString(L""), CString(L""), 1), 0);
  int eventPort = 0, filePort = 0;
  ASSERT_TRUE(waitForServerPorts(eventPort, filePort));
  std::vector<std::string> argv = {"/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/link_phone.py",
                                   "--connect-event",  std::to_string(eventPort),
                                   "--connect-file",   std::to_string(filePort)};
  for (const std::string& option : secureOptions()) argv.push_back(option);
  _phone = std::make_unique<kelda_test::ChildProcess>(argv);
  ASSERT_TRUE(_events.waitFor(DUETTO_CONNECTED, _connected));
  ASSERT_TRUE(phoneSaid("SECURED"));

  char keys[4] = {'w', 'x', 'y', 'z'};
  ASSERT_EQ(_api->sendKeyboardEvent(0, 1, 0, keys), 0);
  EXPECT_EQ(nextPacket(), "0315000b0001007778797a");
  LinkEvent received;
  phoneSends("seal event", clipboardPackets("to the server"));
  ASSERT_TRUE(_events.waitFor(DUETTO_CLIPBOARD_RECEIVED, received));
  EXPECT_STREQ(received.textData(), "to the server");
  const std::multiset<int> types = wireTypes("event");
  EXPECT_EQ(types.count(90), 2u) << "the PC's Client Hello and Client Ack";
  EXPECT_EQ(types.size(), types.count(90) + types.count(91));
}

TEST_F(SecureLinkTest, WithoutAKeyASecuredConnectFailsAndSendsNothing) {
  startPhone(secureOptions());
  ASSERT_EQ(_api->setSecurityKey(nullptr, 0), 0);
  ASSERT_EQ(_api->connect(CString(L"127.0.0.1"), CString(L""), 1), 0);
  LinkEvent failed;
  ASSERT_TRUE(_events.waitFor(DUETTO_CONNECT_FAILED, failed));
  EXPECT_STREQ(failed.textData(), "127.0.0.1");
  // The refusal comes before any socket or port forward is started.
  EXPECT_FALSE(MorvaneKeldaFramework::instance().eventChannel()->socketManager()->isCreated());
  EXPECT_FALSE(MorvaneKeldaFramework::instance().fileChannel()->socketManager()->isCreated());
  EXPECT_FALSE(fs::exists(_adbLog)) << "adb ran";
  EXPECT_EQ(_events.codes(), std::vector<int>{DUETTO_CONNECT_FAILED});
}

// An exchange that failed (the phone holds another key) leaves the connection up but without
// keys: a file the host sends fails at once and nothing but the PC's hello reaches the phone.
TEST_F(SecureLinkTest, AfterAFailedExchangeNothingIsSent) {
  startPhone({"--key", "00" + kKeyHex, "--identity", kLinkUserIdentity});
  setKey();
  ASSERT_EQ(_api->connect(CString(L"127.0.0.1"), CString(L""), 1), 0);
  ASSERT_TRUE(phoneSaid("WIRE event 90")) << "the PC's Server Hello";
  const std::string outgoing = _root + "/never.bin";
  writeRandom(outgoing, 2000, 6);
  const CString path(win::Utf8ToWide(outgoing).c_str());
  // The file channel connects beside the event channel; the send is taken once it stands.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int queued = LINK_NOT_CONNECTED;
  while ((queued = _api->sendFile(path, CString(L"never.bin"), 0)) == LINK_NOT_CONNECTED &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(queued, 0);
  LinkEvent failed;
  ASSERT_TRUE(_events.waitFor(DUETTO_FILE_SEND_FAILED, failed));
  EXPECT_EQ(failed.first, LINK_PROTECTION_FAILED);
  EXPECT_FALSE(_events.waitFor(DUETTO_CONNECTED, 0ms));
  // The phone has read everything once it sees the ends of both connections.
  ASSERT_EQ(_api->disconnect(), 0);
  ASSERT_TRUE(phoneSaid("CLOSED file"));
  ASSERT_TRUE(phoneSaid("CLOSED event"));
  EXPECT_EQ(wireTypes("file").size(), 0u);
  EXPECT_EQ(wireTypes("event"), (std::multiset<int>{90})) << "only the PC's Server Hello";
}

// None of these reaches the host; a good record after them does, first.
TEST_F(SecureLinkTest, AlteredPlainAndNestedPacketsAreDropped) {
  ASSERT_NO_FATAL_FAILURE(securedAsClient());
  struct Case {
    const char* command;
    const char* text;
  };
  for (const Case c : {Case{"flip event", "flipped"}, Case{"send event", "in the clear"},
                       Case{"nest event", "wrapped twice"}}) {
    phoneSends(c.command, clipboardPackets(c.text));
  }
  phoneSends("seal event", clipboardPackets("after"));
  LinkEvent event;
  ASSERT_TRUE(_events.waitFor(DUETTO_CLIPBOARD_RECEIVED, event));
  EXPECT_STREQ(event.textData(), "after");
  EXPECT_FALSE(_events.waitFor(DUETTO_CLIPBOARD_RECEIVED, 0ms));
  // A plain file start on the file channel opens no transfer: the sealed one after it does.
  _api->setFileRecvFolder(CString(win::Utf8ToWide(_root + "/received").c_str()));
  phoneSays("send file " + phonePacket(3, 40,
                                       "0000000000000004"
                                       "0000000000000000" +
                                           hexOf("plain.bin")));
  const std::string source = _root + "/sealed.bin";
  writeRandom(source, 3000, 5);
  phoneSays("file " + source + " sealed.bin 1000");
  ASSERT_TRUE(_events.waitFor(DUETTO_FILE_RECEIVE_START, event));
  EXPECT_STREQ(event.textData(), "sealed.bin");
  ASSERT_TRUE(_events.waitFor(DUETTO_FILE_RECEIVE_SUCCESS, event));
  EXPECT_FALSE(_events.waitFor(DUETTO_FILE_RECEIVE_START, 0ms));
  EXPECT_FALSE(fs::exists(_root + "/received/plain.bin"));
}

// A packet refused because the exchange has not finished leaves the send thread running: the
// exchange's own packets behind it still go.
TEST(SecureSendThread, ARefusedRecordDoesNotEndTheThread) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  SecurityHandler security(false);
  SendThreadLooper looper(-1, true);
  looper.start(pair[0], true, &security);
  looper.submitTask(SendTask::packet(TASK_TYPE_ENCRYPTED_PACKET, bytesOfVector("0315000b00010061626364")));
  looper.submitTask(SendTask::packet(TASK_TYPE_PACKET, bytesOfVector("0305000500")));
  looper.submitTask(SendTask::packet(TASK_TYPE_PACKET, bytesOfVector("035a00060001")));
  pollfd ready{pair[1], POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 10000), 1) << "the key exchange's packet did not go";
  uint8_t got[16];
  ASSERT_EQ(::read(pair[1], got, sizeof(got)), 6);
  EXPECT_EQ(hexOf(std::string(got, got + 6)), "035a00060001") << "only the exchange's packet, in the clear";
  looper.stop();
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
}  // namespace link_test
