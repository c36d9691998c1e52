// The Wi-Fi discovery against the simulated phone (tests/phonesim/discovery_phone.py): the
// accept handshake both ways on the loopback, the records on a private link between two
// network namespaces, and the operator's states and accept memory.
#include "app/link/WLanController.h"
#include "app/link/tests/TestAdapter.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/link/DeviceConstants.h"
#include "app/link/WLanAutoConOperater.h"
#include "app/link/tests/SocketTestSupport.h"
#include "corvex/SUtil.h"
#include "platform/net/Net.h"
#include "platform/text/Convert.h"
#include "tests/support/LoopbackListener.h"
#include "tests/support/NetNamespacePair.h"

namespace {

using namespace link_test;

const char* kPhoneScript = KELDA_SOURCE_DIR "/tests/phonesim/discovery_phone.py";

std::string U(const CString& text) { return win::WideToUtf8(text.GetString()); }

struct SourceReset {
  ~SourceReset() { win::net::test::SetSource(nullptr); }
};

// One Ethernet adapter with the address given.
// What the controller reports, one text each.
struct Reports : RecordingOwner, IDeviceMainEventDelegate {
  static std::string Of(const _devInfo& d) {
    return std::to_string(d.kind) + " " + U(d.deviceId) + " " + U(d.deviceName) + " " + U(d.ipAddress) + " " +
           U(d.localIpAddress) + " " + U(d.deviceType) + " " + U(d.channel);
  }
  void WifiDeviceAdded(std::unique_ptr<_devInfo> d) override { Add("added " + Of(*d)); }
  void WifiDeviceRemoved(const CString& id) override { Add("removed " + U(id)); }
  void DeviceCheck(int) override {}
  void WifiDeviceAcceptRespOK(std::unique_ptr<_devInfo> d) override { Add("ok " + Of(*d)); }
  void WifiDeviceAcceptRespFail(std::unique_ptr<_devInfo> d) override { Add("fail " + Of(*d)); }
  void CheckAllowedDeviceList(std::unique_ptr<_devInfo> d) override { Add("check " + Of(*d)); }
};

DiscoverySettings LoopbackSettings() {
  DiscoverySettings s = DiscoverySettings::Defaults();
  s.receivePort = 0;
  s.pcHandshakePort = 0;
  s.broadcastPort = 9;  // the discard port of the loopback
  s.joinPeriodMs = 600000;
  s.responseWaitMs = 3000;
  return s;
}

std::string Channel() { return U(DiscoverySettings::Defaults().channel); }

// The phone a PC asks, on the loopback.
_devInfo LoopbackPhone() {
  _devInfo device;
  device.deviceId = L"A4:C3:F0:11:22:33";
  device.ipAddress = L"127.0.0.1";
  device.channel = DiscoverySettings::Defaults().channel;
  return device;
}

TEST(WLanControllerTest, ThePcAsksAndThePhoneAnswers) {
  SourceReset reset;
  InjectAdapter("eth9", "127.0.0.1", "255.0.0.0");
  Peer phone({}, {kPhoneScript});
  const std::string listen = phone.Command("tcp-listen");
  ASSERT_EQ(listen.rfind("port ", 0), 0u);
  DiscoverySettings settings = LoopbackSettings();
  settings.phoneHandshakePort = std::stoi(listen.substr(5));
  Reports reports;
  WLanController controller(settings);
  controller.SetEventDelegate(&reports);
  controller.StartDiscoveryNetwork();

  const _devInfo device = LoopbackPhone();
  std::thread ask([&] { EXPECT_EQ(controller.SendRequestforAccept(device), 0); });
  EXPECT_EQ(phone.Command("tcp-accept"), "accepted");
  EXPECT_EQ(phone.Command("tcp-read"), "fields " + Channel() + "|KELDAONPC_CONN_REQ|02:1A:2B:3C:4D:5E|" +
                                           U(SUtil::GetHostName()) + "|127.0.0.1|51009|" +
                                           U(g_productVersion) + "|Windows|PC|None");
  ask.join();
  // The answer names another address in field 4: the phone is the one the PC connected to.
  ASSERT_EQ(phone.Command("tcp-send " + Channel() +
                          "|KELDAONPC_CONN_RESP_OK|A4:C3:F0:11:22:33|Tab|10.9.9.9|51009|1|"
                          "Android|Phone|Auto"),
            "sent");
  ASSERT_TRUE(reports.WaitForPrefix("ok "));
  EXPECT_EQ(reports.Events()[0], "ok 4 A4:C3:F0:11:22:33 Tab 127.0.0.1 127.0.0.1  " + Channel());
  controller.StopDiscovery();
}

TEST(WLanControllerTest, ASilentPhoneLeavesTheRequestAfterItsWait) {
  SourceReset reset;
  InjectAdapter("eth9", "127.0.0.1", "255.0.0.0");
  DiscoverySettings settings = LoopbackSettings();
  {
    kelda_test::LoopbackListener gone;
    settings.phoneHandshakePort = gone.Port();
  }
  settings.responseWaitMs = 300;
  Reports reports;
  WLanController controller(settings);
  controller.SetEventDelegate(&reports);
  controller.StartDiscoveryNetwork();
  const _devInfo device = LoopbackPhone();
  EXPECT_EQ(controller.SendRequestforAccept(device), 0);
  controller.StopDiscovery();
  EXPECT_TRUE(reports.Events().empty());
}

TEST(WLanControllerTest, ThePhoneAsksAndThePcAnswersPlainAndSecured) {
  SourceReset reset;
  InjectAdapter("eth9", "127.0.0.1", "255.0.0.0");
  Reports reports;
  WLanController controller(LoopbackSettings());
  controller.SetEventDelegate(&reports);
  controller.StartDiscoveryNetwork();
  for (int i = 0; i < 500 && controller.HandshakePort() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_NE(controller.HandshakePort(), 0);
  const std::string port = std::to_string(controller.HandshakePort());

  Peer phone({}, {kPhoneScript});
  ASSERT_EQ(phone.Command("tcp-connect 127.0.0.1 " + port), "connected");
  // The request comes in two writes; the address of field 4 is not the phone's.
  ASSERT_EQ(phone.Command("tcp-send " + Channel() +
                          "|KELDAONPC_CONN_REQ|A4:C3:F0:11:22:33|Tab|10.9.9.9|51009|1|"
                          "Android|Phone|None 23"),
            "sent");
  ASSERT_TRUE(reports.WaitForPrefix("check "));
  const std::string record = "4 A4:C3:F0:11:22:33 Tab 127.0.0.1 127.0.0.1 Phone " + Channel();
  ASSERT_EQ(reports.Events().size(), 2u);
  EXPECT_EQ(reports.Events()[0], "added " + record);
  EXPECT_EQ(reports.Events()[1], "check " + record);
  _devInfo device;
  device.deviceId = L"A4:C3:F0:11:22:33";
  device.channel = CString(win::Utf8ToWide(Channel()).c_str());
  controller.SetConnectionMode(L"Auto");
  controller.SendRespOK(device);
  EXPECT_EQ(phone.Command("tcp-read"), "fields " + Channel() + "|KELDAONPC_CONN_RESP_OK|02:1A:2B:3C:4D:5E|" +
                                           U(SUtil::GetHostName()) + "|127.0.0.1|51009|" +
                                           U(g_productVersion) + "|Windows|PC|Auto");

  // Secured: fields 2 and 4 are protected both ways; the identifier is cut to 17 characters.
  const std::string secured = Channel() + ".SECURED";
  Peer second({}, {kPhoneScript});
  const std::string id = second.Command("enc-field a4:c3:f0:11:22:33:44:55");
  const std::string ip = second.Command("enc-field 10.9.9.9");
  ASSERT_EQ(id.rfind("field ", 0), 0u);
  ASSERT_EQ(second.Command("tcp-connect 127.0.0.1 " + port), "connected");
  ASSERT_EQ(second.Command("tcp-send " + secured + "|KELDAONPC_CONN_REQ|" + id.substr(6) + "|Fold|" +
                           ip.substr(6) + "|51009|1|Android|Phone|None"),
            "sent");
  ASSERT_TRUE(reports.WaitForCount("check ", 2));
  EXPECT_EQ(reports.EventsWithPrefix("check ")[1],
            "check 4 a4:c3:f0:11:22:33 Fold 127.0.0.1 127.0.0.1 Phone " + secured);
  device.channel = CString(win::Utf8ToWide(secured).c_str());
  controller.SetConnectionMode(L"Manual");
  controller.SendRespFail(device);
  const std::string answer = second.Command("tcp-read");
  ASSERT_EQ(answer.rfind("fields " + secured + "|KELDAONPC_CONN_RESP_FAIL|", 0), 0u) << answer;
  std::vector<std::string> fields;
  for (size_t from = 7;;) {
    const size_t at = answer.find('|', from);
    fields.push_back(answer.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  ASSERT_EQ(fields.size(), 10u);
  EXPECT_EQ(fields[9], "Manual");
  EXPECT_EQ(second.Command("dec-field " + fields[2]), "plain 02:1A:2B:3C:4D:5E");
  EXPECT_EQ(second.Command("dec-field " + fields[4]), "plain 127.0.0.1");
  controller.StopDiscovery();
}

TEST(WLanControllerTest, RecordsOnAPrivateLinkFindAndLoseThePhone) {
  kelda_test::NetNamespacePair pair;
  std::string whyNot;
  if (!pair.Make(whyNot)) GTEST_SKIP() << whyNot;
  Peer phone({"ip", "netns", "exec", pair.PhoneNamespace()}, {kPhoneScript});
  ASSERT_EQ(phone.Command("udp-listen 51007"), "ok");
  const std::string pcMac = [&] {
    const kelda_test::RunResult r =
        kelda_test::Run({"ip", "-n", pair.PcNamespace(), "-o", "link", "show", pair.PcLink()});
    const size_t at = r.out.find("link/ether ");
    std::string mac = at == std::string::npos ? "" : r.out.substr(at + 11, 17);
    for (char& c : mac) c = char(std::toupper(static_cast<unsigned char>(c)));
    return mac;
  }();
  ASSERT_TRUE(pair.RunOnPcSide([&] {
    DiscoverySettings settings = DiscoverySettings::Defaults();
    settings.joinPeriodMs = 300;
    auto clock = std::make_shared<win::test::FakeClock>(1000);
    Reports reports;
    WLanController controller(settings, clock);
    controller.SetEventDelegate(&reports);
    controller.StartDiscoveryNetwork();
    const std::string join = "record " + Channel() + "|EVT_NODE_JOIN|" + pcMac + "|" +
                             U(SUtil::GetHostName()) + "|10.207.0.1|51008|" + U(g_productVersion) +
                             "|Windows|PC";
    // One join at the start and one per period of the clock.
    EXPECT_EQ(phone.Command("udp-recv").substr(0, join.size()), join);
    clock->SetTick(1300);
    EXPECT_EQ(phone.Command("udp-recv").substr(0, join.size()), join);

    const std::string phoneJoin =
        Channel() + "|EVT_NODE_JOIN|A4:C3:F0:11:22:33|Tab|10.207.0.2|51007|1|Android|Phone";
    ASSERT_EQ(phone.Command("udp-send 10.207.0.1 51008 " + phoneJoin), "sent");
    ASSERT_TRUE(reports.WaitForPrefix("added "));
    EXPECT_EQ(reports.Events()[0], "added 4 A4:C3:F0:11:22:33 Tab 10.207.0.2 10.207.0.1 Phone " + Channel());
    // A repeat and a PC's record change nothing; three fields are enough.
    ASSERT_EQ(phone.Command("udp-send 10.207.0.1 51008 " + phoneJoin), "sent");
    ASSERT_EQ(phone.Command("udp-send 10.207.0.1 51008 " + Channel() +
                            "|EVT_NODE_JOIN|B0:B0:B0:B0:B0:B0|Other|"
                            "10.207.0.2|51007|1|Windows|PC"),
              "sent");
    ASSERT_EQ(phone.Command("udp-send 10.207.0.1 51008 " + Channel() + "|EVT_NODE_JOIN|C1:C1:C1:C1:C1:C1"),
              "sent");
    ASSERT_TRUE(reports.WaitForCount("added ", 2));
    EXPECT_EQ(reports.EventsWithPrefix("added ")[1],
              "added 4 C1:C1:C1:C1:C1:C1 UNKNOWN UNKNOWN  UNKNOWN " + Channel());
    ASSERT_EQ(
        phone.Command("udp-send 10.207.0.1 51008 " + Channel() + "|EVT_NODE_LEAVE|A4:C3:F0:11:22:33|Tab"),
        "sent");
    ASSERT_TRUE(reports.WaitForPrefix("removed "));
    EXPECT_EQ(reports.EventsWithPrefix("removed ")[0], "removed A4:C3:F0:11:22:33");
    EXPECT_EQ(reports.EventsWithPrefix("added ").size(), 2u);

    // Stopping sends one leave per interface and reports the phones still listed.
    controller.StopDiscovery();
    const std::string leave = phone.Command("udp-recv");
    EXPECT_NE(leave.find("|EVT_NODE_LEAVE|" + pcMac + "|"), std::string::npos) << leave;
    EXPECT_EQ(reports.EventsWithPrefix("removed ").size(), 2u);
  }));
}

// The device logic's discovery manager and its device list, as the operator sees them.
struct Manager : RecordingOwner, IWLanDiscoveryManager, IDeviceDiscoveryListener {
  std::unique_ptr<_devInfo> accepted, underCheck;
  IDeviceDiscoveryListener* GetListener() override { return this; }
  void AddPort(std::unique_ptr<_devInfo> d) override {
    Add("port " + U(d->deviceId));
    accepted = std::move(d);
  }
  void SetNodeResponse(int r) override { Add("response " + std::to_string(r)); }
  bool HasDeviceUnderCheck() override { return underCheck != nullptr; }
  void SetDeviceUnderCheck(std::unique_ptr<_devInfo> d) override { underCheck = std::move(d); }
  void DeviceAdded(int type, std::unique_ptr<_devInfo> d) override {
    Add("added " + std::to_string(type) + " " + U(d->deviceId));
  }
  void DeviceRemoved(int type, const CString& id) override {
    Add("removed " + std::to_string(type) + " " + U(id));
  }
  void DeviceCheck(int) override {}
  void DeviceDiscoveryTimeout() override {}
  void CheckAllowedDeviceList(const CString& id) override { Add("check " + U(id)); }
  void RemoveAllDevices() override {}
  void DeviceUpdate(const _devInfo& d) override { Add("update " + U(d.deviceId)); }
};

TEST(WLanAutoConOperaterTest, StatesDriveTheControllerAndAnEarlyAcceptIsKept) {
  SourceReset reset;
  win::net::test::SetSource(std::make_shared<win::net::test::FixedSource>());  // nothing to broadcast on
  WLanController controller(LoopbackSettings());
  Manager manager;
  WLanAutoConOperater op(&manager, &controller);
  controller.SetEventDelegate(&op);
  const struct {
    int state;
    int status;
  } cases[] = {
      {1, WLanController::STATUS_STARTED}, {1, WLanController::STATUS_STARTED},
      {3, WLanController::STATUS_STARTED}, {2, WLanController::STATUS_STOPPED},
      {4, WLanController::STATUS_STOPPED}, {5, WLanController::STATUS_STOPPED},
      {6, WLanController::STATUS_STOPPED}, {7, WLanController::STATUS_STOPPED},
  };
  for (const auto& c : cases) {
    op.SetState(c.state);
    EXPECT_EQ(controller.GetCurStatus(), c.status) << c.state;
  }

  // The phone's accept came before the request: the attempt succeeds and nothing is sent.
  op.SetState(1);
  auto early = std::make_unique<_devInfo>();
  early->deviceId = L"A4:C3:F0:11:22:33";
  op.WifiDeviceAcceptRespOK(std::move(early));
  EXPECT_TRUE(op.AcceptOkReceived());
  _devInfo device;
  device.deviceId = L"A4:C3:F0:11:22:33";
  device.ipAddress = L"127.0.0.1";
  op.SendRequestforAccept(device);
  EXPECT_FALSE(op.AcceptOkReceived());
  EXPECT_EQ(manager.Events(), (std::vector<std::string>{"port A4:C3:F0:11:22:33", "response 1",
                                                        "port A4:C3:F0:11:22:33", "response 1"}));
  // One record under check at a time.
  op.CheckAllowedDeviceList(std::make_unique<_devInfo>(device));
  op.CheckAllowedDeviceList(std::make_unique<_devInfo>(device));
  EXPECT_EQ(manager.EventsWithPrefix("check ").size(), 1u);
  EXPECT_EQ(manager.EventsWithPrefix("update ").size(), 1u);
  op.WifiDeviceAdded(std::make_unique<_devInfo>(device));
  op.WifiDeviceRemoved(L"A4:C3:F0:11:22:33");
  EXPECT_EQ(manager.EventsWithPrefix("added 2 A4:C3:F0:11:22:33").size(), 1u);
  EXPECT_EQ(manager.EventsWithPrefix("removed 2 A4:C3:F0:11:22:33").size(), 1u);
  op.SetState(2);
}

}  // namespace
