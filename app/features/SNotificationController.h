// The notification controller: the entry for a file received from the phone in the remote
// shared item list, unless the phone app blocks it, and the emptying of that list. It has no
// state: the controller pool keeps one, and it reaches the notification logic, the remote
// shared item controller and the observer through the program's features::IFeatureHost.
//
// Threads: the caller's (the UI thread, or the device logic's for the clearing).
#pragma once

#include <cstdint>

#include "platform/text/CString.h"

class SNotificationController {
 public:
  // The entry for a received file.
  static constexpr const wchar_t* kFileTransferPackage = L"com.duetto.pc.notification.filetransfer";
  static constexpr const wchar_t* kFileTransferTag = L"FileTransfer";
  static constexpr int32_t kFileTransferTypeCode = 3;

  SNotificationController();
  virtual ~SNotificationController() = default;

  // A file arrived from the phone: adds its entry (title: the file received, text: the folder
  // it was saved in) and announces it, unless the phone app's own file-transfer entries are
  // blocked.
  void ShowFileTransferCompletePopup(const CString& fileName, const CString& folderPath);
  // Destroys every item of the notification logic's item list.
  void ClearAllNotificationItems();
  // Whether the blocked list holds the phone app's file-transfer entries.
  bool IsBlockedNotification();
};
