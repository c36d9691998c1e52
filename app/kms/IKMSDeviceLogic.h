// What the keyboard-and-mouse manager asks of the device logic that owns it (the main logic and
// the current phone's sub logic): the channel's arrival, the disconnect of every device, the
// cable's loss, the application's hot-key table, the phone's name and the office hand-over. The
// device logic implements it; a test gives a recording one.
//
// Threads: the manager calls it on the link's notify thread, the hooks' threads and on the
// device logic's threads.
#pragma once

#include "platform/text/CString.h"

class SHotKeyManager;
class IKmsTaskHandover;
struct KmsOfficeTaskItem;

class IKMSDeviceLogic {
 public:
  virtual ~IKMSDeviceLogic() = default;
  // The sub logic's answer to the link's arrival: the notification logic active, the phone's
  // notifications asked for, the phone-screen mode started when the phone's record asks.
  virtual void KMSChannelConnected() = 0;
  // Starts, on a thread of the device logic's own, the disconnect of every device (reason 1:
  // the keyboard-and-mouse link ended); the manager's Disconnect comes from there.
  virtual void DisconnectAllThreadStart(int reason) = 0;
  // The link failed over USB: unless the phone's app has already finished, the device is
  // disconnected.
  virtual void OnCableDisconnected(const CString& deviceId) = 0;
  // The hot-key table the application loaded from the settings; null when there is none.
  virtual SHotKeyManager* GetHotKeyManager() = 0;
  // The current phone's name from its information record; empty without a sub logic.
  virtual CString GetPhoneName() = 0;
  // An office document received from the phone: it becomes the sub logic's hand-over document,
  // which is then opened at the page the phone gave.
  virtual void SetHandoverDocumentPath(const CString& path) = 0;
  virtual void OpenHandoverDocument() = 0;
  // The current sub logic's office hand-over; null without a sub logic.
  virtual IKmsTaskHandover* GetTaskHandover() = 0;
  // The office entry into the remote shared item list: true when the list took it.
  virtual bool AddOfficeTaskItem(const KmsOfficeTaskItem& item) = 0;
  // Every entry of the package out of the list: true when one was removed.
  virtual bool RemoveTaskItemsOfPackage(const CString& packageName) = 0;
  // The phone's support of file transfer over the link, into its information record.
  virtual void SetKmsFileTransferSupported(bool supported) = 0;
  // The input moved to the phone: the PC's clipboard goes to the phone when it changed
  // (the media share's clipboard request), then the clipboard counts as sent.
  virtual void SendMainRequest_ClipboardData() = 0;
  virtual void SetClipboardUpdated(bool updated) = 0;
  // Ctrl+V in phone-screen mode with files copied on the phone: the folder of the foreground
  // window is looked for on a worker and receives them.
  virtual void IDCFileTransfer_SetForegroundDirPath() = 0;
};
