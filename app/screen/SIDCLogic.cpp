#include "app/screen/SIDCLogic.h"

#include <algorithm>

#include "app/features/SCallLogic.h"
#include "app/link/DeviceInfo.h"
#include "app/link/VexaDevice.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"

namespace {

// The sink state of the symmetric work (the phone and the PC both show the stream).
constexpr int kSinkStateSymmetricWork = 9;

void LogLocalTime(const wchar_t* fn, unsigned long line, const wchar_t* text) {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  _Log(1, fn, line, L"[%02d:%02d:%02d.%03d]%s", int(now.wHour), int(now.wMinute), int(now.wSecond),
       int(now.wMilliseconds), text);
}

}  // namespace

SIDCLogic::SIDCLogic(IIDCLogicHost* host, SIDCLogicSettings settings)
    : _settings(settings),
      _host(host),
      _firstFrameEvent(win::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      _stopEvent(win::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      _command(settings.channel) {
  _command.SetEventDelegate(this);
}

SIDCLogic::~SIDCLogic() {
  win::SetEvent(_stopEvent);
  {
    std::lock_guard<std::mutex> lock(_watchdogLock);
    _stopping = true;
  }
  _watchdogChanged.notify_all();
  std::thread watchdog, symmetric;
  {
    std::lock_guard<std::mutex> lock(_watchdogLock);
    watchdog = std::move(_watchdog);
  }
  {
    std::lock_guard<std::mutex> lock(_symmetricLock);
    symmetric = std::move(_symmetric);
  }
  if (watchdog.joinable()) watchdog.join();
  if (symmetric.joinable()) symmetric.join();
  // The channel goes first (its last member): its threads may still raise events, which find
  // the logic whole. The events are closed after it.
  _command.Stop();
  _command.SetEventDelegate(nullptr);
  win::CloseHandle(_firstFrameEvent);
  win::CloseHandle(_stopEvent);
}

// --- Delegates ------------------------------------------------------------------------------

void SIDCLogic::AddDelegate(IIDCLogicDelegate* delegate) {
  std::lock_guard<std::mutex> lock(_delegateLock);
  if (delegate && std::find(_delegates.begin(), _delegates.end(), delegate) == _delegates.end())
    _delegates.push_back(delegate);
}

void SIDCLogic::RemoveDelegate(IIDCLogicDelegate* delegate) {
  std::lock_guard<std::mutex> lock(_delegateLock);
  _delegates.erase(std::remove(_delegates.begin(), _delegates.end(), delegate), _delegates.end());
}

void SIDCLogic::Call_IdcScrShrEnabled() {
  _Log(1, L"SIDCLogic::Call_IdcScrShrEnabled", __LINE__, L"[IDC]");
  std::lock_guard<std::mutex> lock(_delegateLock);
  for (IIDCLogicDelegate* d : _delegates) d->IDCLogic_PSSConnectStart(this, 0);
}

void SIDCLogic::Call_IdcDeviceSimpleEvent(const std::wstring& type) {
  _Log(1, L"SIDCLogic::Call_IdcDeviceSimpleEvent", __LINE__, L"[IDC]");
  std::lock_guard<std::mutex> lock(_delegateLock);
  for (IIDCLogicDelegate* d : _delegates) d->IDCLogic_DeviceSimpleEvent(this, type);
}

void SIDCLogic::Call_IdcSrcStateChanged() {
  _Log(1, L"SIDCLogic::Call_IdcSrcStateChanged", __LINE__, L"[IDC]");
  std::lock_guard<std::mutex> lock(_delegateLock);
  for (IIDCLogicDelegate* d : _delegates) d->IDCLogic_SrcStateChanged(this);
}

void SIDCLogic::Call_IdcMediaShareEvent() {
  _Log(1, L"SIDCLogic::Call_IdcMediaShareEvent", __LINE__, L"[IDC]");
  std::lock_guard<std::mutex> lock(_delegateLock);
  for (IIDCLogicDelegate* d : _delegates) d->IDCLogic_MediaShareEvent(this);
}

void SIDCLogic::StopReceiveMessage() {
  _Log(1, L"SIDCLogic::StopReceiveMessage", __LINE__, L"[%s]", L"SIDCLogic::StopReceiveMessage");
  _isDisconnecting = 1;
}

// --- Posting --------------------------------------------------------------------------------

std::unique_ptr<SIdcEventInvokeArgument> SIDCLogic::NewRecord(int kind, CInterDevicesCommand* idc) {
  auto record = std::make_unique<SIdcEventInvokeArgument>();
  record->kind = kind;
  record->sender = idc;
  return record;
}

void SIDCLogic::Post(const wchar_t* slot, std::unique_ptr<SIdcEventInvokeArgument> record) {
  _Log(1, slot, __LINE__, L"[%s]", slot);
  SDispatcher* dispatcher = SDispatcher::GetInstance();
  if (!dispatcher) {
    _Log(1, slot, __LINE__, L"[%s] no user-interface loop: the event is dropped", slot);
    return;
  }
  dispatcher->PostInvoke(std::move(record), this);
}

void SIDCLogic::UpdateEnabledCount(int delta) {
  if (IIDCLogicHost* host = _host) host->UpdateEnabledCount(this, delta);
}

void SIDCLogic::IdcEvent_EvtScrShrEnabledReceived(CInterDevicesCommand* idc, const std::wstring& param) {
  UpdateEnabledCount(+1);
  if (idc) {
    idc->SetScreenSharingEnabled(true);
    idc->SetScreenSharingEnableRequested(false);
  }
  auto record = NewRecord(IDC_EVT_SCR_SHR_ENABLED, idc);
  record->parameter = param;
  Post(L"SIDCLogic::IdcEvent_EvtScrShrEnabledReceived", std::move(record));
}

void SIDCLogic::IdcEvent_EvtScrShrDisabledReceived(CInterDevicesCommand* idc) {
  UpdateEnabledCount(-1);
  Post(L"SIDCLogic::IdcEvent_EvtScrShrDisabledReceived", NewRecord(IDC_EVT_SCR_SHR_DISABLED, idc));
}

void SIDCLogic::IdcEvent_RspConnReceived(CInterDevicesCommand* idc, const std::wstring& piece4,
                                         const std::wstring& piece5, const std::wstring& piece7, int serverPort,
                                         const std::wstring& piece2, const std::wstring& piece8) {
  _isDisconnecting = 0;
  auto record = NewRecord(IDC_RSP_CONN, idc);
  record->resolution = piece4;
  record->connectText5 = piece5;
  record->connectText7 = piece7;
  record->port = serverPort;
  record->connectText2 = piece2;
  record->screenMode = piece8;
  Post(L"SIDCLogic::IdcEvent_RspConnReceived", std::move(record));
}

void SIDCLogic::IdcEvent_UpdatePSSVisibility(CInterDevicesCommand*, int visibility) {
  constexpr const wchar_t* kFn = L"SIDCLogic::IdcEvent_UpdatePSSVisibility";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  IIDCLogicHost* host = _host;
  if (!host) return;
  // The phone hides or shows its desktop mode: the window follows at once.
  if (visibility == 1 || visibility == 2) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Closing Vesk Window");
    host->SetMainStreamShown(false);
    host->SetMainViewMode(1);
  } else if (visibility == 4 && host->GetMainViewMode() == 0) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] It is ok to show stream now");
    host->SetMainStreamShown(true);
    host->ShowFirstStreamPlayer();
  }
}

void SIDCLogic::IdcEvent_EvtFileShrReceived(CInterDevicesCommand* idc, const std::wstring& param) {
  auto record = NewRecord(IDC_EVT_FILE_SHR, idc);
  record->parameter = param;
  Post(L"SIDCLogic::IdcEvent_EvtFileShrReceived", std::move(record));
}

void SIDCLogic::IdcEvent_EvtMediaShrReceived(CInterDevicesCommand* idc, const std::wstring& url) {
  auto record = NewRecord(IDC_EVT_MEDIA_SHR, idc);
  record->url = url;
  Post(L"SIDCLogic::IdcEvent_EvtMediaShrReceived", std::move(record));
}

void SIDCLogic::IdcEvent_EvtEventShrReceived(CInterDevicesCommand* idc, int subCmd, const std::wstring& param) {
  auto record = NewRecord(IDC_EVT_EVENT_SHR, idc);
  record->eventValue = subCmd;
  record->parameter = param;
  Post(L"SIDCLogic::IdcEvent_EvtEventShrReceived", std::move(record));
}

void SIDCLogic::IdcEvent_EvtPSSResolutionChanged(CInterDevicesCommand* idc) {
  Post(L"SIDCLogic::IdcEvent_EvtPSSResolutionChanged", NewRecord(IDC_EVT_RESOLUTION_CHANGED, idc));
}

void SIDCLogic::IdcEvent_UpdateMouseIcon(CInterDevicesCommand*, int icon) {
  _Log(1, L"SIDCLogic::IdcEvent_UpdateMouseIcon", __LINE__, L"[%s] icon %d", L"SIDCLogic::IdcEvent_UpdateMouseIcon",
       icon);
}

void SIDCLogic::IdcEvent_EvtDragStartReceived(CInterDevicesCommand* idc, int count) {
  // The limit on the number of items is the user interface's to apply.
  auto record = NewRecord(IDC_EVT_DRAG_START, idc);
  record->count = count;
  Post(L"SIDCLogic::IdcEvent_EvtDragStartReceived", std::move(record));
}

void SIDCLogic::IdcEvent_EvtDragBlockReceived(CInterDevicesCommand* idc) {
  Post(L"SIDCLogic::IdcEvent_EvtDragBlockReceived", NewRecord(IDC_EVT_DRAG_BLOCK, idc));
}

void SIDCLogic::IdcEvent_EvtDragCountReceived(CInterDevicesCommand* idc, int count) {
  auto record = NewRecord(IDC_EVT_DRAG_COUNT, idc);
  record->count = count;
  Post(L"SIDCLogic::IdcEvent_EvtDragCountReceived", std::move(record));
}

void SIDCLogic::IdcEvent_EvtDefaultDownloadCountReceived(CInterDevicesCommand* idc, int count) {
  auto record = NewRecord(IDC_EVT_DEFAULT_FILETRANSFER_COUNT, idc);
  record->count = count;
  Post(L"SIDCLogic::IdcEvent_EvtDefaultDownloadCountReceived", std::move(record));
}

void SIDCLogic::IdcEvent_EvtClipboardFileCopyStartReceived(CInterDevicesCommand* idc) {
  Post(L"SIDCLogic::IdcEvent_EvtClipboardFileCopyStartReceived", NewRecord(IDC_EVT_CLIPBOARD_FILECOPY_START, idc));
}

void SIDCLogic::IdcEvent_EvtClipboardFileCopyCountReceived(CInterDevicesCommand* idc, int count) {
  auto record = NewRecord(IDC_EVT_CLIPBOARD_FILECOPY_COUNT, idc);
  record->count = count;
  Post(L"SIDCLogic::IdcEvent_EvtClipboardFileCopyCountReceived", std::move(record));
}

void SIDCLogic::IdcEvent_EvtDisconnReceived(CInterDevicesCommand* idc) {
  Post(L"SIDCLogic::IdcEvent_EvtDisconnReceived", NewRecord(IDC_EVT_DISCONN, idc));
}

void SIDCLogic::IdcEvent_EvtSrcStateChangedReceived(CInterDevicesCommand* idc, int state) {
  auto record = NewRecord(IDC_EVT_SRC_STATE_CHANGED, idc);
  record->sourceState = state;
  Post(L"SIDCLogic::IdcEvent_EvtSrcStateChangedReceived", std::move(record));
}

void SIDCLogic::IdcEvent_EvtURLShareReceived(CInterDevicesCommand* idc, const std::wstring& param) {
  auto record = NewRecord(IDC_EVT_URL_SHARE, idc);
  record->parameter = param;
  Post(L"SIDCLogic::IdcEvent_EvtURLShareReceived", std::move(record));
}

void SIDCLogic::IdcEvent_ErrorOccurred(CInterDevicesCommand* idc, int errorCode) {
  auto record = NewRecord(IDC_EVT_ERROR, idc);
  record->errorCode = errorCode;
  Post(L"SIDCLogic::IdcEvent_ErrorOccurred", std::move(record));
}

void SIDCLogic::IdcEvent_EvtAddIdcReceived(CInterDevicesCommand*, int, int) {
  _Log(1, L"SIDCLogic::IdcEvent_EvtAddIdcReceived", __LINE__, L"[%s] has been called without define DYNAMIC_PSSFRAME",
       L"SIDCLogic::IdcEvent_EvtAddIdcReceived");
}

void SIDCLogic::IdcEvent_EnabledHotspotReceived(CInterDevicesCommand* idc) {
  constexpr const wchar_t* kFn = L"SIDCLogic::IdcEvent_EnabledHotspotReceived";
  _Log(1, kFn, __LINE__, L"[WLAN HOTSPOT][%s](+)", kFn);
  Post(kFn, NewRecord(IDC_EVT_ENABLED_HOTSPOT, idc));
  _Log(1, kFn, __LINE__, L"[WLAN HOTSPOT][%s](-)", kFn);
}

void SIDCLogic::IdcEvent_DisabledHotspotReceived(CInterDevicesCommand* idc) {
  constexpr const wchar_t* kFn = L"SIDCLogic::IdcEvent_DisabledHotspotReceived";
  _Log(1, kFn, __LINE__, L"[WLAN HOTSPOT][%s](+)", kFn);
  Post(kFn, NewRecord(IDC_EVT_DISABLED_HOTSPOT, idc));
  _Log(1, kFn, __LINE__, L"[WLAN HOTSPOT][%s](-)", kFn);
}

void SIDCLogic::IdcEvent_EvtTaskShrReceived(CInterDevicesCommand* idc, int subCmd, const std::wstring& param) {
  auto record = NewRecord(IDC_EVT_OFFICE_SHR, idc);
  record->eventValue = subCmd;
  record->parameter = param;
  Post(L"SIDCLogic::IdcEvent_EvtTaskShrReceived", std::move(record));
}

void SIDCLogic::IdcEvent_EvtWFDPaused(CInterDevicesCommand* idc, bool paused) {
  auto record = NewRecord(IDC_EVT_WFD_PAUSED, idc);
  record->eventValue = paused ? 1 : 0;
  Post(L"SIDCLogic::IdcEvent_EvtWFDPaused", std::move(record));
}

// --- The UI thread --------------------------------------------------------------------------

void SIDCLogic::Dispatcher_Invoked(SInvokeArgument* record) {
  constexpr const wchar_t* kFn = L"SIDCLogic::Dispatcher_Invoked";
  LogLocalTime(kFn, __LINE__, L"Dispatcher_Invoked --->");
  _Log(1, kFn, __LINE__, L"[%s] ---> arg: %d ", kFn, record ? record->category : 0);
  auto* event = dynamic_cast<SIdcEventInvokeArgument*>(record);
  if (!event || event->category != kIdcEventCategory) return;
  if (_isDisconnecting) {
    _Log(1, kFn, __LINE__, L"MORVANEKELDA DISCONNECTING -> IGNORE THIS(IDC) MESSAGE");
    return;
  }
  if (IIdcEventHandler* handler = _handler)
    handler->IdcEvent_Handle(this, event);
  else
    _Log(1, kFn, __LINE__, L"[%s] no event handling: kind %d dropped", kFn, event->kind);
  LogLocalTime(kFn, __LINE__, L"Dispatcher_Invoked <---");
}

// --- Commands -------------------------------------------------------------------------------

void SIDCLogic::SendEnableScrShrCommand() {
  constexpr const wchar_t* kFn = L"SIDCLogic::SendEnableScrShrCommand";
  _Log(1, kFn, __LINE__, L"[IDC]");
  std::wstring width = L"1920", height = L"1080";
  VexaDevice* device = _device;
  if (device && device->GetConnectionInfo()._connectionType == ConnectionInfo::TYPE_WIFI) {
    width = EnvironVar::GetWfdResolutionWidth().GetString();
    height = EnvironVar::GetWfdResolutionHeight().GetString();
  }
  std::wstring command;
  _command.MakeCommandFromList(command, CMD_MAIN_SCR_SHR, CMD_SUB_ENABLE_SCR_SHR, CMD_TYPE_EVENT,
                               {L"0", L"0", width, height});
  _command.Send(command);
  _command.SetScreenSharingEnabled(false);
  _command.SetScreenSharingEnableRequested(true);

  IIDCLogicHost* host = _host;
  const int android = host ? host->GetAndroidMajorVersion(this) : 0;
  if (android > kWatchdogMaxAndroidVersion) return;
  // Old phones may never answer: after a while the grant is taken as given.
  std::lock_guard<std::mutex> lock(_watchdogLock);
  if (_stopping) return;
  _watchdogDeadlines.push_back(std::chrono::steady_clock::now() + _settings.enableWatchdog);
  if (!_watchdog.joinable()) _watchdog = std::thread([this] { WatchdogThread(); });
  _watchdogChanged.notify_all();
}

void SIDCLogic::WatchdogThread() {
  std::unique_lock<std::mutex> lock(_watchdogLock);
  for (;;) {
    _watchdogChanged.wait(lock, [&] { return _stopping || !_watchdogDeadlines.empty(); });
    if (_stopping) return;
    const auto deadline = _watchdogDeadlines.front();
    if (_watchdogChanged.wait_until(lock, deadline, [&] { return _stopping; })) return;
    _watchdogDeadlines.pop_front();
    if (_command.IsScreenSharingEnabled()) continue;
    lock.unlock();
    IdcEvent_EvtScrShrEnabledReceived(&_command, L"1/&%1");
    lock.lock();
  }
}

void SIDCLogic::SignalFirstFrame() { win::SetEvent(_firstFrameEvent); }

bool SIDCLogic::StartSendSymmetricOnMessage() {
  std::lock_guard<std::mutex> lock(_symmetricLock);
  if (_symmetricRunning) return false;
  if (_symmetric.joinable()) _symmetric.join();
  _symmetricRunning = true;
  _symmetric = std::thread([this] {
    SendSymmetricOnMessage();
    _symmetricRunning = false;
  });
  return true;
}

void SIDCLogic::SendSymmetricOnMessage() {
  constexpr const wchar_t* kFn = L"SIDCLogic::SendSymmetricOnMessage";
  _Log(1, kFn, __LINE__, L"SendSymmetricOnMessage");
  const HANDLE handles[2] = {_firstFrameEvent, _stopEvent};
  const DWORD result = win::WaitForMultipleObjects(2, handles, FALSE, DWORD(_settings.firstFrameWait.count()));
  if (result == win::WAIT_OBJECT_0) {
    IIDCLogicHost* host = _host;
    SIDCLogic* first = host ? host->GetFirstSlotLogic() : nullptr;
    _Log(1, kFn, __LINE__, L"[%s]", L"SPSSInterface::SendSymmetricOn");
    if (host) host->SetFirstSlotSinkState(kSinkStateSymmetricWork);
    if (first) {
      std::wstring command;
      first->GetCommand().MakeCommand(command, CMD_MAIN_SKIN_ACT, CMD_SUB_REMOVE_BLACKSCREEN_REQUEST, CMD_TYPE_EVENT,
                                      L"true");
      first->GetCommand().Send(command);
    }
    _Log(1, kFn, __LINE__, L"[MorvaneKelda CallForwarding] symmetric is on");
  } else if (result == win::WAIT_TIMEOUT) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda CallForwarding] sink work enabling is timeout");
  } else {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda CallForwarding] sink work enabling error");
  }
  SCallLogic::GetInstance()->SetSymmetricInterrupted(0);
}
