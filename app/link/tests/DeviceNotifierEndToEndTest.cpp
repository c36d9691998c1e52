// The device notifier end to end: the device controller starts the real connectivity library
// against the real service (bin/pontisvc in service mode) and runs its notifier; then the
// simulated phone (tests/phonesim/usb_phone_run.py) is plugged in. Its arrival starts the
// app-start indication, which the service carries to the phone; the phone's app answers with
// the phone's suid, and only then does the controller hear of the phone, once. Unplugging the
// phone and killing the service follow.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/link/ASIUtil.h"
#include "app/link/tests/DeviceNotifierSupport.h"
#include "app/link/tests/LinkUpSupport.h"
#include "platform/usb/CfgMgr.h"
#include "tests/support/SimulatedUsbService.h"

namespace {

using namespace device_test;

// The simulated phone as the service reports it; no device tree holds its interface, so its
// device id is the interface's instance id.
const std::string kPath = "\\\\?\\USB#VID_04E8&PID_6860&MI_01#SIM-PHONE1#CONN2";
const std::string kDeviceId = "USB\\VID_04E8&PID_6860&MI_01\\SIM-PHONE1";

TEST(DeviceNotifierEndToEndTest, APluggedPhoneReachesTheControllerOnceItsAppAnswersThenLeavesWithTheService) {
  kelda_test::SimulatedUsbService simulated({}, kelda_test::SimulatedUsbService::UNPLUGGED);
  std::string whyNot;
  ASSERT_TRUE(simulated.Start(whyNot)) << whyNot;
  const std::string tree = std::string(std::getenv("KELDA_ROOT")) + "/usb-devices";
  mkdir(tree.c_str(), 0700);
  win::usb::test::SetDeviceTreeRoot(tree);

  DeviceLog log;
  RecordingNotifierDelegate recorder;
  const std::string arrival = "ArrivalMorvaneKeldaDriver " + kDeviceId + " " + kPath + " R58M1234567";
  const std::string removal = "RemoveMorvaneKeldaDriver " + kDeviceId + "/&%" + kPath;
  {
    VexaDeviceController controller(InstalledDriverEnvironment());
    ASSERT_TRUE(controller.InitDriver());
    ASIUtil::GetMutex().SetTimingForTest(200ms, 2s);
    VexaDeviceNotifier& notifier = controller.GetDeviceNotifier();
    notifier.Run(&recorder, controller.GetStackHandle());
    EXPECT_EQ(1u, log.Containing("ConnlibStackRegisterNotification for App success.").size());
    EXPECT_FALSE(notifier.HasCurrentDevice()) << "no phone yet";

    ASSERT_TRUE(simulated.Plug());
    ASSERT_TRUE(log.WaitFor("Listening to App Start Indication response", 30s));
    std::string heard;
    ASSERT_TRUE(simulated.Phone().WaitForPrefix("appattach ", heard, 30s)) << "the phone never heard the PC";
    EXPECT_EQ(0u, heard.rfind("appattach vesk pc app start | ", 0)) << heard;
    ASSERT_TRUE(recorder.WaitFor(arrival, 30s));
    EXPECT_EQ(1u, log.Containing("AppTag: vesk phone app start, UsbId: R58M1234567").size());
    EXPECT_FALSE(notifier.IsAsiListening());
    EXPECT_EQ(CString(L"R58M1234567"), notifier.GetCurrentSuid());

    ASSERT_TRUE(simulated.Phone().WriteLine("remove"));
    ASSERT_TRUE(recorder.WaitFor(removal, 30s));
    EXPECT_FALSE(notifier.HasCurrentDevice());

    simulated.Service().Signal(SIGKILL);
    ASSERT_TRUE(recorder.WaitFor("OnConnServiceEnd 1", 30s));
    EXPECT_EQ(1u, log.Containing("[MorvaneKelda Connection] ServicePortEndCode: ").size());
  }
  // The controller and its notifier are gone: every worker is joined, so nothing more comes.
  EXPECT_EQ(
      (std::vector<std::string>{arrival, "RemoveDeviceSuid R58M1234567", removal, "OnConnServiceEnd 1"}),
      recorder.Calls());
  EXPECT_TRUE(log.Containing("not terminated").empty());
  win::usb::test::SetDeviceTreeRoot({});
}

}  // namespace
