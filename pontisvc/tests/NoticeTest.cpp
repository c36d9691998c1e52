// The server's device notices and initial device list, with phone records placed in the
// device list by the test. The client side reads the bytes by their offsets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "pontisvc/common/ConnRecords.h"
#include "pontisvc/common/ServicePort.h"
#include "pontisvc/service/LibraryServer.h"
#include "pontisvc/service/ServiceProcess.h"
#include "pontisvc/tests/TestClient.h"
#include "pontisvc/usb/UsbTransport.h"

namespace {

using conntest::Client;
using conntest::Request;
using conntest::U32;

UsbDevicePtr Phone(uint32_t id, const char* suid, uint32_t state) {
  auto d = std::make_shared<_CONNSVC_USB_DEVICE>();
  std::strcpy(d->suid, suid);
  std::strcpy(d->modelName, "Model X");
  std::strcpy(d->serialNumber, "SER123");
  std::snprintf(d->interfacePath, sizeof(d->interfacePath), "\\\\?\\USB#VID_04E8&PID_6860&CONN2#%s", suid);
  d->state = state;
  d->deviceId = id;
  d->vendorId = 0x04E8;
  d->productId = 0x6860;
  d->usbSpeed = 3;
  d->bulkInPacketSize = 512;
  d->bulkOutPacketSize = 1024;
  return d;
}

// Read through the notice records, whose offsets their static_asserts pin.
void ExpectDeviceFields(const std::vector<uint8_t>& m, const _CONNSVC_USB_DEVICE& d, bool online) {
  ConnDeviceRemoveInd ind;
  ASSERT_TRUE(ConnRecord_Read(m.data(), uint32_t(m.size()), ind));
  EXPECT_EQ(std::string(d.suid), std::string(ind.device.suid));
  EXPECT_EQ("Model X", std::string(ind.device.modelName));
  EXPECT_EQ("SER123", std::string(ind.device.serialNumber));
  EXPECT_EQ(0x04E8u, ind.device.vendorId.get());
  EXPECT_EQ(0x6860u, ind.device.productId.get());
  EXPECT_EQ(std::string(d.interfacePath), std::string(ind.device.interfacePath));
  EXPECT_EQ(online ? 1u : 0u, ind.device.online.get());
  EXPECT_EQ(d.deviceId, ind.device.deviceId.get());
}

std::string LogText() {
  std::ifstream in(win::fs::FolderPath(win::fs::Folder::CommonAppData) + "/Morvane/Relaxis/ptsvc2-0.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class NoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELDA_PONTIS_PORT", "0", 1);
    ASSERT_EQ(0, Connsvc_Start());
    _port = ConnPort_ReadPublished();
    ASSERT_NE(0, _port) << "the bound port is published";
  }
  void TearDown() override { Connsvc_Stop(); }
  void List(std::vector<UsbDevicePtr> devices) {
    auto& list = Connsvc_USB_Devices();
    std::lock_guard<std::mutex> lock(list.lock);
    list.devices = std::move(devices);
  }
  uint16_t _port = 0;
};

TEST_F(NoticeTest, InitialDeviceListSendsEveryDeviceThenTheMarker) {
  auto stable = Phone(1000, "R58M1", STRUCT_STATE_STABLE);
  auto waiting = Phone(1001, "R58M2", STRUCT_STATE_NONE);
  List({stable, waiting});
  Client c(_port);
  c.SetMode(1);
  c.Send(Request(6, 9));
  auto rsp = c.Message();
  ASSERT_EQ(24u, rsp.size());
  EXPECT_EQ(9u, U32(rsp, 16));
  for (const auto& d : {stable, waiting}) {
    auto m = c.Message();
    ASSERT_EQ(488u, m.size());
    EXPECT_EQ(7u, U32(m, 4));
    EXPECT_EQ(3u, U32(m, 12));
    ExpectDeviceFields(m, *d, d == stable);
    ConnDeviceAddInd add;
    ASSERT_TRUE(ConnRecord_Read(m.data(), uint32_t(m.size()), add));
    EXPECT_EQ(3u, add.usbSpeed.get());
    EXPECT_EQ(512u, add.bulkInPacketSize.get());
    EXPECT_EQ(1024u, add.bulkOutPacketSize.get());
  }
  auto marker = c.Message();
  ASSERT_EQ(488u, marker.size());
  EXPECT_EQ(std::vector<uint8_t>(472, 0), std::vector<uint8_t>(marker.begin() + 16, marker.end()));
  EXPECT_NE(std::string::npos,
            LogText().find("Send DEVICEADD Ind. devicePath \\\\?\\USB#VID_04E8&PID_6860&CONN2#R58M1"));
  EXPECT_NE(std::string::npos, LogText().find("ArrivalDevice is null"));
}

TEST_F(NoticeTest, NoticesGoToNotificationClientsOnceADeviceListWasAsked) {
  auto phone = Phone(1000, "R58M1", STRUCT_STATE_STABLE);
  Client notices(_port), stack(_port), unset(_port);
  notices.SetMode(1);
  stack.SetMode(2);

  Connsvc_Service_NotificationDeviceArrival(phone);
  notices.ExpectNothingQueued(1);

  // A stack connection's device list enables the notices for everybody, and gets no list.
  stack.Send(Request(6, 2));
  EXPECT_EQ(24u, stack.Message().size());
  stack.ExpectNothingQueued(3);

  struct Case {
    void (*notify)(const UsbDevicePtr&);
    uint32_t type;
    uint32_t size;
    const char* logLine;
  } cases[] = {
      {Connsvc_Service_NotificationDeviceArrival, 7, 488, "Send DEVICEADD Ind. devicePath"},
      {Connsvc_Service_NotificationDeviceAttach, 13, 488, nullptr},
      {Connsvc_Service_NotificationDeviceRemoved, 8, 476, "Send DEVICEREMOVE Ind. devicePath"},
      {Connsvc_Service_NotificationDeviceHandleClosed, 24, 476, "Send DEVICEHANDLECLOSED Ind. devicePath"},
  };
  for (const auto& c : cases) {
    c.notify(phone);
    auto m = notices.Message();
    ASSERT_EQ(c.size, m.size()) << c.type;
    EXPECT_EQ(c.type, U32(m, 4));
    EXPECT_EQ(3u, U32(m, 12));
    ExpectDeviceFields(m, *phone, true);
    if (c.type == 13) {
      EXPECT_EQ(std::vector<uint8_t>(12, 0), std::vector<uint8_t>(m.begin() + 476, m.end()));
    }
    if (c.logLine) {
      EXPECT_NE(std::string::npos, LogText().find(c.logLine)) << c.logLine;
    }
    stack.ExpectNothingQueued(10 + c.type);
    unset.ExpectNothingQueued(40 + c.type);
  }
}

TEST_F(NoticeTest, ServerStartsAgainAfterStopAndPublishesOnlyWhileItRuns) {
  EXPECT_EQ(_port, Connsvc_Service_Server()->Endpoint().port());
  Connsvc_Stop();
  EXPECT_EQ(0, ConnPort_ReadPublished()) << "a stopped service leaves no port behind";
  ASSERT_EQ(0, Connsvc_Start());
  _port = ConnPort_ReadPublished();
  Client c(_port);
  c.ExpectNothingQueued(5);
}

}  // namespace
