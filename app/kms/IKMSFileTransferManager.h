// What the scanner of files to send asks of the keyboard-and-mouse manager (CKMSManager): the
// manager's own operations of file transfer, its connected flag, its send-cancel callback and
// its over-long-name notice. The manager implements it; a test gives its own.
//
// Threads: the scanner calls it on its worker threads.
#pragma once

#include <vector>

#include "platform/text/CString.h"

class IKMSFileTransferManager {
 public:
  virtual ~IKMSFileTransferManager() = default;
  // The keyboard-and-mouse link is connected.
  virtual bool IsConnected() = 0;
  virtual bool IsFileTransferRunning() = 0;
  virtual void CancelFileTransmission() = 0;
  // A finished scan: the files, their names on the phone, their bases (the three lists have the
  // same length), the empty folders and the scan's result code.
  virtual void OnDropFilesInPhone(std::vector<CString> files, std::vector<CString> names,
                                  std::vector<CString> bases, std::vector<CString> folders,
                                  int errorCode) = 0;
  // The number of items the scan left out for their too-long names.
  virtual void SetHaveLongFileNameCount(int count) = 0;
  // The folder into which the files copied on the phone are to be received.
  virtual void ClipboardFileCopyDownloadStart(const CString& folder) = 0;
  // The link's send-cancel callback, called with an empty name and -1 when nothing can be sent.
  virtual void onSendFileTransmissionCanceled(CString name, int reason) = 0;
  // The observer part: a scan found nothing to send because the names were too long.
  virtual void OnLongFileName() = 0;
};
