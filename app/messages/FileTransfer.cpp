#include "app/messages/FileTransfer.h"

#include "app/messages/ServiceProtocolLog.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"

namespace MorvaneKelda {

using service_envelope::KindBits;
using service_envelope::TagError;
using service_envelope::TypeError;
using service_envelope::Utf8;
using service_envelope::Wide;

namespace {

// A wire path with the phone's separators turned into the PC's.
CString WirePath(const std::string& utf8) {
  CString text = Wide(utf8);
  text.Replace(L'/', L'\\');
  return text;
}

// With file-transfer support the phone expects the local path under "CompletePath" and reads
// "Name" from completePath.
json::Object EncodeFileRecord(const FileInfo& file) {
  json::Object record;
  if (SUtil::IsSupportKmsFt()) {
    record.emplace_back("ParentFolder", Utf8(file.parentFolder));
    record.emplace_back("CompletePath", Utf8(file.name));
    record.emplace_back("Name", Utf8(file.completePath));
  } else {
    record.emplace_back("Name", Utf8(file.name));
  }
  record.emplace_back("Size", uint64_t(file.size));
  return record;
}

// The envelope rules of the file-transfer family: a wrong name names what was received, a
// "REASON" must be an object, and an unlisted key fails.
service_envelope::Rules FileTransferRules(const char* name, unsigned kinds,
                                          std::function<bool(const json::Value&)> param) {
  service_envelope::Rules rules = service_envelope::CommonRules(name, kinds, std::move(param), true, true);
  rules.reasonMustBeObject = true;
  rules.nameMismatch = service_envelope::NameMismatch::MessageName;
  rules.unknownKey = service_envelope::UnknownKey::FailAsTag;
  return rules;
}

// "TransferID" and "FileInfo", the members that every file-list "PARAM" holds.
bool DecodeTransferMember(const json::Pair& p, int& transferId, std::vector<FileInfo>& files, bool& handled) {
  handled = true;
  if (p.name == "TransferID") {
    if (!p.value.IsInt()) return TypeError(p.name);
    transferId = p.value.GetInt();
  } else if (p.name == "FileInfo") {
    if (!p.value.IsArray()) return TypeError(p.name);
    if (!DecodeFileInfo(p.value, files)) {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"DecodeFileInfo() failed.");
      return false;
    }
  } else {
    handled = false;
  }
  return true;
}

}  // namespace

bool DecodeFileInfo(const json::Value& value, std::vector<FileInfo>& files) {
  for (const json::Value& element : value.GetArray()) {
    if (!element.IsObject()) return TypeError("FileInfo");
    FileInfo file;
    for (const json::Pair& p : element.GetObject()) {
      CString* text = p.name == "Name"           ? &file.name
                      : p.name == "ParentFolder" ? &file.parentFolder
                      : p.name == "CompletePath" ? &file.completePath
                                                 : nullptr;
      if (text) {
        if (!p.value.IsString()) return TypeError(p.name);
        *text = WirePath(p.value.GetStr());
      } else if (p.name == "Size") {
        if (!p.value.IsInt()) return TypeError(p.name);
        file.size = p.value.GetInt64();
      } else {
        return TagError(p.name);
      }
    }
    files.push_back(std::move(file));
  }
  return true;
}

// --- InitFileTransfer -------------------------------------------------------------------------

void MsgInitFileTransfer::SetFileList(const std::vector<FileInfo>& list, int errorCode) {
  files.insert(files.end(), list.begin(), list.end());
  errorCodeFromPC = errorCode;
}

bool MsgInitFileTransfer::EncodeMessageReq(json::Object& message) const {
  const bool copyPaste = fileOperation == FILE_OPERATION_COPY_PASTE;
  json::Object param;
  param.emplace_back("TransferID", transferId);
  param.emplace_back("DragDropID", copyPaste ? dragDropId : -1);
  PROTOCOL_LOG(PROTOCOL_DEBUG, L"Pushing transfer source to : %s", copyPaste ? L"Copy&Paste" : L"Drag&Drop");
  param.emplace_back("FileOperation", fileOperation);
  param.emplace_back("FileTransferErrorCodeFromPC", errorCodeFromPC);
  json::Array records;
  for (const FileInfo& file : files) records.emplace_back(EncodeFileRecord(file));
  if (files.empty()) {
    // The phone expects one (empty) record even when there is none.
    PROTOCOL_LOG(PROTOCOL_ERROR, L"No files in array.");
    records.emplace_back(json::Object());
  }
  param.emplace_back("FileInfo", std::move(records));
  message.emplace_back("PARAM", std::move(param));
  return true;
}

bool MsgInitFileTransfer::EncodeMessageResp(json::Object& message) const {
  json::Object param;
  param.emplace_back("TransferID", transferId);
  message.emplace_back("PARAM", std::move(param));
  AppendResult(message);
  return true;
}

int MsgInitFileTransfer::Encode(char* buffer, int* length) {
  static const wchar_t kMethod[] = L"MorvaneKelda::MsgInitFileTransfer::Encode";
  json::Object message;
  if (!service_envelope::BuildMessage(kind, "InitFileTransfer", KindBits(KIND_REQ, KIND_RESP),
                                      {.req = [this](json::Object& m) { return EncodeMessageReq(m); },
                                       .resp = [this](json::Object& m) { return EncodeMessageResp(m); }},
                                      message))
    return -1;
  // The one file-transfer message that is written pretty-printed.
  std::string text;
  if (!service_envelope::WriteText(message, text, json::Layout::Pretty)) return -1;
  const int bufferLength = length ? *length : 0;
  const int n = service_envelope::CopyOut(text, buffer, length);
  if (n < 0) {
    _Log(1, kMethod, __LINE__, L"Invalid message length(MSGLEN : %d, BUFLEN : %d)", int(text.size()),
         bufferLength);
    return -1;
  }
  _Log(1, kMethod, __LINE__, L"Send KMS message(MSGLEN : %d, BUFLEN : %d, Message :)", n, bufferLength);
  _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"%s", Wide(text).GetString());
  return n;
}

bool MsgInitFileTransfer::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    bool handled = false;
    if (!DecodeTransferMember(p, transferId, files, handled)) return false;
    if (handled || p.name == "DragDropID" || p.name == "FileOperation") continue;
    if (p.name == "FileTransferErrorCodeFromPC") {
      if (!p.value.IsInt()) return TypeError(p.name);
      errorCodeFromPC = p.value.GetInt();
    } else if (p.name == "EmptyFolderInfo") {
      if (!p.value.IsArray()) return TypeError(p.name);
    } else {
      return TagError(p.name);
    }
  }
  return true;
}

bool MsgInitFileTransfer::Decode(const json::Value& value) {
  return DecodeEnvelope(value,
                        FileTransferRules("InitFileTransfer", service_envelope::KindBits(KIND_REQ, KIND_RESP),
                                          [this](const json::Value& v) { return DecodeParam(v); }));
}

// --- DragStart, ClipboardFileCopyStart, SendFileBrowserList ------------------------------------

bool MsgFileListNotification::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return TypeError("PARAM");
  for (const json::Pair& p : value.GetObject()) {
    bool handled = false;
    if (!DecodeTransferMember(p, transferId, files, handled)) return false;
    if (!handled) return TagError(p.name);
  }
  return true;
}

bool MsgFileListNotification::Decode(const json::Value& value) {
  return DecodeEnvelope(value, FileTransferRules(_name, service_envelope::KindBit(KIND_NOTI),
                                                 [this](const json::Value& v) { return DecodeParam(v); }));
}

// --- SendMeNextFile, CanceledNextFile ---------------------------------------------------------

int MsgSendMeNextFile::EncodeAs(const char* name, char* buffer, int* length) {
  const auto notice = [this](json::Object& message) {
    json::Object param;
    param.emplace_back("TransferID", transferId);
    param.emplace_back("Name", Utf8(fileName));
    message.emplace_back("PARAM", std::move(param));
    return true;
  };
  return service_envelope::EncodeMessage(kind, name, KindBits(KIND_NOTI), {.noti = notice}, buffer, length,
                                         service_envelope::SentLine::None);
}

int MsgSendMeNextFile::Encode(char* buffer, int* length) {
  return EncodeAs("SendMeNextFile", buffer, length);
}

int MsgSendMeNextFile::EncodeCanceledNextFile(char* buffer, int* length) {
  return EncodeAs("CanceledNextFile", buffer, length);
}

}  // namespace MorvaneKelda
