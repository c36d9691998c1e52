#include "app/features/SRSharedItemListCtrl.h"

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"

void SRSharedItemListCtrl::SetDeviceKey(const CString& key) {
  std::lock_guard<std::mutex> hold(_lock);
  _deviceKey = key;
}

CString SRSharedItemListCtrl::GetDeviceKey() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _deviceKey;
}

void SRSharedItemListCtrl::SetIsFavorAppDownloadComplete(int complete) {
  std::lock_guard<std::mutex> hold(_lock);
  _isFavorAppDownloadComplete = complete;
}

int SRSharedItemListCtrl::GetIsFavorAppDownloadComplete() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _isFavorAppDownloadComplete;
}

int SRSharedItemListCtrl::addNewNotiItemNoDetail(std::unique_ptr<SRSharedItem> item) {
  constexpr const wchar_t* kFunction = L"SRSharedItemListCtrl::addNewNotiItemNoDetail";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  if (!item) return 0;
  // The phone writes "null" for the texts of an entry it has nothing to say about.
  if (item->title == L"null" && item->text == L"null") return 0;
  std::lock_guard<std::mutex> hold(_lock);
  _items.insert(_items.begin(), std::move(item));
  return 1;
}

int SRSharedItemListCtrl::removeItemsbyPackageName(const CString& packageName) {
  constexpr const wchar_t* kFunction = L"SRSharedItemListCtrl::removeItemsbyPackageName";
  _Log(1, kFunction, __LINE__, L"[%s] > %s", kFunction, packageName.GetString());
  std::vector<std::unique_ptr<SRSharedItem>> dropped;
  {
    std::lock_guard<std::mutex> hold(_lock);
    std::vector<std::unique_ptr<SRSharedItem>> kept;
    for (auto& item : _items) (item->packageName == packageName ? dropped : kept).push_back(std::move(item));
    _items.swap(kept);
  }
  // Destroyed outside the lock: an item's destructor is its class's own.
  return dropped.empty() ? 0 : 1;
}

int SRSharedItemListCtrl::ClearItems() {
  std::vector<std::unique_ptr<SRSharedItem>> items;
  {
    std::lock_guard<std::mutex> hold(_lock);
    items.swap(_items);
  }
  while (!items.empty()) items.pop_back();
  return 1;
}

size_t SRSharedItemListCtrl::GetItemCount() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _items.size();
}

void SRSharedItemListCtrl::VisitItems(const std::function<void(const SRSharedItem&)>& visit) const {
  std::lock_guard<std::mutex> hold(_lock);
  for (const auto& item : _items) visit(*item);
}

int SRSharedItemListCtrl::AddFavorAppItem(const SRFavorAppItem* item) {
  if (!item) return 0;
  std::lock_guard<std::mutex> hold(_lock);
  for (SRFavorAppItem& app : _favorApps) {
    if (app.packageName == item->packageName && app.activityName == item->activityName) {
      app.label = item->label;
      app.iconPath = item->iconPath;
      return 1;
    }
  }
  _favorApps.push_back(*item);
  return 1;
}

int SRSharedItemListCtrl::removeFavorAppItem(const CString& appId) {
  if (appId.IsEmpty()) return 0;
  std::lock_guard<std::mutex> hold(_lock);
  for (auto it = _favorApps.begin(); it != _favorApps.end(); ++it) {
    if (it->appId == appId) {
      _favorApps.erase(it);
      return 1;
    }
  }
  return 0;
}

std::unique_ptr<SRFavorAppItem> SRSharedItemListCtrl::GetFavorAppItembyAppId(
    const CString& appId, const CString& packageName) const {
  std::lock_guard<std::mutex> hold(_lock);
  std::vector<const SRFavorAppItem*> ofPackage;
  for (const SRFavorAppItem& app : _favorApps)
    if (app.packageName == packageName) ofPackage.push_back(&app);
  if (ofPackage.empty()) return nullptr;
  if (ofPackage.size() == 1) return std::make_unique<SRFavorAppItem>(*ofPackage[0]);
  const SRFavorAppItem* match = nullptr;
  for (const SRFavorAppItem* app : ofPackage)
    if (app->appId == appId) match = app;
  return match ? std::make_unique<SRFavorAppItem>(*match) : std::make_unique<SRFavorAppItem>();
}

std::vector<SRFavorAppItem> SRSharedItemListCtrl::GetFavorItemList() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _favorApps;
}

void SRSharedItemListCtrl::ClearFavorAppItems() {
  std::lock_guard<std::mutex> hold(_lock);
  _favorApps.clear();
}

bool SRSharedItemListCtrl::SetFavorAppIconPath(const CString& packageName, const CString& activityName,
                                               const CString& path) {
  std::lock_guard<std::mutex> hold(_lock);
  for (SRFavorAppItem& app : _favorApps) {
    if (app.packageName == packageName && app.activityName == activityName) {
      app.iconPath = path;
      return true;
    }
  }
  return false;
}

int SRSharedItemListCtrl::addSelectedFavorAppItem(const SRFavorAppItem* item) {
  if (!item || item->packageName.IsEmpty() || item->appId.IsEmpty()) return 0;
  std::lock_guard<std::mutex> hold(_lock);
  if (_selectedApps.size() >= kMaxSelectedApps) return 0;
  for (const SRFavorAppItem& app : _selectedApps)
    if (app.appId == item->appId && app.packageName == item->packageName) return 0;
  _selectedApps.push_back(*item);
  UpdateRegistryLocked();
  return 1;
}

int SRSharedItemListCtrl::removeSelectedFavorAppItem(const CString& appId, const CString& packageName) {
  std::lock_guard<std::mutex> hold(_lock);
  for (auto it = _selectedApps.begin(); it != _selectedApps.end(); ++it) {
    const bool match = it->packageName == packageName && (appId.IsEmpty() || it->appId == appId);
    if (match) {
      _selectedApps.erase(it);
      UpdateRegistryLocked();
      return 1;
    }
  }
  return 0;
}

std::vector<SRFavorAppItem> SRSharedItemListCtrl::GetSeletedFavorItemList() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _selectedApps;
}

std::vector<CString> SRSharedItemListCtrl::GetFavorAppIdList() const {
  std::lock_guard<std::mutex> hold(_lock);
  std::vector<CString> packages;
  for (const SRFavorAppItem& app : _selectedApps) packages.push_back(app.packageName);
  return packages;
}

std::vector<std::pair<CString, CString>> SRSharedItemListCtrl::RefreshSelectedFromAppList(
    const std::function<bool(const CString&)>& followsActivity) {
  std::lock_guard<std::mutex> hold(_lock);
  std::vector<std::pair<CString, CString>> gone;
  for (SRFavorAppItem& selected : _selectedApps) {
    const CString appId = selected.appId, packageName = selected.packageName;
    const bool follows = followsActivity && followsActivity(packageName);
    bool found = false;
    for (const SRFavorAppItem& app : _favorApps) {
      if (app.packageName != packageName) continue;
      if (app.appId == appId) {
        selected.label = app.label;
        selected.iconPath = app.iconPath;
        found = true;
      } else if (follows) {
        selected.label = app.label;
        selected.iconPath = app.iconPath;
        selected.activityName = app.activityName;
        selected.appId = app.appId;
        found = true;
      }
    }
    if (!found) gone.emplace_back(appId, packageName);
  }
  return gone;
}

CString SRSharedItemListCtrl::RegistryTextLocked() const {
  CString text;
  for (const SRFavorAppItem& app : _selectedApps) {
    if (app.packageName.IsEmpty() || app.label.IsEmpty() || app.appId.IsEmpty()) continue;
    text += app.packageName + L"/,/" + app.label + L"/,/" + app.appId + L"///";
  }
  return text;
}

CString SRSharedItemListCtrl::GetRegistryText() const {
  std::lock_guard<std::mutex> hold(_lock);
  return RegistryTextLocked();
}

void SRSharedItemListCtrl::UpdateRegistryLocked() {
  // Nothing is named by a refused key.
  if (_deviceKey.IsEmpty()) return;
  EnvironVar::SetRegistryFavorAppList(_deviceKey, CString());
  EnvironVar::SetRegistryFavorAppList(_deviceKey, RegistryTextLocked());
}

void SRSharedItemListCtrl::UpdateRegistryFavorAppList() {
  std::lock_guard<std::mutex> hold(_lock);
  UpdateRegistryLocked();
}

int SRSharedItemListCtrl::ClearFavorAppLists() {
  std::lock_guard<std::mutex> hold(_lock);
  _favorApps.clear();
  _selectedApps.clear();
  return 1;
}
