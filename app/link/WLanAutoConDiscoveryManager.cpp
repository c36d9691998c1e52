#include "app/link/WLanAutoConDiscoveryManager.h"

#include "app/link/WLanController.h"
#include "corvex/Log.h"

namespace {
// A stop that runs already, in any manager of the process, is not started again.
std::atomic<bool> g_disconnecting{false};
}  // namespace

WLanAutoConDiscoveryManager::WLanAutoConDiscoveryManager(WLanController* controller, DWORD answerWaitMs)
    : _controller(controller), _answerWaitMs(answerWaitMs) {
  _answerEvent = win::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

WLanAutoConDiscoveryManager::~WLanAutoConDiscoveryManager() {
  if (_ownedOperator) {
    // The controller's threads report to the operator: they end, or stop reporting, first.
    if (_controller)
      _controller->SetEventDelegate(nullptr);
    else
      WLanController::Finalize();
    _operator = nullptr;
    _ownedOperator.reset();
  }
  // Closed last: an answer still arriving through the operator sets it.
  win::CloseHandle(_answerEvent);
}

WLanController& WLanAutoConDiscoveryManager::Controller() {
  return _controller ? *_controller : *WLanController::GetInstance();
}

void WLanAutoConDiscoveryManager::SetOperatorState(int state) {
  if (WLanAutoConOperater* op = _operator) {
    op->SetState(state);
    _operatorState = state;
  }
}

void WLanAutoConDiscoveryManager::StartDiscovery() {
  static const wchar_t kFn[] = L"WLanAutoConDiscoveryManager::StartDiscovery";
  _state = 1;
  _nodeResponse = NODE_RESPONSE_NONE;
  {
    std::lock_guard<std::mutex> hold(_operatorLock);
    // One operator for the manager's life: the controller may still be reporting to it.
    if (!_ownedOperator) {
      _ownedOperator = std::make_unique<WLanAutoConOperater>(this, _controller);
      _operator = _ownedOperator.get();
    }
    Controller().SetEventDelegate(_ownedOperator.get());
  }
  _operator.load()->StartDiscovery();
  SetOperatorState(WLanAutoConOperater::WLAN_START);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void WLanAutoConDiscoveryManager::RemoveAllNodeList() {
  static const wchar_t kFn[] = L"WLanAutoConDiscoveryManager::RemoveAllNodeList";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  if (IDeviceDiscoveryListener* listener = _listener) listener->RemoveAllDevices();
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void WLanAutoConDiscoveryManager::StopDiscovery() {
  static const wchar_t kFn[] = L"WLanAutoConDiscoveryManager::StopDiscovery";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  RemoveAllNodeList();
  StopDiscoveryImplement();
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void WLanAutoConDiscoveryManager::StopDiscoveryImplement() {
  static const wchar_t kFn[] = L"WLanAutoConDiscoveryManager::StopDiscoveryImplement";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  if (g_disconnecting.exchange(true)) {
    _Log(1, kFn, __LINE__, L"WLan is disconnecting already");
    return;
  }
  if (_state == 1) {
    SetOperatorState(WLanAutoConOperater::WLAN_STOP);
    RemoveAllNodeList();
    _state = 0;
    _nodeResponse = NODE_RESPONSE_NONE;
  }
  g_disconnecting = false;
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void WLanAutoConDiscoveryManager::WACLibJoinChannel() {
  static const wchar_t kFn[] = L"WLanAutoConDiscoveryManager::WACLibJoinChannel";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  SetOperatorState(WLanAutoConOperater::WLAN_JOIN);
}

void WLanAutoConDiscoveryManager::WACLibLeaveChannel() {
  static const wchar_t kFn[] = L"WLanAutoConDiscoveryManager::WACLibLeaveChannel";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  RemoveAllNodeList();
  SetOperatorState(WLanAutoConOperater::WLAN_STOP);
}

void WLanAutoConDiscoveryManager::AddPort(std::unique_ptr<_devInfo> node) {
  static const wchar_t kFn[] = L"WLanAutoConDiscoveryManager::AddPort";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  {
    std::lock_guard<std::mutex> hold(_nodeLock);
    _acceptedNode = std::move(node);
  }
  _Log(1, kFn, __LINE__, L"[%s] =================== We got the response OK. ====================", kFn);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void WLanAutoConDiscoveryManager::SetNodeResponse(int response) {
  static const wchar_t kFn[] = L"WLanAutoConDiscoveryManager::SetNodeResponse";
  _Log(1, kFn, __LINE__, L"[%s] nodeRsp = %d", kFn, response);
  _nodeResponse = response;
  win::SetEvent(_answerEvent);
}

bool WLanAutoConDiscoveryManager::HasDeviceUnderCheck() {
  std::lock_guard<std::mutex> hold(_nodeLock);
  return _pendingNode != nullptr;
}

void WLanAutoConDiscoveryManager::SetDeviceUnderCheck(std::unique_ptr<_devInfo> node) {
  std::lock_guard<std::mutex> hold(_nodeLock);
  _pendingNode = std::move(node);
}

std::unique_ptr<_devInfo> WLanAutoConDiscoveryManager::TakeDeviceUnderCheck() {
  std::lock_guard<std::mutex> hold(_nodeLock);
  return std::move(_pendingNode);
}

std::unique_ptr<_devInfo> WLanAutoConDiscoveryManager::GetConnectedNode() const {
  std::lock_guard<std::mutex> hold(_nodeLock);
  return _acceptedNode ? std::make_unique<_devInfo>(*_acceptedNode) : nullptr;
}

CString WLanAutoConDiscoveryManager::GetConnectingId() const {
  std::lock_guard<std::mutex> hold(_nodeLock);
  return _connectingId;
}

int WLanAutoConDiscoveryManager::ConnectToDevice(const _devInfo& node) {
  static const wchar_t kFn[] = L"WLanAutoConDiscoveryManager::ConnectToDevice";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  int result = CONNECT_FAIL;
  if (WLanAutoConOperater* op = _operator) {
    _nodeResponse = NODE_RESPONSE_NONE;
    {
      std::lock_guard<std::mutex> hold(_nodeLock);
      _acceptedNode.reset();
      _connectingId = node.deviceId;
    }
    win::ResetEvent(_answerEvent);
    // After a refusal nothing is sent, and the wait runs to its end.
    op->SendRequestforAccept(node);
    const DWORD waited = win::WaitForSingleObjectEx(_answerEvent, _answerWaitMs, TRUE);
    bool accepted;
    {
      std::lock_guard<std::mutex> hold(_nodeLock);
      _connectingId.Empty();
      accepted = _acceptedNode != nullptr;
    }
    if (waited == win::WAIT_OBJECT_0) {
      if (_nodeResponse == NODE_RESPONSE_ACCEPTED && accepted) result = CONNECT_SUCCESS;
    } else if (waited == win::WAIT_TIMEOUT) {
      result = CONNECT_TIMEOUT;
    } else {
      _Log(1, kFn, __LINE__, L"[%s] WaitForSingleObjectEx() returns 0x%08X.", kFn, unsigned(waited));
    }
  }
  _Log(1, kFn, __LINE__, L"[%s](-) returns %s.", kFn,
       result == CONNECT_SUCCESS ? L"CONNECT_SUCCESS" : L"CONNECT_FAIL");
  return result;
}

void WLanAutoConDiscoveryManager::ClearHandshakeDevice() { WLanController::GetInstance()->ClearPendingDevice(); }
