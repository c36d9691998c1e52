#include "app/features/SNotificationController.h"

#include <memory>
#include <utility>

#include "app/features/FeatureHost.h"
#include "app/features/SNotificationLogic.h"
#include "app/features/SRemoteSharedItemController.h"
#include "corvex/Log.h"
#include "lindra/Lindra.h"

SNotificationController::SNotificationController() {
  constexpr const wchar_t* kFunction = L"SNotificationController::SNotificationController";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
}

bool SNotificationController::IsBlockedNotification() {
  constexpr const wchar_t* kFunction = L"SNotificationController::IsBlockedNotification";
  const CString packageName = SNotificationLogicHelper::kOwnPackage;
  _Log(1, kFunction, __LINE__, L"[%s] package name = %s", kFunction, packageName.GetString());
  features::IFeatureHost* host = features::GetFeatureHost();
  SNotificationLogic* logic = host ? host->GetNotificationLogic() : nullptr;
  return logic && logic->CheckIsBlockNotification(packageName, kFileTransferTag) == 1;
}

void SNotificationController::ShowFileTransferCompletePopup(const CString& fileName, const CString& folderPath) {
  constexpr const wchar_t* kFunction = L"SNotificationController::ShowFileTransferCompletePopup";
  _Log(1, kFunction, __LINE__, L"[%s] > %s", kFunction, folderPath.GetString());
  if (IsBlockedNotification()) return;
  features::IFeatureHost* host = features::GetFeatureHost();
  SRemoteSharedItemController* controller = host ? host->GetRemoteSharedItemController() : nullptr;
  if (!controller) return;

  auto item = std::make_unique<SRSharedItem>();
  item->typeCode = kFileTransferTypeCode;
  item->packageName = kFileTransferPackage;
  item->appId = kFileTransferPackage;
  item->label = AfxGetStrRes(L"QIR_FEATURE_FILE_TRANSFER");
  item->title = AfxGetStrResFormat(L"QIR_FILE_TRANSFER_FILE_RECEIVED", 1, fileName.GetString());
  item->text = AfxGetStrResFormat(L"QIR_FILE_TRANSFER_FILE_SAVED_IN", 1, folderPath.GetString());
  item->tag = kFileTransferTag;
  item->savedFolder = folderPath;
  item->itemId = SRemoteSharedItemController::MakeItemId();
  const int itemId = item->itemId;
  if (!controller->addRSharedItem(std::move(item))) return;
  if (features::IRemoteShareItemEvents* events = host->GetRemoteShareItemEventObserver())
    events->SetShowPopupRemoteNotification(itemId);
}

void SNotificationController::ClearAllNotificationItems() {
  constexpr const wchar_t* kFunction = L"SNotificationController::ClearAllNotificationItems";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  features::IFeatureHost* host = features::GetFeatureHost();
  if (SNotificationLogic* logic = host ? host->GetNotificationLogic() : nullptr) logic->GetItemList().ClearItems();
}
