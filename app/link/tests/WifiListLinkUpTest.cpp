// A device's Wi-Fi connect to a phone of the Wi-Fi device list: the accept handshake with the
// simulated phone (tests/phonesim/discovery_phone.py) and, once it accepted, the main channel
// to the address it answered from (tests/phonesim/main_channel_phone.py); a refusal, silence
// and a phone not ready for the handshake each end with their own device event; a phone
// connected over the cable empties the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link/DeviceListManager.h"
#include "app/link/WLanController.h"
#include "app/link/tests/TestAdapter.h"
#include "app/link/tests/LinkUpSupport.h"
#include "app/link/tests/SocketTestSupport.h"
#include "corvex/EnvironVar.h"
#include "platform/net/Net.h"
#include "platform/text/Convert.h"

namespace {

using namespace device_test;

const wchar_t kPhoneId[] = L"A4:C3:F0:11:22:33";

std::string U(const CString& text) { return win::WideToUtf8(text.GetString()); }
std::string Channel() { return U(DiscoverySettings::Defaults().channel); }

// The process's Wi-Fi device list on a discovery controller of the loopback, with the phone
// listed; ended before the controller.
struct WifiList {
  explicit WifiList(int kind, DWORD answerWaitMs = 30000) {
    link_test::InjectAdapter();

    const std::string listen = discoveryPhone.Command("tcp-listen");
    DiscoverySettings s = DiscoverySettings::Defaults();
    s.receivePort = 0;
    s.pcHandshakePort = 0;
    s.broadcastPort = 9;  // the discard port of the loopback
    s.joinPeriodMs = 600000;
    s.phoneHandshakePort = listen.rfind("port ", 0) == 0 ? std::stoi(listen.substr(5)) : 0;
    controller = std::make_unique<WLanController>(s);
    DeviceListTiming timing;
    timing.answerWaitMs = answerWaitMs;
    DeviceListManager::Initialize(timing, controller.get());
    list = DeviceListManager::GetInstance();
    list->StartDiscovery();
    auto node = std::make_unique<_devInfo>();
    node->kind = kind;
    node->deviceId = kPhoneId;
    node->deviceName = L"Tab";
    node->ipAddress = L"127.0.0.1";
    node->channel = DiscoverySettings::Defaults().channel;
    list->DeviceAdded(2, std::move(node));
  }
  ~WifiList() {
    list->GetDiscoveryManager().StopDiscovery();
    list.reset();
    DeviceListManager::Finalize();
    controller.reset();
    win::net::test::SetSource(nullptr);
  }
  // The PC's request arrives; the phone answers it (null: it stays silent).
  ::testing::AssertionResult Answer(const char* kind) {
    if (discoveryPhone.Command("tcp-accept") != "accepted") return ::testing::AssertionFailure() << "no request";
    const std::string request = discoveryPhone.Command("tcp-read");
    if (request.rfind("fields " + Channel() + "|KELDAONPC_CONN_REQ|", 0) != 0)
      return ::testing::AssertionFailure() << request;
    if (kind && discoveryPhone.Command("tcp-send " + Channel() + "|" + kind +
                                       "|A4:C3:F0:11:22:33|Tab|127.0.0.1|51009|1|Android|Phone|Auto") != "sent")
      return ::testing::AssertionFailure() << "not sent";
    return ::testing::AssertionSuccess();
  }

  link_test::Peer discoveryPhone{{}, {KELDA_SOURCE_DIR "/tests/phonesim/discovery_phone.py"}};
  std::unique_ptr<WLanController> controller;
  std::shared_ptr<DeviceListManager> list;
};

TEST(WifiListLinkUpTest, AnAcceptedPhoneOfTheListGetsItsMainChannel) {
  WifiList wifi(4);
  PhoneLinkUp up;
  ASSERT_TRUE(up.Make(kPhoneId));
  ScriptedLinkUp& l = *up.link;
  l.device->ConnectWifi(CString());
  ASSERT_TRUE(wifi.Answer("KELDAONPC_CONN_RESP_OK"));
  ASSERT_TRUE(up.AcceptAndAuthenticate());
  ASSERT_TRUE(l.log.WaitFor("Waiting for user confirm on popup"));
  l.device->SecureConfirm(CString(L"code"), 1);
  ASSERT_TRUE(up.ExchangeTerminalInfo());
  ASSERT_TRUE(l.controller.WaitFor(U(kPhoneId) + " 2"));
  ASSERT_TRUE(l.log.WaitFor("WIFI CONNECTING THREAD END"));
  EXPECT_TRUE(InOrder(l.Events(), {1, 25, 38, 2})) << ::testing::PrintToString(l.Events());
  EXPECT_EQ(1u, l.Lines("[WLANAUTOCON] ############ MainControl Connected ############").size());
  EXPECT_TRUE(l.delegate.WaitFor("IDevice_OnSetConnectionType 1"));
  EXPECT_STREQ("127.0.0.1", l.info._ipAddress);
  EXPECT_EQ(CString(L"WIFI"), EnvironVar::GetConnectedDeviceConnType());
  l.End();
}

TEST(WifiListLinkUpTest, ARefusalSilenceOrAPhoneNotReadyEndWithTheirEvents) {
  struct Case {
    const char* name;
    int kind;
    const char* answer;  // null: no answer; "none": not even asked
    std::vector<int> events;
  };
  const Case cases[] = {
      {"refused", 4, "KELDAONPC_CONN_RESP_FAIL", {1, 25, 23}},
      {"silent", 4, nullptr, {1, 25, 36}},
      {"not ready", 3, "none", {1, 25, 35}},
  };
  for (const Case& c : cases) {
    WifiList wifi(c.kind, 300);
    ScriptedLinkUp l(kPhoneId, QuickLinkUp());
    l.device->ConnectWifi(CString());
    if (std::string(c.answer ? c.answer : "") != "none") {
      EXPECT_TRUE(wifi.Answer(c.answer)) << c.name;
    }
    ASSERT_TRUE(l.log.WaitFor("WIFI CONNECTING THREAD END")) << c.name;
    l.End();
    EXPECT_EQ(c.events, l.Events()) << c.name;
  }
}

// A phone that is no longer listed is not asked at all.
TEST(WifiListLinkUpTest, APhoneNoLongerListedIsNotAsked) {
  WifiList wifi(4);
  EXPECT_EQ(1u, wifi.list->GetDeviceCount());
  wifi.list->RemoveAllDevices();
  ScriptedLinkUp l(kPhoneId, QuickLinkUp());
  l.device->ConnectWifi(CString());
  ASSERT_TRUE(l.log.WaitFor("WIFI CONNECTING THREAD END"));
  l.End();
  EXPECT_EQ((std::vector<int>{1, 35}), l.Events());
}

// Connected over the cable, the phones found on the network are no choice any more.
TEST(WifiListLinkUpTest, APhoneConnectedOverTheCableEmptiesTheList) {
  DiscoverySettings s = DiscoverySettings::Defaults();
  s.receivePort = 0;
  s.pcHandshakePort = 0;
  WLanController controller(s);  // never started
  DeviceListManager::Initialize({}, &controller);
  const std::shared_ptr<DeviceListManager> list = DeviceListManager::GetInstance();
  auto node = std::make_unique<_devInfo>();
  node->deviceId = kPhoneId;
  list->DeviceAdded(2, std::move(node));
  {
    PhoneLinkUp up;
    ASSERT_TRUE(up.Make(kSimulatedPhoneId));
    ScriptedLinkUp& l = *up.link;
    l.library().SetLists({{CONNLIB_OK,
                           {DeviceEntry("R58M1234567", "SM-X900", "RF8N30ABCDE",
                                        "\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-PHONE1#CONN2")}}});
    EXPECT_EQ(1u, list->GetDeviceCount());
    l.device->Connect();
    ASSERT_TRUE(up.AcceptAndAuthenticate());
    ASSERT_TRUE(up.ExchangeTerminalInfo());
    ASSERT_TRUE(l.ConnectEnded());
    EXPECT_TRUE(InOrder(l.Events(), {1, 19, 22, 2})) << ::testing::PrintToString(l.Events());
    EXPECT_EQ(0u, list->GetDeviceCount());
    l.End();
  }
  DeviceListManager::Finalize();
}

}  // namespace
