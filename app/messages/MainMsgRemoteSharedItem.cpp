#include "app/messages/MainMsgRemoteSharedItem.h"

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"
#include "platform/text/Convert.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::Wide;

namespace {

// "true" 1, "false" 0; any other text leaves the flag as it was.
void ReadFlag(const CString& text, int& flag) {
  if (text == L"true")
    flag = 1;
  else if (text == L"false")
    flag = 0;
}

}  // namespace

int MainMsgRemoteSharedItem::Encode(char* buffer, int* length) {
  if (requestType != 0) {
    PROTOCOL_LOG(PROTOCOL_DEBUG, L"Invalid message length(MSGLEN : %d, BUFLEN : %d)", -1,
                 length ? *length : 0);
    if (length) *length = -1;
    return -1;
  }
  json::Object message;
  message.emplace_back("TYPE", "REQ");
  message.emplace_back("MSG", "DEVICE_NOTIFICATION_REQUEST_EVENT");
  message.emplace_back("PARAM", "true");
  return service_envelope::FinishEncode(message, buffer, length,
                                        L"MainMsgRemoteSharedItem - Encoded Json String : %s");
}

bool MainMsgRemoteSharedItem::SplitNotiInfo(const CString& text) {
  positions = SplitPositions(text, true);
  return true;
}

void MainMsgRemoteSharedItem::TypePositions() {
  SplitNotiInfo(notiInfo);
  const std::vector<CString>& p = positions;
  const size_t n = p.size();
  if (n >= 2) {
    typeCode = win::_wtoi(p[0].GetString());
    text1 = p[1];
  }
  if (n >= 6) {
    number2 = win::_wtoi(p[2].GetString());
    text3 = p[3];
    text4 = p[4];
    text5 = p[5];
  }
  if (n >= 7) {
    const CString& six = p[6];
    if (six.Find(L"http") >= 0) {
      imageFlag = 1;
      imageAddress = six;
    } else if (six == L"true") {
      position6Flag = 1;
    } else if (six == L"false") {
      position6Flag = 0;
    } else if (six == L"none") {
      imageFlag = 0;
      imageAddress = L"none";
    } else {
      otherPosition6 = six;
    }
  }
  if (n >= 8) text7 = p[7];
  if (n >= 9) text8 = p[8];
  if (n >= 10) ReadFlag(p[9], position9Flag);
  if (n >= 11) ReadFlag(p[10], position10Flag);
  if (n >= 12) ReadFlag(p[11], position11Flag);
  if (n >= 13) {
    if (p[12] == L"none") {
      largeImageFlag = 0;
    } else if (p[12] == L"large") {
      largeImageFlag = 1;
      largeImageText.Empty();
    } else {
      largeImageFlag = 1;
      largeImageText = p[12];
    }
  }
}

bool MainMsgRemoteSharedItem::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    if (p.name == "NotiInfo") {
      if (!p.value.IsString()) return CodeTypeError(p.value);
      notiInfo = Wide(p.value.GetStr());
    } else if (p.name == "NotiInitial" && p.value.IsBool()) {
      initial = p.value.GetBool();
    } else if (p.name == "OneSelf" && p.value.IsString()) {
      ownAppMarker = Wide(p.value.GetStr());
    }
    // Anything else, and the two optional members with another type, are skipped unlogged.
  }
  if (!notiInfo.IsEmpty()) TypePositions();
  return true;
}

bool MainMsgRemoteSharedItem::Decode(const json::Value& value) {
  service_envelope::Rules rules = service_envelope::CommonRules(
      "DEVICE_NOTIFICATION_EVENT", KindBits(KIND_REQ, KIND_RESP, KIND_NOTI),
      [this](const json::Value& v) { return DecodeParam(v); }, true, true);
  rules.tag = {};
  rules.member = NameHook({"DEVICE_NOTIFICATION_EVENT", "DEVICE_NOTIFICATION_CHANGED_EVENT"}, "MSG",
                          [this](size_t which) { changed = int(which); });
  return DecodeEnvelope(value, rules);
}

}  // namespace MorvaneKeldaMain
