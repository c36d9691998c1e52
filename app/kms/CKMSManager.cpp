#include "app/kms/CKMSManager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/kms/FileReceiveHandler.h"
#include "app/kms/FileSendHandler.h"
#include "app/kms/SKMSFileTransferLogic.h"
#include "app/link/DeviceInfo.h"
#include "app/link/SDeviceConnectionEventObserver.h"
#include "app/link/SObserverPool.h"
#include "app/link/VexaDevice.h"
#include "app/messages/ServiceInformation.h"
#include "corvex/EnvironVar.h"
#include "lindra/Lindra.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"

namespace {

using Record = SKMSGUIDelegateInvokeArgument;

constexpr const wchar_t* kKms = L"[MorvaneKelda KMS]";

// "[hh:mm:ss.mmm]" of the local time, as the connection callbacks put it before their text.
CString LocalTimeStamp() {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  CString stamp;
  stamp.Format(L"[%02d:%02d:%02d.%03d]", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  return stamp;
}

CString FromUtf8(const char* text) { return text ? CString(win::Utf8ToWide(text).c_str()) : CString(); }

SDeviceConnectionEventObserver* ConnectionObserver() {
  SObserverPool* pool = SObserverPool::GetInstance();
  return pool ? pool->GetDeviceConnectionEventObserver() : nullptr;
}

}  // namespace

CKMSManager::CKMSManager(IKmsLink& link, IKmsKeyboardHook& keyboard, IKmsMouseHook& mouse,
                         IKMSDeviceLogic& deviceLogic, IKmsMainWindow& window, FileSendHandler* sendHandler,
                         FileReceiveHandler* receiveHandler, IKmsDragOutHandler* dragOutHandler,
                         KmsManagerTimes times)
    : _link(link),
      _keyboard(keyboard),
      _mouse(mouse),
      _deviceLogic(deviceLogic),
      _window(window),
      _sendHandler(sendHandler),
      _receiveHandler(receiveHandler),
      _dragOutHandler(dragOutHandler),
      _times(times),
      _stateActive(link),
      _stateConnected(link),
      _stateConnecting(link),
      _stateDisconnected(link) {
  for (IState* state : {static_cast<IState*>(&_stateActive), static_cast<IState*>(&_stateConnected),
                        static_cast<IState*>(&_stateConnecting), static_cast<IState*>(&_stateDisconnected),
                        static_cast<IState*>(&_statePssRunning)})
    state->Bind(this);
  _currentState = &_stateDisconnected;
  _setStateMutex = win::CreateMutexW(nullptr, FALSE, kSetStateMutexName);

  _connectEvent = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  _phoneInfo._margin = kPhoneMargin;

  _switchSideType = EnvironVar::GetDevicePosition();
  _Log(0, L"CKMSManager::CKMSManager", __LINE__, L"[MorvaneKelda Connection] SwitchSideType Setted to %d\n",
       _switchSideType.load());

  _mouse.SetMoveInterval(kMoveIntervalMs);
  _mouse.SetMouseSpeed(1.0);
  _keyboard.SetPhoneInfo(&_phoneInfo);
  _mouse.SetPhoneInfo(&_phoneInfo);
  _keyboard.SetCallback(this);
  _mouse.SetCallback(this);

  // The phone is 720 x 1280 until it reports its display.
  SetDisplayInfoEx(0, PhoneInfo::kDefaultWidth, PhoneInfo::kDefaultHeight);

  win::ResetEvent(_connectEvent);
  if (_receiveHandler) _receiveHandler->SetKMSDelegate(this);
  _fileTransferLogic = std::make_unique<SKMSFileTransferLogic>(this, _sendHandler,
                                                               [this] { _window.SendIdcDragPullTrigger(); });
  _popupOption = 1;
}

CKMSManager::~CKMSManager() {
  _Log(0, L"CKMSManager::~CKMSManager", __LINE__, L"%ls KMSManager will be destroyed", kKms);
  // The scanner's workers call the manager: they end first.
  _fileTransferLogic.reset();
  _keyboard.SetHotKeyManager(nullptr);
  _mouse.SetHotKeyManager(nullptr);
  // The hooks outlive the manager: nothing of theirs may reach it any more.
  _keyboard.SetCallback(nullptr);
  _mouse.SetCallback(nullptr);
  _keyboard.RemoveObserver();
  _mouse.RemoveObserver();
  _mouse.Release();
  _keyboard.Release();
  _Log(0, L"CKMSManager::~CKMSManager", __LINE__, L"%ls KMSManager was destroyed", kKms);
  if (_receiveHandler && _receiveHandler->GetKMSDelegate() == this) _receiveHandler->SetKMSDelegate(nullptr);
  // No callback of the link may come to a manager that is going away.
  _link.setEventListener(nullptr);
  _link.setLogListener(nullptr);
  _stateDisconnected.JoinWorker();
  _stateConnected.JoinWorker();
  _stateActive.JoinWorker();
  for (IState* state : {static_cast<IState*>(&_stateActive), static_cast<IState*>(&_stateConnected),
                        static_cast<IState*>(&_stateConnecting), static_cast<IState*>(&_stateDisconnected),
                        static_cast<IState*>(&_statePssRunning)})
    state->Bind(nullptr);
  {
    std::lock_guard<std::mutex> hold(_deviceLock);
    _device = nullptr;
  }
  _link.destroy();
  win::CloseHandle(_connectEvent);
  if (_setStateMutex) win::CloseHandle(_setStateMutex);
}

// --- the link's state ----------------------------------------------------------------------

int CKMSManager::GetCurrentStateType() {
  IState* state = _currentState;
  const int type = state ? state->GetType() : -1;
  _Log(0, L"CKMSManager::GetCurrentStateType", __LINE__, L"%ls Current KMS State is: %d", kKms, type);
  _Log(0, L"CKMSManager::GetCurrentStateType", __LINE__, L"%ls Current KMS State is: %ls", kKms,
       GetStateTypeName(type));
  return type;
}

IState* CKMSManager::GetCurrentState() { return _currentState; }

IState* CKMSManager::GetState(int type) {
  switch (type) {
    case ST_DISCONNECTED:
      return &_stateDisconnected;
    case ST_CONNECTING:
      return &_stateConnecting;
    case ST_CONNECTED:
      return &_stateConnected;
    case ST_ACTIVE:
      return &_stateActive;
    case ST_PSS_RUNNING:
      return &_statePssRunning;
    default:
      return nullptr;
  }
}

void CKMSManager::SetState(IState* state) { ChangeState(nullptr, state); }

bool CKMSManager::SetStateIf(int expectedType, IState* state) { return ChangeState(&expectedType, state); }

bool CKMSManager::ChangeState(const int* expectedType, IState* state) {
  if (!_setStateMutex ||
      win::WaitForSingleObject(_setStateMutex, _times.setStateWaitMs) != win::WAIT_OBJECT_0)
    return false;
  IState* current = _currentState;
  bool changed = false;
  if (current != state && (!expectedType || (current && current->GetType() == *expectedType))) {
    if (current)
      _Log(0, L"CKMSManager::SetState", __LINE__, L"State changed, %ls => %ls",
           GetStateTypeName(current->GetType()), GetStateTypeName(state ? state->GetType() : -1));
    else
      _Log(0, L"CKMSManager::SetState", __LINE__, L"State changed, %ls",
           GetStateTypeName(state ? state->GetType() : -1));
    _currentState = state;
    changed = true;
  }
  win::ReleaseMutex(_setStateMutex);
  return changed;
}

// --- connecting and disconnecting ----------------------------------------------------------

void CKMSManager::Initialize(CString deviceIp, VexaDevice* device) {
  _Log(0, L"CKMSManager::Initialize", __LINE__, L"[%ls](+)", L"CKMSManager::Initialize");
  {
    std::lock_guard<std::mutex> hold(_deviceLock);
    _deviceIp = deviceIp;
    _device = device;
  }
  _link.setEventListener(this);
  _link.setLogListener(this);
  _keyboard.SetObserver(this);
  _mouse.SetObserver(this);
  SHotKeyManager* hotKeys = _deviceLogic.GetHotKeyManager();
  _keyboard.SetHotKeyManager(hotKeys);
  _mouse.SetHotKeyManager(hotKeys);
  // The receive handler's part of the device: whether the phone asks the duplicate question.
  DeviceInfo* info = device ? device->GetDeviceInfo() : nullptr;
  if (_receiveHandler) _receiveHandler->SetAsksDuplicates(info && info->_isVersion3211OrLater != 0);
  _Log(0, L"CKMSManager::Initialize", __LINE__, L"[%ls](-)", L"CKMSManager::Initialize");
}

void CKMSManager::SetLinkSecurityKey() {
  std::lock_guard<std::recursive_mutex> hold(SUtil::SessionKeyLock());
  const std::string& key = SUtil::_sessionKey;
  _link.setSecurityKey(reinterpret_cast<const unsigned char*>(key.data()), int(key.size()));
}

int CKMSManager::Connect() {
  _Log(0, L"CKMSManager::Connect", __LINE__, L"[%ls]", L"CKMSManager::Connect");
  std::unique_lock<std::mutex> hold(_connectLock, std::try_to_lock);
  if (!hold.owns_lock()) {
    _Log(0, L"CKMSManager::Connect", __LINE__,
         L"[MorvaneKelda Connection][ALARM] Anomaly detected - Another KMS connection in progress. Failed to "
         L"achieve lock");
    return 0;
  }
  _connectResult = 0;
  _mouse.SetPaused(true);
  win::ResetEvent(_connectEvent);

  IState* state = _currentState;
  _Log(0, L"CKMSManager::Connect", __LINE__,
       L"[MorvaneKelda Connection] ========== KMS Stats : %d ==========", state ? state->GetType() : -1);
  CString deviceIp;
  int secured = 0;
  {
    std::lock_guard<std::mutex> device(_deviceLock);
    deviceIp = _deviceIp;
    DeviceInfo* info = _device ? _device->GetDeviceInfo() : nullptr;
    secured = info && info->_securedKmsSupport ? 1 : 0;
  }
  const CString pcIp = EnvironVar::GetMyIP();
  _Log(LOG_PRIVATE, L"CKMSManager::Connect", __LINE__,
       L"[MorvaneKelda Connection] ========== Try to Connect to Device, DeviceIP : %ls, PC(Sink)IP : %ls "
       L"==========",
       deviceIp.GetString(), pcIp.GetString());
  if (secured) SetLinkSecurityKey();
  if (state) state->Connect(deviceIp, 1, pcIp, secured);

  const DWORD wait = win::WaitForSingleObject(_connectEvent, _times.connectWaitMs);
  int result = 0;
  if (wait == win::WAIT_OBJECT_0 && _connectResult == 1) {
    SetState(&_stateConnected);
    _mouse.SetMoveInterval(kMoveIntervalMs);
    _mouse.SetKmsEnabled(true);
    _Log(0, L"CKMSManager::Connect", __LINE__,
         L"[MorvaneKelda Connection] KMS Success -> MouseHandler Enable\n");
    result = 1;
  } else {
    SetState(&_stateDisconnected);
    _Log(0, L"CKMSManager::Connect", __LINE__, L"[MorvaneKelda Connection] KMS Fail (result = %d)",
         int(wait));
  }
  return result;
}

int CKMSManager::Disconnect() {
  const wchar_t* const self = L"CKMSManager::Disconnect";
  _Log(0, self, __LINE__, L"[%ls] ############### STOP KMS ###############", self);
  _Log(0, self, __LINE__, L"%ls KMSManager Disconnect called", kKms);
  int result = 0;
  {
    std::lock_guard<std::mutex> hold(_deviceLock);
    _device = nullptr;
  }
  if (_receiveHandler) {
    _receiveHandler->SetRunning(false);
    _receiveHandler->SetAsksDuplicates(false);
  }
  if (_sendHandler) _sendHandler->SetRunning(false);

  _link.setEventListener(nullptr);
  _link.setLogListener(nullptr);
  _Log(0, self, __LINE__, L"%ls API Event/Log Listener Removed", kKms);
  _keyboard.RemoveObserver();
  _mouse.RemoveObserver();
  _Log(0, self, __LINE__, L"%ls Handler Observer Removed", kKms);
  _keyboard.UnHook();
  _mouse.UnHook();
  _Log(0, self, __LINE__, L"%ls KeyboardHandler UnHooked", kKms);

  IState* state = _currentState;
  const int type = state ? state->GetType() : ST_DISCONNECTED;
  if (type == ST_DISCONNECTED) {
    _Log(0, self, __LINE__, L"%ls KMS is already disconnected", kKms);
    ReleaseHooks();
    _connectResult = 0;
    _Log(0, self, __LINE__, L"[%ls] ############### STOP KMS Complete ###############", self);
    return 0;
  }
  if (type == ST_CONNECTED || type == ST_ACTIVE) {
    const wchar_t* name = type == ST_CONNECTED ? L"ST_CONNECTED" : L"ST_ACTIVE";
    _Log(0, self, __LINE__, L"%ls KMS will be disconnected (%ls)", kKms, name);
    state->Disconnect();
    _Log(0, self, __LINE__, L"%ls KMS was disconnected", kKms);
    ReleaseHooks();
    result = type == ST_CONNECTED ? 1 : 0;
  }
  _connectResult = 0;
  SetState(&_stateDisconnected);
  if (SDeviceConnectionEventObserver* observer = ConnectionObserver()) observer->SetKmsDisconnectedEvent();
  _Log(0, self, __LINE__, L"%ls KMS State was changed to disconnect", kKms);
  _Log(0, self, __LINE__, L"[%ls] ############### STOP KMS Complete ###############", self);
  return result;
}

// --- the hooks -----------------------------------------------------------------------------

void CKMSManager::RunHooks() {
  _Log(0, L"CKMSManager::RunHooks", __LINE__, L"%ls", kKms);
  _Log(0, L"CKMSManager::RunHooks", __LINE__, L"%ls[%ls]", kKms, L"CKMSManager::SendIsHooking");
  if (SDeviceConnectionEventObserver* observer = ConnectionObserver()) observer->SetPreKmsRunHookEvent();
  _isHooked = 1;
  _isKmsHookRequested = 1;
  _keyboard.RunHook();
  _mouse.RunHook();
  if (!_mouse.IsMouseMoveThreadRunning()) _mouse.StartMouseMoveThread();
  PostGuiEvent(Record::KMS_HOOKS_STARTED);
}

void CKMSManager::ReleaseHooks() {
  _Log(0, L"CKMSManager::ReleaseHooks", __LINE__, L"%ls", kKms);
  if (_isHooked) {
    _Log(0, L"CKMSManager::ReleaseHooks", __LINE__, L"%ls[%ls]", kKms, L"CKMSManager::SendIsHooking");
    _keyboard.UnHook();
    _mouse.UnHook();
    _mouse.StopMouseMoveThread();
    _isHooked = 0;
  }
  _Log(0, L"CKMSManager::ReleaseHooks", __LINE__, L"%ls HOOK is released", kKms);
}

void CKMSManager::StopHooks() {
  _isKmsHookRequested = 0;
  ReleaseHooks();
  PostGuiEvent(Record::KMS_HOOKS_STOPPED);
}

// --- the link's connection callbacks (notify thread) ---------------------------------------

void CKMSManager::SendConnectRequests() {
  MorvaneKelda::MsgTerminalInfo terminal(KIND_REQ);
  using Item = MorvaneKelda::MsgTerminalInfo;
  terminal.requestedItems = {Item::ITEM_IMEI, Item::ITEM_IMSI, Item::ITEM_MODEL_NAME, Item::ITEM_MOUSE_SPEED,
                             Item::ITEM_DISPLAY};
  SendEncodedMessage(_link, false, ++_requestId,
                     [&](char* buffer, int* length) { return terminal.Encode(buffer, length); });
  MorvaneKelda::MsgFeatureList features;
  features.featureNames = {CString(L"KMS_FT_SUPPORTED")};
  SendEncodedMessage(_link, false, ++_requestId,
                     [&](char* buffer, int* length) { return features.Encode(buffer, length); });
}

void CKMSManager::onConnected(int, CString) {
  _Log(0, L"CKMSManager::onConnected", __LINE__,
       L"[MorvaneKelda Connection] ========== KMS socket is connected ==========");
  SendConnectRequests();
  _connectResult = 1;
  if (SDeviceConnectionEventObserver* observer = ConnectionObserver())
    observer->SetKmsChannelConnectedEvent();
  win::SetEvent(_connectEvent);
  _deviceLogic.KMSChannelConnected();
  PostGuiEvent(Record::KMS_CONNECTED);
}

void CKMSManager::onConnectFailed(int, CString) {
  _Log(0, L"CKMSManager::onConnectFailed", __LINE__, L"%ls%ls", LocalTimeStamp().GetString(), kKms);
  _connectResult = 0;
  win::SetEvent(_connectEvent);
}

void CKMSManager::onDisconnected(int, CString) {
  const wchar_t* const self = L"CKMSManager::onDisconnected";
  _Log(0, self, __LINE__, L"%ls%ls", LocalTimeStamp().GetString(),
       L"[MorvaneKelda KMS] DuettoFrameWork(Socket) -> Disconnected Event(Cable Disconnected)");
  _Log(0, self, __LINE__, L"%ls KMS will be disconnected by Device", kKms);
  if (GetCurrentStateType() == ST_ACTIVE) _mouse.SetCursorToPc();
  _connectResult = 0;
  win::SetEvent(_connectEvent);
  _deviceLogic.DisconnectAllThreadStart(1);
}

void CKMSManager::onConnectionInterrupted(int, CString) { CancelFileTransmission(); }

void CKMSManager::onDisconnectCompletedFromPC(int, CString) {
  _Log(0, L"CKMSManager::onDisconnectCompletedFromPC", __LINE__, L"%ls KMS disconnecting is comepleted",
       kKms);
  SUtil::_isKMSDisconnecting = 0;
}

void CKMSManager::onReceiveDisplayResolution(int, int width, int height) {
  _Log(0, L"CKMSManager::onReceiveDisplayResolution", __LINE__, L"%lsDisplayResolution : %d x %d\n", kKms,
       width, height);
  GetKmsPhoneResolution().Store(height, width);
  SetDisplayInfo(width, height, 2);
}

void CKMSManager::onReceiveDeviceName(CString name) {
  _Log(0, L"CKMSManager::onReceiveDeviceName", __LINE__, L"%lsDevice Name : %ls\n", kKms, name.GetString());
}

void CKMSManager::onReceiveClipBoard(char* text, int length) {
  const CString wide = FromUtf8(text);
  _Log(0, L"CKMSManager::onReceiveClipBoard", __LINE__,
       L"[%ls](+) data = %ls, strlen(data) = %d, wcslen(data) = %d, length = %d",
       L"CKMSManager::onReceiveClipBoard", wide.GetString(), text ? int(std::strlen(text)) : 0,
       wide.GetLength(), length);
}

void CKMSManager::onError(int code, char* text) {
  const wchar_t* const self = L"CKMSManager::onError";
  CString line;
  line.Format(L"[%ls](+) errorCode = %d, msg = %ls", self, code, FromUtf8(text).GetString());
  _Log(0, self, __LINE__, L"%ls%ls", LocalTimeStamp().GetString(), line.GetString());
  static const struct {
    int code;
    const wchar_t* name;
  } kNames[] = {
      {-1999, L"ERROR_SOCKET_ALREADY_CREATED"},
      {-1998, L"ERROR_CANNOT_BIND_SOCKET"},
      {-1997, L"ERROR_CANNOT_LISTEN_SOCKET"},
      {-1996, L"ERROR_CANNOT_ACCEPT_CLIENT_SOCKET"},
      {-1995, L"ERROR_CANNOT_CONNECT_TO_SERVER"},
      {-1994, L"ERROR_RECV_FAILED"},
      {-1993, L"ERROR_SOCKET_CLOSED"},
      {-1992, L"ERROR_SOCKET_ALREADY_DISCONNECTED"},
      {-1991, L"ERROR_SOCKET_CANT_OPEN"},
      {-1990, L"ERROR_SOCKET_CANT_SET_OPT"},
  };
  for (const auto& entry : kNames)
    if (entry.code == code) _Log(0, self, __LINE__, L"%ls", entry.name);
  if (code == -1992) return;
  if (code == -1995) {
    _connectResult = 0;
    win::SetEvent(_connectEvent);
  }
  CString deviceId;
  bool wifi = false, haveDevice = false;
  {
    std::lock_guard<std::mutex> hold(_deviceLock);
    if (_device) {
      haveDevice = true;
      deviceId = _device->GetDeviceId();
      ConnectionInfo& connection = _device->GetConnectionInfo();
      wifi = connection._connectionType == ConnectionInfo::TYPE_WIFI && connection._isConnected != 0;
    }
  }
  if (haveDevice) {
    if (wifi)
      _Log(0, self, __LINE__, L"[MorvaneKelda Connection] KMS has encountered an error while using Wifi.");
    else
      _deviceLogic.OnCableDisconnected(deviceId);
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::onPrintLog(CString line) {
  _Log(0, L"CKMSManager::onPrintLog", __LINE__, L"[MorvaneKelda NativeFramework] %ls", line.GetString());
}

// --- the link's file callbacks (notify thread) ---------------------------------------------

std::unique_ptr<SKMSGUIDelegateInvokeArgument> CKMSManager::FileRecord(int delegateType) {
  return std::make_unique<Record>(Record::FILE_TRANSFER_CATEGORY, delegateType);
}

void CKMSManager::onSendFileTransmissionPrepare() {
  _Log(0, L"CKMSManager::onSendFileTransmissionPrepare", __LINE__, L"[%ls](+)",
       L"CKMSManager::onSendFileTransmissionPrepare");
  auto record = FileRecord(1);
  if (_sendHandler) record->strText3 = _sendHandler->GetRootFolder();
  Post(std::move(record));
  _Log(0, L"CKMSManager::onSendFileTransmissionPrepare", __LINE__, L"[%ls](-)",
       L"CKMSManager::onSendFileTransmissionPrepare");
}

void CKMSManager::onSendFileTransmissionStart(CString name, int64_t size) {
  if (_sendHandler) _sendHandler->SetRunning(true);
  PulseTransferStart();
  auto record = FileRecord(2);
  // The bare name: what follows the last separator of either kind.
  const int slash = std::max(name.ReverseFind(L'\\'), name.ReverseFind(L'/'));
  record->strText3 = slash < 0 ? name : name.Mid(slash + 1);
  record->strText1 = std::move(name);
  record->nSize = uint64_t(size);
  if (_sendHandler) {
    record->nTotalCount = int(_sendHandler->GetFileCount());
    record->nIndex = _sendHandler->GetCurrentIndex();
    record->nTotalSize = _sendHandler->GetTotalSize();
  }
  Post(std::move(record));
}

void CKMSManager::onSendFileTransmissionStatus(CString name, int64_t sent) {
  if (_sendHandler) {
    _sendHandler->SetTransferredSize(name, uint64_t(sent));
    _sendHandler->SetRunning(true);
  }
  auto record = FileRecord(3);
  record->strText1 = std::move(name);
  record->nTransferred = uint64_t(sent);
  Post(std::move(record));
}

void CKMSManager::onSendFileTransmissionSuccess(CString name, int64_t size) {
  const wchar_t* const self = L"CKMSManager::onSendFileTransmissionSuccess";
  const int count = _sendHandler ? int(_sendHandler->GetFileCount()) : 0;
  const int index = _sendHandler ? _sendHandler->GetCurrentIndex() : 0;
  _Log(0, self, __LINE__, L"[%ls](+) index : %d, total : %d", self, index, count);
  if (_sendHandler) {
    _sendHandler->SetTransferredSize(name, uint64_t(size));
    _sendHandler->SetRunning(false);
  }
  auto progress = FileRecord(3);
  progress->strText1 = name;
  progress->nTransferred = uint64_t(size);
  Post(std::move(progress));
  auto done = FileRecord(4);
  done->strText1 = name;
  done->nSize = uint64_t(size);
  done->nTotalCount = count;
  done->nIndex = index;
  Post(std::move(done));
  if (!_sendHandler) return;
  _sendHandler->SetCompleted(1);
  // The window's two calls from this thread: both only post (a message, a progress step). The
  // last file has no next one: its success is not a failed send.
  if (index + 1 < count && !_sendHandler->SendNextFile()) {
    _Log(0, self, __LINE__, L"[%ls] File transfer failed!!", self);
    _isSending = 0;
    if (IKMSGUIDeleagte* gui = _guiDelegate) gui->KMS_TransferStopped(true);
  }
  _Log(0, self, __LINE__, L"[%ls] Total File = %d, Current File = %d", self, count, index + 1);
  if (count == index + 1) {
    _Log(0, self, __LINE__, L"[%ls] File Transfer Completed", self);
    _isSending = 0;
    if (_sendHandler->GetErrorCode() == kSomeFilesCorrupted) {
      _Log(0, self, __LINE__, L"[%ls] Found Some Corrupted Files", self);
      if (IKMSGUIDeleagte* gui = _guiDelegate) gui->KMS_PostCommand3();
    }
  }
}

void CKMSManager::onSendFileTransmissionCanceled(CString name, int reason) {
  if (_sendHandler) _sendHandler->SetRunning(false);
  _window.PostCommand(kUploadCancelledCommand);
  auto record = FileRecord(6);
  record->strText1 = std::move(name);
  record->nCode = reason;
  Post(std::move(record));
  _isSending = 0;
}

void CKMSManager::onSendingFileTransmissionFailed(CString name, int code) {
  CancelFileTransmission();
  auto record = FileRecord(5);
  record->strText1 = std::move(name);
  record->nCode = code;
  record->bSendCancelled = _sendHandler && _sendHandler->IsCancelled();
  Post(std::move(record));
  _isOfficeShare = 0;
  _isSending = 0;
}

void CKMSManager::onReceiveFileTransmissionPrepare() {
  auto record = FileRecord(7);
  if (_receiveHandler) record->strText3 = _receiveHandler->GetTargetFolder();
  Post(std::move(record));
}

void CKMSManager::onReceiveFileTransmissionStart(CString name, CString numberedName, int64_t size) {
  if (_receiveHandler) _receiveHandler->SetRunning(true);
  PulseTransferStart();
  if (_receiveHandler && _receiveHandler->IsOfficeDrop()) return;
  auto record = FileRecord(8);
  record->strText1 = std::move(name);
  record->strText2 = std::move(numberedName);
  record->nSize = uint64_t(size);
  if (_receiveHandler) {
    record->strText3 = _receiveHandler->GetTargetFolder();
    record->nTotalCount = int(_receiveHandler->GetFileCount());
    record->nIndex = _receiveHandler->GetCurrentIndex();
    record->nTotalSize = _receiveHandler->GetTotalSize();
  }
  Post(std::move(record));
}

void CKMSManager::onReceiveFileTransmissionStatus(CString name, CString numberedName, int64_t received) {
  if (_receiveHandler) {
    _receiveHandler->SetTransferredSize(name, uint64_t(received));
    _receiveHandler->SetRunning(true);
  }
  auto record = FileRecord(9);
  record->strText1 = std::move(name);
  record->strText2 = std::move(numberedName);
  record->nTransferred = uint64_t(received);
  Post(std::move(record));
}

void CKMSManager::onReceiveFileTransmissionSuccess(CString name, CString numberedName, int64_t size) {
  const wchar_t* const self = L"CKMSManager::onReceiveFileTransmissionSuccess";
  _Log(0 | LOG_PRIVATE, self, __LINE__, L"[%ls](+) fileName = %ls / modifiedName = %ls / length = %I64u",
       self, name.GetString(), numberedName.GetString(), uint64_t(size));
  int count = 0, index = 0;
  if (_receiveHandler) {
    _receiveHandler->SetTransferredSize(name, uint64_t(size));
    _receiveHandler->SetRunning(false);
    count = int(_receiveHandler->GetFileCount());
    index = _receiveHandler->GetCurrentIndex();
  }
  auto record = FileRecord(10);
  record->strText1 = name;
  record->strText2 = numberedName;
  record->nSize = uint64_t(size);
  record->nTotalCount = count;
  record->nIndex = index;
  Post(std::move(record));
  if (_isOfficeShare) {
    const CString stored = numberedName.IsEmpty() ? name : numberedName;
    _deviceLogic.SetHandoverDocumentPath(EnvironVar::GetDefaultFileDownloadPath() + L"/" + stored);
    _deviceLogic.OpenHandoverDocument();
  }
  if (_receiveHandler) {
    if (index == count - 1) Post(FileRecord(11));
    if (_receiveHandler->IsOfficeDrop())
      if (IInsertItemDelegate* insert = _receiveHandler->GetInsertItemDelegate())
        insert->InsertPictureByType(_receiveHandler->GetCurrentPath(), _receiveHandler->GetOfficeType());
    _receiveHandler->SetCompleted(1);
    _receiveHandler->StartTransferNextFile();
  }
  _isOfficeShare = 0;
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::onReceiveFileTransmissionCanceled(CString name, CString numberedName) {
  if (_receiveHandler) _receiveHandler->SetRunning(false);
  auto record = FileRecord(13);
  record->strText1 = std::move(name);
  record->strText2 = std::move(numberedName);
  Post(std::move(record));
  _isOfficeShare = 0;
}

void CKMSManager::onReceivingFileTransmissionFailed() {
  if (_receiveHandler) _receiveHandler->SetRunning(false);
  auto record = FileRecord(12);
  record->bReceiveCancelled = _receiveHandler && _receiveHandler->IsCancelled();
  Post(std::move(record));
  _isOfficeShare = 0;
}

void CKMSManager::onReceiveFileTransmissionData(CString, char*, int, int64_t) {}

void CKMSManager::OnDropFilesInPhone(std::vector<CString> files, std::vector<CString> names,
                                     std::vector<CString> bases, std::vector<CString> folders,
                                     int errorCode) {
  const wchar_t* const self = L"CKMSManager::OnDropFilesInPhone";
  _Log(0, self, __LINE__, L"[%ls](+) arrFiles.GetCount() returns %d.", self, int(files.size()));
  if (files.empty() && folders.empty()) {
    _Log(0, self, __LINE__, L"[%ls](-)", self);
    return;
  }
  if (IsFileTransferRunning()) {
    _Log(0, self, __LINE__, L"[%ls] IsFileTransferRunning() returns TRUE.", self);
    _Log(0, self, __LINE__, L"[%ls](-)", self);
    return;
  }
  if (_sendHandler) {
    _sendHandler->ClearData();
    _sendHandler->SetListSize(int(files.size()));
    _sendHandler->SetEmptyFolderListSize(int(folders.size()));
    // The scanner gives as many names and bases as files; a shorter list is not read past.
    const size_t count = std::min({files.size(), names.size(), bases.size()});
    for (size_t i = 0; i < count; ++i) _sendHandler->AddFile(int(i), files[i], names[i], bases[i]);
    for (size_t j = 0; j < folders.size(); ++j) _sendHandler->AddEmptyFolder(int(j), folders[j]);
    _sendHandler->InitFileTransferRequest(errorCode);
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::OnLongFileName() { PostGuiEvent(Record::KMS_LONG_FILE_NAME); }

void CKMSManager::onFileTransferBusy() { PostGuiEvent(Record::KMS_FILE_TRANSFER_BUSY); }


void CKMSManager::onShowPopupDuplicateFile(int count, int number, CString name) {
  auto record = FileRecord(34);
  record->nTotalCount = count;
  record->nCount = number;
  record->strText1 = std::move(name);
  Post(std::move(record));
}

void CKMSManager::onCancelFile(bool flag) {
  auto record = FileRecord(35);
  record->nFlag = flag ? 1 : 0;
  Post(std::move(record));
}

bool CKMSManager::queryFileReceiveOption() {
  return _receiveHandler ? _receiveHandler->GetReceiveOption() : true;
}

// --- display ---------------------------------------------------------------------------------

void CKMSManager::SetDisplayInfo(int width, int height, int orientation) {
  const int flag = orientation == 1 ? 1 : 0;
  const int before = _phoneInfo._orientation;
  SetDisplayInfoEx(flag, width, height);
  if (flag != before) _mouse.SetCenterMouse();
}

void CKMSManager::SetDisplayInfoEx(int flag, int width, int height) {
  _phoneInfo._side = SwitchSideType(_switchSideType.load());
  _phoneInfo._orientation = flag;
  _phoneInfo.SetPhoneSize(width, height);
  _Log(0, L"CKMSManager::SetDisplayInfoEx", __LINE__,
       L"[MorvaneKelda Connection] updated DisplayInfo, width = %d, height = %d \n", width, height);
}

void CKMSManager::SetMouseSpeed(double speed) {
  if (speed > 10) speed = (speed + 50) / 100;
  if (speed > 0) _mouse.SetMouseSpeed(speed);
}

// --- transfers -------------------------------------------------------------------------------

bool CKMSManager::IsFileTransferRunning() {
  const wchar_t* const self = L"CKMSManager::IsFileTransferRunning";
  _Log(0, self, __LINE__, L"[%ls]", self);
  if (_isSending) return true;
  if (_sendHandler && _sendHandler->IsRunning()) {
    _Log(0, self, __LINE__, L"[%ls] FileSendHandler > IsRunning TRUE", self);
    return true;
  }
  if (_receiveHandler && _receiveHandler->IsRunning()) {
    _Log(0, self, __LINE__, L"[%ls] FileReceiveHandler > IsRunning TRUE", self);
    return true;
  }
  return false;
}

bool CKMSManager::WaitTransferStart() {
  std::unique_lock<std::mutex> hold(_transferStartLock);
  const uint64_t before = _transferStarts;
  return _transferStart.wait_for(hold, std::chrono::milliseconds(_times.transferStartWaitMs),
                                 [&] { return _transferStarts != before; });
}

void CKMSManager::PulseTransferStart() {
  {
    std::lock_guard<std::mutex> hold(_transferStartLock);
    ++_transferStarts;
  }
  _transferStart.notify_all();
}

CString CKMSManager::DeviceId() {
  std::lock_guard<std::mutex> hold(_deviceLock);
  return _device ? _device->GetDeviceId() : CString();
}

void CKMSManager::ClipboardFileCopyDownloadStart(const CString& folder) {
  _Log(0, L"CKMSManager::ClipboardFileCopyDownloadStart", __LINE__, L"[%ls]",
       L"CKMSManager::ClipboardFileCopyDownloadStart");
  if (!_receiveHandler) return;
  _receiveHandler->SetTargetFolder(folder);
  if (SUtil::IsSupportKmsFt()) _receiveHandler->SetTagetFolderPath();
  _receiveHandler->StartTransferFile();
}

int CKMSManager::GetFileSendTotalCount() {
  _Log(0, L"CKMSManager::GetFileSendTotalCount", __LINE__, L"[%ls]", L"CKMSManager::GetFileSendTotalCount");
  return _sendHandler ? int(_sendHandler->GetFileCount()) : 0;
}

int CKMSManager::GetHaveLongFileNameCount() {
  return _sendHandler ? _sendHandler->GetLongFileNameCount() : 0;
}

void CKMSManager::ClearFileSendCount() {
  if (_sendHandler) _sendHandler->ClearData();
}

void CKMSManager::SetHaveLongFileNameCount(int) {
  // The scanner's process-wide result is the one copied.
  const int count = SKMSFileTransferLogic::LastScan().longNameCount;
  _Log(0, L"CKMSManager::SetHaveLongFileNameCount", __LINE__, L"[%ls] > %d",
       L"CKMSManager::SetHaveLongFileNameCount", count);
  if (_sendHandler) _sendHandler->SetLongNameFileCount(count);
}

void CKMSManager::SetRelativePathSupport() {
  const wchar_t* const self = L"CKMSManager::SetRelativePathSupport";
  ApkVersion have{};
  {
    std::lock_guard<std::mutex> hold(_deviceLock);
    if (_device && _device->GetDeviceInfo()) have = _device->GetDeviceInfo()->_apkVersion;
  }
  const bool supported = SUtil::IsSupportedApkVersion(have, ApkVersion{2, 4, 0, 5}) != 0;
  _Log(0, self, __LINE__,
       supported ? L"Relative file path is supported."
                 : L"Android version does not support relative file path.");
  if (_sendHandler) _sendHandler->SetRelativePathSupport(supported);
}

void CKMSManager::CancelFileTransmission() {
  const wchar_t* const self = L"CKMSManager::CancelFileTransmission";
  _Log(0, self, __LINE__, L"%ls", kKms);
  if (!_sendHandler) {
    _Log(0, self, __LINE__, L"%ls FileSendHandler is NULL", kKms);
  } else {
    if (!_sendHandler->IsRunning()) WaitTransferStart();
    if (_sendHandler->IsRunning()) {
      _Log(0, self, __LINE__, L"%ls FileSendHandler is Running", kKms);
      _sendHandler->CancelAll();
      _sendHandler->SetRunning(false);
      _sendHandler->ClearData();
    } else {
      _Log(0, self, __LINE__, L"%ls FileSendHandler is Not Running", kKms);
    }
  }
  if (!_receiveHandler) {
    _Log(0, self, __LINE__, L"%ls FileReceiveHandler is NULL", kKms);
  } else {
    if (!_receiveHandler->IsRunning()) WaitTransferStart();
    if (_receiveHandler->IsRunning()) {
      _Log(0, self, __LINE__, L"%ls FileReceiveHandler is Running", kKms);
      _receiveHandler->CancelAll();
      _receiveHandler->SetRunning(false);
    } else {
      _Log(0, self, __LINE__, L"%ls FileReceiveHandler is Not Running", kKms);
    }
  }
  _isSending = 0;
}

// --- the UI thread ---------------------------------------------------------------------------

void CKMSManager::PostGuiEvent(int delegateType) {
  Post(std::make_unique<Record>(Record::KMS_GUI_DELEGATE_CATEGORY, delegateType));
}

void CKMSManager::Post(std::unique_ptr<SKMSGUIDelegateInvokeArgument> record) {
  record->target = this;
  if (SDispatcher* dispatcher = SDispatcher::GetInstance()) dispatcher->PostInvoke(std::move(record), this);
}

void CKMSManager::Dispatcher_Invoked(SInvokeArgument* argument) {
  const wchar_t* const self = L"CKMSManager::Dispatcher_Invoked";
  _Log(0, self, __LINE__, L"[%ls] ---> arg: %d ", self, argument ? argument->category : 0);
  auto* record = dynamic_cast<Record*>(argument);
  if (record && record->category == Record::KMS_GUI_DELEGATE_CATEGORY) {
    _Log(0, self, __LINE__, L"[%ls](+) Category: KMS_GUI_DELEGATE_CATEGORY / delegateType = %d", self,
         record->delegateType);
    IKMSGUIDeleagte* gui = _guiDelegate;
    switch (record->delegateType) {
      case Record::KMS_DISPLAY_CHANGED:
        if (gui) gui->KMS_DisplayChanged(record->nFlag);
        break;
      case Record::KMS_CONNECTED:
        if (gui) gui->KMS_Connected();
        _mouse.SetPaused(false);
        break;
      case Record::KMS_PHONE_ACTIVED:
        if (gui) gui->KMS_PhoneActived(record->nValue);
        break;
      case Record::KMS_PC_ACTIVED:
        if (gui) gui->KMS_PcActived(record->nValue);
        break;
      case Record::KMS_INIT_FILE_TRANSFER_REQ:
        if (_receiveHandler)
          _receiveHandler->InitFileTransferResponse(record->nRequestId, IsFileTransferRunning());
        break;
      case Record::KMS_INIT_FILE_TRANSFER_RESP:
        OnInitFileTransferResponse(*record);
        break;
      case Record::KMS_DROP_MANY_FILE:
        if (gui) gui->KMS_PostCommand1();
        break;
      case Record::KMS_LONG_FILE_NAME:
        if (gui) gui->KMS_PostCommand2();
        break;
      case Record::KMS_FILE_TRANSFER_BUSY:
        if (gui) gui->KMS_PostCommand5();
        break;
      case Record::KMS_OFFICE_STATE_CHANGED:
        if (gui) gui->KMS_OfficeStateChanged(CString(), record->nOfficeState);
        break;
      case Record::KMS_HOOKS_STARTED:
        if (gui) gui->KMS_HooksStarted();
        break;
      case Record::KMS_HOOKS_STOPPED:
        if (gui) gui->KMS_HooksStopped();
        break;
      default:
        break;
    }
  } else if (record && record->category == Record::FILE_TRANSFER_CATEGORY) {
    DispatchFileTransfer(record);
  } else {
    _Log(0, self, __LINE__, L"[%ls](+) Category = %d (Unknown)", self, argument ? argument->category : 0);
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
  _Log(0, self, __LINE__, L"Dispatcher_Invoked <---");
}

void CKMSManager::DispatchFileTransfer(Record* r) {
  const wchar_t* const self = L"CKMSManager::Dispatcher_Invoked";
  const CString phone = _deviceLogic.GetPhoneName();
  _Log(0, self, __LINE__, L"[%ls](+) Category: FILE_TRANSFER_CATEGORY / delegateType = %d", self,
       r->delegateType);
  IKMSGUIDeleagte* gui = _guiDelegate;
  static const wchar_t* const kNames[] = {nullptr,
                                          L"KMS_UPLOAD_PREPARE",
                                          L"KMS_UPLOAD_STARTED",
                                          L"KMS_UPLOAD_PROGRESS_RECEIVED",
                                          L"KMS_UPLOAD_SUCCEEDED",
                                          L"KMS_UPLOAD_FAILED",
                                          L"KMS_UPLOAD_CANCELLED",
                                          L"KMS_DOWNLOAD_PREPARE",
                                          L"KMS_DOWNLOAD_STARTED",
                                          L"KMS_DOWNLOAD_PROGRESS_RECEIVED",
                                          L"KMS_DOWNLOAD_SUCCEEDED"};
  const int type = r->delegateType;
  if (type >= 1 && type <= 10) _Log(0, self, __LINE__, L"[%ls] > %ls", self, kNames[type]);
  // The notice of a finished receive is not the window's: it comes also while the window is closed.
  if (type == 11) {
    _Log(0, self, __LINE__, L"[%ls] > KMS_DOWNLOAD_SUCCEEDED", self);
    if (_receiveHandler)
      _window.ShowFileTransferCompletePopup(int(_receiveHandler->GetFileCount()),
                                            _receiveHandler->GetTargetFolder());
    return;
  }
  if (!gui) return;
  switch (type) {
    case 1:
      gui->KMS_UploadPrepare(r->strText3, phone);
      break;
    case 2:
      gui->KMS_UploadStarted(r->strText1, r->strText3, r->nSize, r->nTotalCount, r->nTotalSize, r->nIndex,
                             phone);
      break;
    case 3:
      gui->KMS_UploadProgressReceived(r->strText1, r->nTransferred);
      break;
    case 4:
      gui->KMS_UploadSucceeded(r->strText1, r->nSize, phone, r->nTotalCount, r->nIndex);
      break;
    case 5:
      gui->KMS_UploadFailed(r->strText1, r->nCode, r->bSendCancelled);
      break;
    case 6:
      gui->KMS_UploadCancelled(r->strText1, r->nCode != -1);
      break;
    case 7:
      gui->KMS_DownloadPrepare(r->strText3, phone);
      break;
    case 8:
      gui->KMS_DownloadStarted(r->strText1, r->strText2, r->strText3, r->nSize, r->nTotalCount, r->nTotalSize,
                               r->nIndex, phone);
      break;
    case 9:
      gui->KMS_DownloadProgressReceived(r->strText1, r->strText2, r->nTransferred);
      break;
    case 10:
      gui->KMS_DownloadSucceeded(r->strText1, r->strText2, r->nSize, r->nIndex, r->nTotalCount);
      break;
    case 12:
      _Log(0, self, __LINE__, L"[%ls] > KMS_DOWNLOAD_FAILED", self);
      gui->KMS_DownloadFailed(r->bReceiveCancelled);
      break;
    case 13:
      gui->KMS_DownloadCancelled(r->strText1, r->strText2);
      break;
    case 34:
      _Log(0, self, __LINE__, L"[%ls] > KMS_DUPLICATE_FILE_COUNT", self);
      gui->KMS_DuplicateFileCount(r->nTotalCount, r->nCount);
      break;
    case 35:
      gui->KMS_TransferStopped(r->nFlag != 0);
      break;
    default:
      break;
  }
}

void CKMSManager::StartSending() {
  const wchar_t* const self = L"CKMSManager::OnInitFileTransferResponse";
  _Log(0, self, __LINE__, L"[%ls] KMS_INIT_FILE_TRANSFER_RESP - Result TRUE", self);
  if (_isSending) {
    _Log(0, self, __LINE__, L"[%ls] Another Transfer Going on, skipping transfer", self);
    return;
  }
  _Log(0, self, __LINE__, L"[%ls] Starting File Transfer", self);
  _isSending = 1;
  _sendHandler->SetSource(DeviceId());
  _sendHandler->SetCompleted(1);
  _window.ClearPhoneScreenInputPaused();
  SetRelativePathSupport();
  if (!_sendHandler->SendFirstFile()) {
    _Log(0, self, __LINE__, L"[%ls] File transfer failed!!", self);
    _isSending = 0;
    if (IKMSGUIDeleagte* gui = _guiDelegate) gui->KMS_TransferStopped(true);
  }
}

void CKMSManager::OnInitFileTransferResponse(const Record& r) {
  const wchar_t* const self = L"CKMSManager::OnInitFileTransferResponse";
  if (r.bResult == 1 && _sendHandler) {
    switch (_sendHandler->GetErrorCode()) {
      case kAllFilesCorrupted:
        _Log(0, self, __LINE__, L"[%ls] Found All Corrupted Files", self);
        CancelFileTransmission();
        if (IKMSGUIDeleagte* gui = _guiDelegate) gui->KMS_PostCommand4();
        return;
      case kTooManyFiles:
        _Log(0, self, __LINE__, L"[%ls] Found more than 1000 files", self);
        CancelFileTransmission();
        OnDropManyFile();
        return;
      default:
        StartSending();
        return;
    }
  }
  _Log(0, self, __LINE__, L"[%ls] KMS_INIT_FILE_TRANSFER_RESP - Result FALSE", self);
  const CString* message = nullptr;
  static const CString kNoSpace(L"PC_KELDA_BODY_THERE_ISNOT_ENOUGH_SPACE_ON_YOUR_PHONE");
  static const CString kWrong(L"PC_KELDA_BODY_SOMETHING_WENT_WRONG");
  if (r.nCode == kPhoneLacksSpace) {
    message = &kNoSpace;
  } else if (r.nCode == kPhoneBusy) {
    if (_isSending || _window.IsPssFileTransferBusy()) {
      _Log(0, self, __LINE__, L"KMS_INIT_FILE_TRANSFER_RESP Code : %d, Message %ls", r.nCode,
           r.strReason.GetString());
      _Log(0, self, __LINE__, L"[%ls] Another Transfer Going on, skipping transfer", self);
      onFileTransferBusy();
      return;
    }
    message = &kWrong;
  } else {
    return;
  }
  _Log(0, self, __LINE__, L"KMS_INIT_FILE_TRANSFER_RESP Code : %d, Message %ls", r.nCode,
       r.strReason.GetString());
  _Log(0, self, __LINE__, L"[%ls]", L"STaskController::KMSFileTransfer_GetTotalTransferedFileCount");
  const bool plural = GetFileSendTotalCount() >= 2;
  const CString title = AfxGetStrRes(plural ? L"PC_KELDA_BODY_COULDNOT_TRANSFER_SOME_ITEMS"
                                            : L"PC_KELDA_BODY_COULDNOT_TRANSFER_SOME_ITEM");
  _window.ShowCommonPopup(title, AfxGetStrRes(message->GetString()), _popupOption);
}
