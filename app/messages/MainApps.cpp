#include "app/messages/MainApps.h"

#include <initializer_list>

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::Utf8;
using service_envelope::Wide;

// --- Favourite apps ---------------------------------------------------------------------------

bool MainMsgFavoriteApps::SplitNotiInfo(const CString& text) {
  positions = SplitPositions(text, false);
  return true;
}

void MainMsgFavoriteApps::FillItems(const CString& text) {
  if (text.IsEmpty() || text.Find(kPositionSeparator) < 0) return;
  SplitNotiInfo(text);
  const std::vector<CString>& p = positions;
  const size_t n = p.size();
  if (n >= 3) {
    if (p[1].Find(L"http") >= 0) {
      address = p[1];
      secondAddress = p[2];
    } else {
      item0 = p[0];
      item2 = p[1];
      item3 = p[2];
    }
  } else if (n == 2) {
    item2 = p[1];
  }
  if (n >= 5) {
    item0 = p[0];
    item1 = p[1];
    item2 = p[2];
    item3 = p[3];
    item4 = p[4];
  }
}

bool MainMsgFavoriteApps::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    if (p.name != "NotiInfo") continue;
    if (!p.value.IsString()) return CodeTypeError(p.value);
    FillItems(Wide(p.value.GetStr()));
  }
  return true;
}

bool MainMsgFavoriteApps::Decode(const json::Value& value) {
  service_envelope::Rules rules = service_envelope::CommonRules(
      "DEVICE_NOTIFICATION_LAUNCHAPP_LIST_EVENT", KindBits(KIND_REQ, KIND_RESP, KIND_NOTI),
      [this](const json::Value& v) { return DecodeParam(v); }, true, true);
  rules.tag = {};
  rules.names = {"DEVICE_NOTIFICATION_LAUNCHAPP_LIST_EVENT", "DEVICE_NOTIFICATION_URLPATH_EVENT"};
  return DecodeEnvelope(value, rules);
}

// --- Launch app -------------------------------------------------------------------------------

void MainMsgLaunchApp::SetParam1(const CString& text) { param1 = Utf8(text); }
void MainMsgLaunchApp::SetParam2(const CString& text) { param2 = Utf8(text); }
void MainMsgLaunchApp::SetExtraParam(const CString& text) { extraParams[0] = Utf8(text); }

std::string MainMsgLaunchApp::ActionText() const {
  const std::string separator = Utf8(kPositionSeparator);
  std::string text = std::to_string(actionCode);
  const auto add = [&](const std::string& piece) { text += separator + piece; };
  const auto addSet = [&](const std::string& piece) {
    if (!piece.empty()) add(piece);
  };
  const auto& extra = extraParams;
  switch (actionCode) {
    case ACTION_SMS_MESSAGE:
      add(param1);
      addSet(extra[1]);
      break;
    case 16:
      add(extra[2]);
      break;
    case 18:
      add(extra[6]);
      add(extra[7]);
      if (number != 0) add(std::to_string(number));
      break;
    case ACTION_REPLY:
      add(param1);
      add(extra[0]);
      add(extra[4]);
      break;
    case 20:
      break;
    case ACTION_REMOVE_NOTIFICATION:
      add(param1);
      add(extra[0]);
      break;
    case 102:
      add(extra[3]);
      add(param3);
      break;
    default:  // missed call, alarm off, general, timer off, snooze and any other code
      add(param1);
      addSet(param2);
      addSet(extra[5]);
      break;
  }
  return text;
}

int MainMsgLaunchApp::Encode(char* buffer, int* length) {
  const auto notice = [this](json::Object& message) {
    json::Object param;
    param.emplace_back("NotiInfo", ActionText());
    message.emplace_back("PARAM", std::move(param));
    return true;
  };
  return service_envelope::EncodeMessage(kind, "DEVICE_LAUNCH_APP_EVENT",
                                         service_envelope::KindBits(KIND_NOTI), {.noti = notice}, buffer,
                                         length, L"MainMsgLaunchApp - Encoded Json String : %s", false);
}

}  // namespace MorvaneKeldaMain
