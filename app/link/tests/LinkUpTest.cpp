// The device's link-up on a scripted connectivity library: the device-list search, the
// forwarding of the port table, the main channel through the first forward (to the simulated
// phone, tests/phonesim/main_channel_phone.py), more ports afterwards, a newer connect that
// replaces a running one, and the Wi-Fi connect to an explicit address.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/link/tests/LinkUpSupport.h"
#include "corvex/EnvironVar.h"

namespace {

using namespace device_test;

const wchar_t* const kDeviceId = kSimulatedPhoneId;
const char kPath[] = "\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-PHONE1#CONN2";
const char kSuid[] = "R58M1234567";

VexaDeviceParameters Fast() { return QuickLinkUp(); }

TEST(LinkUpTest, APtpCameraReportsItselfAndNothingElse) {
  for (const wchar_t* id : {L"USB\\VID_04E8&PID_6866\\R58M1234567", L"USB\\VID_04E8&PID_6865&MI_00\\1-3"}) {
    ScriptedLinkUp l(id);
    l.device->Connect();
    ASSERT_TRUE(l.log.WaitFor("PTP device connected!"));
    l.End();
    EXPECT_EQ((std::vector<int>{1, 10}), l.Events());
    EXPECT_TRUE(l.library().Calls().empty()) << "the device list is never asked";
    EXPECT_EQ((std::vector<std::string>{"IDevice_OnWaitForDisconnectionThreadTermination",
                                        "IDevice_OnSetConnectionType 0"}),
              l.delegate.Calls());
  }
}

TEST(LinkUpTest, APortThatCannotBeForwardedEndsTheLinkUpBeforeTheNextPort) {
  ScriptedLinkUp l;
  l.library().SetLists({{CONNLIB_OK, {DeviceEntry(kSuid, "SM-X900", "RF8N30ABCDE", kPath)}}});
  l.library().connectionOpen = [](int port) { return port == 7246 ? CONNLIB_UNKNOWN_HANDLE : CONNLIB_OK; };
  l.device->Connect();
  ASSERT_TRUE(l.ConnectEnded());
  l.End();
  EXPECT_EQ((std::vector<int>{1, 19, 34}), l.Events());
  EXPECT_EQ(
      (std::vector<std::string>{
          "GetDeviceList", "DeviceOpen 7 R58M1234567", "ConnectionOpen 5 30830 op 2 proto 6 client 0",
          "ConnectionOpen 5 30831 op 2 proto 6 client 0", "ConnectionOpen 5 7246 op 2 proto 6 client 0",
          "ConnectionOpen 5 7246 op 2 proto 6 client 0", "ConnectionOpen 5 7246 op 2 proto 6 client 0"}),
      l.library().Calls());
  EXPECT_EQ((std::vector<std::string>{"[MorvaneKelda Connection] 1308301 port will br opened",
                                      "[MorvaneKelda Connection] 2308314 port will br opened",
                                      "[MorvaneKelda Connection] 372469 port will br opened"}),
            l.Lines("port will br opened"));
  EXPECT_EQ(
      (std::vector<std::string>{
          "[MorvaneKelda Connection] ConnlibConnectionOpen failed Port = 372469 (retry = 0, errorcode = -1)",
          "[MorvaneKelda Connection] ConnlibConnectionOpen failed Port = 372469 (retry = 1, errorcode = -1)",
          "[MorvaneKelda Connection] ConnlibConnectionOpen failed Port = 372469 (retry = 2, errorcode = "
          "-1)"}),
      l.Lines("ConnlibConnectionOpen failed"));
  EXPECT_EQ(1u, l.Lines("GetConnectionFromDriver fail").size());
  EXPECT_EQ(1u, l.Lines("========== USB CONNECTION FAILED ==========").size());
  EXPECT_TRUE(
      l.controller.WaitFor("InsertDeviceSuid R58M1234567 USB\\VID_04E8&PID_6860&MI_01\\Sim-Phone1", 0ms));
  EXPECT_EQ(0, l.library().BlocksOut()) << "every device list given back";
}

TEST(LinkUpTest, TheDeviceListSearchEndsAsTheListsSay) {
  const ConnlibDeviceEntry other = DeviceEntry("R58M7654321", "SM-A500", "RF8N30ZZZZZ",
                                               "\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-OTHER#CONN2");
  const std::string longModel(64, 'M');  // fills its field, no terminator before the serial
  struct Case {
    const char* name;
    std::vector<ScriptedConnlib::List> lists;
    DWORD waitMs;
    std::vector<int> events;
    size_t lists_asked;  // 0: at least one, as many as the wait allowed
    std::vector<std::string> lines;
  } cases[] = {
      {"not ready twice, then an offline phone",
       {{CONNLIB_NOT_READY, {}},
        {CONNLIB_NOT_READY, {}},
        {CONNLIB_OK, {DeviceEntry(kSuid, "SM-X900", "R", kPath, 0)}}},
       10000,
       {1, 34},
       3,
       {"Service is not Ready (retry = 0, DeviceCount = 0, deviceId = "
        "USB\\VID_04E8&PID_6860&MI_01\\Sim-Phone1)",
        "Service is not Ready (retry = 1, DeviceCount = 0",
        "device is offline (daemon is not ready, deviceId = USB\\VID_04E8&PID_6860&MI_01\\Sim-Phone1)",
        "ConnlibGetDeviceList is failed"}},
      {"an empty list and an error, then the phone among others",
       {{CONNLIB_OK, {}},
        {CONNLIB_NOT_STARTED, {}},
        {CONNLIB_OK,
         {DeviceEntry("", "SM-T000", "NOSUID", kPath), other,
          DeviceEntry(kSuid, longModel, "RF8N30ABCDE", kPath)}}},
       10000,
       {1, 19, 22},
       3,
       {"Can't found device (retry = 0, DeviceCount = 0",
        "ConnlibGetDeviceList return error (error code = -14, deviceId = ",
        "[0] ModelName: SM-T000, iSerialNumber: NOSUID",
        "[1] usbID: USB\\VID_04E8&PID_6860&MI_01\\SIM-OTHER, suid: R58M7654321",
        "[2] ModelName: " + longModel + ", iSerialNumber: RF8N30ABCDE",
        "[2] usbID: USB\\VID_04E8&PID_6860&MI_01\\SIM-PHONE1, suid: R58M1234567",
        "[2] ===== Got suid! =====", "ConnlibGetDeviceList success DeviceCount = 3, Suid = R58M1234567",
        "ConnlibGetDeviceList is success"}},
      {"a list that never names the phone",
       {{CONNLIB_OK, {other}}},
       10000,
       {1, 34},
       15,
       {"ConnlibGetDeviceList fail (retry = 14, DeviceCount = 1", "ConnlibGetDeviceList is failed"}},
      {"no list within the wait", {}, 300, {1, 34}, 0, {"ConnlibGetDeviceList Timeout. Device count is 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VexaDeviceParameters p = Fast();
    p.deviceListWaitMs = c.waitMs;
    p.mainChannelPort = 1;  // nobody answers there: a found phone goes no further
    ScriptedLinkUp l(kDeviceId, p);
    l.library().SetLists(c.lists);
    l.device->Connect();
    if (c.events.back() == 22) {
      ASSERT_TRUE(l.controller.WaitFor(win::WideToUtf8(kDeviceId) + " 22"));
    } else {
      ASSERT_TRUE(l.ConnectEnded());
    }
    const size_t asked = l.library().Count("GetDeviceList");
    l.End();
    EXPECT_TRUE(InOrder(l.Events(), c.events)) << ::testing::PrintToString(l.Events());
    if (c.events.back() == 34) {
      EXPECT_EQ(c.events, l.Events());
    }
    if (c.lists_asked) {
      EXPECT_EQ(c.lists_asked, asked);
    }
    EXPECT_GE(asked, 1u);
    EXPECT_EQ(asked, l.library().Count("GetDeviceList")) << "the search ended with the connect";
    for (const std::string& line : c.lines) EXPECT_EQ(1u, l.log.Containing(line).size()) << line;
    EXPECT_EQ(0, l.library().BlocksOut());
  }
}

TEST(LinkUpTest, ALinkedPhoneAuthenticatesThroughTheFirstForwardAndTakesMorePorts) {
  PhoneLinkUp up;
  ASSERT_TRUE(up.Make(kDeviceId));
  ScriptedLinkUp& l = *up.link;
  l.library().SetLists({{CONNLIB_OK, {DeviceEntry(kSuid, "SM-X900", "RF8N30ABCDE", kPath)}}});
  l.library().connectionOpen = [](int phonePort) {
    return phonePort == 8300 ? CONNLIB_UNKNOWN_HANDLE : CONNLIB_OK;
  };
  l.device->Connect();
  ASSERT_TRUE(up.AcceptAndAuthenticate());
  ASSERT_TRUE(up.ExchangeTerminalInfo());
  ASSERT_TRUE(l.ConnectEnded());

  EXPECT_TRUE(InOrder(l.Events(), {1, 19, 22, 2})) << ::testing::PrintToString(l.Events());
  const std::vector<int> events = l.Events();
  EXPECT_EQ(0, std::count(events.begin(), events.end(), 34));
  const std::vector<std::string> calls = l.library().Calls();
  const std::vector<std::string> forwards = {"ConnectionOpen 5 30830 op 2 proto 6 client 0",
                                             "ConnectionOpen 5 30831 op 2 proto 6 client 0",
                                             "ConnectionOpen 5 7246 op 2 proto 6 client 0",
                                             "ConnectionOpen 5 38001 op 1 proto 6 client 0",
                                             "ConnectionOpen 5 19000 op 3 proto 17 client 18000",
                                             "ConnectionOpen 5 19001 op 3 proto 17 client 18001",
                                             "ConnectionOpen 5 7236 op 2 proto 6 client 0",
                                             "ConnectionOpen 5 15000 op 2 proto 6 client 0",
                                             "ConnectionOpen 5 6007 op 2 proto 6 client 0",
                                             "ConnectionGetIpAddr 1",
                                             "ConnectionGetPort 1"};
  EXPECT_EQ(forwards, std::vector<std::string>(calls.begin() + 2, calls.end()));
  EXPECT_EQ(9u, l.Lines("ConnlibConnectionOpen success Port = ").size());
  EXPECT_STREQ("127.0.0.1", l.info._ipAddress);
  EXPECT_EQ(42000, l.info._port);
  EXPECT_EQ(ConnectionInfo::TYPE_USB, l.device->GetConnectionInfo()._connectionType);
  EXPECT_EQ(1, l.device->GetConnectionInfo()._isConnected);
  EXPECT_EQ(CString(L"USB"), EnvironVar::GetConnectedDeviceConnType());
  EXPECT_TRUE(l.delegate.WaitFor("IDevice_OnAppStartIndication 1", 0ms));
  EXPECT_EQ(5, l.device->GetDeviceHandle());
  EXPECT_EQ(kSuid, l.device->GetSuid());
  EXPECT_FALSE(l.log.Containing("Stopping any ongoing App Start Indication Thread").empty())
      << "the phone's answer stops the app-start indication";

  // More ports on the open device: one in the table already, a new one, it again, one refused.
  const size_t before = l.library().Count("ConnectionOpen");
  EXPECT_FALSE(l.device->OpenPort(15000));
  EXPECT_EQ(1u, l.Lines("[MorvaneKelda Connection] 15000 port is already opened").size());
  EXPECT_EQ(before, l.library().Count("ConnectionOpen"));
  EXPECT_TRUE(l.device->OpenPort(8200));
  EXPECT_EQ("ConnectionOpen 5 8200 op 2 proto 6 client 0", l.library().Calls().back());
  EXPECT_EQ(1u, l.Lines("ConnlibConnectionOpen success Port = 182001").size());
  EXPECT_FALSE(l.device->OpenPort(8200));
  EXPECT_FALSE(l.device->OpenPort(8300));
  EXPECT_EQ(1u, l.Lines("[MorvaneKelda Connection] 8300 port is not opened, error = -1").size());
  EXPECT_EQ(before + 4, l.library().Count("ConnectionOpen"));
  ASSERT_EQ(10u, l.device->GetPortTable().size());
  EXPECT_EQ(8200u, l.device->GetPortTable().back()->phonePort);
  EXPECT_EQ(10u, l.device->GetPortTable().back()->connectionHandle);
}

TEST(LinkUpTest, ANewConnectInterruptsTheRunningOneAndJoinsIt) {
  VexaDeviceParameters p = Fast();
  p.deviceListWaitMs = 15000;
  p.deviceListRetryMs = 1000;      // the product's pause
  ScriptedLinkUp l(kDeviceId, p);  // the service is never ready
  l.device->Connect();
  ASSERT_TRUE(l.log.WaitFor("Service is not Ready (retry = 0"));
  auto begin = std::chrono::steady_clock::now();
  l.device->Connect();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s) << "the first had 15 s to wait";
  EXPECT_EQ(1u, l.Lines("_connectingThread->join() START").size());
  EXPECT_EQ(1u, l.Lines("_connectingThread->join() COMPLETED").size());
  EXPECT_EQ(1u, l.Lines("ConnlibGetDeviceList Failed. Device count is 0").size());
  ASSERT_TRUE(l.ConnectEnded(1));
  ASSERT_TRUE(l.WaitLines("Service is not Ready (retry = 0", 2)) << "the second connect searches";
  EXPECT_EQ(2u, l.Lines("USB CONNECTING THREAD START").size());
  // The device's end interrupts the second the same way.
  begin = std::chrono::steady_clock::now();
  l.End();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
  EXPECT_EQ((std::vector<int>{1, 34, 1, 34}), l.Events());
}

TEST(LinkUpTest, OverWifiAnAddressIsConnectedToDirectlyAndNoAddressFails) {
  std::vector<int> wifiStates;
  std::mutex wifiLock;
  VexaDevice::SetWifiAutoConnectionState([&](int state) {
    std::lock_guard<std::mutex> hold(wifiLock);
    wifiStates.push_back(state);
  });
  {
    // No Wi-Fi device list to take the phone from.
    ScriptedLinkUp l(L"127.0.0.1");
    l.device->ConnectWifi(CString());
    ASSERT_TRUE(l.log.WaitFor("WIFI CONNECTING THREAD END"));
    l.End();
    EXPECT_EQ((std::vector<int>{1, 35}), l.Events());
    EXPECT_EQ(1u, l.Lines("[MorvaneKelda Connection] [ERROR] DevInfo == NULL, WIFI ID : 127.0.0.1").size());
    std::lock_guard<std::mutex> hold(wifiLock);
    EXPECT_EQ((std::vector<int>{6, 5}), wifiStates) << "the list's refresh stopped, then started again";
  }
  PhoneLinkUp up;
  ASSERT_TRUE(up.Make(L"127.0.0.1"));
  ScriptedLinkUp& l = *up.link;
  l.device->ConnectWifi(CString(L"127.0.0.1"));
  ASSERT_TRUE(up.AcceptAndAuthenticate());
  ASSERT_TRUE(l.log.WaitFor("Waiting for user confirm on popup")) << "over Wi-Fi the user always confirms";
  l.device->SecureConfirm(CString(L"code"), 1);
  ASSERT_TRUE(up.ExchangeTerminalInfo());
  ASSERT_TRUE(l.controller.WaitFor("127.0.0.1 2"));
  EXPECT_TRUE(InOrder(l.Events(), {1, 38, 2})) << ::testing::PrintToString(l.Events());
  EXPECT_EQ(CString(L"WIFI"), EnvironVar::GetConnectedDeviceConnType());
  EXPECT_STREQ("127.0.0.1", l.info._ipAddress);
  EXPECT_EQ(1, l.info._connected);
  EXPECT_EQ(ConnectionInfo::TYPE_WIFI, l.device->GetConnectionInfo()._connectionType);
  EXPECT_TRUE(l.library().Calls().empty()) << "Wi-Fi needs nothing of the connectivity library";
  VexaDevice::SetWifiAutoConnectionState({});
}

}  // namespace
