#include "app/link/VexaDevice.h"

#include <boost/chrono/duration.hpp>

#include <string>
#include <utility>

#include "app/link/DeviceConstants.h"
#include "app/messages/Json.h"
#include "app/messages/MainApps.h"
#include "app/messages/MainCall.h"
#include "app/messages/MainMsgClipboardData.h"
#include "app/messages/MainMusic.h"
#include "app/messages/MainState.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"

using MorvaneKeldaMain::MainServiceMessage;

namespace {

constexpr int kSocketNotInitialized = -999;
constexpr int kCheckConnectTries = 3;
constexpr int kMaxCheckConnectSendErrors = 3;
constexpr int kDisconnectingPolls = 3;

HANDLE NewAutoResetEvent() { return win::CreateEventW(nullptr, FALSE, FALSE, nullptr); }

std::mutex g_wifiStateLock;
std::function<void(int)> g_wifiAutoConnectionState;  // under g_wifiStateLock

// "[hh:mm:ss.mmm]" of the local time, the prefix of the keep-alive's and the socket's lines.
CString TimePrefix() {
  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  CString text;
  text.Format(L"[%02d:%02d:%02d.%03d]", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

const wchar_t* StatusName(int status) {
  switch (status) {
    case RELAXIS_CONNECTED:
      return L"RELAXIS_CONNECTED";
    case RELAXIS_CONNECTING:
      return L"RELAXIS_CONNECTING";
    case RELAXIS_DISCONNECTED:
      return L"RELAXIS_DISCONNECTED";
    case RELAXIS_DISCONNECTING:
      return L"RELAXIS_DISCONNECTING";
    default:
      return L"";
  }
}

// Empties every "SrtpKey" value in value and below it; true when there was one.
bool BlankSrtpKeys(json::Value& value) {
  bool found = false;
  if (value.IsObject()) {
    for (json::Pair& member : value.GetObject()) {
      if (member.name == "SrtpKey") {
        member.value = json::Value(std::string());
        found = true;
      } else {
        found |= BlankSrtpKeys(member.value);
      }
    }
  } else if (value.IsArray()) {
    for (json::Value& item : value.GetArray()) found |= BlankSrtpKeys(item);
  }
  return found;
}

// The text as it may be logged: the SRTP key of a call never reaches a log. A text that does
// not read as JSON is shown as it is; no sent text carries a key outside JSON.
CString LoggableText(const std::string& text) {
  json::Value value;
  std::string shown = text;
  if (json::Read(text, value) && BlankSrtpKeys(value)) json::Write(value, shown);
  return win::Utf8ToWide(shown).c_str();
}

// The two-call encode: the text, or r below 1 when the message could not write it; needed is
// the length that the first call gave.
std::string EncodeText(MainServiceMessage& message, int& r, int& needed) {
  needed = 0;
  message.Encode(nullptr, &needed);
  std::string buffer(size_t(needed > 0 ? needed : 0) + 1, '\0');
  int size = int(buffer.size());
  r = message.Encode(buffer.data(), &size);
  if (r < 1) return {};
  buffer.resize(size_t(r));
  return buffer;
}

}  // namespace

// --- Construction and events ---------------------------------------------------------------

VexaDevice::VexaDevice(CString deviceId, DeviceInfo* info, VexaDeviceParameters parameters)
    : _parameters(parameters), _deviceId(std::move(deviceId)), _deviceInfo(info) {
  win::InitializeCriticalSectionAndSpinCount(&_sendLock, 1024);
  _pssStoppedEvent = NewAutoResetEvent();
  _mtpReadyEvent = NewAutoResetEvent();
  _mainCheckConnectEvent = NewAutoResetEvent();
  _otherDeviceWaitEvent = NewAutoResetEvent();
  _teardownEvent = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  _connectInterruptEvent = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  _searchWakeEvent = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  _mainSocketTimer = std::make_unique<SWaitableTimer>(&_timerEvents, _parameters.checkConnectDueMs);
  _securePopupTimer = std::make_unique<SWaitableTimer>(&_timerEvents, _parameters.securePopupDueMs);
  _delayMessageTimer = std::make_unique<SWaitableTimer>(&_timerEvents, _parameters.delayedMessageDueMs);
  _portInfos = DefaultPortTable();
  _mainSocket.SetListener(&_socketEvents);
  _Log(1, L"VexaDevice::VexaDevice", __LINE__, L"[MorvaneKelda Connection] New Device is Creating...");
}

VexaDevice::~VexaDevice() {
  static const wchar_t kFn[] = L"VexaDevice::~VexaDevice";
  _Log(1, kFn, __LINE__, L"VexaDevice destructor (0x%x)", unsigned(reinterpret_cast<uintptr_t>(this)));
  // Every wait of the device ends from here on; none of its threads stays blocked.
  _isClosing = true;
  win::SetEvent(_teardownEvent);
  win::SetEvent(_otherDeviceWaitEvent);
  win::SetEvent(_mtpReadyEvent);
  win::SetEvent(_mainCheckConnectEvent);
  ForceStopDeviceFindingThread();

  bool hadStopThread;
  {
    std::lock_guard<std::mutex> hold(_stopThreadLock);
    hadStopThread = _stopMainControlThread != nullptr;
  }
  if (hadStopThread) {
    JoinStopThreadForDestruction();
  } else {
    _Log(1, kFn, __LINE__, L"StopMainControl in destructor");
    StopMainControl();
  }
  _Log(1, kFn, __LINE__, L"_stopMainControlThread try_join_for successful");

  for (int polls = 0; _mainSocketStatus == RELAXIS_DISCONNECTING && polls < kDisconnectingPolls; ++polls)
    win::Sleep(_parameters.disconnectingPollMs);

  // The connect threads end their waits on the teardown event; the device-list search is the
  // connect thread's and ends with it.
  boost::thread connecting, retired, mtpStart;
  {
    // A connect asked for from a connect thread meanwhile finds the device closing and starts
    // nothing.
    std::lock_guard<std::mutex> hold(_connectLock);
    connecting = std::move(_connectingThread);
    retired = std::move(_retiredConnectingThread);
  }
  {
    // Likewise an MTP start asked for meanwhile.
    std::lock_guard<std::mutex> hold(_mtpThreadLock);
    mtpStart = std::move(_mtpStartThread);
  }
  for (boost::thread* thread : {&connecting, &retired, &_deviceFindingThread, &mtpStart}) {
    if (thread == &connecting && thread->joinable()) {
      _Log(1, kFn, __LINE__, L"_connectingThread is 0x%x", unsigned(reinterpret_cast<uintptr_t>(thread)));
      if (_isConnecting) _Log(1, kFn, __LINE__, L"_isConnecting is %s", L"TRUE");
    }
    if (!thread->joinable()) continue;
    if (thread->get_id() == boost::this_thread::get_id()) {
      // Destroyed from one of its own threads, which touches nothing of the device afterwards.
      thread->detach();
    } else {
      if (thread == &connecting) _Log(1, kFn, __LINE__, L"_connectingThread is joinable");
      thread->join();
    }
  }
  _isConnecting = 0;

  {
    std::lock_guard<std::mutex> hold(_portTableLock);
    if (_portInfos.empty()) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] portInfos is already null!");
    } else {
      while (!_portInfos.empty()) {
        _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] %d port will be removed",
             int(_portInfos.back()->phonePort));
        _portInfos.pop_back();
      }
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] All portInfos removed!");
    }
  }

  // No socket call comes in after Destroy, so nothing arms a timer any more; a running timer
  // call ends at once (the teardown event) and none follows; a socket or timer call may have
  // started a stop thread just before, which is joined last.
  _mainSocket.Destroy();
  _mainSocketTimer.reset();
  _securePopupTimer.reset();
  _delayMessageTimer.reset();
  JoinStopThreadForDestruction();

  _connectionInfo._isMtpConnected = 0;
  // The file service borrows the MTP service's device: it goes first.
  _mtpFileService.reset();
  win::ReleaseAndClear(_mtpFileDevice);
  _mtpService.reset();
  _connectionInfo.Reset();
  {
    win::CriticalSectionLock hold(&_sendLock);
    _security.reset();
  }
  {
    std::lock_guard<std::mutex> hold(_delayedMessagesLock);
    _delayedMessages.clear();
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] Device is deleted.");
  for (HANDLE h : {_pssStoppedEvent, _mtpReadyEvent, _mainCheckConnectEvent, _otherDeviceWaitEvent,
                   _teardownEvent, _connectInterruptEvent, _searchWakeEvent})
    win::CloseHandle(h);
  win::DeleteCriticalSection(&_sendLock);
}

void VexaDevice::JoinStopThreadForDestruction() {
  static const wchar_t kFn[] = L"VexaDevice::~VexaDevice";
  std::unique_ptr<boost::thread> thread;
  {
    std::lock_guard<std::mutex> hold(_stopThreadLock);
    thread = std::move(_stopMainControlThread);
  }
  if (!thread || !thread->joinable()) return;
  if (thread->get_id() == boost::this_thread::get_id()) {
    // The stop thread's own device event destroyed the device; the thread ends without
    // touching it again.
    thread->detach();
    return;
  }
  if (!thread->try_join_for(boost::chrono::milliseconds(_parameters.stopThreadJoinMs))) {
    // Every wait of the stop is bounded, so it ends; leaving it to run on would let it reach
    // a freed device.
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda MainChannel] MainChannel stop thread still running, waiting for its end");
    thread->join();
  }
}

void VexaDevice::SetWifiAutoConnectionState(std::function<void(int)> setState) {
  std::lock_guard<std::mutex> hold(g_wifiStateLock);
  g_wifiAutoConnectionState = std::move(setState);
}

void VexaDevice::SetWifiListState(int state) {
  std::function<void(int)> setState;
  {
    std::lock_guard<std::mutex> hold(g_wifiStateLock);
    setState = g_wifiAutoConnectionState;
  }
  if (setState) setState(state);
}

void VexaDevice::InvokeDeviceEvent(int deviceEvent) {
  static const wchar_t kFn[] = L"VexaDevice::InvokeDeviceEvent";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection](+) event = %d", deviceEvent);
  if (!_isConnecting) _Log(1, kFn, __LINE__, L"_isConnecting is FALSE");
  IDeviceDelegate* delegate = _deviceDelegate;
  switch (deviceEvent) {
    case DEVICE_EVENT_DISCONNECTED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::Disconnected");
      if (delegate) delegate->IDevice_OnDisconnected();
      break;
    case DEVICE_EVENT_DEVICE_APP_FINISHED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::DeviceAppFinished");
      if (delegate) delegate->IDevice_OnAppFinished();
      break;
    case DEVICE_EVENT_MAIN_CHANNEL_DISCONNECTED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::MainChannelDisconnected");
      if (delegate) delegate->IDevice_OnMainControlDisconnected();
      break;
    case DEVICE_EVENT_ERROR_WIFI_REFUSED:
    case DEVICE_EVENT_ERROR_WIFI:
    case DEVICE_EVENT_ERROR_WIFI_NODE_REFUSED: {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::ErrorWifi");
      SetWifiListState(5);  // WLAN_TIMER_START: the list looks for phones again
      break;
    }
    default:
      break;
  }
  _Log(1, kFn, __LINE__,
       L"[MorvaneKelda Connection]Get InvokeDeviceEvent (deviceId = %s, event = %d, delegate = 0x%08x)",
       _deviceId.GetString(), deviceEvent, unsigned(reinterpret_cast<uintptr_t>(delegate)));
  if (_controller) _controller->InvokeDeviceEvent(_deviceId, deviceEvent);
  // The controller may have destroyed the device: nothing of it is touched after this.
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection](-)event = %d", deviceEvent);
}

void VexaDevice::DeliverDeviceEvent(int deviceEvent) {
  static const wchar_t kFn[] = L"VexaDevice::InvokeDeviceEvent";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection](+) event = %d", deviceEvent);
  if (!_isConnecting) _Log(1, kFn, __LINE__, L"_isConnecting is FALSE");
  _Log(1, kFn, __LINE__,
       L"[MorvaneKelda Connection]Get InvokeDeviceEvent (deviceId = %s, event = %d, delegate = 0x%08x)",
       _deviceId.GetString(), deviceEvent, unsigned(reinterpret_cast<uintptr_t>(_deviceDelegate.load())));
  if (_controller) _controller->InvokeDeviceEvent(_deviceId, deviceEvent);
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection](-)event = %d", deviceEvent);
}

void VexaDevice::ForceStopDeviceFindingThread() {
  _Log(1, L"VexaDevice::ForceStopDeviceFindingThread", __LINE__,
       L"[MorvaneKelda Connection] Stopping device info find thread");
  if (_isDeviceFindingActive) {
    _stopDeviceFinding = 1;
    win::SetEvent(_searchWakeEvent);
  }
}

// --- Keep-alive and timers -------------------------------------------------------------------

void VexaDevice::StartCheckConnect() {
  _Log(1, L"VexaDevice::StartCheckConnect", __LINE__, L"StartCheckConnect()");
  if (!_isClosing && _mainSocketTimer) _mainSocketTimer->Start();
}

void VexaDevice::StopCheckConnect() {
  _Log(1, L"VexaDevice::StopCheckConnect", __LINE__, L"StopCheckConnect()");
  if (_mainSocketTimer) _mainSocketTimer->Cancel();
}

void VexaDevice::WaitableTimer_OnTimer(SWaitableTimer* timer) {
  timer->Cancel();
  _Log(1, L"VexaDevice::WaitableTimer_OnTimer", __LINE__, L"[MorvaneKelda Connection] WaitableTimer_OnTimer");
  if (timer == _mainSocketTimer.get())
    OnCheckConnectTimer();
  else if (timer == _securePopupTimer.get())
    OnSecurePopupTimer();
  else if (timer == _delayMessageTimer.get())
    OnDelayedMessageTimer();
}

DWORD VexaDevice::WaitForCheckConnect(DWORD milliseconds) {
  const HANDLE handles[] = {_mainCheckConnectEvent, _teardownEvent};
  const DWORD result = win::WaitForMultipleObjects(2, handles, FALSE, milliseconds);
  // The device's end reads as an answer: the keep-alive stops without a word to anyone.
  return result == win::WAIT_OBJECT_0 + 1 ? win::WAIT_OBJECT_0 : result;
}

void VexaDevice::OnCheckConnectTimer() {
  static const wchar_t kFn[] = L"VexaDevice::OnCheckConnectTimer";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] _mainSocketTimer");
  MorvaneKeldaMain::MainMsgCheckConnect request(KIND_REQ);
  int r = 0, needed = 0;
  const std::string text = EncodeText(request, r, needed);
  for (int attempt = 1; attempt <= kCheckConnectTries; ++attempt) {
    if (_isClosing) return;
    int err;
    {
      // CheckConnect is the one request that always travels in clear.
      win::CriticalSectionLock hold(&_sendLock);
      const int id = NextRequestId();
      err = _mainSocket.SendRequest(0, id, text.data(), int(text.size()));
    }
    _Log(1, kFn, __LINE__, L"[%s] Main Control - 'CheckConnect' Command has been sent: (err = %d)", kFn, err);
    if (err == kSocketNotInitialized) _Log(1, kFn, __LINE__, L"'CheckConnect' Command ERROR_NOT_INITIALIZED");
    if (err != 0) {
      if (++_checkConnectSendErrors > kMaxCheckConnectSendErrors) {
        _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Send CheckConnect ErrorCount : %d",
             _checkConnectSendErrors.load());
        _checkConnectSendErrors = 0;
        if (IDeviceDelegate* delegate = _deviceDelegate) delegate->IDevice_OnDisconnectStart();
        return;
      }
    } else {
      _checkConnectSendErrors = 0;
    }

    const DWORD result = WaitForCheckConnect(_parameters.checkConnectAnswerWaitMs);
    if (result == win::WAIT_OBJECT_0) {
      _Log(1, kFn, __LINE__, L"[%s] WaitForSingleObject() returns WAIT_OBJECT_0.", kFn);
      win::ResetEvent(_mainCheckConnectEvent);
      return;
    }
    if (result == win::WAIT_TIMEOUT) {
      if (attempt == kCheckConnectTries) {
        _Log(1, kFn, __LINE__,
             L"%s[%s] WaitForSingleObject() returns WAIT_TIMEOUT. RetryCount has been reached to the max "
             L"value.",
             TimePrefix().GetString(), kFn);
        if (IDeviceDelegate* delegate = _deviceDelegate)
          delegate->IDevice_OnSaveNuskErrorCode(NUSK_CHECK_CONNECT_MISSING, 0);
      } else {
        _Log(1, kFn, __LINE__, L"[%s] WaitForSingleObject() returns WAIT_TIMEOUT. (RetryCount = %d)", kFn,
             attempt);
        IDeviceDelegate* delegate = _deviceDelegate;
        if (delegate && _connectionInfo._connectionType == ConnectionInfo::TYPE_WIFI) {
          _Log(1, kFn, __LINE__, L"CheckConnect response not received, showing popup for wifi");
          delegate->IDevice_OnMissingCheckConnect();
        }
      }
      continue;
    }
    if (result == win::WAIT_FAILED)
      _Log(1, kFn, __LINE__, L"[%s] WaitForSingleObject() returns WAIT_FAILED. (GetLastError() returns %d.)",
           kFn, int(win::GetLastError()));
    return;
  }
  if (IDeviceDelegate* delegate = _deviceDelegate) {
    _Log(1, kFn, __LINE__, L"[%s] Failed Check Connect for %d times, closing connection", kFn,
         kCheckConnectTries + 1);
    delegate->IDevice_OnDisconnectStart();
  }
}

void VexaDevice::OnSecurePopupTimer() {
  _Log(1, L"VexaDevice::OnSecurePopupTimer", __LINE__,
       L"[MorvaneKelda Connection] _securePopupTimer timeout");
  _authenticationState = AUTH_STATE_NONE;
  win::SetEvent(g_authenticationEvent);
}

void VexaDevice::OnDelayedMessageTimer() {
  static const wchar_t kFn[] = L"VexaDevice::OnDelayedMessageTimer";
  _Log(1, kFn, __LINE__, L"[%s] _delayMessageTimer", kFn);
  _isFlushingDelayedMessages = 1;
  _delayMessageTimer->Cancel();
  for (;;) {
    std::unique_ptr<MainServiceMessage> message;
    {
      std::lock_guard<std::mutex> hold(_delayedMessagesLock);
      if (_delayedMessages.empty()) break;
      message = std::move(_delayedMessages.back());
      _delayedMessages.pop_back();
    }
    MainControlChannelSendRequest(message.get());
  }
  _isFlushingDelayedMessages = 0;
}

void VexaDevice::AddDelayedMessage(std::unique_ptr<MainServiceMessage> message) {
  if (!message) return;
  {
    std::lock_guard<std::mutex> hold(_delayedMessagesLock);
    _delayedMessages.push_back(std::move(message));
  }
  // While the timer sends the list it takes this message too.
  if (!_isFlushingDelayedMessages && !_isClosing && _delayMessageTimer) _delayMessageTimer->Start();
}

void VexaDevice::ProceedMainEventCheckConnect(const MorvaneKeldaMain::MainMsgCheckConnect& message,
                                              bool inClear) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventCheckConnect";
  win::SetEvent(_mainCheckConnectEvent);
  if (message.result) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda MainChannel] Start CheckConnect");
    StartCheckConnect();
  } else if (inClear) {
    // Anyone on the path can write a clear text; only the phone's encrypted word ends the
    // channel.
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda MainChannel] CheckConnect in clear without RESULT true is ignored");
  } else {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda MainChannel] Stop MainControl By Thread");
    StopMainControlByThread();
  }
}

// --- Stop and removal ------------------------------------------------------------------------

void VexaDevice::StopMainControl() {
  static const wchar_t kFn[] = L"VexaDevice::StopMainControl";
  _Log(1, kFn, __LINE__, L" ========== STOP MainControl (0x%x) ==========",
       unsigned(reinterpret_cast<uintptr_t>(this)));
  int status = _mainSocketStatus;
  _Log(1, kFn, __LINE__, L"%s", StatusName(status));
  // Only one caller takes a live channel down, whichever threads try at once.
  while ((status == RELAXIS_CONNECTING || status == RELAXIS_CONNECTED) &&
         !_mainSocketStatus.compare_exchange_weak(status, RELAXIS_DISCONNECTING)) {
  }
  if (status == RELAXIS_CONNECTING || status == RELAXIS_CONNECTED) {
    StopCheckConnect();
    _Log(1, kFn, __LINE__, L"_mainCheckConnectEvent.SetEvent()");
    win::SetEvent(_mainCheckConnectEvent);
    _mainSocket.Disconnect();
    _Log(1, kFn, __LINE__, L"[MorvaneKelda MainChannel] Socket disconnected");
    _mainSocket.Destroy();
    _Log(1, kFn, __LINE__, L"[MorvaneKelda MainChannel] Socket Destroyed");
    _mainSocketStatus = RELAXIS_DISCONNECTED;
    _Log(1, kFn, __LINE__, L"[%s] ######### STOP MainControl Complete #########", kFn);
    DeliverDeviceEvent(DEVICE_EVENT_MAIN_CHANNEL_DESTROYED);
  }
  _Log(1, kFn, __LINE__, L"StopMainControl (-)");
}

void VexaDevice::StopMainControlByThread() {
  static const wchar_t kFn[] = L"VexaDevice::StopMainControlByThread";
  _Log(1, kFn, __LINE__, L"StopMainControlByThread");
  StopCheckConnect();
  std::unique_lock<std::mutex> hold(_stopThreadLock);
  if (_stopMainControlThread) {
    if (_stopMainControlThread->get_id() == boost::this_thread::get_id()) return;  // the stop is running here
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda MainChannel] MainChannel stop thread already active. Try Join [In]");
    std::unique_ptr<boost::thread> thread = std::move(_stopMainControlThread);
    hold.unlock();
    if (thread->try_join_for(boost::chrono::milliseconds(_parameters.stopThreadJoinMs))) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda MainChannel] MainChannel stop thread joined. [Out]");
      return;
    }
    // Still stopping: the device keeps the thread, and its destructor joins it.
    hold.lock();
    if (!_stopMainControlThread) _stopMainControlThread = std::move(thread);
    hold.unlock();
    if (thread) thread->join();  // another stop took the slot meanwhile; this one is bounded too
    return;
  }
  if (_isClosing) return;  // the destructor stops the channel itself
  _Log(1, kFn, __LINE__, L"[MorvaneKelda MainChannel] MainChannel stop thread starting");
  _stopMainControlThread = std::make_unique<boost::thread>([this] {
    StopMainControl();
    InvokeDeviceEvent(DEVICE_EVENT_DISCONNECTED);
  });
}

void VexaDevice::OnRemove() {
  static const wchar_t kFn[] = L"VexaDevice::OnRemove";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] VexaDevice->onRemove");
  ForceStopDeviceFindingThread();
  _isRemoved = 1;
  _connectionInfo._isUsbThreadRunning = 0;
  if (_connectionInfo._isConnected && !_isApplicationFinished)
    DeliverDeviceEvent(DEVICE_EVENT_CABLE_DISCONNECTED);
  if (_mainSocketStatus == RELAXIS_CONNECTING && _authenticationState == AUTH_STATE_RUNNING) {
    // The authentication may be waiting for the user's answer to the pass key.
    _securePopupTimer->Cancel();
    win::SetEvent(_mainCheckConnectEvent);
    DeliverDeviceEvent(DEVICE_EVENT_SECURE_FAILED);
    win::SetEvent(g_authenticationEvent);
  }
  if (_pssStatus == PSS_STOPPING) {
    win::ResetEvent(_pssStoppedEvent);
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] PSS is stopping, %d", int(_pssStatus));
    const HANDLE handles[] = {_pssStoppedEvent, _teardownEvent};
    const DWORD result = win::WaitForMultipleObjects(2, handles, FALSE, _parameters.pssStopWaitMs);
    if (result == win::WAIT_OBJECT_0)
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] PSS was stopped");
    else if (result == win::WAIT_TIMEOUT)
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] PSS can't stop");
  } else {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Device is disconnected by OnRemove");
  }
}

void VexaDevice::SetConnectedOtherDeviceWaitingFinish(bool finish) {
  _Log(1, L"VexaDevice::SetConnectedOtherDeviceWaitingFinish", __LINE__,
       L"SetConnectedOtherDeviceWaitingFinish %s", finish ? L"TRUE" : L"FALSE");
  if (finish)
    SendMainControlMessage_NotifyMainFinishApp(MorvaneKeldaMain::MainMsgFinishApp::kToConnectOtherDevice);
  win::SetEvent(_otherDeviceWaitEvent);
}

void VexaDevice::Disconnect() {
  _Log(1, L"VexaDevice::Disconnect", __LINE__, L"[MorvaneKelda Connection] Device::Disconnect Called");
  _connectionInfo._isConnected = 0;
}

// --- Main socket slots -----------------------------------------------------------------------

void VexaDevice::onDisconnected(int, const wchar_t* peerAddress) {
  _Log(1, L"VexaDevice::onDisconnected", __LINE__, L"%s[%s] %s MainChannel was disconnected",
       TimePrefix().GetString(), L"VexaDevice::onDisconnected", peerAddress ? peerAddress : L"");
  win::SetEvent(_mainCheckConnectEvent);
  InvokeDeviceEvent(DEVICE_EVENT_MAIN_CHANNEL_DISCONNECTED);
}

void VexaDevice::onConnectFailed(int, const wchar_t*) {
  _Log(1, L"VexaDevice::onConnectFailed", __LINE__,
       L"%s[%s] Connecting main socket has been failed: current status is %d", TimePrefix().GetString(),
       L"VexaDevice::onConnectFailed", int(_mainSocketStatus));
  StopMainControlByThread();
}

void VexaDevice::onError(int errorCode, int) {
  static const wchar_t kFn[] = L"VexaDevice::onError";
  _Log(1, kFn, __LINE__, L"%s[MorvaneKelda Connection] onError! code = %d", TimePrefix().GetString(),
       errorCode);
  if (IDeviceDelegate* delegate = _deviceDelegate)
    delegate->IDevice_OnSaveNuskErrorCode(NUSK_MAIN_SOCKET_ERROR, errorCode);
  switch (errorCode) {
    case 10004:
      break;
    case 10053:
      _Log(1, kFn, __LINE__, L"ERROR : WSAECONNABORTED 10053 : Software caused connection abort.");
      break;
    case 10054:
      _Log(1, kFn, __LINE__,
           L"ERROR : WSAECONNRESET 10054 : Connection reset by peer. An existing connection was forcibly "
           L"closed by the "
           L"remote host.");
      break;
    case 10060:
      _Log(1, kFn, __LINE__, L"ERROR : WSAETIMEDOUT 10060 : Connection timed out.");
      break;
    default:
      return;
  }
  InvokeDeviceEvent(DEVICE_EVENT_MAIN_CHANNEL_DISCONNECTED);
}

void VexaDevice::onLog(CString text) {
  _Log(1, L"VexaDevice::onLog", __LINE__, L"%s[MorvaneKelda Connection] SocketLog = %s",
       TimePrefix().GetString(), text.GetString());
}

// --- Senders ---------------------------------------------------------------------------------

int VexaDevice::NextRequestId() {
  _requestId = _requestId < 1000 ? _requestId + 1 : 1;
  return _requestId;
}

int VexaDevice::MainControlChannelSendRequest(MainServiceMessage* message) {
  static const wchar_t kFn[] = L"VexaDevice::MainControlChannelSendRequest";
  if (!message) return 0;
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  int sent = 0;
  {
    win::CriticalSectionLock hold(&_sendLock);
    int r = 0, needed = 0;
    std::string payload = EncodeText(*message, r, needed);
    if (r < 1) {
      _Log(1, kFn, __LINE__, L"[%s] MainMsg ::Encode(bufSize=%d) returns %d.", kFn, needed, r);
    } else {
      _Log(LOG_PRIVATE, kFn, __LINE__, L"Main Channel Message to send : %s",
           LoggableText(payload).GetString());
      const bool encrypt = _authenticationState == AUTH_STATE_AUTHENTICATED || message->kind != KIND_AUTH;
      bool ready = true;
      if (encrypt) {
        if (!_security || !_security->IsSessionKeyReady()) {
          // Such a text would leave the PC in clear or as an empty frame; the phone reads neither.
          _Log(1, kFn, __LINE__, L"[%s] (AUTH) Sessionkey is NOT ready: the message is not sent.", kFn);
          ready = false;
        } else {
          std::string cipher =
              _security->AESEnc(reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
          ready = !cipher.empty();
          payload.swap(cipher);
        }
      }
      if (ready) {
        const int id = NextRequestId();
        const int result = _mainSocket.SendRequest(0, id, payload.data(), int(payload.size()));
        if (result == 0) {
          _Log(1, kFn, __LINE__, L"[%s] _mainSocket::SendRequest(bufSize=%d) returns OK.", kFn,
               int(payload.size()));
          sent = 1;
        } else {
          _Log(1, kFn, __LINE__, L"[%s] _mainSocket::SendRequest(bufSize=%d) returns %d.", kFn,
               int(payload.size()), result);
        }
      }
    }
    _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
  }
  return sent;
}

int VexaDevice::SendMainControlMessage_RequestMainChangePssState() {
  static const wchar_t kFn[] = L"VexaDevice::SendMainControlMessage_RequestMainChangePssState";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  // The keep-alive pauses while the phone switches; its answer starts it again.
  StopCheckConnect();
  MorvaneKeldaMain::MainMsgChangePssState message(KIND_REQ);
  message.pssState = MorvaneKeldaMain::MainMsgChangePssState::PSS_STATE_ON;
  message.pssMode = 0;
  if (_connectionInfo._connectionType == ConnectionInfo::TYPE_WIFI) {
    message.wfdResolutionWidth = EnvironVar::GetWfdResolutionWidth();
    message.wfdResolutionHeight = EnvironVar::GetWfdResolutionHeight();
  } else {
    message.wfdResolutionWidth = L"1920";
    message.wfdResolutionHeight = L"1080";
  }
  if (!MainControlChannelSendRequest(&message)) return 0;
  _pssStoppedFlag = 0;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] PSS mode is set to %d", 1);
  _pssStatus = PSS_CONNECTING;
  _Log(1, kFn, __LINE__, L"[%s] > PSS_CONNECTING", kFn);
  return 1;
}

int VexaDevice::SendMainControlMessage_NotifyMainFinishApp(CString reason) {
  static const wchar_t kFn[] = L"VexaDevice::SendMainControlMessage_NotifyMainFinishApp";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  StopCheckConnect();
  MorvaneKeldaMain::MainMsgFinishApp message(KIND_NOTI);
  message.finishReason = reason;
  return MainControlChannelSendRequest(&message);
}

int VexaDevice::SendMainControlMessage_CallForwardStart(CString sendPort, CString recvPort, CString sinkIp,
                                                        CString srcIp, CString srtpKey, CString codec) {
  static const wchar_t kFn[] = L"VexaDevice::SendMainControlMessage_CallForwardStart";
  MorvaneKeldaMain::MainMsgCallForward message(KIND_REQ);
  message.action = L"START";
  message.sendPort = sendPort;
  message.recvPort = recvPort;
  message.sinkIp = sinkIp;
  message.srcIp = srcIp;
  message.srtpKey = srtpKey;
  message.codec = codec;
  _Log(LOG_PRIVATE, kFn, __LINE__,
       L"Check Params [recvPort : %s, sendPort : %s, codec : %s, srtpKey : %s, sinkIp : %s, srcIp : %s]",
       recvPort.GetString(), sendPort.GetString(), codec.GetString(), L"", sinkIp.GetString(),
       srcIp.GetString());
  return MainControlChannelSendRequest(&message);
}

int VexaDevice::SendMainControlMessage_CallForwardStop() {
  MorvaneKeldaMain::MainMsgCallForward message(KIND_REQ);
  message.action = L"STOP";
  return MainControlChannelSendRequest(&message);
}

int VexaDevice::SendCallAnswer(const wchar_t* action) {
  // The phone is busy with the call while it answers; the keep-alive starts again either way.
  StopCheckConnect();
  MorvaneKeldaMain::MainMsgCallForward message(KIND_REQ);
  message.action = action;
  message.slot = L"SLOT_1";
  const int sent = MainControlChannelSendRequest(&message);
  StartCheckConnect();
  return sent;
}

int VexaDevice::SendMainControlMessage_CallForwardAccept() { return SendCallAnswer(L"ACCEPT"); }

int VexaDevice::SendMainControlMessage_CallForwardReject() { return SendCallAnswer(L"REJECT"); }

int VexaDevice::SendMainControlMessage_SmsMessage(CString first, CString second) {
  MorvaneKeldaMain::MainMsgLaunchApp message;
  message.actionCode = MorvaneKeldaMain::MainMsgLaunchApp::ACTION_SMS_MESSAGE;
  message.SetParam1(first);
  message.extraParams[1] = service_envelope::Utf8(second);
  return MainControlChannelSendRequest(&message);
}

int VexaDevice::SendMainControlMessage_General(CString first, CString second, CString third) {
  MorvaneKeldaMain::MainMsgLaunchApp message;
  message.actionCode = MorvaneKeldaMain::MainMsgLaunchApp::ACTION_GENERAL;
  message.SetParam1(first);
  message.SetParam2(second);
  message.extraParams[5] = service_envelope::Utf8(third);
  return MainControlChannelSendRequest(&message);
}

int VexaDevice::SendMainControlMessage_SendReplyNotification(CString first, CString second, CString third) {
  MorvaneKeldaMain::MainMsgLaunchApp message;
  message.actionCode = MorvaneKeldaMain::MainMsgLaunchApp::ACTION_REPLY;
  message.SetParam1(first);
  message.extraParams[4] = service_envelope::Utf8(second);
  message.SetExtraParam(third);
  return MainControlChannelSendRequest(&message);
}

int VexaDevice::SendMainControlMessage_ClipboardData(int contentType, CString data, CString plainText,
                                                     std::vector<CString> fileList, int itemCount) {
  static const wchar_t kFn[] = L"VexaDevice::SendMainControlMessage_ClipboardData";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  MorvaneKeldaMain::MainMsgClipboardData message(KIND_NOTI);
  message.contentType = contentType;
  message.SetData(data);
  message.plainText = plainText;
  // The sender's own list replaces the image path that SetData put there.
  message.fileList = std::move(fileList);
  message.itemCount = itemCount;
  const int sent = MainControlChannelSendRequest(&message);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
  return sent;
}

int VexaDevice::SendMainControlMessage_MusicControl(CString command) {
  MorvaneKeldaMain::MainMsgMusicMsgFromSink message;
  message.subMessage = L"MusicControl";
  message.parameter = command;
  return MainControlChannelSendRequest(&message);
}

// --- Test seam -------------------------------------------------------------------------------

bool VexaDevice::OpenChannelForTest(const wchar_t* address, std::unique_ptr<SCryptoPPManager> security,
                                    int connectionType, int authenticationState,
                                    std::chrono::milliseconds connectTimeout) {
  if (_mainSocket.Initialize(_parameters.mainChannelPort, 0) != 0) return false;
  _mainSocket.SetConnectTimeout(connectTimeout);
  if (_mainSocket.Connect(address) != 0 || !_mainSocket.WaitConnected(connectTimeout)) return false;
  {
    win::CriticalSectionLock hold(&_sendLock);
    _security = std::move(security);
  }
  _connectionInfo._connectionType = connectionType;
  _connectionInfo._isConnected = 1;
  _authenticationState = authenticationState;
  _mainSocketStatus = RELAXIS_CONNECTED;
  return true;
}
