// The device controller between the USB device notifier, the devices and the device logic: the
// connected and connecting state that the device events set, arrivals while another phone
// connects or is connected, removals that keep a phone still attached on USB, the MTP arrival
// through its seam, the Wi-Fi connect, and the controller's own notifier on a scripted library.
// The devices are PTP cameras by their product id, so their USB link-up ends at once.
#include "app/link/VexaDeviceController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/link/ASIUtil.h"
#include "app/link/tests/DeviceNotifierSupport.h"
#include "app/link/tests/LinkUpSupport.h"
#include "app/link/tests/ScriptedConnlib.h"
#include "corvex/EnvironVar.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/wpd/PortableDevice.h"
#include "tests/support/LoopbackListener.h"

namespace {

using namespace device_test;

const CString kCamera = L"USB\\VID_04E8&PID_6866\\R58M1234567";
const CString kOtherCamera = L"USB\\VID_04E8&PID_6866\\R58M7654321";
const CString kUsbText = L"\\\\?\\USB#VID_04E8&PID_6866#R58M1234567#CONN2";

std::string N(const CString& text) { return Narrow(text); }

// The device logic as the controller sees it: every call recorded ("SetNotifyInterface <id>",
// "OnPreDeviceDestroy <id>", "<device id> <event>", "OnDriverRestart"); each new device gets
// the recording sub logic.
struct RecordingLogic : DeviceEventDelegate, CallRecord {
  void SetNotifyInterface(VexaDevice* device) override {
    device->SetDeviceDelegate(&subLogic);
    Add("SetNotifyInterface " + N(device->GetDeviceId()));
  }
  void OnPreDeviceDestroy(VexaDevice* device) override {
    device->SetDeviceDelegate(nullptr);
    Add("OnPreDeviceDestroy " + N(device->GetDeviceId()));
  }
  void OnDeviceEvent(CString deviceId, int deviceEvent) override {
    Add(N(deviceId) + " " + std::to_string(deviceEvent));
  }
  void OnDriverRestart() override { Add("OnDriverRestart"); }
  void OnInitWLanLibFail() override {}
  void WlanNotifier_Connected(int) override {}
  void WlanNotifier_Disconnected(int) override {}
  void WlanNotifier_ConnectionAttemptFailed(CString) override {}
  void WlanNotifier_NotifyScanComplete(int) override {}

  bool Saw(const std::string& call) {
    for (const std::string& c : Calls())
      if (c == call) return true;
    return false;
  }
  RecordingDelegate subLogic;
};

// The MTP side: "StartService <id> <path> <connected>", "WaitForMtpReady <id> <ms>".
struct RecordingMtp : IDeviceMtpService, CallRecord {
  void StartService(VexaDevice& device, const CString& path, BOOL isConnected) override {
    Add("StartService " + N(device.GetDeviceId()) + " " + N(path) + " " + std::to_string(isConnected));
  }
  bool WaitForMtpReady(VexaDevice& device, DWORD milliseconds) override {
    Add("WaitForMtpReady " + N(device.GetDeviceId()) + " " + std::to_string(milliseconds));
    return ready;
  }
  bool ready = false;
};

struct ClockReset {
  ~ClockReset() { win::test::SetClock(nullptr); }
};

// A Wi-Fi connect reaches a port where nobody listens.
VexaDeviceParameters Quick() {
  VexaDeviceParameters p = FastParameters(2000);
  p.deviceListWaitMs = 200;
  p.deviceListRetryMs = 5;
  p.authenticationWaitMs = 300;
  p.authMessageWaitMs = 100;
  kelda_test::LoopbackListener gone;
  p.mainChannelPort = gone.Port();
  return p;
}

// A controller on the scripted library, its device logic and MTP side recording.
struct Controlled {
  Controlled() : controller(InstalledDriverEnvironment(), Quick()) {
    CreateSettingsKey();
    controller.SetEventDelegate(&logic);
    controller.SetMtpService(&mtp);
  }
  // Waits for the camera's USB link-up to end (its event 10).
  bool LinkUpEnded(const CString& id) { return logic.WaitFor(N(id) + " 10"); }

  DeviceLog log;
  ScriptedConnlib library;
  RecordingLogic logic;
  RecordingMtp mtp;
  VexaDeviceController controller;
};

TEST(DeviceControllerTest, DeviceEventsSetTheConnectedAndConnectingStateAndPassToTheLogic) {
  struct Step {
    int event;
    BOOL connected, connecting;
    bool forwarded;
  };
  const Step steps[] = {
      {1, FALSE, TRUE, true},    // Connecting
      {24, FALSE, FALSE, true},  // not connected yet: it goes on
      {19, FALSE, TRUE, true},   // UsbConnecting
      {2, TRUE, FALSE, true},    // NetworkSearched
      {24, TRUE, FALSE, false},  // connected: dropped
      {18, FALSE, FALSE, true},  // MainChannelDisconnected
      {2, TRUE, FALSE, true},    //
      {31, FALSE, FALSE, true},  // MainChannelDestroyed
  };
  Controlled c;
  size_t forwarded = 0;
  for (const Step& s : steps) {
    c.controller.InvokeDeviceEvent(kCamera, s.event);
    EXPECT_EQ(s.connected, c.controller.IsConnected()) << s.event;
    EXPECT_EQ(s.connecting, c.controller.IsConnecting()) << s.event;
    forwarded += s.forwarded;
    EXPECT_EQ(forwarded, c.logic.Calls().size()) << s.event;
  }
  EXPECT_EQ(1u, c.log.Containing("Already connected with other device.").size());

  // Without the device logic nothing is looked at.
  c.controller.SetEventDelegate(nullptr);
  c.controller.InvokeDeviceEvent(kCamera, 2);
  EXPECT_FALSE(c.controller.IsConnected());
}

TEST(DeviceControllerTest, TheAppStartsFromMtpOnlyMoreThanTenSecondsAfterAVersionMismatch) {
  ClockReset reset;
  const uint64_t kDate = win::fs::FileTimeFromUnix(1700000000, 0);
  auto clock = std::make_shared<win::test::FakeClock>(0, kDate);
  win::test::SetClock(clock);
  Controlled c;
  EXPECT_TRUE(c.controller.IsValidMtpConnectionForAppStart()) << "no mismatch yet";
  c.controller.InvokeDeviceEvent(kCamera, 27);
  EXPECT_EQ(1700000000, c.controller.GetLastDisconnectTime());
  for (const auto& [later, valid] : std::vector<std::pair<int64_t, bool>>{{0, false}, {10, false}, {11, true}}) {
    clock->SetNow(kDate + uint64_t(later) * 10000000ull);
    EXPECT_EQ(valid, c.controller.IsValidMtpConnectionForAppStart()) << later;
  }
  EXPECT_TRUE(c.logic.Saw(N(kCamera) + " 27"));
}

TEST(DeviceControllerTest, AnIdleUsbArrivalRegistersTheSuidAndConnectsANewDevice) {
  Controlled c;
  c.controller.ArrivalMorvaneKeldaDriver(kCamera, kUsbText, L"R58M1234567");
  ASSERT_TRUE(c.LinkUpEnded(kCamera));
  const std::vector<std::string> calls = c.logic.Calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ((std::vector<std::string>{N(kCamera) + " 32", "SetNotifyInterface " + N(kCamera), N(kCamera) + " 1",
                                      N(kCamera) + " 10"}),
            std::vector<std::string>(calls.begin(), calls.begin() + 4));
  EXPECT_TRUE(c.logic.subLogic.WaitFor("IDevice_OnAppStartIndication 1"));
  EXPECT_EQ(kCamera, c.controller.GetDeviceIdFromSuid(L"R58M1234567"));
  EXPECT_EQ(CString(L"R58M1234567"), c.controller.GetLastSuid());
  EXPECT_TRUE(c.controller.IsDeviceIdInSuidMap(kCamera));
  VexaDevice* device = c.controller.GetDevice(kCamera);
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(device, c.controller.GetDeviceFromSuid(L"R58M1234567"));
  EXPECT_EQ(device->GetDeviceInfo(), c.controller.GetDeviceInfo(kCamera));
  EXPECT_EQ(nullptr, c.controller.GetDeviceFromSuid(L"UNKNOWN"));

  // The same suid again keeps the first pair.
  c.controller.InsertDeviceSuid(L"R58M1234567", kOtherCamera);
  EXPECT_EQ(kCamera, c.controller.GetDeviceIdFromSuid(L"R58M1234567"));
  EXPECT_EQ(1u, c.log.Containing("suid is already in device map").size());
}

// While a phone connects or is connected, a USB arrival makes no device: it remembers its
// texts for the next arrival and tells the logic which phone came, by the stored serial and
// connection type.
TEST(DeviceControllerTest, AnArrivalDuringAnotherConnectionIsRememberedAndNamedByItsSerial) {
  struct Case {
    const char* name;
    const wchar_t* connectedSerial;
    const wchar_t* connectedType;
    int event;  // 0: none
    const char* line;
  };
  const Case cases[] = {
      {"another phone", L"R58OTHER", L"USB", 28, nullptr},
      {"the same phone on USB", L"R58SERIAL", L"USB", 0, "Same Device, Same Connection. Ignore this connecting."},
      {"the same phone on Wi-Fi", L"R58SERIAL", L"WIFI", 30, "Connected device is reconnected via USB"},
  };
  for (const Case& k : cases) {
    Controlled c;
    c.controller.ConnectWifiDevice(kCamera, L"127.0.0.1", 0);  // a device for the id
    ASSERT_NE(nullptr, c.controller.GetDevice(kCamera));
    c.controller.GetDeviceInfo(kCamera)->_serialNumber = L"R58SERIAL";
    EnvironVar::SetConnectedDeviceSerial(k.connectedSerial, 0);
    EnvironVar::SetConnectedDeviceConnType(k.connectedType);
    ASSERT_TRUE(c.logic.WaitFor(N(kCamera) + " 35")) << "the Wi-Fi connect to nobody ends";
    c.controller.InvokeDeviceEvent(kCamera, 2);  // connected
    const size_t before = c.logic.Calls().size();

    c.controller.ArrivalMorvaneKeldaDriver(kCamera, kUsbText, L"R58M1234567");
    const std::vector<std::string> calls = c.logic.Calls();
    const std::vector<std::string> added(calls.begin() + before, calls.end());
    if (k.event)
      EXPECT_EQ(std::vector<std::string>{N(kCamera) + "/&%" + N(kUsbText) + " " + std::to_string(k.event)}, added)
          << k.name;
    else
      EXPECT_TRUE(added.empty()) << k.name;
    if (k.line) EXPECT_EQ(1u, c.log.Containing(k.line).size()) << k.name;
    EXPECT_EQ((std::vector<std::string>{"WaitForMtpReady " + N(kCamera) + " 3000"}), c.mtp.Calls()) << k.name;
    EXPECT_TRUE(c.controller.GetDeviceIdFromSuid(L"R58M1234567").IsEmpty()) << k.name << ": not yet";
  }

  // The next arrival, once idle, takes the remembered suid and USB text.
  Controlled c;
  c.controller.ConnectWifiDevice(kOtherCamera, L"127.0.0.1", 0);
  ASSERT_TRUE(c.logic.WaitFor(N(kOtherCamera) + " 35"));
  c.controller.InvokeDeviceEvent(kOtherCamera, 2);
  c.controller.ArrivalMorvaneKeldaDriver(kOtherCamera, kUsbText, L"R58M1234567");
  EXPECT_EQ(1u, c.log.Containing("MTP is not connected").size()) << "the MTP side never came up";
  c.controller.ArrivalMorvaneKeldaDriver(kCamera, kUsbText, L"R58M7654321");
  EXPECT_EQ(nullptr, c.controller.GetDevice(kCamera)) << "an unknown phone while connected";
  c.controller.InvokeDeviceEvent(kOtherCamera, 18);  // idle again
  c.controller.ArrivalMorvaneKeldaDriver(kCamera, CString());
  ASSERT_TRUE(c.LinkUpEnded(kCamera));
  EXPECT_EQ(kCamera, c.controller.GetDeviceIdFromSuid(L"R58M1234567"));
  // The empty text was the device logic's reconnect: the sub logic hears of no app start.
  EXPECT_FALSE(c.logic.subLogic.WaitFor("IDevice_OnAppStartIndication 1", std::chrono::milliseconds(0)));
  // Both remembered texts were used up.
  c.controller.InvokeDeviceEvent(kCamera, 18);
  c.controller.RemoveDeviceSuid(L"R58M1234567");
  c.controller.ArrivalMorvaneKeldaDriver(kOtherCamera, CString());
  EXPECT_TRUE(c.controller.GetDeviceIdFromSuid(L"R58M1234567").IsEmpty());
}

TEST(DeviceControllerTest, ADeviceStillAttachedOnUsbIsKeptAndAGoneOneTakesItsRecordAlong) {
  DeviceLog::ShowPrivateLines();
  Controlled c;
  c.controller.ArrivalMorvaneKeldaDriver(kCamera, kUsbText, L"R58M1234567");
  ASSERT_TRUE(c.LinkUpEnded(kCamera));
  c.controller.GetDeviceInfo(kCamera)->_modelName = L"SM-X900";

  c.controller.RemoveDevice(kCamera);
  EXPECT_NE(nullptr, c.controller.GetDevice(kCamera)) << "its suid is still mapped";
  EXPECT_EQ(1u, c.log.Containing("Device is already NULL.").size());

  EXPECT_EQ(kCamera, c.controller.RemoveDeviceSuid(L"R58M1234567"));
  EXPECT_TRUE(c.controller.RemoveDeviceSuid(L"R58M1234567").IsEmpty());
  c.controller.RemoveMorvaneKeldaDriver(kCamera, kUsbText);
  EXPECT_EQ(nullptr, c.controller.GetDevice(kCamera));
  const std::vector<std::string> calls = c.logic.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ((std::vector<std::string>{N(kCamera) + "/&%" + N(kUsbText) + " 41", "OnPreDeviceDestroy " + N(kCamera),
                                      N(kCamera) + " 21"}),
            std::vector<std::string>(calls.end() - 3, calls.end()));
  EXPECT_TRUE(c.controller.GetDeviceInfo(kCamera)->_modelName.IsEmpty()) << "a new record";

  // The notifier's own removal text is passed on as it is.
  c.controller.RemoveMorvaneKeldaDriver(L"gone/&%path");
  EXPECT_TRUE(c.logic.Saw("gone/&%path 41"));
  // A second removal finds nothing.
  c.controller.RemoveDevice(kCamera);
  EXPECT_EQ(2u, c.log.Containing("Device is already NULL.").size());
}

TEST(DeviceControllerTest, TheUserDisconnectAndTheStopRemoveDevicesButOnlyTheFirstTheirRecords) {
  Controlled c;
  for (const CString& id : {kCamera, kOtherCamera}) {
    c.controller.ConnectWifiDevice(id, L"127.0.0.1", 1);
    ASSERT_TRUE(c.logic.WaitFor(N(id) + " 35"));
    c.controller.GetDeviceInfo(id)->_modelName = L"kept";
  }
  EXPECT_TRUE(c.logic.Saw(N(kCamera) + " 37")) << "reported before it was made";

  c.controller.Disconnect(kCamera);
  EXPECT_EQ(nullptr, c.controller.GetDevice(kCamera));
  EXPECT_TRUE(c.logic.Saw(N(kCamera) + " 21"));
  EXPECT_TRUE(c.controller.GetDeviceInfo(kCamera)->_modelName.IsEmpty());

  c.controller.InvokeDeviceEvent(kOtherCamera, 2);
  c.controller.InvokeDeviceEvent(kOtherCamera, 1);
  c.controller.StopThread();
  EXPECT_EQ(nullptr, c.controller.GetDevice(kOtherCamera));
  EXPECT_TRUE(c.logic.Saw("OnPreDeviceDestroy " + N(kOtherCamera)));
  EXPECT_FALSE(c.logic.Saw(N(kOtherCamera) + " 21"));
  EXPECT_FALSE(c.controller.IsConnected());
  EXPECT_FALSE(c.controller.IsConnecting());
  EXPECT_EQ(CString(L"kept"), c.controller.GetDeviceInfo(kOtherCamera)->_modelName);
}

TEST(DeviceControllerTest, APortableDeviceArrivalStartsTheMtpServiceOnlyForItsInterfaceClass) {
  Controlled c;
  const CString mtpPath = L"\\\\?\\usb#vid_04e8&pid_6860#r58m1234567#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";
  c.controller.ArrivalMtpDriver(win::GUID{}, kCamera, mtpPath);
  c.controller.ArrivalMtpDriver(win::GUID{}, kOtherCamera, L"\\\\?\\usb#vid_04e8&pid_6860#r58m7654321#{other}");
  EXPECT_EQ((std::vector<std::string>{"StartService " + N(kCamera) + " " + N(mtpPath) + " 0"}), c.mtp.Calls());
  EXPECT_NE(nullptr, c.controller.GetDevice(kCamera));
  EXPECT_NE(nullptr, c.controller.GetDevice(kOtherCamera));
  EXPECT_EQ(1u, c.log.Containing("[MorvaneKelda MTP] Not MTP Driver").size());

  // While connected, the known device's second arrival changes nothing.
  c.controller.InvokeDeviceEvent(kCamera, 2);
  c.controller.ArrivalMtpDriver(win::GUID{}, kCamera, mtpPath);
  EXPECT_EQ(1u, c.mtp.Calls().size());
  EXPECT_EQ(1u, c.log.Containing("Input device is same with connected device").size());

  c.controller.RemoveMtpDriver(kOtherCamera);
  EXPECT_EQ(nullptr, c.controller.GetDevice(kOtherCamera));
}

TEST(DeviceControllerTest, TheStoragePathNamesTheTabletOrPhoneFolder) {
  Controlled c;
  for (const auto& [type, folder] : std::vector<std::pair<int, std::string>>{{1, "Tablet"}, {0, "Phone"}, {2, "Phone"}}) {
    DeviceInfo* info = c.controller.GetDeviceInfo(kCamera);
    info->_deviceType = type;
    info->_mtpDeviceInstancePath = L"SM-X900";
    EXPECT_EQ("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\SM-X900\\" + folder, N(c.controller.GetPathForMTP(kCamera)))
        << type;
  }
}

TEST(DeviceControllerTest, TheWifiConnectStartsOnlyWhileNoPhoneConnectsAndTheServiceEndAsksForARestart) {
  Controlled c;
  c.controller.InvokeDeviceEvent(kCamera, 1);
  c.controller.ConnectWifiDeviceIfIdle(L"127.0.0.1", kOtherCamera);
  EXPECT_EQ(nullptr, c.controller.GetDevice(kOtherCamera));
  c.controller.InvokeDeviceEvent(kCamera, 6);
  c.controller.ConnectWifiDeviceIfIdle(L"127.0.0.1", kOtherCamera);
  EXPECT_NE(nullptr, c.controller.GetDevice(kOtherCamera));
  EXPECT_TRUE(c.logic.WaitFor(N(kOtherCamera) + " 37"));
  EXPECT_TRUE(c.logic.WaitFor(N(kOtherCamera) + " 35"));

  c.controller.OnConnServiceEnd(0);
  EXPECT_TRUE(c.controller.IsConnServiceEnded());
  EXPECT_FALSE(c.logic.Saw("OnDriverRestart"));
  c.controller.OnConnServiceEnd(1);
  EXPECT_TRUE(c.logic.Saw("OnDriverRestart"));
}

TEST(DeviceControllerTest, WithoutTheDeviceLogicNoDeviceIsMade) {
  Controlled c;
  c.controller.SetEventDelegate(nullptr);
  EXPECT_EQ(nullptr, c.controller.CreateDevice(kCamera, kUsbText));
  c.controller.ArrivalMorvaneKeldaDriver(kCamera, kUsbText, L"R58M1234567");
  EXPECT_EQ(nullptr, c.controller.GetDevice(kCamera));
}

// The controller's own notifier: an attached phone that the library lists at the start is
// connected through the controller on the calling thread, and its device searched for on
// the library.
TEST(DeviceControllerTest, RunHandsAListedPhoneToTheControllerWhichMakesAndConnectsItsDevice) {
  setenv("KELDA_PONTIS_PORT", "0", 1);  // the app-start indication reaches nothing
  const std::string tree = std::string(std::getenv("KELDA_ROOT")) + "/usb-devices";
  mkdir(tree.c_str(), 0700);
  win::usb::test::SetDeviceTreeRoot(tree);
  const char path[] = "\\\\?\\USB#VID_04E8&PID_6866#R58M1234567#CONN2";
  const std::string deviceId = "USB\\VID_04E8&PID_6866\\R58M1234567";
  {
    Controlled c;
    c.library.SetLists({{CONNLIB_OK, {DeviceEntry("R58M1234567", "SM-X900", "RF8N30ABCDE", path)}}});
    ASSERT_TRUE(c.controller.InitDriver());
    c.controller.Run();
    ASSERT_TRUE(c.logic.WaitFor(deviceId + " 10"));
    EXPECT_TRUE(c.logic.Saw(deviceId + " 32"));
    EXPECT_EQ(CString(win::Utf8ToWide(deviceId).c_str()), c.controller.GetDeviceIdFromSuid(L"R58M1234567"));
    c.controller.StopThread();
    EXPECT_TRUE(c.logic.Saw("OnPreDeviceDestroy " + deviceId));
  }
  ASIUtil::GetMutex().StopSending();
  win::usb::test::SetDeviceTreeRoot({});
}

// The program's own MTP side: a portable-device arrival runs the device's MTP start on a
// made-up phone, and a USB arrival during another connection finds it ready and compares the
// serial that MTP read.
TEST(DeviceControllerTest, TheProgramsMtpSideStartsTheDevicesServiceAndWaitsForIt) {
  auto phone = std::make_shared<win::wpd::test::FixedSource>();
  phone->storages = {{0x00010001, "Internal storage", 1000, 400}};
  phone->deviceInfo = {"Maker", "SM-T1", "R58SERIAL", "1.0", "Kim's phone", "morvane.com/Kelda; android.com: 1.0"};
  win::wpd::test::SetSource(phone);
  {
    Controlled c;
    c.controller.SetMtpService(nullptr);
    const CString mtpPath = L"\\\\?\\usb#vid_04e8&pid_6860#r58m1234567#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";
    c.controller.ArrivalMtpDriver(win::GUID{}, kCamera, mtpPath);
    ASSERT_TRUE(c.logic.WaitFor(N(kCamera) + " 29"));
    VexaDevice* device = c.controller.GetDevice(kCamera);
    ASSERT_NE(nullptr, device);
    ASSERT_TRUE(device->WaitForMtpReady(30000));
    EXPECT_EQ(1u, phone->operations.size()) << "the phone's app was started";
    EXPECT_EQ("Internal storage", N(c.controller.GetDeviceInfo(kCamera)->_storageName[0]));

    EnvironVar::SetConnectedDeviceSerial(L"R58SERIAL", 0);
    EnvironVar::SetConnectedDeviceConnType(L"WIFI");
    c.controller.InvokeDeviceEvent(kCamera, 2);  // connected
    c.controller.ArrivalMorvaneKeldaDriver(kCamera, kUsbText, L"R58M1234567");
    EXPECT_TRUE(c.log.Containing("MTP is not connected").empty());
    EXPECT_TRUE(c.logic.Saw(N(kCamera) + "/&%" + N(kUsbText) + " 30")) << "the same phone, by its MTP serial";
    EXPECT_TRUE(c.mtp.Calls().empty()) << "the recording side is out of the way";
    c.controller.StopThread();
  }
  win::wpd::test::SetSource(nullptr);
}

}  // namespace
