// The link-up end to end: the device controller starts the real connectivity library, the real
// service (bin/pontisvc) lists the simulated USB phone (tests/phonesim/usb_phone_run.py), and
// a device's Connect forwards the port table through the service and authenticates its main
// channel with the phone's main channel, which stands behind the phone's port 15000. The
// app-start indication reaches the service meanwhile. Then a Wi-Fi device connects to the
// same address directly. The service listens on the table's fixed ports, so the test runs in
// a network of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/link/ASIUtil.h"
#include "app/link/tests/LinkUpSupport.h"
#include "corvex/EnvironVar.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/SimulatedUsbService.h"

namespace {

using namespace device_test;

TEST(UsbLinkEndToEndTest, AConnectForwardsNinePortsThroughTheServiceAndAuthenticatesThroughTheFirst) {
  std::string whyNot;
  if (!kelda_test::EnterOwnNetwork(whyNot)) GTEST_SKIP() << whyNot;

  MainChannelPhone channel;
  const int channelPort = channel.phone.Listen();
  ASSERT_GT(channelPort, 0) << "the phone's main channel does not listen";
  kelda_test::SimulatedUsbService simulated({"15000=" + std::to_string(channelPort)});
  ASSERT_TRUE(simulated.Start(whyNot)) << whyNot;

  VexaDeviceController controller(InstalledDriverEnvironment());
  {
    DeviceLog log;
    ASSERT_TRUE(controller.InitDriver());
    ASSERT_EQ(1u, log.Containing("ConnlibStartup success").size());
  }
  ASSERT_NE(0, controller.GetStackHandle());

  CreateSettingsKey();
  {
    LinkUp usb(L"USB\\VID_04E8&PID_6860&MI_01\\SIM-PHONE1", GenerousWaits(), LinkUp::REAL,
               controller.GetStackHandle());
    // The indication runs until the phone's main channel is authenticated.
    ASIUtil::GetMutex().SetTimingForTest(200ms, 2s);
    ASIUtil::GetMutex().StartSending();
    usb.device->Connect();
    ASSERT_TRUE(channel.AcceptAndAuthenticate());
    ASSERT_TRUE(channel.ExchangeTerminalInfo());
    ASSERT_TRUE(usb.ConnectEnded());

    EXPECT_TRUE(InOrder(usb.Events(), {1, 19, 22, 2})) << ::testing::PrintToString(usb.Events());
    EXPECT_EQ(1u, usb.Lines("ConnlibGetDeviceList success DeviceCount = 1, Suid = R58M1234567").size());
    EXPECT_EQ(1u, usb.Lines("ModelName: SM-X900, iSerialNumber: RF8N30ABCDE").size());
    EXPECT_EQ(9u, usb.Lines("ConnlibConnectionOpen success Port = ").size());
    EXPECT_TRUE(usb.Lines("ConnlibConnectionOpen failed").empty());
    EXPECT_EQ("R58M1234567", usb.device->GetSuid());
    EXPECT_STREQ("127.0.0.1", usb.info._ipAddress);
    EXPECT_EQ(30830, usb.info._port) << "the service listens on the first entry's own port";
    EXPECT_EQ(ConnectionInfo::TYPE_USB, usb.device->GetConnectionInfo()._connectionType);
    EXPECT_EQ(CString(L"USB"), EnvironVar::GetConnectedDeviceConnType());
    EXPECT_TRUE(
        usb.controller.WaitFor("InsertDeviceSuid R58M1234567 USB\\VID_04E8&PID_6860&MI_01\\SIM-PHONE1", 0ms));
    EXPECT_FALSE(usb.device->OpenPort(15000)) << "in the table already";

    // The service answered the indication's query and took it; the authentication stopped it.
    EXPECT_FALSE(usb.Lines("[MorvaneKelda Connection] Protocol Version: ").empty());
    EXPECT_EQ(1u, usb.Lines("[  1] Sent APP_ATTACHED_IND. AppTag: vesk pc app start | ").size());
    EXPECT_FALSE(usb.Lines("Stopping any ongoing App Start Indication Thread").empty());
    EXPECT_TRUE(usb.Lines("Exception").empty());
  }

  // Over Wi-Fi the address is the loopback, where the service still forwards 15000 to the phone.
  LinkUp wifi(L"127.0.0.1", GenerousWaits(), LinkUp::REAL, controller.GetStackHandle());
  wifi.device->ConnectWifi(CString(L"127.0.0.1"));
  ASSERT_TRUE(channel.AcceptAndAuthenticate());
  ASSERT_TRUE(wifi.log.WaitFor("Waiting for user confirm on popup"));
  wifi.device->SecureConfirm(CString(L"code"), 1);
  ASSERT_TRUE(channel.ExchangeTerminalInfo());
  ASSERT_TRUE(wifi.controller.WaitFor("127.0.0.1 2"));
  EXPECT_TRUE(InOrder(wifi.Events(), {1, 38, 2})) << ::testing::PrintToString(wifi.Events());
  EXPECT_EQ(ConnectionInfo::TYPE_WIFI, wifi.device->GetConnectionInfo()._connectionType);
  EXPECT_EQ(CString(L"WIFI"), EnvironVar::GetConnectedDeviceConnType());
}

}  // namespace
