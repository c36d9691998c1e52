// The per-phone state of the notification logic that this part of the phone features keeps:
// the connected phone's device key and its list of blocked notifications.
//
// The blocked list is loaded and cleared on the device logic's thread and consulted on the UI
// thread; its lock keeps them apart.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/text/CString.h"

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

  SNotificationLogicHelper() = default;
  virtual ~SNotificationLogicHelper() = default;

  // The key made from the phone's MAC address text (features::MakeDeviceKey); false, and no
  // key, when that refuses it.
  bool SetDeviceKey(const CString& macText);
  CString GetDeviceKey() const;

  // Reloads the blocked list from the phone's file; an invalid file is deleted.
  void initBlockedList();
  // 1 when the pair is blocked, else 0.
  int CheckIsBlockNotification(CString packageName, CString subKey);
  void ClearAllBlockedItems();
  std::vector<SBlockedNotiItem> GetBlockedItems() const;

  // "<temporary folder>BLOCKS<key>.dat"; empty without a key.
  CString BlockedListPath() const;

 private:
  mutable std::mutex _lock;
  CString _deviceKey;
  std::vector<SBlockedNotiItem> _blockedItems;
};
