#include "app/messages/MainMsgNuskLog.h"

#include "app/messages/ServiceProtocolLog.h"

namespace MorvaneKeldaMain {

namespace {

constexpr wchar_t kSeparator[] = L"/&%";

std::vector<CString> CopyList(const CStringArray& texts, const wchar_t* emptyAs) {
  std::vector<CString> list;
  for (const CString& t : texts) list.push_back(t.IsEmpty() ? CString(emptyAs) : t);
  return list;
}

}  // namespace

void MainMsgNuskLog::SetStatusKeyList(const CStringArray& keys) { statusKeys = CopyList(keys, L"none"); }

void MainMsgNuskLog::SetStatusValueList(const CStringArray& values) {
  statusValues = CopyList(values, L"-1");
}

CString MainMsgNuskLog::NotiInfo() const {
  CString text;
  text.Format(L"%d", type);
  const auto add = [&text](const CString& part) {
    text += kSeparator;
    text += part;
  };
  const bool single = type == TYPE_SINGLE || (type == TYPE_STATUS && subType == SUB_TYPE_VALUE);
  if (type == TYPE_STATUS && (feature.IsEmpty() || statusKeys.size() != statusValues.size()))
    return CString();
  if (single) {
    if (feature.IsEmpty() || extra.IsEmpty() || value.IsEmpty()) return CString();
    add(feature);
    add(extra);
    add(value);
    return text;
  }
  if (type == TYPE_STATUS && subType == SUB_TYPE_LISTS && !statusValues.empty()) {
    add(feature);
    for (size_t i = 0; i < statusValues.size(); ++i) {
      add(statusKeys[i]);
      add(statusValues[i]);
    }
    return text;
  }
  return CString();
}

int MainMsgNuskLog::Encode(char* buffer, int* length) {
  const CString record = NotiInfo();
  if (record.IsEmpty()) return -1;
  json::Object message;
  message.emplace_back("TYPE", "NOTI");
  message.emplace_back("MSG", "DEVICE_LAUNCH_APP_EVENT");
  json::Object param;
  param.emplace_back("NotiInfo", service_envelope::Utf8(record));
  message.emplace_back("PARAM", std::move(param));
  const int n =
      service_envelope::FinishEncode(message, buffer, length, service_envelope::SentLine::None, false);
  // On success the buffer holds the text.
  if (n >= 0)
    PROTOCOL_LOG(PROTOCOL_DEBUG | LOG_PRIVATE, L"Nusk - Encoded Json String : %s",
                 service_envelope::Wide(std::string_view(buffer, size_t(n))).GetString());
  return n;
}

}  // namespace MorvaneKeldaMain
