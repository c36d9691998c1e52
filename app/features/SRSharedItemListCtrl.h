// The items the PC keeps about the connected phone: the item list (the entry for a file
// received from the phone, the office-share task), newest first, which owns its items; and
// the two favourite lists: the phone's launchable apps as downloaded from it, and the user's
// selection of at most 12 of them, which is also kept in the registry per phone
// (FavoriteAppList\<device key>).
//
// The favourite-app worker and the UI thread both call it: every operation holds the list's
// mutex while it reads or changes a list, and the favourite lists leave it only as copies, so
// no caller holds an item that another thread changes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/features/SRSharedItem.h"
#include "platform/text/CString.h"

class SRSharedItemListCtrl {
 public:
  static constexpr size_t kMaxSelectedApps = 12;

  // The phone's key, as features::MakeDeviceKey made it; names its registry value.
  void SetDeviceKey(const CString& key);
  CString GetDeviceKey() const;
  void SetIsFavorAppDownloadComplete(int complete);
  int GetIsFavorAppDownloadComplete() const;

  // The item list. Results are 1 for success and 0 for failure.
  // Puts the item at the front, and the list owns it from then on; a null item and one whose
  // title and text are both the text "null" are refused (and destroyed with the argument).
  int addNewNotiItemNoDetail(std::unique_ptr<SRSharedItem> item);
  // Every item of that package leaves the list and is destroyed (nothing refers to it any
  // more); 1 when at least one did.
  int removeItemsbyPackageName(const CString& packageName);
  // Destroys every item, last first.
  int ClearItems();
  size_t GetItemCount() const;
  // Each item, front first, under the list's mutex: the visitor must not call the list.
  void VisitItems(const std::function<void(const SRSharedItem&)>& visit) const;

  // The phone's app list. Results are 1 for success and 0 for failure.
  // An app of the same package and activity takes the item's label and icon path; any other
  // is appended as a copy.
  int AddFavorAppItem(const SRFavorAppItem* item);
  // The first app of that app id leaves the list.
  int removeFavorAppItem(const CString& appId);
  // A copy of the package's app: the only one, else the last of its apps with that app id, else
  // an app with empty texts; null when the list has none of the package.
  std::unique_ptr<SRFavorAppItem> GetFavorAppItembyAppId(const CString& appId,
                                                         const CString& packageName) const;
  std::vector<SRFavorAppItem> GetFavorItemList() const;
  void ClearFavorAppItems();
  // Sets the icon path of the app of that package and activity, when the list still has it.
  bool SetFavorAppIconPath(const CString& packageName, const CString& activityName, const CString& path);

  // The selection; each change rewrites the registry value.
  int addSelectedFavorAppItem(const SRFavorAppItem* item);
  // With an app id: the first selected app of that app id and package; without: the first of
  // the package.
  int removeSelectedFavorAppItem(const CString& appId, const CString& packageName);
  std::vector<SRFavorAppItem> GetSeletedFavorItemList() const;
  // The packages of the selected apps in order; empty when none is selected.
  std::vector<CString> GetFavorAppIdList() const;
  // Brings each selected app up to date with the phone's app list: an app of the same app id
  // and package gives its label and icon; where followsActivity(package) holds, an app of the
  // same package gives its activity and app id as well (the last match wins). Answers the
  // (app id, package) of the selected apps that the phone no longer has; they stay selected.
  std::vector<std::pair<CString, CString>> RefreshSelectedFromAppList(
      const std::function<bool(const CString&)>& followsActivity);

  // Writes the selection as "<package>/,/<label>/,/<app id>///" per app with all three texts.
  void UpdateRegistryFavorAppList();
  // The registry form of the selection.
  CString GetRegistryText() const;

  int ClearFavorAppLists();

 private:
  CString RegistryTextLocked() const;
  void UpdateRegistryLocked();

  mutable std::mutex _lock;
  CString _deviceKey;
  int _isFavorAppDownloadComplete = 0;
  std::vector<std::unique_ptr<SRSharedItem>> _items;
  std::vector<SRFavorAppItem> _favorApps;
  std::vector<SRFavorAppItem> _selectedApps;
};
