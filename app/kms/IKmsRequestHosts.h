// What the phone's requests on the keyboard-and-mouse link reach beyond the manager: the handler
// of drags from the phone into a file manager, the office document hand-over of the current
// phone, and the two process-wide flags by which the keyboard hook watches for the Ctrl+V that
// completes a copy from the phone. The owners implement the interfaces; a test gives recording
// ones.
//
// Threads: the link's notify thread.
#pragma once

#include <atomic>

#include "platform/text/CString.h"

// Files copied on the phone wait for a paste on the PC: keyboard-and-mouse mode, and the
// phone-screen mode. Set and cleared by the manager, read by the keyboard hook.
extern std::atomic<int> IsKMSFileTransferHooking;
extern std::atomic<int> IsPSSFileTransferHooking;

// The drag-out handler: a drag of the phone's files into a folder of the PC.
class IKmsDragOutHandler {
 public:
  virtual ~IKmsDragOutHandler() = default;
  virtual void ClearData() = 0;
  // The device id of the phone the files come from.
  virtual void SetSource(const CString& deviceId) = 0;
  // The PC's DNS host name (empty when it does not fit 15 characters).
  virtual void SetPcName(const CString& name) = 0;
};

// The current phone's office document hand-over.
class IKmsTaskHandover {
 public:
  virtual ~IKmsTaskHandover() = default;
  virtual void SetOfficeActive(bool active) = 0;
  virtual void SetPageNumber(int page) = 0;
  virtual bool IsOfficeDocumentActive() = 0;
  virtual int GetPageNumber() = 0;
  // The document's full path, saved first when it was not.
  virtual CString GetOfficeDocumentFullPath() = 0;
};

// The office suite's entry in the remote shared item list.
struct KmsOfficeTaskItem {
  static constexpr int kId = 10000;
  static constexpr const wchar_t* kPackage = L"hancom.office";
  int id = kId;
  CString packageName = kPackage;
  CString title = L"Hancom office is ready to be shared";
  CString text;  // the active file's name
  CString time;  // "%02d:%02d" of the local time
  CString taskName = L"Office";
};
