// The front of the remote-shared-item list for the rest of the program; so far its favourite
// apps: selecting and removing them with their events, and the phone's app list.
//
// Any thread: the list guards itself, and events are posted after its operation returned.
#pragma once

#include <memory>
#include <vector>

#include "app/features/IRemoteShareItemEvents.h"
#include "app/features/SRSharedItemListCtrl.h"

class SRemoteSharedItemController {
 public:
  SRemoteSharedItemController(SRSharedItemListCtrl& list, features::IRemoteShareItemEvents& events);
  virtual ~SRemoteSharedItemController() = default;

  // 1 and the selected-app-added event when the list took it; else 0.
  int addSelectedFavorAppItem(const SRFavorAppItem* item);
  // 1 and the selected-app-removed event when one left the selection; else 0.
  int removeSelectedFavorAppItem(const CString& appId, const CString& packageName);
  // Out of the selection (with its event), then out of the phone's list.
  void removeFavorAppItem(const CString& appId, const CString& packageName);
  std::vector<SRFavorAppItem> GetFavorItemList() const;
  std::vector<SRFavorAppItem> GetSeletedFavorItemList() const;
  std::unique_ptr<SRFavorAppItem> GetFavorAppItembyAppId(const CString& appId,
                                                         const CString& packageName) const;
  void SetIsFavorAppDownloadComplete(int complete);
  void UpdateRegistryFavorAppList();

  SRSharedItemListCtrl& List() { return _list; }

 private:
  SRSharedItemListCtrl& _list;
  features::IRemoteShareItemEvents& _events;
};
