#include "app/messages/MainMessageHandler.h"

#include <exception>
#include <string_view>

#include "app/messages/MainApps.h"
#include "app/messages/MainAuth.h"
#include "app/messages/MainCall.h"
#include "app/messages/MainCheckConnect.h"
#include "app/messages/MainHotspot.h"
#include "app/messages/MainMsgClipboardData.h"
#include "app/messages/MainMsgRemoteSharedItem.h"
#include "app/messages/MainMsgReportError.h"
#include "app/messages/MainMsgResumeItems.h"
#include "app/messages/MainMsgTerminalInfo.h"
#include "app/messages/MainMsgVideoShare.h"
#include "app/messages/MainMusic.h"
#include "app/messages/MainPhoneScreenEvents.h"
#include "app/messages/MainState.h"
#include "app/messages/ServiceProtocolLog.h"
#include "corvex/Log.h"

namespace MorvaneKeldaMain {

namespace {

using service_envelope::Wide;

constexpr wchar_t kMethod[] = L"MorvaneKeldaMain::MainMessageHandler::Decode";

using Entry = service_envelope::FactoryEntry<MainServiceMessage>;
template <typename T>
constexpr auto Create = &Entry::Make<T>;

// The names the phone sends, in the order they are compared.
constexpr Entry kEntries[] = {
    {"TerminalInfo", KIND_NONE, Create<MainMsgTerminalInfo>},
    {"CheckConnect", KIND_NONE, Create<MainMsgCheckConnect>},
    {"ChangePSSState", KIND_NONE, Create<MainMsgChangePssState>},
    {"ChangeKMSState", KIND_NONE, Create<MainMsgChangeKmsState>},
    {"FinishApp", KIND_NONE, Create<MainMsgFinishApp>},
    {"CallState", KIND_NONE, Create<MainMsgCallState>},
    {"CallForward", KIND_NONE, Create<MainMsgCallForward>},
    {"DEVICE_NOTIFICATION_EVENT", KIND_NONE, Create<MainMsgRemoteSharedItem>},
    {"DEVICE_NOTIFICATION_CHANGED_EVENT", KIND_NONE, Create<MainMsgRemoteSharedItem>},
    {"VideoInfo", KIND_NONE, Create<MainMsgVideoShare>},
    {"VideoNotiRemove", KIND_NONE, Create<MainMsgVideoShare>},
    {"VideoDashboardShare", KIND_NONE, Create<MainMsgVideoShare>},
    {"DEVICE_NOTIFICATION_LAUNCHAPP_LIST_EVENT", KIND_NONE, Create<MainMsgFavoriteApps>},
    {"DEVICE_NOTIFICATION_URLPATH_EVENT", KIND_NONE, Create<MainMsgFavoriteApps>},
    {"RESUME_ITEM_SHARE_EVENT", KIND_NONE, Create<MainMsgResumeItems>},
    {"MusicMsgFromSrc", KIND_NONE, Create<MainMsgMusicMsgFromSrc>},
    {"ENABLE_INSTANCEHOTSPOT", KIND_NONE, Create<MainMsgHotspotEnable>},
    {"DISABLE_INSTANCEHOTSPOT", KIND_NONE, Create<MainMsgHotspotDisable>},
    {"STATUS_INSTANCEHOTSPOT_INFO", KIND_RESP, Create<MainMsgHotspotStatus>},
    {"Battery_Info", KIND_NONE, Create<MainMsgBatteryInfo>},
    {"Clipboard", KIND_NONE, Create<MainMsgClipboardData>},
    {"DRAGDROP", KIND_NONE, Create<MainMsgFileTransferData>},
    {"ReportError", KIND_RESP, Create<MainMsgReportError>},
    {"MOUSE_CURSOR_CHANGE", KIND_NONE, Create<MainMsgMouseIconData>},
    {"SEQ1", KIND_NONE, Create<MainMsgAuth_01>},
    {"SEQ2", KIND_NONE, Create<MainMsgAuth_02>},
    {"SEQ3", KIND_NONE, Create<MainMsgAuth_03>},
};

std::unique_ptr<MainServiceMessage> DecodeText(const char* data, int length) {
  json::Value value;
  if (!service_envelope::ParseText(data, length, value)) return nullptr;
  // ParseText read exactly these bytes.
  const CString text = Wide(std::string_view(data, size_t(length)));
  if (!value.IsObject()) {
    PROTOCOL_LOG(PROTOCOL_ERROR | LOG_PRIVATE, L"Invalid JSON type.(TYPE : %d, SRC : %s)", value.TypeNumber(),
                 text.GetString());
    return nullptr;
  }
  const json::Value* name = json::Find(value.GetObject(), "MSG");
  if (!name) {
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"Incoming Main channel Message: %s", text.GetString());
    return nullptr;
  }
  if (!name->IsString()) return nullptr;
  const Entry* entry = service_envelope::FindFactoryEntry(kEntries, name->GetStr());
  if (!entry) {
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[ERROR] Invalid MSG type.(SRC : %s)",
         Wide(name->GetStr()).GetString());
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[ERROR] JSON : %s", text.GetString());
    return nullptr;
  }
  std::unique_ptr<MainServiceMessage> message = entry->create(entry->kind);
  _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"Incoming Main channel Message: %s", text.GetString());
  // The class has logged why it refused the text.
  if (!message->Decode(value)) return nullptr;
  return message;
}

}  // namespace

std::unique_ptr<MainServiceMessage> MainMessageHandler::Decode(const char* data, const int* length) const {
  try {
    return DecodeText(data, length ? *length : 0);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace MorvaneKeldaMain
