#include "app/features/SRemoteSharedItemController.h"

#include <cwchar>

#include "app/features/FeatureHost.h"
#include "app/features/SNotificationLogic.h"
#include "app/features/SNuskLogManager.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/sync/Clock.h"

namespace {
void LogEntry(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s]", function); }
}  // namespace

SRemoteSharedItemController::SRemoteSharedItemController(SRSharedItemListCtrl& list,
                                                         features::IRemoteShareItemEvents& events)
    : _list(list), _events(events) {
  LogEntry(L"SRemoteSharedItemController::SRemoteSharedItemController");
}

SRemoteSharedItemController::~SRemoteSharedItemController() {
  _list.ClearItems();
  _list.ClearFavorAppLists();
}

int SRemoteSharedItemController::addRSharedItem(std::unique_ptr<SRSharedItem> item) {
  constexpr const wchar_t* kFunction = L"SRemoteSharedItemController::addRSharedItem";
  _Log(1, kFunction, __LINE__, L"[%s] ItemID : %d", kFunction, item ? item->itemId : -1);
  return _list.addNewNotiItemNoDetail(std::move(item));
}

int SRemoteSharedItemController::RemoveRSharedItemsbyPackageName(const CString& packageName) {
  constexpr const wchar_t* kFunction = L"SRemoteSharedItemController::RemoveRSharedItemsbyPackageName";
  _Log(1, kFunction, __LINE__, L"[%s] package name = %s", kFunction, packageName.GetString());
  return _list.removeItemsbyPackageName(packageName);
}

int SRemoteSharedItemController::MakeItemId(int hour, int minute, int second, int millisecond) {
  wchar_t digits[48];
  std::swprintf(digits, sizeof digits / sizeof *digits, L"%u%u%u%u", unsigned(hour), unsigned(minute),
                unsigned(second), unsigned(millisecond));
  return int(std::wcstol(digits, nullptr, 10));
}

int SRemoteSharedItemController::MakeItemId() {
  SYSTEMTIME now;
  win::GetLocalTime(&now);
  return MakeItemId(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

void SRemoteSharedItemController::SetUserNotificationOnOff(int on) {
  LogEntry(L"SRemoteSharedItemController::SetUserNotificationOnOff");
  features::IFeatureHost* host = features::GetFeatureHost();
  if (on != EnvironVar::GetUserNotificationOn()) {
    if (SNuskLogManager* usage = host ? host->GetNuskLogManager() : nullptr)
      usage->SetStatusLogData(L"Vexa65", L"All", on ? 1000 : 0);
  }
  EnvironVar::SetUserNotificationOn(on);
  if (SNotificationLogic* logic = host ? host->GetNotificationLogic() : nullptr) logic->SetNotificationsOn(on);
}

int SRemoteSharedItemController::IsAllowVideoStreaming() {
  LogEntry(L"SRemoteSharedItemController::IsAllowVideoStreaming");
  return EnvironVar::GetPlayVideoOnPCEnable();
}

int SRemoteSharedItemController::addSelectedFavorAppItem(const SRFavorAppItem* item) {
  LogEntry(L"SRemoteSharedItemController::addSelectedFavorAppItem");
  if (!_list.addSelectedFavorAppItem(item)) return 0;
  _events.SetSelectedFavorAppAddedEvent(item->appId, item->packageName);
  return 1;
}

int SRemoteSharedItemController::removeSelectedFavorAppItem(const CString& appId,
                                                            const CString& packageName) {
  constexpr const wchar_t* kFunction = L"SRemoteSharedItemController::removeSelectedFavorAppItem";
  _Log(1, kFunction, __LINE__, L"[%s] package name = %s", kFunction, packageName.GetString());
  if (!_list.removeSelectedFavorAppItem(appId, packageName)) return 0;
  _events.SetSelectedFavorAppRemovedEvent(appId, packageName);
  return 1;
}

void SRemoteSharedItemController::removeFavorAppItem(const CString& appId, const CString& packageName) {
  constexpr const wchar_t* kFunction = L"SRemoteSharedItemController::removeFavorAppItem";
  _Log(1, kFunction, __LINE__, L"[%s] package name = %s", kFunction, packageName.GetString());
  removeSelectedFavorAppItem(appId, packageName);
  _list.removeFavorAppItem(appId);
}

std::vector<SRFavorAppItem> SRemoteSharedItemController::GetFavorItemList() const {
  return _list.GetFavorItemList();
}

std::vector<SRFavorAppItem> SRemoteSharedItemController::GetSeletedFavorItemList() const {
  return _list.GetSeletedFavorItemList();
}

std::unique_ptr<SRFavorAppItem> SRemoteSharedItemController::GetFavorAppItembyAppId(
    const CString& appId, const CString& packageName) const {
  return _list.GetFavorAppItembyAppId(appId, packageName);
}

void SRemoteSharedItemController::SetIsFavorAppDownloadComplete(int complete) {
  LogEntry(L"SRemoteSharedItemController::SetIsFavorAppDownloadComplete");
  _list.SetIsFavorAppDownloadComplete(complete);
}

void SRemoteSharedItemController::UpdateRegistryFavorAppList() {
  LogEntry(L"SRemoteSharedItemController::UpdateRegistryFavorAppList");
  _list.UpdateRegistryFavorAppList();
}
