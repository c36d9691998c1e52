#include "app/messages/ServiceMessage.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "app/messages/ServiceProtocolLog.h"
#include "platform/base/Ascii.h"
#include "platform/text/Convert.h"

namespace service_envelope {

const char* KindText(int kind) {
  switch (kind) {
    case KIND_REQ:
      return "REQ";
    case KIND_RESP:
      return "RESP";
    case KIND_NOTI:
      return "NOTI";
    case KIND_AUTH:
      return "AUTH";
    default:
      return nullptr;
  }
}

int KindFromText(std::string_view text) {
  for (int kind = KIND_REQ; kind <= KIND_AUTH; ++kind)
    if (text == KindText(kind)) return kind;
  return 0;
}

CString Wide(std::string_view utf8) { return CString(win::Utf8ToWide(utf8)); }
std::string Utf8(const CString& text) { return win::WideToUtf8(text.str()); }

bool EncodeResult(json::Object& object, bool result, int code, const CString& reason) {
  object.emplace_back("RESULT", result);
  json::Object why;
  why.emplace_back("CODE", int64_t(code));
  why.emplace_back("Message", Utf8(reason));
  object.emplace_back("REASON", std::move(why));
  return true;
}

void AppendResult(json::Object& object, bool result, int code, const CString& reason) {
  if (result)
    object.emplace_back("RESULT", true);
  else
    EncodeResult(object, result, code, reason);
}

bool DecodeReason(const json::Value& value, int& code, CString& reason) {
  if (!value.IsObject()) return ParamTypeError(value);
  for (const json::Pair& p : value.GetObject()) {
    if (win::base::AsciiEqualNoCase(p.name, "code")) {
      if (!p.value.IsInt()) return CodeTypeError(p.value);
      code = p.value.GetInt();
    } else if (p.name == "Message") {
      if (!p.value.IsString()) return CodeTypeError(p.value);
      reason = Wide(p.value.GetStr());
    } else {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid Object Tag.(Tag : %s)", Wide(p.name).GetString());
      return false;
    }
  }
  return true;
}

Rules CommonRules(std::string_view name, unsigned kinds, std::function<bool(const json::Value&)> param,
                  bool result, bool reason) {
  Rules rules;
  rules.tag = name;
  rules.names = {name};
  rules.kinds = kinds;
  rules.param = std::move(param);
  rules.result = result;
  rules.reason = reason;
  return rules;
}

bool ParseText(const char* data, int length, json::Value& value) {
  const std::string_view text =
      data && length > 0 ? std::string_view(data, size_t(length)) : std::string_view();
  if (json::Read(text, value)) return true;
  PROTOCOL_LOG(PROTOCOL_ERROR | LOG_PRIVATE, L"JSON parse error.(SRC : %s)", Wide(text).GetString());
  return false;
}

bool DecodeEnvelope(const json::Value& value, const Rules& rules, Fields fields) {
  if (!value.IsObject()) {
    if (!rules.tag.empty())
      PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid JSON type(Tag : %s)", Wide(rules.tag).GetString());
    return false;
  }
  for (const json::Pair& p : value.GetObject()) {
    const json::Value& v = p.value;
    const Member own = rules.member ? rules.member(p) : Member::NotMine;
    if (own == Member::Failed) return false;
    if (own == Member::Read) continue;
    if (p.name == "TYPE" && rules.type) {
      if (!v.IsString()) return TypeError("TYPE");
      const int kind = KindFromText(v.GetStr());
      if (kind == 0 || (rules.kinds & KindBit(kind)) == 0) return TagError("TYPE");
      fields.kind = kind;
    } else if (p.name == "MSG") {
      if (!v.IsString()) return TypeError("MSG");
      if (std::find(rules.names.begin(), rules.names.end(), v.GetStr()) == rules.names.end()) {
        if (rules.nameMismatch != NameMismatch::MessageName) return TagError("MSG");
        PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid message name(name : %s)", Wide(v.GetStr()).GetString());
        return false;
      }
    } else if (p.name == "PARAM" && rules.param) {
      if (!rules.param(v)) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"DecodeParam() failed.");
        return false;
      }
    } else if (p.name == "RESULT" && rules.result) {
      if (!v.IsBool()) return TypeError("RESULT");
      fields.result = v.GetBool();
    } else if (p.name == "REASON" && rules.reason) {
      if (rules.reasonMustBeObject && !v.IsObject()) return TypeError("REASON");
      if (!DecodeReason(v, fields.code, fields.reason)) {
        PROTOCOL_LOG(PROTOCOL_ERROR, L"DecodeReason() failed.");
        return false;
      }
    } else if (rules.unknownKey == UnknownKey::FailAsTag) {
      return TagError(p.name);
    } else {
      PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid message tag : %s", Wide(p.name).GetString());
      if (rules.unknownKey == UnknownKey::Fail) return false;
    }
  }
  return true;
}

json::Object StartMessage(int kind, const char* name) {
  json::Object message;
  const char* type = KindText(kind);
  message.emplace_back("TYPE", type ? type : "");
  message.emplace_back("MSG", name);
  return message;
}

// A protocol error line at the caller's place in its own unit.
#define LOG_AT(where, ...) \
  ServiceProtocolLog(Wide((where).file_name()).GetString(), int((where).line()), PROTOCOL_ERROR, __VA_ARGS__)

int RefuseKind(CallerPlace where) {
  LOG_AT(where, L"Invalid message type.");
  return -1;
}

bool TypeError(std::string_view tag, CallerPlace where) {
  LOG_AT(where, L"Invalid JSON type(Tag : %s)", Wide(tag).GetString());
  return false;
}

bool TagError(std::string_view tag, CallerPlace where) {
  LOG_AT(where, L"Invalid JSON tag(Tag : %s)", Wide(tag).GetString());
  return false;
}

bool CodeTypeError(const json::Value& value, CallerPlace where) {
  LOG_AT(where, L"Invalid Code type.(Type : %d)", value.TypeNumber());
  return false;
}

bool ParamTypeError(const json::Value& value, CallerPlace where) {
  LOG_AT(where, L"Invalid JSON type.(type : %d)", value.TypeNumber());
  return false;
}

bool UnknownTag(std::string_view key, CallerPlace where) {
  LOG_AT(where, L"Invalid message tag : %s", Wide(key).GetString());
  return false;
}

bool WriteText(const json::Object& object, std::string& text, json::Layout layout) {
  if (json::Write(object, text, layout)) return true;
  PROTOCOL_LOG(PROTOCOL_ERROR, L"Invalid JSON value.");
  return false;
}

int CopyOut(const std::string& text, char* buffer, int* length) {
  if (!length || text.size() >= size_t(INT_MAX)) return -1;
  const int n = int(text.size());
  // A null buffer is a size query whatever *length says.
  if (buffer && n > 0 && n < *length) {
    std::memcpy(buffer, text.c_str(), size_t(n) + 1);
    return n;
  }
  *length = n;
  return -1;
}

namespace {

// WriteText and CopyOut with the line for a missing or too small buffer; the text and the
// buffer's length before the call are left for the success line.
int WriteAndCopy(const json::Object& object, char* buffer, int* length, json::Layout layout, bool lengthLine,
                 std::string& text, int& bufferLength) {
  if (!WriteText(object, text, layout)) return -1;
  bufferLength = length ? *length : 0;
  const int n = CopyOut(text, buffer, length);
  if (n < 0 && lengthLine)
    PROTOCOL_LOG(PROTOCOL_DEBUG, L"Invalid message length(MSGLEN : %d, BUFLEN : %d)", int(text.size()),
                 bufferLength);
  return n;
}

}  // namespace

int FinishEncode(const json::Object& object, char* buffer, int* length, SentLine sent, bool lengthLine,
                 json::Layout layout) {
  std::string text;
  int bufferLength = 0;
  const int n = WriteAndCopy(object, buffer, length, layout, lengthLine, text, bufferLength);
  if (n >= 0 && sent != SentLine::None)
    PROTOCOL_LOG(PROTOCOL_DEBUG | LOG_PRIVATE,
                 sent == SentLine::Kms ? L"Send KMS message(MSGLEN : %d, BUFLEN : %d, Message : %s)"
                                       : L"Send Main message(MSGLEN : %d, BUFLEN : %d, Message : %s)",
                 n, bufferLength, Wide(text).GetString());
  return n;
}

int FinishEncode(const json::Object& object, char* buffer, int* length, const wchar_t* sentFormat,
                 bool lengthLine) {
  std::string text;
  int bufferLength = 0;
  const int n = WriteAndCopy(object, buffer, length, json::Layout::Compact, lengthLine, text, bufferLength);
  if (n >= 0) PROTOCOL_LOG(PROTOCOL_DEBUG | LOG_PRIVATE, sentFormat, Wide(text).GetString());
  return n;
}

bool BuildMessage(int kind, const char* name, unsigned kinds, const KindParts& parts, json::Object& message,
                  CallerPlace where) {
  if (kind < KIND_REQ || kind > KIND_AUTH || !(kinds & KindBit(kind))) {
    RefuseKind(where);
    return false;
  }
  message = StartMessage(kind, name);
  const auto& part = kind == KIND_REQ ? parts.req : kind == KIND_RESP ? parts.resp : parts.noti;
  if (kind == KIND_AUTH || !part || part(message)) return true;
  LOG_AT(where, kind == KIND_REQ    ? L"EncodeMessageReq() failed."
                : kind == KIND_RESP ? L"EncodeMessageResp() failed."
                                    : L"EncodeMessageNoti() failed.");
  return false;
}

int EncodeMessage(int kind, const char* name, unsigned kinds, const KindParts& parts, char* buffer,
                  int* length, SentLine sent, bool lengthLine, CallerPlace where) {
  json::Object message;
  if (!BuildMessage(kind, name, kinds, parts, message, where)) return -1;
  return FinishEncode(message, buffer, length, sent, lengthLine);
}

int EncodeMessage(int kind, const char* name, unsigned kinds, const KindParts& parts, char* buffer,
                  int* length, const wchar_t* sentFormat, bool lengthLine, CallerPlace where) {
  json::Object message;
  if (!BuildMessage(kind, name, kinds, parts, message, where)) return -1;
  return FinishEncode(message, buffer, length, sentFormat, lengthLine);
}

}  // namespace service_envelope
