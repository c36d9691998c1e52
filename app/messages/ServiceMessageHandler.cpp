#include "app/messages/ServiceMessageHandler.h"

#include <exception>
#include <string_view>

#include "app/messages/FileTransfer.h"
#include "app/messages/MsgDesktopModeState.h"
#include "app/messages/MsgFileUrlList.h"
#include "app/messages/MsgMouseIconData.h"
#include "app/messages/MsgResumeUibc.h"
#include "app/messages/Notification.h"
#include "app/messages/ServiceInformation.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKelda {

namespace {

using service_envelope::Wide;

using Entry = service_envelope::FactoryEntry<ServiceMessage>;
template <typename T>
constexpr auto Create = &Entry::Make<T>;

// The names the phone sends, in the order they are compared.
constexpr Entry kEntries[] = {
    {"InitFileTransfer", KIND_AUTH, Create<MsgInitFileTransfer>},
    {"TerminalInfo", KIND_AUTH, Create<MsgTerminalInfo>},
    {"DisplayChanged", KIND_NOTI, Create<MsgDisplayChanged>},
    {"MouseSpeed", KIND_NOTI, Create<MsgMouseSpeed>},
    {"EventNotification", KIND_NOTI, Create<MsgEventNotification>},
    {"FeatureList", KIND_REQ, Create<MsgFeatureList>},
    {"DragStart", KIND_NOTI, Create<MsgDragStart>},
    {"DragReady", KIND_NOTI, Create<MsgDragReady>},
    {"ClipboardFileCopyStart", KIND_NOTI, Create<MsgClipboardFileCopyStart>},
    {"SendFileBrowserList", KIND_NOTI, Create<MsgDefaultDownloadStart>},
    {"DEVICE_MESSAGECOUNT_EVENT", KIND_NOTI, Create<MsgDeviceMessageCount>},
    {"DEVICE_CALLCOUNT_EVENT", KIND_NOTI, Create<MsgDeviceCallCount>},
    {"DEVICE_NOTIFICATION_EVENT", KIND_NOTI, Create<MsgRemoteNotificationEvent>},
    {"DEVICE_NOTIFICATION_IMG_EVENT", KIND_NOTI, Create<MsgRemoteNotificationImgEvent>},
    {"ENABLE_INSTANCEHOTSPOT", KIND_REQ, Create<MsgEnableHotspotEvent>},
    {"DISABLE_INSTANCEHOTSPOT", KIND_REQ, Create<MsgDisableHotspotEvent>},
    {"DEVICE_ACTION_EVENT", KIND_NOTI, Create<MsgActionEvent>},
    {"TASK_SHR", KIND_NOTI, Create<MsgOfficeStateNotification>},
    {"OFFICE_SHR_START", KIND_NOTI, Create<MsgOfficeShareStart>},
    {"OFFICE_SHR_REQUEST", KIND_NOTI, Create<MsgOfficeShareRequest>},
    {"SHR_INFO", KIND_NOTI, Create<MsgOfficeShareInfo>},
    {"SEND_FILE_NOTIFICATION", KIND_NOTI, Create<MsgSendFileNotification>},
    {"MOUSE_CURSOR_CHANGE", KIND_NOTI, Create<MsgMouseIconData>},
    {"FILE_SHR", KIND_AUTH, Create<MsgFileUrlList>},
    {"StartStreaming", KIND_AUTH, Create<MsgDesktopModeState>},
    {"UIBC_RESUME", KIND_AUTH, Create<MsgResumeUibc>},
};

std::unique_ptr<ServiceMessage> DecodeText(const char* data, int length) {
  json::Value value;
  if (!service_envelope::ParseText(data, length, value)) return nullptr;
  // ParseText read exactly these bytes.
  const std::string_view text(data, size_t(length));
  if (!value.IsObject()) {
    PROTOCOL_LOG(PROTOCOL_ERROR | LOG_PRIVATE, L"Invalid JSON type.(TYPE : %d, SRC : %s)", value.TypeNumber(),
                 Wide(text).GetString());
    return nullptr;
  }
  const json::Value* name = json::Find(value.GetObject(), "MSG");
  if (!name) {
    PROTOCOL_LOG(PROTOCOL_DEBUG | LOG_PRIVATE, L"MSG : %s", Wide(text).GetString());
    return nullptr;
  }
  if (!name->IsString()) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid JSON type(Tag : %s)", L"MSG");
    return nullptr;
  }
  const Entry* entry = service_envelope::FindFactoryEntry(kEntries, name->GetStr());
  if (!entry) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid MSG type.(SRC : %s)", Wide(name->GetStr()).GetString());
    return nullptr;
  }
  std::unique_ptr<ServiceMessage> message = entry->create(entry->kind);
  PROTOCOL_LOG(PROTOCOL_DEBUG | LOG_PRIVATE, L"MSG : %s", Wide(text).GetString());
  // The class has logged why it refused the text.
  if (!message->Decode(value)) return nullptr;
  return message;
}

}  // namespace

std::unique_ptr<ServiceMessage> ServiceMessageHandler::Decode(const char* data, int length) const {
  try {
    return DecodeText(data, length);
  } catch (const std::exception&) {
    PROTOCOL_LOG(PROTOCOL_ERROR, L"Out of memory while decoding a message.");
    return nullptr;
  }
}

}  // namespace MorvaneKelda
