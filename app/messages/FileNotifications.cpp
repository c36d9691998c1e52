#include "app/messages/FileNotifications.h"

#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

namespace {

int EncodeOneTextNotice(int kind, const char* name, const char* key, const CString& text, char* buffer,
                        int* length) {
  if (kind != KIND_NOTI) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid message type.");
    return -1;
  }
  json::Object message;
  message.emplace_back("TYPE", "NOTI");
  message.emplace_back("MSG", name);
  json::Object param;
  param.emplace_back(key, service_envelope::Utf8(text));
  message.emplace_back("PARAM", std::move(param));
  return service_envelope::FinishEncode(message, buffer, length, service_envelope::SentLine::Kms);
}

}  // namespace

int MsgSendFileNotification::Encode(char* buffer, int* length) {
  return EncodeOneTextNotice(kind, "SEND_FILE_NOTIFICATION", "Sender", sender, buffer, length);
}

int MsgDragFileEvent::Encode(char* buffer, int* length) {
  return EncodeOneTextNotice(kind, "DragDropFileTransfer", "Event", event, buffer, length);
}

}  // namespace MorvaneKelda
