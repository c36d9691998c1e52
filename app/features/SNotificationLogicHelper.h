// The per-phone state of the notification logic: whether a phone is connected and accepted,
// the notification switch, the notification and avatar folders, the connected phone's device
// key and its list of blocked notifications.
//
// The blocked list is loaded and cleared on the device logic's thread and consulted on the UI
// thread; its lock keeps them apart. The two flags are atomic; the folders are set at
// construction only.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/text/CString.h"

class SRSharedItemListCtrl;

// One entry of a phone's blocked list ("BLOCKS<key>.dat", never written by this system).
class SBlockedNotiItem {
 public:
  virtual ~SBlockedNotiItem() = default;

  CString packageName;
  CString firstText;   // kept, not interpreted
  CString secondText;  // kept, not interpreted
  CString subKey;      // the kind of entry blocked within the package, e.g. "FileTransfer"
  int32_t entryNumber = -1;
};

class SNotificationLogicHelper {
 public:
  // The phone app of this system: its entries are blocked kind by kind.
  static constexpr const wchar_t* kOwnPackage = L"com.wyq.android.app.keldaonpc";
  // A larger list file is not read.
  static constexpr int64_t kMaxBlockedFileBytes = 1024 * 1024;

  // Reads the notification settings (each getter stores its default when the value is
  // missing), makes the avatar folder and "<Documents>/Duetto/Notification/".
  SNotificationLogicHelper();
  virtual ~SNotificationLogicHelper() = default;
  SNotificationLogicHelper(const SNotificationLogicHelper&) = delete;
  SNotificationLogicHelper& operator=(const SNotificationLogicHelper&) = delete;

  // The key made from the phone's MAC address text (features::MakeDeviceKey), for this state
  // and the item list; false, and no key, when that refuses it.
  bool SetDeviceKey(const CString& macText);
  CString GetDeviceKey() const;

  // 1 while a phone is connected and accepted; notification events are dropped while it is 0.
  void SetActive(int active) { _active = active; }
  int GetActive() const { return _active; }
  // The user's notification switch (the setting UserNotification at construction).
  void SetNotificationsOn(int on) { _notificationsOn = on; }
  int GetNotificationsOn() const { return _notificationsOn; }
  CString GetNotificationFolder() const { return _notificationFolder; }
  CString GetAvatarFolder() const { return _avatarFolder; }

  // The phone went away: the active flag takes the value (0), the item list is emptied (by
  // the notification controller), the avatar folder's files and the blocked list go.
  void ClearAllNotiItems(int active);
  void ClearTempAvatarFolder();

  // Reloads the blocked list from the phone's file; an invalid file is deleted.
  void initBlockedList();
  // 1 when the pair is blocked, else 0.
  int CheckIsBlockNotification(CString packageName, CString subKey);
  void ClearAllBlockedItems();
  std::vector<SBlockedNotiItem> GetBlockedItems() const;

  // "<temporary folder>BLOCKS<key>.dat"; empty without a key.
  CString BlockedListPath() const;

 protected:
  // The list that shares the device key and that ClearAllNotiItems empties; it outlives this
  // state (its owner derives from it).
  void AttachItemList(SRSharedItemListCtrl* list) { _itemList = list; }

 private:
  void InitCheckSettings();
  void InitTempFolderCheck();

  std::atomic<int> _active{0};
  std::atomic<int> _notificationsOn{0};
  CString _notificationFolder;
  CString _avatarFolder;
  SRSharedItemListCtrl* _itemList = nullptr;
  mutable std::mutex _lock;
  CString _deviceKey;
  std::vector<SBlockedNotiItem> _blockedItems;
};
