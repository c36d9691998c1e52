// The task facade that the main window, the settings page and the phone-screen panel call: it
// reaches the keyboard-and-mouse file scanner and send handler, asks the phone to share or to
// start sharing an office document, opens shared videos, keeps the clipboard viewer's state,
// records usage entries and removes the temporary picture folder. It holds no state: what it
// reaches of the device logic, the keyboard-and-mouse manager and the phone-screen interface
// (above this library) comes through the program's features::ITaskHost, the usage log through
// features::IFeatureHost; without a host it does nothing.
//
// Threads: the caller's (the UI thread).
#pragma once

#include <vector>

#include "platform/text/CString.h"

class SMediaShareSubLogic;

namespace features {

class ITaskHost {
 public:
  virtual ~ITaskHost() = default;
  // The device logic has a current device sub logic (a phone is connected).
  virtual bool HasDeviceSubLogic() = 0;
  // That sub logic's media-share logic; null without one.
  virtual SMediaShareSubLogic* GetMediaShareSubLogic() = 0;
  // The inter-device command TASK_SHR / OFFICE_SHR_REQUEST (or OFFICE_SHR_START) / EVENT with
  // an empty parameter on the phone-screen channel.
  virtual void SendIDCMessage_OfficeShareRequest() = 0;
  virtual void SendIDCMessage_OfficeShareStart() = 0;
  // The keyboard-and-mouse manager's office-share request and start (CKMSManager).
  virtual void SendOfficeShrRequest() = 0;
  virtual void SendOfficeShrStart() = 0;
  // The keyboard-and-mouse link is connected.
  virtual bool IsKmsConnected() = 0;
  // The scanner is scanning dropped files (SKMSFileTransferLogic::IsScanningDropFiles).
  virtual bool IsScanningDropFiles() = 0;
  // A drop onto the phone-screen window: the scanner takes the list as a drop from the
  // phone-screen window (source kind 2), the send handler's request-in-progress flag is set and
  // the scanner's thread starts.
  virtual void SetPhoneScreenDroppedFiles(const std::vector<CString>& paths) = 0;
  // The send handler's long-name count; its ClearData.
  virtual int GetHaveLongFileNameCount() = 0;
  virtual void ClearFileSendCount() = 0;
};

}  // namespace features

class STaskController {
 public:
  // Registers the program's host (null removes it); it must outlive its registration.
  static void SetHost(features::ITaskHost* host);

  // With a phone, deletes the picture-insert folder with everything in it.
  static void DeleteFolderPictureInsert();
  // Mode 1 (the phone-screen mode) asks over the inter-device channel, any other over the
  // keyboard-and-mouse link.
  static void SendTaskShareExport(int mode);
  static void SendTaskShareStart(int mode);
  static void SetSingleUsageLog(const CString& feature, const CString& extra, int value);

  static bool KMSFileTransfer_IsFileScanRunning();
  // Only while the keyboard-and-mouse link is connected.
  static void KMSFileTransfer_PSSFrame_SetDroppedFiles(const std::vector<CString>& paths);
  static int KMSFileTransfer_GetLongFileNameCount();
  static void KMSFileTransfer_ClearCount();

  // With a phone, plays its shared video (one hand-over at a time).
  static void OpenVideo(const CString& link);

  // The main window's clipboard viewer: the PC's clipboard changed.
  static void SetClipboardUpdated(int updated);
  static int IsClipboardUpdated();
  // Whether the clipboard's Unicode text differs from the text last sent to the phone.
  static bool CheckIsClipboardUpdated();
};
