// The front of the remote-shared-item list for the rest of the program: the entries of the
// item list, selecting and removing favourite apps with their events, the phone's app list,
// the item numbers, the phone-notification switch and the video-link setting. The controller
// pool makes one on first use, bound to the notification logic's list, which outlives it.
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
  // Empties the item list and both favourite lists.
  virtual ~SRemoteSharedItemController();

  // The list's addNewNotiItemNoDetail; the caller raises its own event when it answers 1.
  int addRSharedItem(std::unique_ptr<SRSharedItem> item);
  int RemoveRSharedItemsbyPackageName(const CString& packageName);
  // A new item number: hour, minute, second and millisecond of the local time written one
  // after the other without leading zeros and read back as a number (9:05:07.042: 95742).
  static int MakeItemId();
  static int MakeItemId(int hour, int minute, int second, int millisecond);

  // 1 switches the phone's notifications on, 0 off: a change is a usage record (Vexa65), the
  // setting is stored and the notification logic follows it.
  void SetUserNotificationOnOff(int on);
  // Whether the phone's video links may play on the PC (the setting PlayVideoOnPCEnable).
  int IsAllowVideoStreaming();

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
