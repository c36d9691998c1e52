#include "app/features/SRemoteSharedItemController.h"

#include "corvex/Log.h"

namespace {
void LogEntry(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s]", function); }
}  // namespace

SRemoteSharedItemController::SRemoteSharedItemController(SRSharedItemListCtrl& list,
                                                         features::IRemoteShareItemEvents& events)
    : _list(list), _events(events) {}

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
