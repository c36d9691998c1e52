// The phone device's MTP start over the portable-device layer with a made-up phone: the
// identity and storages it reads into the phone's record, the ready event, the support check
// with its device event and the app starts, a phone that cannot be opened, and an end of the
// device while the phone keeps answering busy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/link/VexaDevice.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "corvex/EnvironVar.h"
#include "platform/wpd/PortableDevice.h"

namespace {

using namespace device_test;
using namespace win;

const char kId[] = "R5CT0012345";
const wchar_t kPath[] = L"\\\\?\\usb#vid_04e8&pid_6860&mi_00#6&1b3a&0&0000#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";
const char kSupported[] = "microsoft.com: 1.0; morvane.com/Kelda; android.com: 1.0";
constexpr DWORD kReadyWaitMs = 30000;

std::string Event(int e) { return std::string(kId) + " " + std::to_string(e); }
std::string N(const CString& text) { return WideToUtf8(text.GetString()); }

// The recording controller with the answer about app starts that a case gives.
struct AppStartController : RecordingController {
  bool IsValidMtpConnectionForAppStart() override {
    Add("IsValidMtpConnectionForAppStart");
    return valid;
  }
  bool valid = true;
};

class MtpStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSettingsKey();
    source = std::make_shared<wpd::test::FixedSource>();
    source->storages = {{0x00010001, "Internal storage", 64000, 12000},
                        {0x00020002, "SD card", 32000, 100},
                        {0x00030003, "CARD", 16000, 10}};
    source->deviceInfo = {"Maker", "SM-T1", "R5CT0000001", "T1XXU1", "Kim's phone", kSupported};
    wpd::test::SetSource(source);
  }
  void TearDown() override {
    device.reset();
    wpd::test::SetSource(nullptr);
  }
  VexaDevice& MakeDevice() {
    device = std::make_unique<VexaDevice>(L"R5CT0012345", &info);
    device->SetController(&controller);
    return *device;
  }
  size_t AppStarts() {
    size_t n = 0;
    for (const auto& op : source->operations) n += op.code == 0x9503;
    return n;
  }

  DeviceLog log;
  std::shared_ptr<wpd::test::FixedSource> source;
  AppStartController controller;
  DeviceInfo info;
  std::unique_ptr<VexaDevice> device;
};

TEST_F(MtpStartTest, ThePhonesIdentityAndStoragesGoIntoItsRecordAndItsAppIsStarted) {
  info._serialNumber = L"from before";
  info._modelName = L"from before";
  VexaDevice& d = MakeDevice();
  EXPECT_FALSE(d.WaitForMtpReady(0)) << "nothing started yet";
  d.StartService(kPath, 0);
  ASSERT_TRUE(d.WaitForMtpReady(kReadyWaitMs));
  EXPECT_EQ(1, d.GetConnectionInfo()._isMtpConnected);
  EXPECT_EQ(1, d.GetMtpSupported());
  EXPECT_EQ("T1XXU1", N(info._version));
  EXPECT_EQ("R5CT0000001", N(info._serialNumber));
  EXPECT_EQ("SM-T1", N(info._modelName));
  EXPECT_EQ("Kim's phone", N(info._userFriendlyDisplayName));
  EXPECT_EQ(N(kPath), N(info._mtpDeviceInstancePath));
  EXPECT_EQ("RUNTIME", N(info._appStartMode));
  // The first storage of each kind: s10001 the phone's own, s20002 the card before "CARD".
  EXPECT_EQ("Internal storage", N(info._storageName[0]));
  EXPECT_EQ("SD card", N(info._storageName[1]));
  EXPECT_EQ((std::vector<std::string>{Event(29), "IsValidMtpConnectionForAppStart"}), controller.Calls());
  EXPECT_EQ(1u, AppStarts());
  EXPECT_EQ(1u, log.Containing("[MorvaneKelda MTP] This device is supported device. (from MTP)").size());
  EXPECT_EQ(1u, log.Containing("[MorvaneKelda MTP] MTP Connection FALSE").size());
  EXPECT_EQ(1u, log.Containing("[MorvaneKelda MTP] MTP Connection -> TRUE").size());
  EXPECT_TRUE(d.WaitForMtpReady(0)) << "ready stays ready";

  // A later arrival of the interface starts the app again on the same service.
  d.StartService(kPath, 0);
  EXPECT_EQ(2u, AppStarts());
  EXPECT_EQ(1, source->opens);
  EXPECT_EQ(1u, log.Containing("[MorvaneKelda MTP] StartDeviceApp success").size());
  EXPECT_EQ(1u, log.Containing("[MorvaneKelda MTP] MTPService will be started").size());

  // The phone's record's texts without the support switch are private lines.
  for (const std::string& t : log.Texts()) {
    EXPECT_EQ(std::string::npos, t.find("R5CT0000001")) << t;
    EXPECT_EQ(std::string::npos, t.find("Kim's phone")) << t;
  }
}

// The support check, the new phone that the user confirms first, and the app start that the
// controller may hold back or the phone may refuse.
TEST_F(MtpStartTest, TheReadyEventAndTheAppStartFollowTheSupportCheckAndTheController) {
  struct Case {
    const char* name;
    const char* description;
    int checkNewPhone;
    const wchar_t* connectedSerial;
    int channelUp;
    bool appStartValid;
    uint16_t answer;
    bool ready;         // device event 29
    size_t appStarts;   // by the MTP start thread
    const char* line;
  } cases[] = {
      {"a supported phone", kSupported, 0, L"", 0, true, wpd::kMtpOk, true, 1, nullptr},
      {"a new phone to be confirmed", kSupported, 1, L"R5CTOTHER", 0, true, wpd::kMtpOk, false, 1, nullptr},
      {"the connected phone again", kSupported, 1, L"R5CT0000001", 0, true, wpd::kMtpOk, true, 1, nullptr},
      {"a phone whose channel is up", kSupported, 1, L"R5CTOTHER", 1, true, wpd::kMtpOk, true, 1, nullptr},
      {"app starts held back", kSupported, 0, L"", 0, false, wpd::kMtpOk, true, 0,
       "[MorvaneKelda MTP] Invalid mtp connection for app start"},
      {"the phone refuses", kSupported, 0, L"", 0, true, wpd::kMtpGeneralError, true, 1,
       "[MorvaneKelda MTP] StartDeviceApp failed(8194)"},
      {"another extension version", "microsoft.com: 1.0; morvane.com/Kelda: 2.0", 0, L"", 0, true, wpd::kMtpOk,
       false, 0, "[MorvaneKelda MTP] This device is not supported device. (from MTP)"},
  };
  for (const Case& c : cases) {
    source->deviceInfo.vendorExtensionDesc = c.description;
    source->operations.clear();
    source->respond = [&](const wpd::MtpOperation&) { return wpd::MtpResponse{c.answer, {1}}; };
    EnvironVar::SetConnectedDeviceSerial(c.connectedSerial, 1);
    controller.valid = c.appStartValid;
    DeviceInfo record;
    DeviceLog lines;
    {
      VexaDevice d(L"R5CT0012345", &record);
      d.SetController(&controller);
      d.GetConnectionInfo()._isConnected = c.channelUp;
      const size_t before = controller.Calls().size();
      d.StartService(kPath, c.checkNewPhone);
      ASSERT_TRUE(d.WaitForMtpReady(kReadyWaitMs)) << c.name;
      const std::vector<std::string> calls = controller.Calls();
      bool ready = false;
      for (size_t i = before; i < calls.size(); ++i) ready |= calls[i] == Event(29);
      EXPECT_EQ(c.ready, ready) << c.name;
      EXPECT_EQ(c.appStarts, AppStarts()) << c.name;
      EXPECT_EQ(c.description == kSupported ? 1 : 0, d.GetMtpSupported()) << c.name;
      EXPECT_EQ(c.description == kSupported ? "RUNTIME" : "", N(record._appStartMode)) << c.name;
      EXPECT_EQ("Internal storage", N(record._storageName[0])) << c.name << ": storages are read in any case";
      if (c.line) EXPECT_EQ(1u, lines.Containing(c.line).size()) << c.name;
    }
  }

  // An unsupported phone's later app start stops at its extension: nothing goes to the phone.
  source->operations.clear();
  controller.valid = true;
  DeviceLog after;  // the cases' logs have taken the device's lines from the test's own
  VexaDevice& d = MakeDevice();
  d.StartService(kPath, 0);
  ASSERT_TRUE(d.WaitForMtpReady(kReadyWaitMs));
  d.StartService(kPath, 0);
  EXPECT_EQ(0u, AppStarts());
  EXPECT_EQ(1u, after.Containing("[MorvaneKelda MTP] MTP Extension is unknown version.").size());
  EXPECT_EQ(1u, after.Containing("[MorvaneKelda MTP] StartDeviceApp failed").size());
}

TEST_F(MtpStartTest, APhoneThatDoesNotOpenLeavesItsIdentityAndHasNoService) {
  struct Case {
    const char* name;
    const wchar_t* path;
  } cases[] = {
      {"no phone of those ids", L"\\\\?\\usb#vid_04e8&pid_6861#r5ct0000001#{6ac27878-a6fa-4155-ba85-f98f491d4f33}"},
      {"a path without ids", L"\\\\?\\usb#r5ct0000001#{6ac27878-a6fa-4155-ba85-f98f491d4f33}"},
  };
  for (const Case& c : cases) {
    DeviceInfo record;
    record._serialNumber = L"kept";
    DeviceLog lines;
    {
      VexaDevice d(L"R5CT0012345", &record);
      d.SetController(&controller);
      d.StartService(c.path, 0);
      ASSERT_TRUE(d.WaitForMtpReady(kReadyWaitMs)) << c.name << ": the start has run its course";
      EXPECT_EQ(0, d.GetMtpSupported()) << c.name;
      EXPECT_EQ("kept", N(record._serialNumber)) << c.name;
      EXPECT_EQ(N(c.path), N(record._mtpDeviceInstancePath)) << c.name;
      EXPECT_TRUE(record._storageName[0].IsEmpty()) << c.name;
      EXPECT_EQ(1u, lines.Containing("[MorvaneKelda MTP] Failed to mtp Initialize!").size()) << c.name;
      EXPECT_EQ(1u, lines.Containing("This device is not supported device").size()) << c.name;
      // Without a service a later arrival does nothing.
      d.StartService(c.path, 0);
      EXPECT_TRUE(lines.Containing("StartDeviceApp").empty()) << c.name;
    }
    EXPECT_TRUE(source->operations.empty()) << c.name;
  }
}

// The connection controller's app start: nothing before the MTP start thread has made the
// service, then the phone's app again, without asking the controller first.
TEST_F(MtpStartTest, TheAppStartAgainNeedsTheServiceOfTheStartThread) {
  VexaDevice& d = MakeDevice();
  d.SendApkAutoStart();
  EXPECT_EQ(0u, AppStarts());
  d.StartService(kPath, 0);
  ASSERT_TRUE(d.WaitForMtpReady(kReadyWaitMs));
  const std::vector<std::string> before = controller.Calls();
  d.SendApkAutoStart();
  EXPECT_EQ(2u, AppStarts());
  EXPECT_EQ(before, controller.Calls());
  EXPECT_EQ(1u, log.Containing("[MorvaneKelda MTP] StartDeviceApp success").size());
  source->respond = [](const wpd::MtpOperation&) { return wpd::MtpResponse{wpd::kMtpDeviceBusy, {}}; };
  d.SendApkAutoStart();
  EXPECT_EQ(1u, log.Containing("[MorvaneKelda MTP] StartDeviceApp failed").size());
}

// A phone that answers Device Busy for ever keeps the MTP start thread asking; the device's end
// cuts the pauses short and joins the thread before the service goes.
TEST_F(MtpStartTest, TheEndOfTheDeviceJoinsAStartThatThePhoneKeepsBusy) {
  source->respond = [](const wpd::MtpOperation&) { return wpd::MtpResponse{wpd::kMtpDeviceBusy, {}}; };
  VexaDevice& d = MakeDevice();
  d.StartService(kPath, 0);
  ASSERT_TRUE(log.WaitFor("[MorvaneKelda MTP] StartDeviceApp"));
  device.reset();
  EXPECT_EQ(1u, log.Containing("[MorvaneKelda MTP] MTP Connection -> TRUE").size()) << "the thread ran to its end";
  EXPECT_EQ(1u, log.Containing("MTPService will be destroyed").size());
  const size_t asked = AppStarts();
  EXPECT_GE(asked, 1u);
  EXPECT_LE(asked, 10u);
}

}  // namespace
