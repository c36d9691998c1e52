// The keyboard-and-mouse channel's file-transfer messages: the file lists and the control
// steps of transfers between the PC and the phone.
//
//   "InitFileTransfer"        REQ and RESP, both ways: starts a transfer, answers one
//   "DragStart"               NOTI from the phone: files dragged from the phone onto the PC
//   "DragReady"               NOTI from the phone: nothing in it is read
//   "ClipboardFileCopyStart"  NOTI from the phone: files copied on the phone, pasted on the PC
//   "SendFileBrowserList"     NOTI from the phone: files for the default download folder
//   "SendMeNextFile"          NOTI from the PC: asks for the next file
//   "CanceledNextFile"        NOTI from the PC: the next file is cancelled
//
// File names from the phone are kept as wire text ('/' turned into '\'); the side that
// writes the files makes them safe. The messages set no limit on the number of records.
#pragma once

#include <vector>

#include "app/messages/FileInfo.h"
#include "app/messages/ServiceMessage.h"

namespace MorvaneKelda {

// Reads a JSON array of file objects ("Name", "Size", "CompletePath", "ParentFolder") and
// appends one record per element. A failing element ends the walk; the records before it
// stay in files.
bool DecodeFileInfo(const json::Value& value, std::vector<FileInfo>& files);

// The base of the messages that carry a transfer number.
class MsgFileTransfer : public ServiceMessage {
 public:
  MsgFileTransfer(int kind, int transferId) : ServiceMessage(kind, 18), transferId(transferId) {}

  int transferId = 0;
};

class MsgInitFileTransfer : public MsgFileTransfer {
 public:
  enum FileOperation : int { FILE_OPERATION_COPY_PASTE = 0, FILE_OPERATION_DRAG_DROP = 1 };

  // Senders give REQ or RESP; the factory gives kind 4 and transfer 0.
  MsgInitFileTransfer(int kind, int transferId) : MsgFileTransfer(kind, transferId) { id = 1; }

  int Encode(char* buffer, int* length) override;
  bool Decode(const json::Value& value) override;

  // Appends copies of the records, in order, and sets errorCodeFromPC.
  void SetFileList(const std::vector<FileInfo>& list, int errorCode);

  std::vector<FileInfo> files;
  std::vector<CString> emptyFolders;  // filled by the sender; not carried by the text
  int fileOperation = FILE_OPERATION_DRAG_DROP;
  int dragDropId = -1;  // the phone's clipboard request; sent back with copy and paste only
  int errorCodeFromPC = 0;

 private:
  bool EncodeMessageReq(json::Object& message) const;
  bool EncodeMessageResp(json::Object& message) const;
  bool DecodeParam(const json::Value& value);
};

// "DragStart", "ClipboardFileCopyStart" and "SendFileBrowserList": the same notice under three
// names. They are only received: Encode writes nothing and answers -1.
class MsgFileListNotification : public MsgFileTransfer {
 public:
  int Encode(char*, int*) override { return -1; }
  bool Decode(const json::Value& value) override;

  std::vector<FileInfo> files;  // Decode appends; it never clears the list

 protected:
  MsgFileListNotification(int kind, int messageId, const char* name) : MsgFileTransfer(kind, 0), _name(name) {
    id = messageId;
  }

 private:
  bool DecodeParam(const json::Value& value);

  const char* _name;
};

class MsgDragStart : public MsgFileListNotification {
 public:
  explicit MsgDragStart(int kind = KIND_NOTI) : MsgFileListNotification(kind, 8, "DragStart") {}
};

class MsgClipboardFileCopyStart : public MsgFileListNotification {
 public:
  explicit MsgClipboardFileCopyStart(int kind = KIND_NOTI)
      : MsgFileListNotification(kind, 10, "ClipboardFileCopyStart") {}
};

class MsgDefaultDownloadStart : public MsgFileListNotification {
 public:
  explicit MsgDefaultDownloadStart(int kind = KIND_NOTI)
      : MsgFileListNotification(kind, 11, "SendFileBrowserList") {}
};

// Received only; nothing in it is read.
class MsgDragReady : public MsgFileTransfer {
 public:
  explicit MsgDragReady(int kind = KIND_NOTI) : MsgFileTransfer(kind, 0) { id = 9; }

  int Encode(char*, int*) override { return 0; }
  bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }
};

// Sent only; a received one never decodes.
class MsgSendMeNextFile : public ServiceMessage {
 public:
  explicit MsgSendMeNextFile(int transferId) : ServiceMessage(KIND_NOTI, 13), transferId(transferId) {}

  // "SendMeNextFile".
  int Encode(char* buffer, int* length) override;
  // The same object as "CanceledNextFile".
  int EncodeCanceledNextFile(char* buffer, int* length);
  bool Decode(const json::Value&) override { return false; }

  int transferId = 0;
  CString fileName;

 private:
  int EncodeAs(const char* name, char* buffer, int* length);
};

}  // namespace MorvaneKelda
