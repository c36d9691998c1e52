// The user-interface side of the inter-device command channel of one phone-screen slot: it
// owns the channel, hears its events on network and worker threads, copies each into a record
// (category 1005) for the UI thread's dispatcher, and there hands it to the event handling of
// the program; it also broadcasts a few events to its IIDCLogicDelegate list, sends the
// enable-screen-sharing request with a watchdog for old phones that do not answer it, and
// turns the symmetric mode on once the stream shows its first frame.
//
// Threads: the IIdcEventDelegate operations on the channel's threads (receive, drag, alive
// timer) and on the watchdog's; the phone's desktop-mode visibility request acts at once on
// that thread, everything else is posted. Dispatcher_Invoked on the UI thread.
// SendEnableScrShrCommand, StopReceiveMessage and the broadcasts from any thread; the delegate
// list is under one lock, held through a whole broadcast. Every thread the logic starts is its
// own and is ended and joined by its destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/screen/CInterDevicesCommand.h"
#include "app/screen/IIDCLogicHost.h"
#include "toolkit/core/SDispatcher.h"

class VexaDevice;

// Which event a record carries (values 4 and 20 are not used).
enum IdcEventKind : int {
  IDC_RSP_CONN = 0,
  IDC_EVT_FILE_SHR = 1,
  IDC_EVT_MEDIA_SHR = 2,
  IDC_EVT_EVENT_SHR = 3,
  IDC_EVT_RESOLUTION_CHANGED = 5,
  IDC_EVT_DRAG_START = 6,
  IDC_EVT_DRAG_COUNT = 7,
  IDC_EVT_DRAG_BLOCK = 8,
  IDC_EVT_DEFAULT_FILETRANSFER_COUNT = 9,
  IDC_EVT_CLIPBOARD_FILECOPY_COUNT = 10,
  IDC_EVT_CLIPBOARD_FILECOPY_START = 11,
  IDC_EVT_DISCONN = 12,
  IDC_EVT_SRC_STATE_CHANGED = 13,
  IDC_EVT_SCR_SHR_ENABLED = 14,
  IDC_EVT_SCR_SHR_DISABLED = 15,
  IDC_EVT_URL_SHARE = 16,
  IDC_EVT_ENABLED_HOTSPOT = 17,
  IDC_EVT_OFFICE_SHR = 18,
  IDC_EVT_DISABLED_HOTSPOT = 19,
  IDC_EVT_ERROR = 21,
  IDC_EVT_WFD_PAUSED = 22,
};

// The dispatcher category of the IDC logic's records.
constexpr int kIdcEventCategory = 1005;

// One event of the channel on its way to the UI thread.
class SIdcEventInvokeArgument : public SInvokeArgument {
 public:
  SIdcEventInvokeArgument() : SInvokeArgument(kIdcEventCategory, 0) {}

  int kind = 0;  // IdcEventKind
  CInterDevicesCommand* sender = nullptr;
  std::wstring resolution;  // connect response: the stream size "<width>x<height>"
  std::wstring connectText5;
  std::wstring connectText7;
  std::wstring screenMode;
  int port = 0;  // connect response: the phone-side port of the channel
  std::wstring connectText2;
  std::wstring parameter;
  std::wstring url;
  int eventValue = 0;  // the sub-command of a shared event, or the paused flag
  int sourceState = 0;
  int errorCode = 0;
  int count = 0;
};

// The logic's broadcast targets (the screen-sharing interface of its slot).
class IIDCLogicDelegate {
 public:
  virtual void IDCLogic_PSSConnectStart(SIDCLogic* logic, int isCalling) = 0;
  virtual void IDCLogic_DeviceSimpleEvent(SIDCLogic* logic, const std::wstring& type) = 0;
  virtual void IDCLogic_SrcStateChanged(SIDCLogic* logic) = 0;
  virtual void IDCLogic_MediaShareEvent(SIDCLogic* logic) = 0;

 protected:
  ~IIDCLogicDelegate() = default;
};

// What the UI thread does with an event (the inter-device event handling of the program).
class IIdcEventHandler {
 public:
  // UI thread; the record is deleted afterwards.
  virtual void IdcEvent_Handle(SIDCLogic* logic, SIdcEventInvokeArgument* record) = 0;

 protected:
  ~IIdcEventHandler() = default;
};

struct SIDCLogicSettings {
  // How long an old phone (Android 9 or lower) may keep silent after the enable request.
  std::chrono::milliseconds enableWatchdog{5000};
  // How long the symmetric mode waits for the first frame.
  std::chrono::milliseconds firstFrameWait{10000};
  IdcSettings channel;
};

class SIDCLogic : public IIdcEventDelegate, public IDispatcherInvokeDelegate {
 public:
  // The Android version up to which the phone gets the enable watchdog.
  static constexpr int kWatchdogMaxAndroidVersion = 9;

  // On the UI thread (the logic receives records there).
  explicit SIDCLogic(IIDCLogicHost* host = nullptr, SIDCLogicSettings settings = {});
  ~SIDCLogic() override;

  CInterDevicesCommand& GetCommand() { return _command; }
  // Not owned; set before the channel starts.
  void SetHost(IIDCLogicHost* host) { _host = host; }
  void SetEventHandler(IIdcEventHandler* handler) { _handler = handler; }
  // The phone this slot shows; not owned; null to forget it.
  void SetDevice(VexaDevice* device) { _device = device; }
  VexaDevice* GetDevice() const { return _device; }

  // Appends the delegate unless it is in the list already.
  void AddDelegate(IIDCLogicDelegate* delegate);
  void RemoveDelegate(IIDCLogicDelegate* delegate);
  void Call_IdcScrShrEnabled();
  void Call_IdcDeviceSimpleEvent(const std::wstring& type);
  void Call_IdcSrcStateChanged();
  void Call_IdcMediaShareEvent();

  // The program is quitting: records that come later are dropped on the UI thread.
  void StopReceiveMessage();
  int IsDisconnecting() const { return _isDisconnecting; }

  // Asks the phone to share its screen at the requested stream size.
  void SendEnableScrShrCommand();
  // The display panel's pulse on the first rendered frame.
  void SignalFirstFrame();
  // Starts the wait for the first frame that then turns the symmetric mode on (one at a time;
  // false while one runs).
  bool StartSendSymmetricOnMessage();
  // The body of that wait, on the calling thread.
  void SendSymmetricOnMessage();

  // The last connect response's values, written by the event handling.
  int _streamWidth = 0;
  int _streamHeight = 0;
  std::wstring _screenMode;

  // IIdcEventDelegate
  void IdcEvent_EvtScrShrEnabledReceived(CInterDevicesCommand* idc, const std::wstring& param) override;
  void IdcEvent_EvtScrShrDisabledReceived(CInterDevicesCommand* idc) override;
  void IdcEvent_RspConnReceived(CInterDevicesCommand* idc, const std::wstring& piece4, const std::wstring& piece5,
                                const std::wstring& piece7, int serverPort, const std::wstring& piece2,
                                const std::wstring& piece8) override;
  void IdcEvent_UpdatePSSVisibility(CInterDevicesCommand* idc, int visibility) override;
  void IdcEvent_EvtFileShrReceived(CInterDevicesCommand* idc, const std::wstring& param) override;
  void IdcEvent_EvtMediaShrReceived(CInterDevicesCommand* idc, const std::wstring& url) override;
  void IdcEvent_EvtEventShrReceived(CInterDevicesCommand* idc, int subCmd, const std::wstring& param) override;
  void IdcEvent_EvtPSSResolutionChanged(CInterDevicesCommand* idc) override;
  void IdcEvent_UpdateMouseIcon(CInterDevicesCommand* idc, int icon) override;
  void IdcEvent_EvtDragStartReceived(CInterDevicesCommand* idc, int count) override;
  void IdcEvent_EvtDragBlockReceived(CInterDevicesCommand* idc) override;
  void IdcEvent_EvtDragCountReceived(CInterDevicesCommand* idc, int count) override;
  void IdcEvent_EvtDefaultDownloadCountReceived(CInterDevicesCommand* idc, int count) override;
  void IdcEvent_EvtClipboardFileCopyStartReceived(CInterDevicesCommand* idc) override;
  void IdcEvent_EvtClipboardFileCopyCountReceived(CInterDevicesCommand* idc, int count) override;
  void IdcEvent_EvtDisconnReceived(CInterDevicesCommand* idc) override;
  void IdcEvent_EvtSrcStateChangedReceived(CInterDevicesCommand* idc, int state) override;
  void IdcEvent_EvtURLShareReceived(CInterDevicesCommand* idc, const std::wstring& param) override;
  void IdcEvent_ErrorOccurred(CInterDevicesCommand* idc, int errorCode) override;
  void IdcEvent_EvtAddIdcReceived(CInterDevicesCommand* idc, int serverPort, int value) override;
  void IdcEvent_EnabledHotspotReceived(CInterDevicesCommand* idc) override;
  void IdcEvent_DisabledHotspotReceived(CInterDevicesCommand* idc) override;
  void IdcEvent_EvtTaskShrReceived(CInterDevicesCommand* idc, int subCmd, const std::wstring& param) override;
  void IdcEvent_EvtWFDPaused(CInterDevicesCommand* idc, bool paused) override;

  // IDispatcherInvokeDelegate
  void Dispatcher_Invoked(SInvokeArgument* record) override;

 private:
  std::unique_ptr<SIdcEventInvokeArgument> NewRecord(int kind, CInterDevicesCommand* idc);
  void Post(const wchar_t* slot, std::unique_ptr<SIdcEventInvokeArgument> record);
  void UpdateEnabledCount(int delta);
  void WatchdogThread();

  const SIDCLogicSettings _settings;
  std::mutex _delegateLock;
  std::vector<IIDCLogicDelegate*> _delegates;  // under _delegateLock
  std::atomic<IIDCLogicHost*> _host;
  std::atomic<IIdcEventHandler*> _handler{nullptr};
  std::atomic<VexaDevice*> _device{nullptr};
  std::atomic<int> _isDisconnecting{0};
  HANDLE _firstFrameEvent = nullptr;  // auto-reset
  HANDLE _stopEvent = nullptr;        // manual-reset; set by the destructor

  // The enable watchdog: the deadlines of the requests still unanswered, oldest first.
  std::mutex _watchdogLock;
  std::condition_variable _watchdogChanged;
  std::deque<std::chrono::steady_clock::time_point> _watchdogDeadlines;  // under _watchdogLock
  bool _stopping = false;                                                // under _watchdogLock
  std::thread _watchdog;                                                 // under _watchdogLock
  std::mutex _symmetricLock;
  std::thread _symmetric;  // under _symmetricLock
  std::atomic<bool> _symmetricRunning{false};

  // Last: the channel's threads call the members above until it is gone.
  CInterDevicesCommand _command;
};
