// The keyboard-and-mouse manager's side of the two input hooks: what they report (the input
// moved to the phone or back, a drag left the phone, a hook failed) and what they ask (the
// phone's side, Ctrl+V, the hot keys), and the keyboard hook of a phone-screen copy.
#include "app/kms/CKMSManager.h"

#include <memory>

#include "app/kms/SKMSFileTransferLogic.h"
#include "app/link/SKmsEventObserver.h"
#include "app/link/SObserverPool.h"
#include "app/link/SPssEventObserver.h"
#include "corvex/Log.h"

namespace {

constexpr const wchar_t* kKms = L"[MorvaneKelda KMS]";

}  // namespace

// --- IInputObserver ------------------------------------------------------------------------

void CKMSManager::OnMessage(CString text) {
  _Log(0, L"CKMSManager::OnMessage", __LINE__, L"[%ls] msg = %ls", L"CKMSManager::OnMessage",
       text.GetString());
}

void CKMSManager::OnActivePhone() {
  SetState(GetState(ST_ACTIVE));
  SendKeyboardState();
  _deviceLogic.SendMainRequest_ClipboardData();
  _deviceLogic.SetClipboardUpdated(false);
  auto record = std::make_unique<Record>(Record::KMS_GUI_DELEGATE_CATEGORY, Record::KMS_PHONE_ACTIVED);
  record->nValue = int(_phoneInfo._side.load());
  Post(std::move(record));
  _Log(0, L"CKMSManager::OnActivePhone", __LINE__, L"[MorvaneKelda Connection] Phone is actived\n");
}

void CKMSManager::OnActivePC() {
  const wchar_t* const self = L"CKMSManager::OnActivePC";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  SetState(GetState(ST_CONNECTED));
  auto record = std::make_unique<Record>(Record::KMS_GUI_DELEGATE_CATEGORY, Record::KMS_PC_ACTIVED);
  record->nValue = int(_phoneInfo._side.load());
  Post(std::move(record));
  _Log(0, self, __LINE__, L"[%ls] [MorvaneKelda Connection] PC has been activated.", self);
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::OnDragToPc() {
  _Log(0, L"CKMSManager::OnDragToPc", __LINE__, L"[%ls]", L"CKMSManager::OnDragToPc");
  SendDragPullTriggerEvent(L"DRAG_PULL");
}

void CKMSManager::OnMouseDownInPc(bool) {}

void CKMSManager::OnError(int code) {
  _Log(0, L"CKMSManager::OnError", __LINE__, L"%ls OnError in InputHandler. error code : %d", kKms, code);
  _connectResult = 0;
  win::SetEvent(_connectEvent);
}

void CKMSManager::OnDropManyFile() { PostGuiEvent(Record::KMS_DROP_MANY_FILE); }

// --- IKMSCallbackInterface -----------------------------------------------------------------

void CKMSManager::ChangeSwitchSideType(int side) {
  _switchSideType = side;
  if (side != int(_phoneInfo._side.load())) {
    const RECT rect = _phoneInfo._phoneRect.load();
    // SetDisplayInfoEx takes the side from _switchSideType.
    SetDisplayInfoEx(_phoneInfo._orientation, rect.right - rect.left, rect.bottom - rect.top);
  }
  _Log(0, L"CKMSManager::ChangeSwitchSideType", __LINE__,
       L"[MorvaneKelda Connection] ChangeSwitchSideType Changed\n");
}

void CKMSManager::ClipboardFileCopyUploadEvent_PasteEvent() {
  const wchar_t* const self = L"CKMSManager::ClipboardFileCopyUploadEvent_PasteEvent";
  _Log(0, self, __LINE__, L"[%ls]", self);
  if (IsPSSFileTransferHooking) {
    _Log(0, self, __LINE__, L"[%ls] > IsPSSFileTransferHooking - PSS Mode, File Copy : Phone to PC", self);
    _deviceLogic.IDCFileTransfer_SetForegroundDirPath();
    PSSFileCopyDownload_StopKeyboardHooking();
    return;
  }
  if (IsKMSFileTransferHooking) {
    _Log(0, self, __LINE__, L"[%ls] > IsKMSFileTransferHooking - KMS Mode, File Copy : Phone to PC", self);
    _fileTransferLogic->ClipboardFileCopyDownload_StartDetectTargetPath();
    IsKMSFileTransferHooking = 0;
    return;
  }
  _Log(0, self, __LINE__, L"[%ls] > KMS Mode, File Copy : PC to Phone", self);
  if (!_isHooked || !_mouse.IsLastClickInPhone()) return;
  if (_fileTransferLogic->IsScanningDropFiles()) return;
  if (IsFileTransferRunning() || !SKMSFileTransferLogic::CheckValidationClipboardFileData()) return;
  onSendFileTransmissionPrepare();
  _fileTransferLogic->SetClipboardFiles();
}

void CKMSManager::SetToggleKMS() {
  _Log(0, L"CKMSManager::SetToggleKMS", __LINE__, L"[%ls]", L"CKMSManager::SetToggleKMS");
  if (SObserverPool* pool = SObserverPool::GetInstance())
    if (SKmsEventObserver* kms = pool->GetKmsEventObserver())
      kms->PostEvent(std::make_unique<SEventInvokeArgument>(SKmsEventObserver::TOGGLE_KMS));
}

void CKMSManager::SetTogglePSS() {
  _Log(0, L"CKMSManager::SetTogglePSS", __LINE__, L"[%ls]", L"CKMSManager::SetTogglePSS");
  if (SObserverPool* pool = SObserverPool::GetInstance())
    if (SPssEventObserver* pss = pool->GetPssEventObserver()) pss->SetTogglePSSEvent();
}

// --- the keyboard hook of a phone-screen copy ---------------------------------------------

void CKMSManager::PSSFileCopyDownload_RunKeyboardHooking() {
  _Log(0, L"CKMSManager::PSSFileCopyDownload_RunKeyboardHooking", __LINE__, L"[%ls]",
       L"CKMSManager::PSSFileCopyDownload_RunKeyboardHooking");
  if (_isKmsHookRequested || _isPssCopyHooking) return;
  _keyboard.RunHook();
  IsPSSFileTransferHooking = 1;
  _isPssCopyHooking = 1;
}

void CKMSManager::PSSFileCopyDownload_StopKeyboardHooking() {
  _Log(0, L"CKMSManager::PSSFileCopyDownload_StopKeyboardHooking", __LINE__, L"[%ls]",
       L"CKMSManager::PSSFileCopyDownload_StopKeyboardHooking");
  if (_isKmsHookRequested || !_isPssCopyHooking || !IsPSSFileTransferHooking) return;
  _keyboard.UnHook();
  IsPSSFileTransferHooking = 0;
  _isPssCopyHooking = 0;
}
