// The inter-device command channel: frames the phone sends to the PC's IDC server, a length the
// channel never carries, and the command sender's short connections, retries and probes.
#include <gtest/gtest.h>

#include <atomic>

#include "app/link/MorvaneKeldaIDCSocket.h"
#include "app/link/SIDCClientSocket.h"
#include "app/link/tests/SocketTestSupport.h"
#include "platform/net/Icmp.h"
#include "tests/support/LoopbackListener.h"
#include "tests/support/OwnSockets.h"

namespace {

using namespace link_test;

// What the IDC receive callback was given, as the receiving side reads it: the frame's
// length, its bytes and the byte after it.
struct Frames : RecordingOwner {
  void Received(const char* frame) {
    const unsigned payload = unsigned(uint8_t(frame[0])) << 8 | uint8_t(frame[1]);
    Add("frame " + Hex(frame, payload + 2) + " then " + Hex(frame + payload + 2, 1));
  }
};

int Deliver(void* owner, const char* frame) {
  static_cast<Frames*>(owner)->Received(frame);
  return 0;
}

TEST(IdcSocketTest, ServerHandsFramesToTheCallbackAndRefusesLongOnes) {
  SetIDCReceiveCallback(&Deliver);
  Frames frames;
  MorvaneKeldaIDCSocket server;
  server.SetListener(&frames);
  server.SetIdcOwner(&frames);
  EXPECT_EQ(server.Disconnect(), IDC_ERROR_NOT_CONNECTED);
  ASSERT_EQ(server.Initialize(0, 1), 0);
  ASSERT_EQ(server.Connect(L"127.0.0.1"), 0);
  ASSERT_TRUE(frames.WaitForLogs(ListensNow));
  ASSERT_NE(server.GetListeningPort(), 0);

  Peer phone;
  ASSERT_EQ(phone.Command("connect 127.0.0.1 " + std::to_string(server.GetListeningPort())), "connected");
  ASSERT_EQ(phone.Command("raw 00056162636465"), "sent");
  ASSERT_TRUE(frames.WaitForPrefix("frame "));
  // The accepted connection answers without waiting for the phone's acknowledgement.
  const std::vector<int> accepted = kelda_test::OwnConnectedTcpSockets(uint16_t(server.GetListeningPort()));
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_TRUE(kelda_test::SendsWithoutDelay(accepted[0]));
  EXPECT_EQ(frames.EventsWithPrefix("frame ")[0], "frame 00056162636465 then 00");
  // The PC answers on the same connection.
  ASSERT_EQ(server.SendPacket("\x00\x02ok", 4), 0);
  EXPECT_EQ(phone.Command("readidc"), "idc 6f6b");

  // A first length byte of 0x80 is 32768 bytes, beyond any command: the connection ends.
  ASSERT_EQ(phone.Command("raw 8000"), "sent");
  ASSERT_TRUE(frames.WaitForPrefix("error "));
  EXPECT_EQ(frames.EventsWithPrefix("error ")[0],
            "error " + std::to_string(SOCKET_ERROR_PACKET_LENGTH) + " 0");
  EXPECT_EQ(phone.Command("waitclose"), "closed");
  EXPECT_EQ(frames.EventsWithPrefix("frame ").size(), 1u);

  EXPECT_EQ(server.Disconnect(), 0);
  EXPECT_EQ(server.Destroy(), 0);
  EXPECT_EQ(server.Destroy(), IDC_ERROR_NOT_INITIALISED);
  SetIDCReceiveCallback(nullptr);
}

struct Delegate : IIDCSocketEventDelegate {
  std::mutex lock;
  std::condition_variable changed;
  int errors = 0;
  int lastError = -1;
  void InterDevicesCommand_ConnectError(int code) override {
    std::lock_guard<std::mutex> l(lock);
    lastError = code;
    ++errors;
    changed.notify_all();
  }
  bool IsRetryUnneeded() override { return false; }
  bool WaitErrors(int count) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, 20s, [&] { return errors >= count; });
  }
};

struct SilentProber : win::net::IcmpProber {
  std::atomic<int> probes{0};
  bool Echo(win::IPAddr, const void*, WORD, DWORD, DWORD&) override {
    ++probes;
    return false;
  }
};

std::unique_ptr<IDCClientTask> Task(const std::string& command, bool echoCheck) {
  auto task = std::make_unique<IDCClientTask>();
  task->echoCheck = echoCheck;
  task->data = {char(command.size() >> 8), char(command.size())};
  task->data.insert(task->data.end(), command.begin(), command.end());
  task->length = int(task->data.size());
  return task;
}

TEST(IdcClientSocketTest, FailedCommandsAreRetriedFiveTimesAndOnlyAliveChecksReport) {
  auto prober = std::make_shared<SilentProber>();
  win::net::test::SetIcmpProber(prober);
  int closedPort;
  {
    kelda_test::LoopbackListener gone;
    closedPort = gone.Port();
  }
  struct Case {
    const char* command;
    bool echoCheck;
    int probes;
    int errors;
  } cases[] = {
      {"ALIVE_CHECK", true, 5, 1},
      {"ALIVE_CHECK", false, 0, 1},
      {"DRAG_START", true, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.echoCheck ? " with echo" : ""));
    prober->probes = 0;
    Delegate delegate;
    {
      SIDCClientSocket client(&delegate);
      client.Start(L"127.0.0.1", closedPort);
      client.SubmitTask(Task(c.command, c.echoCheck));
      // A marker behind it shows when the task is done: it fails too, after five attempts.
      client.SubmitTask(Task("ALIVE_CHECK END", false));
      EXPECT_TRUE(delegate.WaitErrors(c.errors + 1));
    }
    EXPECT_EQ(prober->probes, c.probes);
    EXPECT_EQ(delegate.errors, c.errors + 1);
    EXPECT_EQ(delegate.lastError, 0);
  }
  win::net::test::SetIcmpProber(nullptr);
}

TEST(IdcClientSocketTest, TasksGoInOrderEachOverItsOwnConnection) {
  Peer phone;
  const int port = phone.Listen();
  ASSERT_GT(port, 0);
  Delegate delegate;
  SIDCClientSocket client(&delegate);
  client.Start(L"127.0.0.1", port);
  for (const char* command : {"FIRST", "SECOND", "THIRD"}) client.SubmitTask(Task(command, false));
  for (const char* command : {"FIRST", "SECOND", "THIRD"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(phone.Command("accept"), "accepted 127.0.0.1");
    EXPECT_EQ(phone.Command("readidc"), "idc " + Hex(std::string(command)));
    EXPECT_EQ(phone.Command("waitclose"), "closed");
  }
  client.Stop();
  EXPECT_EQ(delegate.errors, 0);
}

}  // namespace
