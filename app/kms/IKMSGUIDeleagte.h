// The main window's part that the keyboard-and-mouse manager reports to, and the dispatcher
// record through which the manager's effects reach the UI thread.
//
// Threads: the manager calls IKMSGUIDeleagte on the UI thread (from its dispatcher records);
// the records are built on any thread and handed to the dispatcher.
#pragma once

#include <cstdint>

#include "platform/text/CString.h"
#include "toolkit/core/SDispatcher.h"

// Implemented by the main window; the slots keep their order.
class IKMSGUIDeleagte {
 public:
  virtual ~IKMSGUIDeleagte() = default;
  virtual void KMS_Reserved0(int value) = 0;
  virtual void KMS_UploadPrepare(CString folder, CString phoneName) = 0;
  virtual void KMS_UploadStarted(CString path, CString fileName, uint64_t size, int fileCount,
                                 uint64_t totalSize, int index, CString phoneName) = 0;
  virtual void KMS_UploadProgressReceived(CString path, uint64_t transferred) = 0;
  virtual void KMS_UploadSucceeded(CString path, uint64_t size, CString phoneName, int fileCount,
                                   int index) = 0;
  virtual void KMS_UploadFailed(CString path, int errorCode, int sendCancelled) = 0;
  virtual void KMS_UploadCancelled(CString path, int flag) = 0;
  virtual void KMS_DownloadPrepare(CString targetFolder, CString phoneName) = 0;
  virtual void KMS_DownloadStarted(CString fileName, CString phoneSideName, CString targetFolder,
                                   uint64_t size, int fileCount, uint64_t totalSize, int index,
                                   CString phoneName) = 0;
  virtual void KMS_DownloadProgressReceived(CString fileName, CString phoneSideName,
                                            uint64_t transferred) = 0;
  virtual void KMS_DownloadSucceeded(CString fileName, CString phoneSideName, uint64_t size, int index,
                                     int fileCount) = 0;
  virtual void KMS_TransferStopped(bool stopped) = 0;
  virtual void KMS_DuplicateFileCount(int count, int number) = 0;
  virtual void KMS_DownloadFailed(int receiveCancelled) = 0;
  virtual void KMS_DownloadCancelled(CString fileName, CString phoneSideName) = 0;
  // flag: the phone's display orientation is 2.
  virtual void KMS_DisplayChanged(int flag) = 0;
  virtual void KMS_Connected() = 0;
  virtual void KMS_PhoneActived(int side) = 0;
  virtual void KMS_PcActived(int side) = 0;
  virtual void KMS_Reserved19() = 0;
  virtual void KMS_FolderCannotTransfer() = 0;
  virtual void KMS_PostCommand1() = 0;
  virtual void KMS_PostCommand2() = 0;
  virtual void KMS_PostCommand3() = 0;
  virtual void KMS_PostCommand4() = 0;
  virtual void KMS_PostCommand5() = 0;
  virtual void KMS_DeviceMessageCount(int count) = 0;
  virtual void KMS_DeviceCallCount(int count) = 0;
  virtual void KMS_Reserved28(CString a, CString b, CString c, CString d) = 0;
  virtual void KMS_OfficeStateChanged(CString text, int officeState) = 0;
  virtual void KMS_HooksStarted() = 0;
  virtual void KMS_HooksStopped() = 0;
};

// The manager's record; numbers a producer does not set are 0, texts empty.
class SKMSGUIDelegateInvokeArgument : public SInvokeArgument {
 public:
  static constexpr int KMS_GUI_DELEGATE_CATEGORY = 1020;
  static constexpr int FILE_TRANSFER_CATEGORY = 1002;

  // The event numbers of KMS_GUI_DELEGATE_CATEGORY.
  enum GuiEvent : int {
    KMS_DISPLAY_CHANGED = 14,
    KMS_CONNECTED = 15,
    KMS_PHONE_ACTIVED = 16,
    KMS_PC_ACTIVED = 17,
    KMS_INIT_FILE_TRANSFER_REQ = 18,
    KMS_INIT_FILE_TRANSFER_RESP = 19,
    KMS_DROP_MANY_FILE = 30,
    KMS_LONG_FILE_NAME = 31,
    KMS_FILE_TRANSFER_BUSY = 33,
    KMS_OFFICE_STATE_CHANGED = 36,
    KMS_HOOKS_STARTED = 39,
    KMS_HOOKS_STOPPED = 40,
  };

  SKMSGUIDelegateInvokeArgument(int category_, int delegateType_)
      : SInvokeArgument(category_), delegateType(delegateType_) {}

  int delegateType = 0;
  int nValue = 0;
  CString strText1, strText2, strText3;
  uint64_t nSize = 0;
  uint64_t nTransferred = 0;
  int nTotalCount = 0;
  int nIndex = 0;
  uint64_t nTotalSize = 0;
  int nCode = 0;
  CString strReason;
  int nFlag = 0;
  int nRequestId = 0;
  int bResult = 0;
  int nCount = 0;
  int bSendCancelled = 0;
  int bReceiveCancelled = 0;
  int nOfficeState = 0;
};
