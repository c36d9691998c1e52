// The keyboard-and-mouse manager's side of the link's common requests and responses: what it
// does with each message of the phone and the messages it sends itself.

#include <cstring>
#include <string>
#include <vector>

#include "app/kms/CKMSManager.h"
#include "app/kms/FileReceiveHandler.h"
#include "app/kms/FileSendHandler.h"
#include "app/link/DeviceInfo.h"
#include "app/link/SObserverPool.h"
#include "app/link/SRemoteShareItemEventObserver.h"
#include "app/link/VexaDevice.h"
#include "app/messages/FileTransfer.h"
#include "app/messages/MsgDesktopModeState.h"
#include "app/messages/MsgFileUrlList.h"
#include "app/messages/MsgMouseIconData.h"
#include "app/messages/Notification.h"
#include "app/messages/ServiceInformation.h"
#include "app/messages/ServiceMessageHandler.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "platform/win/Input.h"
#include "platform/win/WinUser.h"

namespace {

using namespace MorvaneKelda;
using Record = SKMSGUIDelegateInvokeArgument;

constexpr const wchar_t* kKms = L"[MorvaneKelda KMS]";

// The phone's message ids that the manager reads.
enum KmsMessageId : int {
  kInitFileTransfer = 1,
  kTerminalInfo = 2,
  kMouseSpeed = 3,
  kDisplayChanged = 4,
  kFeatureList = 5,
  kDragStart = 8,
  kDragReady = 9,
  kClipboardFileCopyStart = 10,
  kDefaultDownloadStart = 11,
  kOfficeState = 27,
  kOfficeShareStart = 29,
  kOfficeShareInfo = 30,
  kMouseCursorChange = 33,
  kFileShare = 34,
  kStartStreaming = 35,
  kResumeUibc = 36,
};

constexpr ApkVersion kEncryptedUrls{2, 0, 0, 2};
constexpr ApkVersion kDesktopModeStates{1, 1, 0, 20};

// The cursor resource of the phone's pointer kind; the arrow for any other kind.
int CursorResourceOf(int kind) {
  static const struct {
    int kind, resource;
  } kCursors[] = {{1001, 343}, {1002, 348}, {1003, 349}, {1006, 342}, {1007, 345}, {1008, 352}, {1009, 356},
                  {1010, 338}, {1011, 344}, {1012, 351}, {1013, 339}, {1014, 350}, {1015, 355}, {1016, 354},
                  {1017, 353}, {1018, 357}, {1019, 358}, {1020, 346}, {1021, 347}};
  for (const auto& c : kCursors)
    if (c.kind == kind) return c.resource;
  return 340;
}

// The PC's host name as a DNS host-name query into 16 characters gives it: empty when it does
// not fit.
CString PcDnsHostName() {
  std::wstring host(SUtil::GetHostName().GetString());
  host = host.substr(0, host.find(L'.'));
  if (host.empty() || host.size() >= 16) return CString();
  return CString(host.c_str());
}

// The received bytes with a terminating 0.
std::vector<char> Terminated(const char* data, int length) {
  std::vector<char> copy(size_t(length > 0 ? length : 0) + 1, '\0');
  if (data && length > 0) std::memcpy(copy.data(), data, size_t(length));
  return copy;
}

CString Text(const std::vector<char>& bytes, size_t limit = std::string::npos) {
  return CString(
      win::Utf8ToWide(std::string(bytes.data(), std::min(std::strlen(bytes.data()), limit))).c_str());
}

CString LocalHourMinute() {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  CString text;
  text.Format(L"%02d:%02d", now.wHour, now.wMinute);
  return text;
}

}  // namespace

// --- receiving -------------------------------------------------------------------------------

void CKMSManager::onReceiveCommonRequest(int requestId, char* data, int length) {
  const wchar_t* const self = L"CKMSManager::onReceiveCommonRequest";
  const std::vector<char> bytes = Terminated(data, length);
  const std::unique_ptr<ServiceMessage> message =
      ServiceMessageHandler().Decode(bytes.data(), int(bytes.size()));
  if (!message) {
    _Log(LOG_PRIVATE, self, __LINE__, L"[%ls](-) ServiceMessage is null (%ls)", self,
         Text(bytes).GetString());
    return;
  }
  // The texts carry the phone's file names and addresses: private lines.
  _Log(LOG_PRIVATE, self, __LINE__, L"[%ls](+) reqid = %d, msg = %ls, lenth = %d", self, requestId,
       Text(bytes, message->id == kFileShare ? 100 : std::string::npos).GetString(), length);
  switch (message->id) {
    case kInitFileTransfer:
      ProceedCommonRequestInitFileTransfer(*message, requestId);
      break;
    case kMouseSpeed:
      ProceedCommonRequestMouseSpeed(*message);
      break;
    case kDisplayChanged:
      ProceedCommonRequestDisplayChanged(*message);
      break;
    case kDragStart:
      ProceedCommonRequestDragStart(*message, requestId);
      break;
    case kDragReady:
      ProceedCommonRequestDragReady();
      break;
    case kClipboardFileCopyStart:
      ProceedCommonRequestClipboardFileCopyDownloadStart(*message, requestId);
      break;
    case kDefaultDownloadStart:
      ProceedCommonRequestDefaultDownloadStart(*message, requestId);
      break;
    case kOfficeState:
      ProceedCommonRequestOfficeStateNotification(*message);
      break;
    case kOfficeShareStart:
      ProceedCommonRequestOfficeShareStart();
      break;
    case kOfficeShareInfo:
      ProceedCommonRequestOfficeShareInfo(*message);
      break;
    case kMouseCursorChange:
      ProceedCommonRequestChangeMouseIcon(*message);
      break;
    case kFileShare:
      ProceedCommonRequestUpdateFileUrl(*message);
      break;
    case kStartStreaming:
      ProceedCommonRequestUpdateDesktopMode(*message);
      break;
    case kResumeUibc:
      ProceedCommonRequestResumeUibc();
      break;
    default:
      break;
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::onReceiveCommonResponse(int requestId, char* data, int length) {
  const wchar_t* const self = L"CKMSManager::onReceiveCommonResponse";
  _Log(0, self, __LINE__, L"[%ls]", self);
  const std::vector<char> bytes = Terminated(data, length);
  const std::unique_ptr<ServiceMessage> message =
      ServiceMessageHandler().Decode(bytes.data(), int(bytes.size()));
  if (!message) {
    _Log(LOG_PRIVATE, self, __LINE__, L"[%ls](-) !!!!!!!!!!ServiceMessage is null (%ls)", self,
         Text(bytes).GetString());
    return;
  }
  _Log(LOG_PRIVATE, self, __LINE__, L"[%ls](+) reqid = %d, msg = %ls, lenth = %d", self, requestId,
       Text(bytes, message->id == kInitFileTransfer ? 144 : std::string::npos).GetString(), length);
  switch (message->id) {
    case kInitFileTransfer:
      ProceedCommonResponseInitFileTransfer(*message);
      break;
    case kTerminalInfo:
      ProceedCommonResponseTerminalInfo(*message);
      break;
    case kFeatureList:
      ProceedCommonResponseFeatureList(*message);
      break;
    default:
      break;
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

// --- the phone's requests --------------------------------------------------------------------

ApkVersion CKMSManager::PhoneAppVersion() {
  std::lock_guard<std::mutex> hold(_deviceLock);
  return _device && _device->GetDeviceInfo() ? _device->GetDeviceInfo()->_apkVersion : ApkVersion{};
}

void CKMSManager::ProceedCommonRequestInitFileTransfer(const ServiceMessage& message, int requestId) {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestInitFileTransfer";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  const auto* offer = dynamic_cast<const MsgInitFileTransfer*>(&message);
  if (offer && _receiveHandler) {
    _receiveHandler->ClearData();
    for (const FileInfo& file : offer->files) _receiveHandler->AddFile(file.name, uint64_t(file.size));
    _receiveHandler->SetSource(DeviceId());
    auto record =
        std::make_unique<Record>(Record::KMS_GUI_DELEGATE_CATEGORY, Record::KMS_INIT_FILE_TRANSFER_REQ);
    record->nRequestId = requestId;
    Post(std::move(record));
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::ProceedCommonRequestMouseSpeed(const ServiceMessage& message) {
  _Log(0, L"CKMSManager::ProceedCommonRequestMouseSpeed", __LINE__, L"[%ls](+)",
       L"CKMSManager::ProceedCommonRequestMouseSpeed");
  if (const auto* speed = dynamic_cast<const MsgMouseSpeed*>(&message)) SetMouseSpeed(speed->settingNum);
  _Log(0, L"CKMSManager::ProceedCommonRequestMouseSpeed", __LINE__, L"[%ls](-)",
       L"CKMSManager::ProceedCommonRequestMouseSpeed");
}

void CKMSManager::ProceedCommonRequestDisplayChanged(const ServiceMessage& message) {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestDisplayChanged";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  if (const auto* changed = dynamic_cast<const MsgDisplayChanged*>(&message)) {
    const DisplayInfo& display = changed->display;
    SetDisplayInfo(display.width, display.height, display.orientation);
    auto record = std::make_unique<Record>(Record::KMS_GUI_DELEGATE_CATEGORY, Record::KMS_DISPLAY_CHANGED);
    record->nFlag = display.orientation == 2 ? 1 : 0;
    Post(std::move(record));
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::PrepareReceive() {
  if (_dragOutHandler) {
    _dragOutHandler->ClearData();
    _dragOutHandler->SetSource(DeviceId());
    _dragOutHandler->SetPcName(PcDnsHostName());
  }
  if (_receiveHandler) _receiveHandler->ClearData();
}

void CKMSManager::AddReceivedFiles(const MsgFileListNotification& message, int requestId) {
  if (!_receiveHandler) return;
  for (const FileInfo& file : message.files) _receiveHandler->AddFile(file.name, uint64_t(file.size));
  _Log(0, L"CKMSManager::AddReceivedFiles", __LINE__, L"%ls File-Transfer", kKms);
  _receiveHandler->SetTransferId(requestId);
}

void CKMSManager::ProceedCommonRequestDragReady() {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestDragReady";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  _isDragPrepared = 1;
  PrepareReceive();
  if (_receiveHandler) _receiveHandler->SetTargetFolder(CString());
  if (!_isOfficeShare) _mouse.SetDragReady(true);
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::ProceedCommonRequestDragStart(const ServiceMessage& message, int requestId) {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestDragStart";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  const auto* list = dynamic_cast<const MsgFileListNotification*>(&message);
  if (!_isDragPrepared) ProceedCommonRequestDragReady();
  _isDragPrepared = 0;
  if (!list || !_receiveHandler) {
    _Log(0, self, __LINE__, L"[%ls](-)", self);
    return;
  }
  if (_receiveHandler->IsDragCancelled()) {
    _receiveHandler->SetDragCancelled(false);
    _Log(0, self, __LINE__, L"[%ls] Skip DragStart Message", self);
    return;
  }
  AddReceivedFiles(*list, requestId);
  _receiveHandler->SetDragListReady(true);
  // The drop may have come before the list: then its folder is already there.
  if (!_receiveHandler->GetTargetFolder().IsEmpty()) {
    _receiveHandler->SetTagetFolderPath();
    _receiveHandler->StartTransferFile();
  }
  if (_isOfficeShare == 1) {
    _receiveHandler->SetTargetFolder(EnvironVar::GetDefaultFileDownloadPath() + L"/");
    if (SUtil::IsSupportKmsFt()) _receiveHandler->SetTagetFolderPath();
    _receiveHandler->StartTransferFile();
    _Log(0, self, __LINE__, L"[%ls] Call OfficeDownload at KMSManager!!", self);
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::ProceedCommonRequestClipboardFileCopyDownloadStart(const ServiceMessage& message,
                                                                     int requestId) {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestClipboardFileCopyDownloadStart";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  PrepareReceive();
  if (const auto* list = dynamic_cast<const MsgFileListNotification*>(&message))
    AddReceivedFiles(*list, requestId);
  // The receive starts with the user's paste on the PC.
  IsKMSFileTransferHooking = 1;
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::ProceedCommonRequestDefaultDownloadStart(const ServiceMessage& message, int requestId) {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestDefaultDownloadStart";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  PrepareReceive();
  const auto* list = dynamic_cast<const MsgFileListNotification*>(&message);
  if (list && _receiveHandler) {
    AddReceivedFiles(*list, requestId);
    const CString folder = EnvironVar::GetDefaultFileDownloadPath() + L"/";
    _receiveHandler->SetTargetFolder(folder);
    _Log(LOG_PRIVATE, self, __LINE__, L"[%ls] Default Path : %ls", self, folder.GetString());
    _receiveHandler->SetTagetFolderPath();
    _receiveHandler->StartTransferFile();
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::ProceedCommonRequestOfficeStateNotification(const ServiceMessage& message) {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestOfficeStateNotification";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  const auto* state = dynamic_cast<const MsgOfficeStateNotification*>(&message);
  if (!state) return;
  const bool active = state->isActiveOffice == 1;
  if (IKmsTaskHandover* handover = _deviceLogic.GetTaskHandover()) handover->SetOfficeActive(active);
  SObserverPool* pool = SObserverPool::GetInstance();
  SRemoteShareItemEventObserver* items = pool ? pool->GetRemoteShareItemEventObserver() : nullptr;
  if (active) {
    KmsOfficeTaskItem item;
    item.text = state->activeFileName;
    item.time = LocalHourMinute();
    _Log(0, self, __LINE__, L"[%ls] ItemID : %d", L"SRemoteSharedItemController::addRSharedItem", item.id);
    if (_deviceLogic.AddOfficeTaskItem(item) && items) items->SetNewRemoteNotiItemAddedEvent(item.id);
  } else if (_deviceLogic.RemoveTaskItemsOfPackage(KmsOfficeTaskItem::kPackage) && items) {
    items->SetRemoveNotification(KmsOfficeTaskItem::kPackage, CString());
  }
  auto record = std::make_unique<Record>(Record::KMS_GUI_DELEGATE_CATEGORY, Record::KMS_OFFICE_STATE_CHANGED);
  record->nOfficeState = state->isActiveOffice;
  record->strText1 = state->activeFileName;
  Post(std::move(record));
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::ProceedCommonRequestOfficeShareStart() {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestOfficeShareStart";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  IKmsTaskHandover* handover = _deviceLogic.GetTaskHandover();
  if (handover && handover->IsOfficeDocumentActive()) {
    SendOfficeShrInfo(handover->GetPageNumber());
    const CString path = handover->GetOfficeDocumentFullPath();
    _Log(LOG_PRIVATE, self, __LINE__, L"[%ls] FileName = [%ls]", self, path.GetString());
    int slash = path.ReverseFind(L'\\');
    if (slash < 0) slash = path.ReverseFind(L'/');
    const CString name = slash < 0 ? path : path.Mid(slash + 1);
    _Log(LOG_PRIVATE, self, __LINE__, L"[%ls] FileName = [%ls]", self, name.GetString());
    OnDropFilesInPhone({path}, {name}, {CString()}, {}, 0);
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::ProceedCommonRequestOfficeShareInfo(const ServiceMessage& message) {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestOfficeShareInfo";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  if (const auto* info = dynamic_cast<const MsgOfficeShareInfo*>(&message)) {
    if (info->pageNum != -1)
      if (IKmsTaskHandover* handover = _deviceLogic.GetTaskHandover()) handover->SetPageNumber(info->pageNum);
    _isOfficeShare = 1;
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::ProceedCommonRequestChangeMouseIcon(const ServiceMessage& message) {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestChangeMouseIcon";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  if (const auto* icon = dynamic_cast<const MsgMouseIconData*>(&message)) {
    _Log(0, self, __LINE__, L"Updating Mouse Icon with : %d, night mode status: %ls", icon->mouseCursorId,
         icon->isNightMode ? L"true" : L"false");
    if (_window.ApplyPhoneCursor(CursorResourceOf(icon->mouseCursorId))) {
      // The cursor where it is: the window system asks for the cursor again.
      POINT at{};
      if (win::GetCursorPos(&at)) win::SetCursorPos(at.x, at.y);
    }
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

bool CKMSManager::IsFileUrlsEncrypted() {
  const bool encrypted = SUtil::IsSupportedApkVersion(PhoneAppVersion(), kEncryptedUrls) != 0;
  _Log(0, L"CKMSManager::IsFileUrlsEncrypted", __LINE__,
       encrypted ? L"File URLs are encrypted from Android" : L"File URLs are not encrypted from Android");
  return encrypted;
}

void CKMSManager::ProceedCommonRequestUpdateFileUrl(const ServiceMessage& message) {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestUpdateFileUrl";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  const auto* urls = dynamic_cast<const MsgFileUrlList*>(&message);
  if (!urls) return;
  const CString list = IsFileUrlsEncrypted() ? SUtil::AESDecryptBase64(urls->urlInfo)
                                             : CString(win::Utf8ToWide(urls->urlInfo).c_str());
  _Log(0, self, __LINE__, L"Received URL length: %d", list.GetLength());
  if (_window.IsPssFileTransferBusy()) {
    _Log(0, self, __LINE__, L"[%ls] > IGNORE THIS MESSAGE", self);
    return;
  }
  if (!list.IsEmpty()) _window.OpenFileShareUrls(list);
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::ProceedCommonRequestUpdateDesktopMode(const ServiceMessage& message) {
  const wchar_t* const self = L"CKMSManager::ProceedCommonRequestUpdateDesktopMode";
  _Log(0, self, __LINE__, L"[%ls](+)", self);
  const auto* mode = dynamic_cast<const MsgDesktopModeState*>(&message);
  if (!mode) return;
  int state = mode->desktopModeState;
  _Log(0, self, __LINE__, L"Received Kelda State : %d", state);
  if (state == 1) {
    if (SUtil::IsSupportedApkVersion(PhoneAppVersion(), kDesktopModeStates)) {
      _Log(0, self, __LINE__,
           L"[MorvaneKelda Connection] Skipping RTSP close, will handle this when SCR_SHR_ENABLED -3,0 is "
           L"received");
      return;
    }
    state = 2;  // an older app means the end of the desktop mode
  }
  if (state == 2 && !_window.IsLoadingPanelVisible()) {
    _Log(0, self, __LINE__, L"[MorvaneKelda Connection] Closing Vesk Window");
    _window.CloseStreamToTray();
  } else if (state == 4 && _window.GetViewMode() == 0) {
    _Log(0, self, __LINE__, L"[MorvaneKelda Connection] It is ok to show stream now");
    _window.ShowStream();
  }
  _Log(0, self, __LINE__, L"[%ls](-)", self);
}

void CKMSManager::ProceedCommonRequestResumeUibc() {
  _Log(0, L"CKMSManager::ProceedCommonRequestResumeUibc", __LINE__, L"[%ls](+)",
       L"CKMSManager::ProceedCommonRequestResumeUibc");
  _window.ClearPhoneScreenInputPaused();
  _Log(0, L"CKMSManager::ProceedCommonRequestResumeUibc", __LINE__, L"[%ls](-)",
       L"CKMSManager::ProceedCommonRequestResumeUibc");
}

// --- the phone's responses -------------------------------------------------------------------

void CKMSManager::ProceedCommonResponseInitFileTransfer(const ServiceMessage& message) {
  const auto* answer = dynamic_cast<const MsgInitFileTransfer*>(&message);
  if (!answer) return;
  if (_sendHandler) {
    _sendHandler->SetFileInfoArray(answer->files);
    _sendHandler->SetErrorCode(answer->errorCodeFromPC);
  }
  auto record =
      std::make_unique<Record>(Record::KMS_GUI_DELEGATE_CATEGORY, Record::KMS_INIT_FILE_TRANSFER_RESP);
  record->bResult = answer->result ? 1 : 0;
  record->nCode = answer->code;
  record->strReason = answer->reason;
  Post(std::move(record));
}

void CKMSManager::ProceedCommonResponseTerminalInfo(const ServiceMessage& message) {
  const auto* info = dynamic_cast<const MsgTerminalInfo*>(&message);
  if (!info || !info->result) return;
  _phoneInfo.SetTerminalTexts(info->deviceName, info->imei, info->imsi);
  GetKmsPhoneResolution().Store(info->display.height, info->display.width);
  SetDisplayInfo(info->display.width, info->display.height, info->display.orientation);
  SetMouseSpeed(info->mouseSpeed);
}

void CKMSManager::ProceedCommonResponseFeatureList(const ServiceMessage& message) {
  const auto* features = dynamic_cast<const MsgFeatureList*>(&message);
  if (!features) return;
  const bool supported = features->HasFeature(L"KMS_FT_SUPPORTED");
  _deviceLogic.SetKmsFileTransferSupported(supported);
  SUtil::SetSupportKmsFt(supported);
}

// --- the manager's messages ------------------------------------------------------------------

bool CKMSManager::SendNotice(ServiceMessage& message, int requestId) {
  return SendEncodedMessage(_link, false, requestId,
                            [&](char* buffer, int* length) { return message.Encode(buffer, length); }) > 0;
}

void CKMSManager::SendActionCommonRequest(MsgActionEvent& message) {
  _Log(0, L"CKMSManager::SendActionCommonRequest", __LINE__,
       SendNotice(message, 0) ? L"%ls Action Message send succeeded." : L"%ls Action Message send failed.",
       kKms);
}

void CKMSManager::SendCall(CString number) {
  _Log(0, L"CKMSManager::SendCall", __LINE__, L"%ls[%ls]", kKms, L"CKMSManager::SendCall");
  MsgActionEvent message;
  message.actionType = MsgActionEvent::ACTION_CALL;
  message.SetPhoneNumber(number);
  SendActionCommonRequest(message);
}

void CKMSManager::SendSMSMessage(CString number, CString text) {
  _Log(0, L"CKMSManager::SendSMSMessage", __LINE__, L"%ls[%ls]", kKms, L"CKMSManager::SendSMSMessage");
  MsgActionEvent message;
  message.actionType = MsgActionEvent::ACTION_TEXT_MESSAGE;
  message.SetPhoneNumber(number);
  message.SetMessage(text);
  SendActionCommonRequest(message);
}

void CKMSManager::SendOfficeNotification(CString isActive) {
  const wchar_t* const self = L"CKMSManager::SendOfficeNotification";
  _Log(0, self, __LINE__, L"[%ls] isActive = (%ls) (+)", self, isActive.GetString());
  MsgOfficeStateNotification message;
  message.isActiveOffice = int(std::wcstol(isActive.GetString(), nullptr, 10));
  _Log(0, self, __LINE__,
       SendNotice(message, 0) ? L"%ls OfficeShareStart Message send succeeded."
                              : L"%ls OfficeShareStart Message send failed.",
       kKms);
  _Log(0, self, __LINE__, L"[%ls] isActive = (%ls) (-)", self, isActive.GetString());
}

void CKMSManager::SendOfficeShrRequest() {
  const wchar_t* const self = L"CKMSManager::SendOfficeShrRequest";
  _Log(0, self, __LINE__, L"[%ls] (+)", self);
  MsgOfficeShareRequest message;
  _Log(0, self, __LINE__,
       SendNotice(message, 0) ? L"%ls OfficeShareRequest Message send succeeded."
                              : L"%ls OfficeShareRequest Message send failed.",
       kKms);
  _Log(0, self, __LINE__, L"[%ls] (-)", self);
}

void CKMSManager::SendOfficeShrStart() {
  const wchar_t* const self = L"CKMSManager::SendOfficeShrStart";
  _Log(0, self, __LINE__, L"[%ls] (+)", self);
  MsgOfficeShareStart message;
  _Log(0, self, __LINE__,
       SendNotice(message, 0) ? L"%ls OfficeShareStart Message send succeeded."
                              : L"%ls OfficeShareStart Message send failed.",
       kKms);
  _Log(0, self, __LINE__, L"[%ls] (-)", self);
}

void CKMSManager::SendOfficeShrInfo(int page) {
  const wchar_t* const self = L"CKMSManager::SendOfficeShrInfo";
  _Log(0, self, __LINE__, L"[%ls] pageNum = (%d) (+)", self, page);
  if (page != -1) {
    MsgOfficeShareInfo message;
    message.pageNum = page;
    _Log(0, self, __LINE__,
         SendNotice(message, 0) ? L"%ls OfficeShareStart Message send succeeded."
                                : L"%ls OfficeShareStart Message send failed.",
         kKms);
  }
  _Log(0, self, __LINE__, L"[%ls] pageNum = (%d) (-)", self, page);
}

void CKMSManager::SendDragPullTriggerEvent(CString text) {
  const wchar_t* const self = L"CKMSManager::SendDragPullTriggerEvent";
  _Log(0, self, __LINE__, L"[%ls] (+)", self);
  if (_connectResult == 1) {
    MsgDragFileEvent message;
    message.event = text;
    _Log(0, self, __LINE__,
         SendNotice(message, 0) ? L"%ls MsgDragFileEvent Message send succeeded."
                                : L"%ls MsgDragFileEvent Message send failed.",
         kKms);
  }
  _Log(0, self, __LINE__, L"[%ls] (-)", self);
}

void CKMSManager::SendKeyboardState() {
  MsgKeyboardState message;
  message.capsLock = win::GetKeyState(win::VK_CAPITAL) & 1;
  message.numLock = win::GetKeyState(win::VK_NUMLOCK) & 1;
  message.scrollLock = win::GetKeyState(win::VK_SCROLL) & 1;
  _Log(0, L"CKMSManager::SendKeyboardState", __LINE__,
       SendNotice(message, ++_requestId) ? L"%ls MsgKeyboardState send succeeded."
                                         : L"%ls MsgKeyboardState send failed.",
       kKms);
}
