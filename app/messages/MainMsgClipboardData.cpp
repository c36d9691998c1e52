#include "app/messages/MainMsgClipboardData.h"

#include "app/messages/MainMessageRules.h"
#include "app/messages/ServiceProtocolLog.h"
#include "corvex/Log.h"

namespace MorvaneKeldaMain {

using service_envelope::KindBits;
using service_envelope::Utf8;
using service_envelope::Wide;

namespace {

constexpr wchar_t kEncodeMethod[] = L"MorvaneKeldaMain::MainMsgClipboardData::Encode";

const char* ContentTypeText(int contentType) {
  switch (contentType) {
    case MainMsgClipboardData::CONTENT_TEXT:
      return "TXT";
    case MainMsgClipboardData::CONTENT_IMAGE:
      return "IMG";
    case MainMsgClipboardData::CONTENT_HTML:
      return "HTML";
    case MainMsgClipboardData::CONTENT_FILES:
      return "FILE";
    default:
      return nullptr;
  }
}

// The longest start of utf8 of at most limit bytes that ends between two characters.
size_t CharacterBoundary(const std::string& utf8, size_t limit) {
  if (limit >= utf8.size()) return utf8.size();
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

bool InvalidValue(std::string_view text) {
  PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Value.(value : %s)", Wide(text).GetString());
  return false;
}

}  // namespace

CString ExtractFileNameWithExtension(const CString& path, const CString& extension) {
  const int at = extension.IsEmpty() ? -1 : path.Find(extension.GetString());
  if (at < 0) return CString();
  const CString before = path.Left(at);
  return before.Mid(before.ReverseFind(L'/') + 1) + extension;
}

void MainMsgClipboardData::SetData(const CString& text) {
  if (contentType != CONTENT_IMAGE) {
    data = text;
    return;
  }
  data.Empty();
  fileList.push_back(text);
  data = ExtractFileNameWithExtension(text, L".jpg");
  if (data.IsEmpty()) data = ExtractFileNameWithExtension(text, L".png");
}

std::string MainMsgClipboardData::SentData(const std::string& data, int itemCount, const char** result) {
  if (data.size() > kMaxDataBytes) {
    *result = "ExceedSize";
    return std::string();
  }
  if (data.size() > kSentDataBytes) {
    // The phone gets whole characters only.
    *result = "OverLimit";
    return data.substr(0, CharacterBoundary(data, kSentDataBytes));
  }
  *result = itemCount == kExceedItemCount ? "ExceedCount" : "None";
  return data;
}

int MainMsgClipboardData::Encode(char* buffer, int* length) {
  if (contentType == CONTENT_NONE) return -1;
  json::Object param;
  if (const char* type = ContentTypeText(contentType)) param.emplace_back("ClipboardType", type);
  json::Array urls;
  for (const CString& path : fileList) urls.emplace_back(Utf8(path));
  param.emplace_back("ClipboardUrl", std::move(urls));
  const char* result = "None";
  param.emplace_back("ClipboardData", SentData(Utf8(data), itemCount, &result));
  param.emplace_back("ClipboardResult", result);
  // The phone takes the plain text from the data.
  param.emplace_back("ClipboardPlainText", "");
  json::Object message = service_envelope::StartMessage(KIND_NOTI, "Clipboard");
  message.emplace_back("PARAM", std::move(param));

  std::string text;
  if (!service_envelope::WriteText(message, text, json::Layout::Pretty)) return -1;
  const int bufferLength = length ? *length : 0;
  const int n = service_envelope::CopyOut(text, buffer, length);
  if (n < 0)
    _Log(1, kEncodeMethod, __LINE__, L"Invalid message length(MSGLEN : %d, BUFLEN : %d)", int(text.size()),
         bufferLength);
  else
    _Log(1 | LOG_PRIVATE, kEncodeMethod, __LINE__,
         L"MainMsgClipboardData - MSGLEN : %d, BUFLEN : %d, Encoded Json String : %s", n, bufferLength,
         Wide(text).GetString());
  return n;
}

bool MainMsgClipboardData::DecodeParam(const json::Value& value) {
  if (!value.IsObject()) return ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    const json::Value& v = p.value;
    // A value of the wrong type has no line of its own: the envelope's follows.
    if (p.name == "ClipboardType") {
      if (!v.IsString()) return false;
      contentType = CONTENT_NONE;
      typeText.Empty();
      const std::string& type = v.GetStr();
      if (type == "TXT") {
        contentType = CONTENT_TEXT;
        fileList.clear();
      } else if (type == "IMG") {
        contentType = CONTENT_IMAGE;
      } else if (type == "HTML") {
        contentType = CONTENT_HTML;
      } else {
        return InvalidValue(type);
      }
      typeText = Wide(type);
    } else if (p.name == "ClipboardData") {
      if (!v.IsString()) return false;
      data = Wide(v.GetStr());
    } else if (p.name == "ClipboardUrl") {
      // The phone's paths mean nothing on the PC.
      fileList.clear();
    } else if (p.name == "ClipboardExSupported") {
      if (!v.IsBool()) return false;
      exSupported = v.GetBool();
      contentType = CONTENT_NONE;
      typeText.Empty();
      data.Empty();
      plainText.Empty();
      fileList.clear();
    } else if (p.name == "ClipboardPlainText") {
      if (!v.IsString()) return false;
      plainText = Wide(v.GetStr());
    } else {
      return InvalidValue(p.name);
    }
  }
  return true;
}

bool MainMsgClipboardData::Decode(const json::Value& value) {
  service_envelope::Rules rules = service_envelope::CommonRules(
      "Clipboard", KindBits(KIND_REQ, KIND_RESP, KIND_NOTI),
      [this](const json::Value& v) { return DecodeParam(v); }, true, true);
  rules.tag = {};
  return DecodeEnvelope(value, rules);
}

}  // namespace MorvaneKeldaMain
