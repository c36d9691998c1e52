// What the inter-device channel's tests share: a session key, the reference cipher (openssl),
// an event delegate that records every call as one text, and the simulated phone's end
// (tests/phonesim/idc_phone.py).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/screen/CInterDevicesCommand.h"
#include "corvex/SCryptoPPOperator.h"
#include "platform/text/Convert.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RunProgram.h"

namespace idc_test {

using namespace std::chrono_literals;

// 32 bytes: AES-256, as the main channel agrees it.
inline const std::string kSessionKey = "k3y-of-the-main-channel-32-bytes";

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline void UseSessionKey() { SCryptoPPOperator::GetInstance().SetSessionKey(kSessionKey); }

// The IV, computed by openssl from the text the phone uses.
inline std::string IvHex() {
  static const std::string iv = [] {
    kelda_test::RunOptions options;
    options.input = "net.qaz.wobble.tramfixer";
    return kelda_test::Run({"openssl", "dgst", "-md5", "-r"}, options).out.substr(0, 32);
  }();
  return iv;
}

// openssl enc over Base64 text in one line; decrypt when decrypting, else encrypt.
inline kelda_test::RunResult Openssl(const std::string& input, bool decrypting) {
  std::vector<std::string> argv = {"openssl", "enc", "-aes-256-cbc", "-K", Hex(kSessionKey), "-iv", IvHex(),
                                   "-a", "-A"};
  if (decrypting) argv.push_back("-d");
  kelda_test::RunOptions options;
  options.input = input;
  return kelda_test::Run(argv, options);
}

// Records each delegate call as "<event> <arguments>"; the drag events note whether they came
// on the thread that received the command.
class RecordingDelegate : public IIdcEventDelegate {
 public:
  void IdcEvent_EvtScrShrEnabledReceived(CInterDevicesCommand*, const std::wstring& p) override {
    Add("ScrShrEnabled " + U(p));
  }
  void IdcEvent_EvtScrShrDisabledReceived(CInterDevicesCommand*) override { Add("ScrShrDisabled"); }
  void IdcEvent_RspConnReceived(CInterDevicesCommand*, const std::wstring& p4, const std::wstring& p5,
                                const std::wstring& p7, int port, const std::wstring& p2,
                                const std::wstring& p8) override {
    Add("RspConn " + U(p4) + " " + U(p5) + " " + U(p7) + " " + std::to_string(port) + " " + U(p2) + " [" + U(p8) +
        "]");
  }
  void IdcEvent_UpdatePSSVisibility(CInterDevicesCommand*, int v) override { Add("PSSVisibility " + N(v)); }
  void IdcEvent_EvtFileShrReceived(CInterDevicesCommand*, const std::wstring& p) override { Add("FileShr " + U(p)); }
  void IdcEvent_EvtMediaShrReceived(CInterDevicesCommand*, const std::wstring& u) override { Add("MediaShr " + U(u)); }
  void IdcEvent_EvtEventShrReceived(CInterDevicesCommand*, int sub, const std::wstring& p) override {
    Add("EventShr " + N(sub) + " " + U(p));
  }
  void IdcEvent_EvtPSSResolutionChanged(CInterDevicesCommand*) override { Add("ResolutionChanged"); }
  void IdcEvent_UpdateMouseIcon(CInterDevicesCommand*, int icon) override { Add("MouseIcon " + N(icon)); }
  void IdcEvent_EvtDragStartReceived(CInterDevicesCommand*, int count) override {
    Add("DragStart " + N(count) + Where());
  }
  void IdcEvent_EvtDragBlockReceived(CInterDevicesCommand*) override { Add("DragBlock" + Where()); }
  void IdcEvent_EvtDragCountReceived(CInterDevicesCommand*, int n) override { Add("DragCount " + N(n)); }
  void IdcEvent_EvtDefaultDownloadCountReceived(CInterDevicesCommand*, int n) override {
    Add("DefaultDownloadCount " + N(n));
  }
  void IdcEvent_EvtClipboardFileCopyStartReceived(CInterDevicesCommand*) override { Add("ClipboardCopyStart"); }
  void IdcEvent_EvtClipboardFileCopyCountReceived(CInterDevicesCommand*, int n) override {
    Add("ClipboardCopyCount " + N(n));
  }
  void IdcEvent_EvtDisconnReceived(CInterDevicesCommand*) override { Add("Disconn"); }
  void IdcEvent_EvtSrcStateChangedReceived(CInterDevicesCommand*, int s) override { Add("SrcState " + N(s)); }
  void IdcEvent_EvtURLShareReceived(CInterDevicesCommand*, const std::wstring& p) override { Add("URLShare " + U(p)); }
  void IdcEvent_ErrorOccurred(CInterDevicesCommand*, int code) override { Add("Error " + N(code)); }
  void IdcEvent_EvtAddIdcReceived(CInterDevicesCommand*, int port, int value) override {
    Add("AddIdc " + N(port) + " " + N(value));
  }
  void IdcEvent_EnabledHotspotReceived(CInterDevicesCommand*) override { Add("EnabledHotspot"); }
  void IdcEvent_DisabledHotspotReceived(CInterDevicesCommand*) override { Add("DisabledHotspot"); }
  void IdcEvent_EvtTaskShrReceived(CInterDevicesCommand*, int sub, const std::wstring& p) override {
    Add("TaskShr " + N(sub) + " " + U(p));
  }
  void IdcEvent_EvtWFDPaused(CInterDevicesCommand*, bool paused) override { Add("WFDPaused " + N(paused)); }

  // The thread that hands commands in; the drag events compare theirs with it.
  void SetReceivingThread(std::thread::id id) { _receiving = id; }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(_lock);
    return _events;
  }
  bool WaitForCount(size_t count, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout, [&] { return _events.size() >= count; });
  }
  bool WaitFor(const std::string& event, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout, [&] {
      for (const std::string& e : _events)
        if (e == event) return true;
      return false;
    });
  }

 private:
  static std::string U(const std::wstring& w) { return win::WideToUtf8(w); }
  static std::string N(int n) { return std::to_string(n); }
  std::string Where() { return std::this_thread::get_id() == _receiving ? " same-thread" : " own-thread"; }
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(_lock);
    _events.push_back(e);
    _changed.notify_all();
  }

  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _events;
  std::thread::id _receiving;
};

// The simulated phone's end of the channel (tests/phonesim/idc_phone.py) on 127.0.0.2 of the
// loopback: one command a line, one answer line each.
class Phone {
 public:
  Phone()
      : _process({"/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/idc_phone.py", "--address", "127.0.0.2",
                  "--key", Hex(kSessionKey)}) {}
  std::string Command(const std::string& line, std::chrono::milliseconds timeout = 20s) {
    if (!_process.WriteLine(line)) return "";
    std::string reply;
    return _process.ReadLine(reply, timeout) ? reply : "";
  }
  // The next command the PC sent to the command port that is not an alive check.
  std::string NextCommand() {
    for (int i = 0; i < 50; ++i) {
      const std::string c = Command("command");
      if (c.find(" ALIVE ALIVE_CHECK ") == std::string::npos) return c;
    }
    return "";
  }

 private:
  kelda_test::ChildProcess _process;
};

// A frame as the socket hands it over: the length, the payload and a 0 byte after it.
inline std::string SocketFrame(const std::string& payload) {
  std::string frame{char(payload.size() >> 8), char(payload.size() & 0xFF)};
  return frame + payload + std::string(1, '\0');
}

}  // namespace idc_test
