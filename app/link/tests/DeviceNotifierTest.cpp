// The USB device notifier on a scripted connectivity library: its registration, the records the
// library's callbacks bring (laid out byte by byte), the one phone it handles at a time, the
// waits of a connection attempt for another disconnection, the locked desktop and the
// connection lock, the USB type check, removals, the service's end, and texts that do not end
// within their fields. The controller records; the app-start indication finds no service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/link/ASIUtil.h"
#include "app/link/VexaDeviceNotifier.h"
#include "app/link/tests/DeviceNotifierSupport.h"
#include "app/link/tests/ScriptedConnlib.h"
#include "platform/usb/CfgMgr.h"

namespace {

using namespace device_test;

const char kSuid[] = "R58M1234567";
const char kOtherSuid[] = "R58M7654321";
const char kPath[] = "\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-PHONE1#CONN2";
const char kOtherPath[] = "\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-PHONE2#CONN2";
// No device tree holds the interface: its device id is its own instance id.
const std::string kDeviceId = "USB\\VID_04E8&PID_6860&MI_01\\SIM-PHONE1";
const std::string kArrival = "ArrivalMorvaneKeldaDriver " + kDeviceId + " " + kPath + " " + kSuid;
const std::string kRemoval = "RemoveMorvaneKeldaDriver " + kDeviceId + "/&%" + kPath;
const char kPhoneTag[] = "vesk phone app start";

ConnlibDeviceEntry Phone() { return DeviceEntry(kSuid, "SM-X900", "RF8N30ABCDE", kPath); }
ConnlibDeviceEntry OtherPhone() { return DeviceEntry(kOtherSuid, "SM-A500", "RF8N30ZZZZZ", kOtherPath); }

// The entry's record version and its USB type and packet sizes, at 464, 468 and 472.
ConnlibDeviceEntry WithUsbType(ConnlibDeviceEntry entry, uint8_t version, int32_t usbType) {
  auto* bytes = reinterpret_cast<unsigned char*>(&entry);
  bytes[1] = version;
  PutU32(bytes + 464, uint32_t(usbType));
  PutU32(bytes + 468, 64);
  PutU32(bytes + 472, 512);
  return entry;
}

// Polls of 2 ms; a hold of the connection lock that only the notifier's end cuts short.
VexaDeviceNotifierTiming Quick(std::chrono::milliseconds hold = std::chrono::seconds(60)) {
  VexaDeviceNotifierTiming timing;
  timing.pollInterval = std::chrono::milliseconds(2);
  timing.connectionHold = hold;
  return timing;
}

// The notifier on the scripted library, registered on stack 7, its controller recording.
struct Notified {
  explicit Notified(VexaDeviceNotifierTiming timing = Quick()) {
    // No service publishes a port in the test's folder: the indication reaches nothing.
    setenv("KELDA_PONTIS_PORT", "0", 1);
    const std::string tree = std::string(std::getenv("KELDA_ROOT")) + "/usb-devices";
    mkdir(tree.c_str(), 0700);
    win::usb::test::SetDeviceTreeRoot(tree);
    notifier = std::make_unique<VexaDeviceNotifier>(timing);
  }
  ~Notified() {
    End();
    ASIUtil::GetMutex().StopSending();
    win::usb::test::SetDeviceTreeRoot({});
  }
  // The notifier destroyed: its workers are joined.
  void End() { notifier.reset(); }

  void Start() { notifier->Run(&controller, 7); }
  void Device(uint32_t type, const ConnlibDeviceEntry& entry, uint32_t category = 1) {
    if (ConnlibNotificationCallback callback = library.Callback(1))
      callback(category, type, &entry);
    else
      ADD_FAILURE() << "no device callback registered";
  }
  void App(uint32_t type, const std::vector<unsigned char>& record, uint32_t category = 2) {
    if (ConnlibNotificationCallback callback = library.Callback(2))
      callback(category, type, record.data());
    else
      ADD_FAILURE() << "no application callback registered";
  }
  void Attach(const std::string& usbId = kSuid, const std::string& tag = kPhoneTag) {
    App(CONN_NOTI_TYPE_APPATTACH, AppAttachRecord(tag, usbId));
  }
  size_t Lines(const std::string& part) { return log.Containing(part).size(); }

  DeviceLog log;
  ScriptedConnlib library;
  RecordingNotifierDelegate controller;
  std::unique_ptr<VexaDeviceNotifier> notifier;
};

// A phone device whose controller and sub logic record.
struct RecordedDevice {
  RecordedDevice() : device(CString(win::Utf8ToWide(kDeviceId)), &info) {
    device.SetController(&controller);
    device.SetDeviceDelegate(&delegate);
  }
  RecordingController controller;
  RecordingDelegate delegate;
  DeviceInfo info;
  VexaDevice device;
};

TEST(DeviceNotifierTest, RegistersTheApplicationCategoryOnlyAfterTheDeviceCategory) {
  struct Case {
    std::vector<int32_t> results;
    std::vector<std::string> calls;
    int status;
    std::string line;
  };
  const std::string device = "StackRegisterNotification 7 register 1 category 1";
  const std::string app = "StackRegisterNotification 7 register 1 category 2";
  const Case cases[] = {
      {{0}, {device, app}, 0, "ConnlibStackRegisterNotification for App success."},
      {{CONNLIB_UNKNOWN_STACK},
       {device},
       -12,
       "NotificationAppTest: ConnlibStackRegisterNotification fail status : -12"},
      {{0, CONNLIB_INVALID_ARGUMENT},
       {device, app},
       -4,
       "ConnlibStackRegisterNotification fail status : -4."},
  };
  for (const Case& c : cases) {
    Notified n;
    n.library.SetRegisterResults(c.results);
    n.notifier->SetDriverNotifier(7, 1);
    EXPECT_EQ(c.calls, n.library.Calls()) << c.line;
    EXPECT_EQ(c.status, n.notifier->GetRegisterStatus()) << c.line;
    EXPECT_EQ(1u, n.Lines(c.line)) << c.line;
    EXPECT_EQ(c.status == 0, n.library.Callback(2) != nullptr) << c.line;
  }

  Notified n;
  n.notifier->SetDriverNotifier(0, 1);
  EXPECT_EQ(1u, n.Lines("NotificationAppTest: hStack is NULL!!"));
  n.notifier->SetDriverNotifier(7, 0);
  EXPECT_EQ((std::vector<std::string>{"StackRegisterNotification 7 register 0 category 1",
                                      "StackRegisterNotification 7 register 0 category 2"}),
            n.library.Calls());
  EXPECT_EQ(1u, n.Lines("SetDriverNotifier is going to deregister."));
}

TEST(DeviceNotifierTest, APhoneWhoseAppAnswersReachesTheControllerOnce) {
  Notified n;
  n.Start();
  n.Device(CONN_NOTI_TYPE_DEVICEADD, Phone());
  EXPECT_EQ(1u, n.Lines("Listening to App Start Indication response"));
  EXPECT_EQ(1u, n.Lines("Starting App Start Indication Thread"));
  EXPECT_TRUE(n.notifier->IsAsiListening());
  EXPECT_EQ(CString(L"R58M1234567"), n.notifier->GetCurrentSuid());
  EXPECT_TRUE(n.controller.Calls().empty()) << "nothing before the app answers";

  n.Attach();
  ASSERT_TRUE(n.controller.WaitFor(kArrival, 10s));
  EXPECT_FALSE(n.notifier->IsAsiListening());
  EXPECT_EQ(1u, n.Lines("App start notification got"));
  EXPECT_EQ(1u, n.Lines("Starting connection to device with suid = R58M1234567, deviceId = " + kDeviceId));
  EXPECT_EQ(1u, n.Lines("Wait over!! PC is unlocked!!"));
  EXPECT_FALSE(n.log.Containing("Stopping any ongoing App Start Indication Thread").empty());
  n.End();
  EXPECT_EQ((std::vector<std::string>{kArrival}), n.controller.Calls());
}

TEST(DeviceNotifierTest, NotificationsThatAreNotTheRecordedPhonesAppChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Notified&)> notify;
    std::string line;  // what it logs instead
  };
  const Case cases[] = {
      {"a second phone arrives",
       [](Notified& n) {
         n.Device(CONN_NOTI_TYPE_DEVICEADD, OtherPhone());
         n.Attach(kOtherSuid);
       },
       "Ignoring unwanted App Attached Notification from device"},
      {"the other program's tag with the right usb id",
       [](Notified& n) { n.Attach(kSuid, VexaDeviceNotifier::kForeignAppStartTag); },
       "Ignoring the app start notification of kelda live device app start"},
      {"another usb id", [](Notified& n) { n.Attach("R58M0000000"); },
       "Ignoring unwanted App Attached Notification from device"},
      {"another phone removed", [](Notified& n) { n.Device(CONN_NOTI_TYPE_DEVICEREMOVE, OtherPhone()); },
       "CONN_NOTI_TYPE_DEVICEREMOVE"},
      {"an unknown device type", [](Notified& n) { n.Device(7, Phone()); },
       "CONN_NOTI_TYPE_UNKNOWN | Type: 7"},
      {"an unknown application type", [](Notified& n) { n.App(9, AppAttachRecord(kPhoneTag, kSuid)); },
       "CONN_NOTI_TYPE_UNKNOWN | Type: 9"},
      {"notifications of the other category",
       [](Notified& n) {
         n.Device(CONN_NOTI_TYPE_DEVICEREMOVE, Phone(), 2);
         n.App(CONN_NOTI_TYPE_APPATTACH, AppAttachRecord(kPhoneTag, kSuid), 1);
       },
       "Listening to App Start Indication response"},
  };
  for (const Case& c : cases) {
    Notified n;
    n.Start();
    n.Device(CONN_NOTI_TYPE_DEVICEADD, Phone());
    c.notify(n);
    EXPECT_EQ(1u, n.Lines(c.line)) << c.name;
    EXPECT_EQ(CString(L"R58M1234567"), n.notifier->GetCurrentSuid()) << c.name;
    EXPECT_TRUE(n.notifier->IsAsiListening()) << c.name;
    // The recorded phone's own answer still starts the one attempt.
    n.Attach();
    ASSERT_TRUE(n.controller.WaitFor(kArrival, 10s)) << c.name;
    n.End();
    EXPECT_EQ((std::vector<std::string>{kArrival}), n.controller.Calls()) << c.name;
    EXPECT_EQ(0u, n.Lines("Failed to achieve connection mutex lock")) << c.name;
    EXPECT_EQ(1u, n.Lines("Listening to App Start Indication response")) << c.name;
  }
}

TEST(DeviceNotifierTest, APhoneRemovedWhileThePcIsLockedEndsTheAttemptAtTheNextPoll) {
  struct Case {
    const char* name;
    std::function<void(Notified&)> meanwhile;
  };
  const Case cases[] = {
      {"removed", [](Notified& n) { n.Device(CONN_NOTI_TYPE_DEVICEREMOVE, Phone()); }},
      // Another phone recorded in its place is not the one the attempt waits for.
      {"removed, another phone recorded",
       [](Notified& n) {
         n.Device(CONN_NOTI_TYPE_DEVICEREMOVE, Phone());
         n.Device(CONN_NOTI_TYPE_DEVICEADD, OtherPhone());
       }},
  };
  for (const Case& c : cases) {
    Notified n;
    n.notifier->SetPcLocked(1);
    n.Start();
    n.Device(CONN_NOTI_TYPE_DEVICEADD, Phone());
    n.Attach();
    ASSERT_TRUE(n.log.WaitFor("Waiting for PC to unlock", 10s)) << c.name;
    c.meanwhile(n);
    ASSERT_TRUE(n.log.WaitFor("Ignoring this connection, as device was removed before PC was unlocked", 10s))
        << c.name;
    EXPECT_EQ(1u, n.Lines("Device removed While waiting, need to abort connection")) << c.name;
    EXPECT_EQ(0u, n.Lines("Wait over!! PC is unlocked!!")) << c.name;
    n.notifier->SetPcLocked(0);
    n.End();
    EXPECT_EQ(0u, n.controller.Count("ArrivalMorvaneKeldaDriver")) << c.name;
    EXPECT_EQ((std::vector<std::string>{"RemoveDeviceSuid R58M1234567", kRemoval}), n.controller.Calls())
        << c.name;
  }
}

TEST(DeviceNotifierTest, ADisconnectionRunningPastFiftyPollsNoLongerHoldsTheAttempt) {
  Notified n;
  n.notifier->SetDisconnecting(true);
  n.Start();
  n.Device(CONN_NOTI_TYPE_DEVICEADD, Phone());
  n.Attach();
  ASSERT_TRUE(n.controller.WaitFor(kArrival, 10s));
  EXPECT_EQ(50u, n.Lines("Waiting for another disconnection to end before starting new connection attempt."));
  EXPECT_FALSE(n.notifier->IsDisconnecting());
}

TEST(DeviceNotifierTest, ASecondAttemptWithinTheHoldGivesUpAndTheEndCutsTheHoldShort) {
  Notified n;  // a hold of 60 s
  n.Start();
  n.Device(CONN_NOTI_TYPE_DEVICEADD, Phone());
  n.Attach();
  ASSERT_TRUE(n.controller.WaitFor(kArrival, 10s));
  n.Attach();
  ASSERT_TRUE(
      n.log.WaitFor("Failed to achieve connection mutex lock, may be another connection is going on", 10s));
  const auto before = std::chrono::steady_clock::now();
  n.End();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << "the hold did not end with the notifier";
  EXPECT_EQ((std::vector<std::string>{kArrival}), n.controller.Calls());
  EXPECT_EQ(1u, n.Lines("Successful to achieve connection mutex lock"));
}

TEST(DeviceNotifierTest, AnUnsupportedUsbTypeRaisesEventTwentyOnTheDevice) {
  struct Case {
    const char* name;
    uint32_t type;
    uint8_t version;
    int32_t usbType;
    bool withDevice;
    std::string line;  // empty: no line of the check
    bool event20;
  };
  const std::string unsupported =
      "USB Type is not supported (usbType:0, UsbBulkInMaxPacketSize:64, UsbBulkOutMaxPacketSize:512)";
  const std::string unknown = "Unknwon usb type (UsbBulkInMaxPacketSize:64, UsbBulkOutMaxPacketSize:512)";
  const Case cases[] = {
      {"added, type 0", CONN_NOTI_TYPE_DEVICEADD, 3, 0, true, unsupported, true},
      {"attached, type 0", CONN_NOTI_TYPE_DEVICEATTACH, 3, 0, true, unsupported, true},
      {"type 0 and no device", CONN_NOTI_TYPE_DEVICEADD, 3, 0, false,
       "[MorvaneKelda Connection] device is NULL", false},
      {"type 0 in a version 2 record", CONN_NOTI_TYPE_DEVICEADD, 2, 0, true, "", false},
      {"type 2", CONN_NOTI_TYPE_DEVICEADD, 3, 2, true, unknown, false},
      {"a negative type", CONN_NOTI_TYPE_DEVICEADD, 3, -1, true, unknown, false},
      {"type 3", CONN_NOTI_TYPE_DEVICEADD, 3, 3, true, "", false},
  };
  for (const Case& c : cases) {
    Notified n;
    RecordedDevice phone;
    if (c.withDevice) n.controller.SetDevice(kSuid, &phone.device);
    n.Start();
    n.Device(c.type, WithUsbType(Phone(), c.version, c.usbType));
    if (!c.line.empty()) {
      EXPECT_EQ(1u, n.Lines(c.line)) << c.name;
    }
    EXPECT_EQ(c.line.empty(), n.log.Containing("usb type").empty() && n.log.Containing("USB Type").empty() &&
                                  n.log.Containing("device is NULL").empty())
        << c.name;
    EXPECT_EQ(c.event20 ? std::vector<std::string>{kDeviceId + " 20"} : std::vector<std::string>{},
              phone.controller.Calls())
        << c.name;
    EXPECT_EQ(c.type == CONN_NOTI_TYPE_DEVICEADD, n.notifier->HasCurrentDevice()) << c.name;
  }
}

TEST(DeviceNotifierTest, TheRecordedPhonesRemovalTellsItsDeviceAndTheController) {
  for (const uint32_t type : {CONN_NOTI_TYPE_DEVICEREMOVE, CONN_NOTI_TYPE_DEVICEHANDLECLOSED}) {
    Notified n;
    RecordedDevice phone;
    n.controller.SetDevice(kSuid, &phone.device);
    n.Start();
    n.Device(CONN_NOTI_TYPE_DEVICEADD, Phone());
    n.Device(type, Phone());
    EXPECT_EQ((std::vector<std::string>{"IDevice_OnAppStartIndication 0"}), phone.delegate.Calls()) << type;
    EXPECT_EQ(1u, n.Lines("VexaDevice->onRemove")) << type;
    EXPECT_EQ(1u, n.Lines("Removing device suid: R58M1234567")) << type;
    EXPECT_EQ((std::vector<std::string>{"RemoveDeviceSuid R58M1234567", kRemoval}), n.controller.Calls())
        << type;
    EXPECT_FALSE(n.notifier->HasCurrentDevice()) << type;
    EXPECT_FALSE(n.notifier->IsAsiListening()) << type;

    // Told twice, it is gone already; a new arrival is recorded again, and without a device
    // its removal reaches the controller only.
    n.Device(type, Phone());
    EXPECT_EQ(2u, n.controller.Calls().size()) << type;
    n.controller.SetDevice(kSuid, nullptr);
    n.Device(CONN_NOTI_TYPE_DEVICEADD, Phone());
    EXPECT_EQ(2u, n.Lines("Listening to App Start Indication response")) << type;
    n.Device(type, Phone());
    EXPECT_EQ(1u, n.Lines("Failed to find device to remove")) << type;
    EXPECT_EQ(4u, n.controller.Calls().size()) << type;
  }
}

TEST(DeviceNotifierTest, TheServicesEndAsksTheControllerForARestart) {
  Notified n;
  n.Start();
  n.App(CONN_NOTI_TYPE_SERVICEEND, ServiceEndRecord(2));
  EXPECT_EQ(1u, n.Lines("[MorvaneKelda Connection] ServicePortEndCode: 2"));
  EXPECT_EQ((std::vector<std::string>{"OnConnServiceEnd 1"}), n.controller.Calls());
}

TEST(DeviceNotifierTest, ATextThatDoesNotEndWithinItsFieldIsRefused) {
  const std::string full64(64, 'X'), full256(256, 'P');
  struct Case {
    const char* name;
    std::function<void(Notified&)> notify;
    std::string line;
    bool recorded;  // the phone is recorded all the same (the record was an application's)
  };
  const Case cases[] = {
      {"suid", [&](Notified& n) { n.Device(1, DeviceEntry(full64, "SM-X900", "RF8N30ABCDE", kPath)); },
       "suid is not terminated within its 64 bytes", false},
      {"model", [&](Notified& n) { n.Device(1, DeviceEntry(kSuid, full64, "RF8N30ABCDE", kPath)); },
       "model name is not terminated within its 64 bytes", false},
      {"serial", [&](Notified& n) { n.Device(1, DeviceEntry(kSuid, "SM-X900", full64, kPath)); },
       "serial number is not terminated within its 64 bytes", false},
      {"path", [&](Notified& n) { n.Device(1, DeviceEntry(kSuid, "SM-X900", "RF8N30ABCDE", full256)); },
       "device path is not terminated within its 256 bytes", false},
      {"tag",
       [&](Notified& n) {
         n.Device(1, Phone());
         n.Attach(kSuid, full256);
       },
       "app tag is not terminated within its 256 bytes", true},
      {"usb id",
       [&](Notified& n) {
         n.Device(1, Phone());
         n.Attach(kSuid + std::string(64, 'Z'));
       },
       "usb id is not terminated within its 64 bytes", true},
      {"suid of a listed phone",
       [&](Notified& n) {
         n.library.SetLists({{CONNLIB_OK, {DeviceEntry(full64, "SM-X900", "RF8N30ABCDE", kPath)}}});
         n.notifier->FindConn2Device();
       },
       "suid is not terminated within its 64 bytes", false},
  };
  for (const Case& c : cases) {
    Notified n;
    n.Start();
    c.notify(n);
    EXPECT_EQ(1u, n.Lines("[MorvaneKelda Connection][ERROR] ========== " + c.line)) << c.name;
    EXPECT_EQ(c.recorded, n.notifier->HasCurrentDevice()) << c.name;
    EXPECT_EQ(0u, n.Lines("App start notification got")) << c.name;
    n.End();
    EXPECT_TRUE(n.controller.Calls().empty()) << c.name;
  }
}

TEST(DeviceNotifierTest, AtTheStartTheLastListedPhoneIsConnectedOnTheCallingThread) {
  struct Case {
    const char* name;
    ScriptedConnlib::List list;
    std::string line;
    bool arrival;
  };
  const Case cases[] = {
      {"the library is not started",
       {CONNLIB_NOT_STARTED, {}},
       "ConnlibGetDeviceList return error (error code = -14)",
       false},
      {"not ready yet", {CONNLIB_NOT_READY, {}}, "[MorvaneKelda Connection] Couldn't found device", false},
      {"no phone", {CONNLIB_OK, {}}, "[MorvaneKelda Connection] Couldn't found device", false},
      {"offline",
       {CONNLIB_OK, {DeviceEntry(kSuid, "SM-X900", "RF8N30ABCDE", kPath, 0)}},
       "device is offline (daemon is not ready)",
       false},
      {"the last of two",
       {CONNLIB_OK, {OtherPhone(), Phone()}},
       "[1] Model: SM-X900, Serial: RF8N30ABCDE",
       true},
      {"the last has no suid",
       {CONNLIB_OK, {Phone(), DeviceEntry("", "SM-T000", "NOSUID", kOtherPath)}},
       "[1] Model: SM-T000, Serial: NOSUID",
       false},
  };
  for (const Case& c : cases) {
    Notified n(Quick(std::chrono::milliseconds(10)));
    n.library.SetLists({c.list});
    n.Start();
    EXPECT_EQ(1u, n.Lines(c.line)) << c.name;
    // Run came back after the attempt: the arrival, when there is one, is in already.
    EXPECT_EQ(c.arrival ? std::vector<std::string>{kArrival} : std::vector<std::string>{},
              n.controller.Calls())
        << c.name;
    EXPECT_EQ(c.arrival, n.notifier->HasCurrentDevice()) << c.name;
    EXPECT_EQ((std::vector<std::string>{"GetDeviceList", "StackRegisterNotification 7 register 1 category 1",
                                        "StackRegisterNotification 7 register 1 category 2"}),
              n.library.Calls())
        << c.name;
    EXPECT_EQ(0, n.library.BlocksOut()) << c.name;
  }
}

}  // namespace
