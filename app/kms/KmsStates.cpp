#include "app/kms/KmsStates.h"

#include <utility>

const wchar_t* GetStateTypeName(int type) {
  switch (type) {
    case ST_DISCONNECTED:
      return L"ST_DISCONNECTED";
    case ST_CONNECTING:
      return L"ST_CONNECTING";
    case ST_CONNECTED:
      return L"ST_CONNECTED";
    case ST_ACTIVE:
      return L"ST_ACTIVE";
    case ST_PSS_RUNNING:
      return L"ST_PSS_RUNNING";
    default:
      return L"NOT_DEFINED";
  }
}

void KmsStateWorker::Start(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(_lock);
  if (_thread.joinable()) _thread.join();
  _thread = std::thread(std::move(work));
}

void KmsStateWorker::Join() {
  std::lock_guard<std::mutex> hold(_lock);
  if (_thread.joinable()) _thread.join();
}

namespace {

// The disconnect worker of a linked state: the link's disconnect and, when it succeeded while
// the link is still up, ST_DISCONNECTED.
void DisconnectOnWorker(IKmsLink& link, std::atomic<IStateController*>& controller) {
  if (link.disconnect() != 0) return;
  IStateController* states = controller;
  if (!states) return;
  IState* disconnected = states->GetState(ST_DISCONNECTED);
  if (!states->SetStateIf(ST_CONNECTED, disconnected)) states->SetStateIf(ST_ACTIVE, disconnected);
}

}  // namespace

int StateDisconnected::Connect(CString deviceIp, int mode, CString pcIp, int secured) {
  (void)mode;  // the link has one mode
  _worker.Start([this, deviceIp = std::move(deviceIp), pcIp = std::move(pcIp), secured] {
    if (_link.connect(deviceIp, pcIp, secured) != 0) return;
    IStateController* states = _controller;
    if (states) states->SetStateIf(ST_DISCONNECTED, states->GetState(ST_CONNECTING));
  });
  return KMS_STATE_DONE;
}

int StateConnecting::Disconnect() {
  return _link.disconnect() != 0 ? KMS_STATE_DISCONNECT_FAILED : KMS_STATE_DONE;
}

int StateConnected::Activate() {
  IStateController* states = _controller;
  if (!states) return KMS_STATE_NO_CONTROLLER;
  if (_link.changeWorkingDevice(true) != 0) return KMS_STATE_SWITCH_REFUSED;
  states->SetState(states->GetState(ST_ACTIVE));
  return KMS_STATE_DONE;
}

int StateConnected::Disconnect() {
  _worker.Start([this] { DisconnectOnWorker(_link, _controller); });
  return KMS_STATE_DONE;
}

int StateActive::Disconnect() {
  _worker.Start([this] { DisconnectOnWorker(_link, _controller); });
  return KMS_STATE_DONE;
}
