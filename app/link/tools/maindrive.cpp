// maindrive [--usb] [--port P] [--confirm|--cancel|--no-answer] HOST
//
// One phone device whose controller and sub logic are this program: it connects the main
// control channel to HOST (Wi-Fi, or USB with --usb) on port P (15000 unless given),
// authenticates and exchanges TerminalInfo, and prints one flushed line per thing it hears:
// "EVENT <id>" for each device event, "PASSKEY <digits>" when the user is to compare the pass
// key (answered as the option says; confirmed unless told otherwise), each sub-logic call as
// its name and integer arguments, then "CONNECTED" or "FAILED". A connected channel runs until
// it is torn down (the phone leaves, the keep-alive gives up, the phone finishes its app): exit
// 0. A failed connect exits 1; a wrong command line 2.
//
// maindrive --mtp PATH
//
// The device's MTP start on the portable device at PATH instead, with app starts allowed:
// "EVENT <id>" lines as above, then, once the start has run, "MTP <supported> "<serial>"
// "<model>" "<phone storage>" "<card storage>"" from the phone's record; then the app start of
// a later arrival of the interface, and "DONE". Exit 0, or 1 when the start did not finish in
// 60 s. With KELDA_DEBUG_OUTPUT=1 the device's log lines go to stderr.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "app/link/VexaDevice.h"
#include "platform/text/Convert.h"

namespace {

enum class Answer { Confirm, Cancel, None };

void Print(const std::string& line) {
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// What the device's threads hand to the main thread, which acts as the device logic would.
enum class Work { AnswerPassKey, StopChannel, ConnectEnded, ChannelEnded };

class Driver : public IDeviceControllerInterface, public IDeviceDelegate {
 public:
  void Attach(VexaDevice* device) { _device = device; }

  void Post(Work work) {
    std::lock_guard<std::mutex> hold(_lock);
    _work.push_back(work);
    _changed.notify_all();
  }
  Work Next() {
    std::unique_lock<std::mutex> hold(_lock);
    _changed.wait(hold, [&] { return !_work.empty(); });
    const Work work = _work.front();
    _work.pop_front();
    return work;
  }

  // The controller.
  void OnPreDeviceDestroy(VexaDevice*) override {}
  void StopFindingAllDevices() override {}
  void InvokeDeviceEvent(CString, int deviceEvent) override {
    Print("EVENT " + std::to_string(deviceEvent));
    if (deviceEvent == DEVICE_EVENT_SECURE_CONFIRM) {
      Print("PASSKEY " + win::WideToUtf8(_device->GetPassKey().GetString()));
      Post(Work::AnswerPassKey);
    } else if (deviceEvent == DEVICE_EVENT_DISCONNECTED) {
      Post(Work::ChannelEnded);
    }
  }
  bool IsValidMtpConnectionForAppStart() override { return appStarts; }
  bool appStarts = false;
  void InsertDeviceSuid(CString, CString) override {}

  // The sub logic.
  void IDevice_OnDisconnected() override { Print("IDevice_OnDisconnected"); }
  void IDevice_OnMainControlDisconnected() override {
    Print("IDevice_OnMainControlDisconnected");
    Post(Work::StopChannel);
  }
  void IDevice_OnAppFinished() override { Print("IDevice_OnAppFinished"); }
  void IDevice_OnAppStartIndication(int v) override { Print("IDevice_OnAppStartIndication " + std::to_string(v)); }
  void IDevice_OnAppFinishedByReason(CString) override { Print("IDevice_OnAppFinishedByReason"); }
  void IDevice_OnMainNotificationEvent(std::vector<CString>) override { Print("IDevice_OnMainNotificationEvent"); }
  void IDevice_OnMainNotificationParameterEvent(CString, std::vector<CString>) override {
    Print("IDevice_OnMainNotificationParameterEvent");
  }
  void IDevice_Reserved7(CString) override { Print("IDevice_Reserved7"); }
  void IDevice_OnMainClipboardData(std::vector<CString>) override { Print("IDevice_OnMainClipboardData"); }
  void IDevice_OnMainFileTransferData(int v) override { Print("IDevice_OnMainFileTransferData " + std::to_string(v)); }
  void IDevice_OnMainMouseCursorData(int icon, int night) override {
    Print("IDevice_OnMainMouseCursorData " + std::to_string(icon) + " " + std::to_string(night));
  }
  void IDevice_OnMainFavorAppListEvent(std::vector<CString>) override { Print("IDevice_OnMainFavorAppListEvent"); }
  void IDevice_OnMediaOpenEvent(CString) override { Print("IDevice_OnMediaOpenEvent"); }
  void IDevice_OnMainControlEvent(int code) override { Print("IDevice_OnMainControlEvent " + std::to_string(code)); }
  void IDevice_OnMusicStreamingEvent(std::vector<CString>) override { Print("IDevice_OnMusicStreamingEvent"); }
  void IDevice_Reserved15(CString, CString, CString) override { Print("IDevice_Reserved15"); }
  void IDevice_Reserved16() override { Print("IDevice_Reserved16"); }
  void IDevice_Reserved17(int a, int b) override {
    Print("IDevice_Reserved17 " + std::to_string(a) + " " + std::to_string(b));
  }
  void IDevice_OnBatteryInfo(int level) override { Print("IDevice_OnBatteryInfo " + std::to_string(level)); }
  void IDevice_OnDisconnectStart() override {
    Print("IDevice_OnDisconnectStart");
    Post(Work::StopChannel);
  }
  void IDevice_OnMissingCheckConnect() override { Print("IDevice_OnMissingCheckConnect"); }
  void IDevice_OnSaveNuskErrorCode(int code, int value) override {
    Print("IDevice_OnSaveNuskErrorCode " + std::to_string(code) + " " + std::to_string(value));
  }
  void IDevice_OnWaitForDisconnectionThreadTermination() override {
    Print("IDevice_OnWaitForDisconnectionThreadTermination");
  }
  void IDevice_OnSetConnectionType(int type) override { Print("IDevice_OnSetConnectionType " + std::to_string(type)); }

 private:
  VexaDevice* _device = nullptr;
  std::mutex _lock;
  std::condition_variable _changed;
  std::deque<Work> _work;
};

int Usage() {
  std::fputs("usage: maindrive [--usb] [--port P] [--confirm|--cancel|--no-answer] HOST\n"
             "       maindrive --mtp PATH\n",
             stderr);
  return 2;
}

std::string Utf8(const CString& text) { return win::WideToUtf8(text.GetString()); }

int DriveMtpStart(const std::string& path) {
  Driver driver;
  driver.appStarts = true;
  DeviceInfo info;
  VexaDevice device(CString(L"maindrive"), &info);
  driver.Attach(&device);
  device.SetController(&driver);
  const CString wide(win::Utf8ToWide(path).c_str());
  device.StartService(wide, 0);
  if (!device.WaitForMtpReady(60000)) return 1;
  std::string record;
  {
    std::lock_guard<std::mutex> hold(info._identityLock);
    record = "MTP " + std::to_string(device.GetMtpSupported()) + " \"" + Utf8(info._serialNumber) + "\" \"" +
             Utf8(info._modelName) + "\" \"" + Utf8(info._storageName[0]) + "\" \"" + Utf8(info._storageName[1]) +
             "\"";
  }
  Print(record);
  device.StartService(wide, 0);
  Print("DONE");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int connectionType = ConnectionInfo::TYPE_WIFI;
  int port = 15000;
  Answer answer = Answer::Confirm;
  std::string host;
  if (argc == 3 && std::string(argv[1]) == "--mtp") return DriveMtpStart(argv[2]);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--usb") {
      connectionType = ConnectionInfo::TYPE_USB;
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (!end || *end || value < 1 || value > 65535) return Usage();
      port = int(value);
    } else if (arg == "--confirm") {
      answer = Answer::Confirm;
    } else if (arg == "--cancel") {
      answer = Answer::Cancel;
    } else if (arg == "--no-answer") {
      answer = Answer::None;
    } else if (!arg.empty() && arg[0] != '-' && host.empty()) {
      host = arg;
    } else {
      return Usage();
    }
  }
  if (host.empty()) return Usage();

  Driver driver;
  VexaDeviceParameters parameters;
  parameters.mainChannelPort = port;
  DeviceInfo info;
  int exitCode = 1;
  {
    VexaDevice device(CString(L"maindrive"), &info, parameters);
    driver.Attach(&device);
    device.SetController(&driver);
    device.SetDeviceDelegate(&driver);
    BOOL connected = FALSE;
    std::thread connect([&] {
      connected = device.StartMainControlWithType(connectionType, CString(win::Utf8ToWide(host).c_str()));
      driver.Post(Work::ConnectEnded);
    });
    // The channel may end (the phone finishes its app at once) before the connect thread has
    // returned: both are waited for.
    bool connectEnded = false, channelEnded = false;
    for (;;) {
      const Work work = driver.Next();
      if (work == Work::AnswerPassKey) {
        if (answer != Answer::None) device.SecureConfirm(CString(), answer == Answer::Confirm ? 1 : 0);
      } else if (work == Work::StopChannel) {
        device.StopMainControlByThread();
      } else if (work == Work::ConnectEnded) {
        connectEnded = true;
        Print(connected == TRUE ? "CONNECTED" : "FAILED");
        if (connected != TRUE) break;
      } else if (work == Work::ChannelEnded) {
        channelEnded = true;
      }
      if (connectEnded && channelEnded) {
        exitCode = 0;
        break;
      }
    }
    connect.join();
    device.SetDeviceDelegate(nullptr);
  }
  return exitCode;
}
