// The channel against the simulated phone on 127.0.0.2 of the loopback: the CONNECT request and
// its answer, the alive checks, commands both ways, the server's peer filter and the end of
// the mode; the failures that the device logic hears of.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "app/screen/tests/idc/IdcTestSupport.h"
#include "corvex/SUtil.h"
#include "platform/net/Icmp.h"
#include "tests/support/LoopbackListener.h"

namespace {

using namespace idc_test;

// Every phone answers its echo: no probe leaves the machine.
struct AnsweringProber : win::net::IcmpProber {
  bool Echo(win::IPAddr, const void*, WORD, DWORD, DWORD& roundTripMs) override {
    roundTripMs = 1;
    return true;
  }
};

// A port nobody listens on, for the PC's server.
int FreePort() {
  kelda_test::LoopbackListener probe;
  return probe.Port();
}

IdcSettings FastSettings(int serverPort) {
  IdcSettings s;
  s.mainServerPort = serverPort;
  s.fileSharePort = 0;
  s.aliveInterval = 200ms;
  s.connectThreadPause = 1ms;
  s.connectPause = 5ms;
  s.sendPause = 5ms;
  s.restartPause = 10ms;
  return s;
}

struct Notices {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> posted;
  IdcWindowNotifier Notifier() {
    return [this](UINT message, WPARAM w, LPARAM l) {
      std::lock_guard<std::mutex> g(lock);
      posted.push_back(std::to_string(message) + " " + std::to_string(w) + " " + std::to_string(l));
      changed.notify_all();
    };
  }
  bool WaitFor(const std::string& notice) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, 20s, [&] { return std::find(posted.begin(), posted.end(), notice) != posted.end(); });
  }
};

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  for (size_t at = 0;;) {
    const size_t next = text.find(separator, at);
    out.push_back(text.substr(at, next - at));
    if (next == std::string::npos) return out;
    at = next + separator.size();
  }
}

TEST(IdcChannelTest, PhoneOnItsOwnAddressExchangesCommandsAndAliveChecks) {
  UseSessionKey();
  win::net::test::SetIcmpProber(std::make_shared<AnsweringProber>());
  Phone phone;
  const std::vector<std::string> ports = Split(phone.Command("listen"), " ");
  ASSERT_EQ(ports.size(), 3u);
  const int idcPort = std::stoi(ports[1]), commandPort = std::stoi(ports[2]);
  const int serverPort = FreePort();
  RecordingDelegate delegate;
  CInterDevicesCommand idc(FastSettings(serverPort));
  idc.SetEventDelegate(&delegate);

  ASSERT_TRUE(idc.Start(L"127.0.0.2", idcPort, L"PC", L"USB", serverPort));
  EXPECT_EQ(idc.GetIDCConnectionState(), IDC_CONNECTED);
  EXPECT_EQ(phone.Command("accept"), "accepted 127.0.0.1");

  // The request, as the phone decrypts it: eight items, the PC's server port first.
  const std::string request = phone.Command("read");
  const std::string prefix = "frame enc ";
  ASSERT_EQ(request.rfind(prefix, 0), 0u) << request;
  const std::vector<std::string> fields = Split(request.substr(prefix.size()), " ");
  ASSERT_GE(fields.size(), 6u) << request;
  EXPECT_EQ(fields[1] + " " + fields[2] + " " + fields[3] + " " + fields[4], "1 CONNECT DUETTO_CONN REQUEST");
  const std::string param = request.substr(request.find(" REQUEST ") + 9);
  EXPECT_EQ(std::stoul(fields[0]), param.size());
  const std::vector<std::string> items = Split(param, "/&%");
  ASSERT_EQ(items.size(), 8u) << param;
  EXPECT_EQ(items[0], std::to_string(serverPort));
  EXPECT_EQ(items[1].size(), 17u);
  EXPECT_EQ(items[2].size(), 17u);
  EXPECT_EQ(items[3] + " " + items[4] + " " + items[5] + " " + items[6], "false 1080x1920 PC USB");
  EXPECT_EQ(items[7], win::WideToUtf8(SUtil::GetHostName().GetString()));

  // The answer names the phone's command port; the server's announcement follows it.
  ASSERT_EQ(phone.Command("send 1 CONNECT DUETTO_CONN RESPONSE " + std::to_string(commandPort) +
                          "/&%BT/&%AA:BB/&%false/&%1080x2340/&%Phone/&%USB/&%name"),
            "sent");
  ASSERT_TRUE(delegate.WaitFor("RspConn 1080x2340 Phone name " + std::to_string(commandPort) + " AA:BB []"));
  const std::string listen = phone.Command("read");
  EXPECT_NE(listen.find("frame enc 04 "), std::string::npos) << listen;
  EXPECT_NE(listen.find(" CONNECT IDC_SERVER_LISTEN EVENT null"), std::string::npos) << listen;

  // Alive checks come in clear, each on a connection of its own.
  for (int i = 0; i < 2; ++i) {
    const std::string alive = phone.Command("command");
    EXPECT_EQ(alive.rfind("command clear 04 ", 0), 0u) << alive;
    EXPECT_NE(alive.find(" ALIVE ALIVE_CHECK REQUEST null"), std::string::npos) << alive;
  }

  // A PC command goes to the command port encrypted.
  std::wstring urlRequest;
  idc.MakeCommand(urlRequest, CMD_MAIN_SKIN_ACT, CMD_SUB_URL_REQUEST, CMD_TYPE_EVENT, L"");
  ASSERT_TRUE(idc.Send(urlRequest));
  const std::string sent = phone.NextCommand();
  EXPECT_EQ(sent.rfind("command enc 00 ", 0), 0u) << sent;
  EXPECT_NE(sent.find(" SKIN_ACT URL_REQUEST EVENT"), std::string::npos) << sent;

  // The phone's commands: a clear one that is no ALIVE is dropped, the encrypted one after it
  // arrives; on the IDC connection and on the PC's server alike.
  ASSERT_EQ(phone.Command("sendclear 08 2 SKIN_ACT URL_SHARE EVENT http://x"), "sent");
  ASSERT_EQ(phone.Command("send 3 EVENT_SHR DEVICE_CALL_EVENT EVENT 1/&%0101"), "sent");
  ASSERT_TRUE(delegate.WaitFor("EventShr 18 1/&%0101"));
  ASSERT_EQ(phone.Command("connectpc 127.0.0.1 " + std::to_string(serverPort)), "connected");
  ASSERT_EQ(phone.Command("send 4 SKIN_ACT URL_SHARE EVENT http://phone/a"), "sent");
  ASSERT_TRUE(delegate.WaitFor("URLShare http://phone/a"));
  for (const std::string& e : delegate.Events()) EXPECT_EQ(e.find("http://x"), std::string::npos) << e;

  // Anyone else is cut off before a byte is read.
  {
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(serverPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(other, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const kelda_test::RunResult cipher = Openssl(std::string("13 5 SKIN_ACT URL_SHARE EVENT http://other"), false);
    const std::string frame = SocketFrame(cipher.out);
    ::send(other, frame.data(), frame.size() - 1, MSG_NOSIGNAL);
    pollfd p{other, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1);
    char byte;
    EXPECT_LE(::recv(other, &byte, 1, 0), 0);
    ::close(other);
  }

  // The end of the mode: the sink state and the disconnect still reach the phone.
  const size_t before = delegate.Events().size();
  idc.SendSinkStateIdle();
  EXPECT_TRUE(idc.DisconnectIDC());
  EXPECT_FALSE(idc.Send(urlRequest));
  EXPECT_TRUE(idc.Stop());
  EXPECT_EQ(idc.GetIDCConnectionState(), IDC_DISCONNECTED);
  const std::string idle = phone.NextCommand();
  EXPECT_EQ(idle.rfind("command enc 01 ", 0), 0u) << idle;
  EXPECT_NE(idle.find(" STATE SINK_STATE_CHANGE EVENT 4"), std::string::npos) << idle;
  const std::string disconnect = phone.NextCommand();
  EXPECT_NE(disconnect.find(" CONNECT DUETTO_DISCONN EVENT "), std::string::npos) << disconnect;
  EXPECT_NE(disconnect.find("/&%BY_SINK_PSS_OFF_REQ/&%"), std::string::npos) << disconnect;
  for (size_t i = before; i < delegate.Events().size(); ++i)
    EXPECT_EQ(delegate.Events()[i].rfind("Error ", 0), std::string::npos) << delegate.Events()[i];
  win::net::test::SetIcmpProber(nullptr);
}

TEST(IdcChannelTest, StopOfAChannelNeverStartedAnswersFalse) {
  CInterDevicesCommand idc;
  EXPECT_FALSE(idc.Stop());
  EXPECT_EQ(idc.GetIDCConnectionState(), IDC_DISCONNECTED);
}

TEST(IdcChannelTest, AnotherServerPortOpensOnlyTheServer) {
  UseSessionKey();
  const int mainPort = FreePort(), otherPort = FreePort();
  ASSERT_NE(mainPort, otherPort);
  CInterDevicesCommand idc(FastSettings(mainPort));
  ASSERT_TRUE(idc.Start(L"127.0.0.2", mainPort, L"PC", L"Wi-Fi", otherPort));
  EXPECT_EQ(idc.GetIDCConnectionState(), IDC_CONNECTED);
  EXPECT_EQ(idc.GetFileSharePort(), 0);
  // No CONNECT request goes out, so nothing may be sent.
  EXPECT_FALSE(idc.Send(L"  00 1 SKIN_ACT URL_REQUEST EVENT"));
  EXPECT_TRUE(idc.Stop());
  EXPECT_EQ(idc.GetIDCConnectionState(), IDC_DISCONNECTED);
}

TEST(IdcChannelTest, WithoutSessionKeyNothingIsOpenedAndStartFails) {
  SCryptoPPOperator::GetInstance().ClearSessionKey();
  // The phone's port: a listener whose queue shows any connection made to it.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
  const int phonePort = ntohs(at.sin_port);
  const int serverPort = FreePort();
  RecordingDelegate delegate;
  {
    CInterDevicesCommand idc(FastSettings(serverPort));
    idc.SetEventDelegate(&delegate);
    EXPECT_FALSE(idc.Start(L"127.0.0.1", phonePort, L"PC", L"USB", serverPort));
    EXPECT_EQ(idc.GetIDCConnectionState(), IDC_DISCONNECTED);
    EXPECT_EQ(idc.GetServerListeningPort(), 0);
    EXPECT_EQ(idc.GetFileSharePort(), 0);
  }
  // Nothing ran behind Start's back: the phone's port saw no connection.
  EXPECT_LT(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), 0);
  ::close(listener);
  EXPECT_TRUE(delegate.Events().empty());
  UseSessionKey();
}

TEST(IdcChannelTest, FailuresReachTheDelegateAndAreAnnouncedByPost) {
  UseSessionKey();
  {
    SCOPED_TRACE("the phone's port refuses");
    int closed;
    {
      kelda_test::LoopbackListener gone;
      closed = gone.Port();
    }
    IdcSettings settings = FastSettings(FreePort());
    settings.connectAttempts = 3;
    RecordingDelegate delegate;
    Notices notices;
    CInterDevicesCommand idc(settings);
    idc.SetEventDelegate(&delegate);
    idc.SetWindowNotifier(notices.Notifier());
    ASSERT_TRUE(idc.Start(L"127.0.0.1", closed, L"PC", L"Wi-Fi", settings.mainServerPort));
    // Nothing may go while the CONNECT request has not.
    EXPECT_FALSE(idc.Send(L"  00 1 SKIN_ACT URL_REQUEST EVENT"));
    EXPECT_TRUE(delegate.WaitFor("Error 4"));
    EXPECT_TRUE(notices.WaitFor("1728 0 4"));
    EXPECT_TRUE(idc.Stop());
  }
  {
    SCOPED_TRACE("alive checks that cannot be queued");
    win::net::test::SetIcmpProber(std::make_shared<AnsweringProber>());
    Phone phone;
    const std::vector<std::string> ports = Split(phone.Command("listen"), " ");
    ASSERT_EQ(ports.size(), 3u);
    const int serverPort = FreePort();
    RecordingDelegate delegate;
    Notices notices;
    CInterDevicesCommand idc(FastSettings(serverPort));
    idc.SetEventDelegate(&delegate);
    idc.SetWindowNotifier(notices.Notifier());
    ASSERT_TRUE(idc.Start(L"127.0.0.2", std::stoi(ports[1]), L"PC", L"USB", serverPort));
    ASSERT_EQ(phone.Command("accept"), "accepted 127.0.0.1");
    ASSERT_EQ(phone.Command("read").rfind("frame enc ", 0), 0u);
    ASSERT_EQ(phone.Command("send 1 CONNECT DUETTO_CONN RESPONSE " + ports[2] + "/&%a/&%b/&%c/&%1x1/&%e/&%f/&%g"),
              "sent");
    ASSERT_TRUE(delegate.WaitFor("RspConn 1x1 e g " + ports[2] + " b []"));
    // After the disconnect nothing may be queued: the fourth failed tick in a row reports.
    EXPECT_TRUE(idc.DisconnectIDC());
    EXPECT_TRUE(delegate.WaitFor("Error 7"));
    EXPECT_TRUE(notices.WaitFor("1728 0 7"));
    EXPECT_TRUE(idc.Stop());
    win::net::test::SetIcmpProber(nullptr);
  }
  {
    SCOPED_TRACE("alive checks that the phone's command port refuses");
    win::net::test::SetIcmpProber(std::make_shared<AnsweringProber>());
    Phone phone;
    const std::vector<std::string> ports = Split(phone.Command("listen"), " ");
    ASSERT_EQ(ports.size(), 3u);
    int closed;
    {
      kelda_test::LoopbackListener gone;
      closed = gone.Port();
    }
    const int serverPort = FreePort();
    RecordingDelegate delegate;
    Notices notices;
    CInterDevicesCommand idc(FastSettings(serverPort));
    idc.SetEventDelegate(&delegate);
    idc.SetWindowNotifier(notices.Notifier());
    ASSERT_TRUE(idc.Start(L"127.0.0.2", std::stoi(ports[1]), L"PC", L"USB", serverPort));
    ASSERT_EQ(phone.Command("accept"), "accepted 127.0.0.1");
    ASSERT_EQ(phone.Command("read").rfind("frame enc ", 0), 0u);
    ASSERT_EQ(phone.Command("send 1 CONNECT DUETTO_CONN RESPONSE " + std::to_string(closed) +
                            "/&%a/&%b/&%c/&%1x1/&%e/&%f/&%g"),
              "sent");
    // The sender gives up on a check after its attempts; nothing is posted for that.
    EXPECT_TRUE(delegate.WaitFor("Error 0"));
    EXPECT_TRUE(idc.Stop());
    std::lock_guard<std::mutex> g(notices.lock);
    EXPECT_TRUE(notices.posted.empty());
    win::net::test::SetIcmpProber(nullptr);
  }
}

}  // namespace
