// The envelope of the JSON messages and the base classes of the two channels' messages.
//
// Every message is one JSON object: "TYPE" (the kind), "MSG" (the name), then what the class
// appends: "PARAM" and, for responses, "RESULT" (a plain boolean) and "REASON" ({"CODE",
// "Message"}). Texts are wide in memory and UTF-8 on the wire.
//
// Encode(buffer, length) is the two-call encode: call it with a null buffer and *length 0, it
// answers -1 and stores the text's length; allocate that many bytes plus one, set *length to
// the buffer's size and call again: the text and its NUL are copied and the text's length is
// returned. A buffer without room for the NUL fails like the first call. Decode(value) reads
// the whole parsed envelope and answers false after logging the first error; the fields read
// before it keep their values.
//
// Message objects hold no shared state: each is built, used and destroyed by one thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/messages/Json.h"
#include "platform/text/CString.h"

// The `kind` of a message and its "TYPE" text.
enum ServiceMessageKind : int {
  KIND_REQ = 1,   // "REQ"
  KIND_RESP = 2,  // "RESP"
  KIND_NOTI = 3,  // "NOTI"
  KIND_AUTH = 4,  // "AUTH"
  KIND_NONE = 5,  // not set; no text maps to it
};

// The steps that the messages of both channels share.
namespace service_envelope {

constexpr unsigned KindBit(int kind) { return 1u << unsigned(kind); }
template <typename... Kinds>
constexpr unsigned KindBits(Kinds... kinds) {
  return (KindBit(kinds) | ...);
}
// "REQ", "RESP", "NOTI" or "AUTH"; null for any other kind.
const char* KindText(int kind);
// The kind that a "TYPE" text names (compared whole, case-sensitive); 0 for none.
int KindFromText(std::string_view text);

// Appends "RESULT": result and "REASON": {"CODE": code, "Message": reason}.
bool EncodeResult(json::Object& object, bool result, int code, const CString& reason);
// The result part of a response: "RESULT": true alone on success, EncodeResult otherwise.
void AppendResult(json::Object& object, bool result, int code, const CString& reason);
// Reads a "REASON" object: "CODE" in any letter case (an integer, its low 32 bits) and
// "Message" (a string); any other member fails.
bool DecodeReason(const json::Value& value, int& code, CString& reason);

// How a class departs from the common decode steps.
enum class NameMismatch {
  Tag,          // "Invalid JSON tag(Tag : MSG)"
  MessageName,  // "Invalid message name(name : <the received name>)"
};
enum class UnknownKey {
  Skip,       // "Invalid message tag : <key>", then the next member
  Fail,       // the same line, and the decode fails
  FailAsTag,  // "Invalid JSON tag(Tag : <key>)", and the decode fails
};
// What a class's own top-level key reader made of a member.
enum class Member {
  NotMine,  // not one of the class's keys: the common steps go on with it
  Read,
  Failed,  // logged by the reader; the decode fails
};

struct Rules {
  // The tag of the line for a value that is not an object; empty: fail without a line.
  std::string_view tag;
  // The "MSG" texts the class answers to, compared byte for byte.
  std::vector<std::string_view> names;
  // The kinds whose "TYPE" text is accepted (KindBit of each).
  unsigned kinds = 0;
  // Whether "TYPE" is read or is an unlisted key.
  bool type = true;
  // Reads "PARAM"; without it "PARAM" is an unlisted key.
  std::function<bool(const json::Value&)> param;
  // Whether "RESULT" and "REASON" are read or are unlisted keys.
  bool result = false;
  bool reason = false;
  // "REASON" that is not an object fails with "Invalid JSON type(Tag : REASON)" before
  // DecodeReason sees it.
  bool reasonMustBeObject = false;
  NameMismatch nameMismatch = NameMismatch::Tag;
  UnknownKey unknownKey = UnknownKey::Skip;
  // The class's own top-level keys, offered every member before the common steps.
  std::function<Member(const json::Pair&)> member;
};

// The rules of a class with one "MSG" name, which also tags the line for a value that is not
// an object; unlisted keys are logged and skipped.
Rules CommonRules(std::string_view name, unsigned kinds, std::function<bool(const json::Value&)> param = {},
                  bool result = false, bool reason = false);

// The fields of a message that the envelope sets.
struct Fields {
  int& kind;
  bool& result;
  int& code;
  CString& reason;
};

// The first step of both channels' factories: reads exactly length bytes at data as one JSON
// value. Text that is not JSON (or too long or too deeply nested for the reader) is logged as
// "JSON parse error.(SRC : <the text>)", the text marked private, and fails; nothing throws.
bool ParseText(const char* data, int length, json::Value& value);

// The common decode steps: walks the members in order; "TYPE" sets kind, "MSG" must name the
// class, "PARAM" goes to the class, "RESULT" and "REASON" set the result fields.
bool DecodeEnvelope(const json::Value& value, const Rules& rules, Fields fields);

// A message text under construction: "TYPE" with the kind's text, then "MSG".
json::Object StartMessage(int kind, const char* name);
// Where a call was made, taken in a default argument as {__builtin_FILE(), __builtin_LINE()}:
// the caller's file and line, which every compiler this tree builds with fills in
// (std::source_location needs a builtin that clang 14 lacks).
struct CallerPlace {
  const char* file;
  unsigned lineNumber;
  const char* file_name() const { return file; }
  unsigned line() const { return lineNumber; }
};

// These log lines name the caller's source file and line (the class's own unit), not this one.
// Logs "Invalid message type." and answers -1: an encoder's refusal of a kind.
int RefuseKind(CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
// Log "Invalid JSON type(Tag : <tag>)", "Invalid JSON tag(Tag : <tag>)", "Invalid message tag :
// <key>" and "Invalid Code type.(Type : <type number>)" and answer false.
bool TypeError(std::string_view tag, CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
bool TagError(std::string_view tag, CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
bool UnknownTag(std::string_view key, CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
bool CodeTypeError(const json::Value& value, CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
// Logs "Invalid JSON type.(type : <type number>)", the line for a "PARAM" (or "REASON") of the
// wrong type, and answers false.
bool ParamTypeError(const json::Value& value, CallerPlace where = {__builtin_FILE(), __builtin_LINE()});

// Writes the message's text; a value that JSON cannot express is logged and fails.
bool WriteText(const json::Object& object, std::string& text, json::Layout layout = json::Layout::Compact);
// The last step of every encoder. When a buffer is given and 0 < text length < *length, copies
// the text and its NUL and answers the text's length; otherwise stores the text's length in
// *length and answers -1.
int CopyOut(const std::string& text, char* buffer, int* length);

// The line that a successful encode writes.
enum class SentLine {
  None,
  Kms,   // "Send KMS message(MSGLEN : %d, BUFLEN : %d, Message : %s)"
  Main,  // "Send Main message(MSGLEN : %d, BUFLEN : %d, Message : %s)"
};
// WriteText and CopyOut, with the success line (the text is private) and, when lengthLine is
// set, "Invalid message length(MSGLEN : %d, BUFLEN : %d)" for a buffer that is missing or too
// small.
int FinishEncode(const json::Object& object, char* buffer, int* length, SentLine sent, bool lengthLine = true,
                 json::Layout layout = json::Layout::Compact);
// The same with a success line of the class's own: sentFormat takes the text as its one %s.
int FinishEncode(const json::Object& object, char* buffer, int* length, const wchar_t* sentFormat,
                 bool lengthLine = true);

// What a message's text holds after "MSG", by kind: each part appends its members and answers
// false to fail the encode; a kind without a part adds nothing.
struct KindParts {
  std::function<bool(json::Object&)> req = {}, resp = {}, noti = {};
};
// The start that the encoders of both channels share: a kind outside kinds (KindBits) is
// refused with "Invalid message type."; otherwise the text gets "TYPE" and "MSG" and then the
// kind's part, whose failure is logged as "EncodeMessageReq() failed." (Resp, Noti). False when
// the encode ends here.
bool BuildMessage(int kind, const char* name, unsigned kinds, const KindParts& parts, json::Object& message,
                  CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
// BuildMessage and then FinishEncode with the given success line: the whole Encode of most
// messages. -1 when the kind is refused or its part fails.
int EncodeMessage(int kind, const char* name, unsigned kinds, const KindParts& parts, char* buffer,
                  int* length, SentLine sent, bool lengthLine = true,
                  CallerPlace where = {__builtin_FILE(), __builtin_LINE()});
int EncodeMessage(int kind, const char* name, unsigned kinds, const KindParts& parts, char* buffer,
                  int* length, const wchar_t* sentFormat, bool lengthLine = true,
                  CallerPlace where = {__builtin_FILE(), __builtin_LINE()});

// Texts between the wide form in memory and UTF-8 on the wire.
CString Wide(std::string_view utf8);
std::string Utf8(const CString& text);

}  // namespace service_envelope

namespace service_envelope {

// What the two channels' base classes share; each channel has its own instance, so a message
// of one channel never passes for one of the other.
template <int InitialKind, int InitialId>
class MessageBase {
 public:
  MessageBase() = default;
  MessageBase(int kind, int id) : kind(kind), id(id) {}
  // Owners destroy messages through the base.
  virtual ~MessageBase() = default;

  virtual int Encode(char* buffer, int* length) = 0;
  virtual bool Decode(const json::Value& value) = 0;

  bool DecodeReason(const json::Value& value) { return service_envelope::DecodeReason(value, code, reason); }
  bool EncodeResult(json::Object& object) const {
    return service_envelope::EncodeResult(object, result, code, reason);
  }

  int kind = InitialKind;
  int id = InitialId;  // dispatched on by the channel logic; never written to the text
  bool result = false;
  int code = 0;
  CString reason;

 protected:
  MessageBase(const MessageBase&) = default;
  MessageBase& operator=(const MessageBase&) = default;

  bool DecodeEnvelope(const json::Value& value, const Rules& rules) {
    return service_envelope::DecodeEnvelope(value, rules, {kind, result, code, reason});
  }
  // Always true: it serves as the part of a response (KindParts).
  bool AppendResult(json::Object& object) const {
    service_envelope::AppendResult(object, result, code, reason);
    return true;
  }
  // The Decode of the classes that accept every text: nothing is read.
  static bool AcceptAnyDecode(const json::Value&) { return true; }
};

}  // namespace service_envelope

namespace service_envelope {

// One row of a channel factory's table: the "MSG" name, the kind the object has before its
// Decode reads "TYPE", and the maker of the name's class.
template <typename Base>
struct FactoryEntry {
  std::string_view name;
  int kind;
  std::unique_ptr<Base> (*create)(int kind);

  // A new object of T with the given kind: passed to a constructor that takes it (a transfer
  // message's also takes its transfer number, of which there is none yet), else set after.
  template <typename T>
  static std::unique_ptr<Base> Make(int kind) {
    if constexpr (std::is_constructible_v<T, int, int>) {
      return std::make_unique<T>(kind, 0);
    } else if constexpr (std::is_constructible_v<T, int>) {
      return std::make_unique<T>(kind);
    } else {
      auto message = std::make_unique<T>();
      message->kind = kind;
      return message;
    }
  }
};

// The first row whose name equals name byte for byte (the table's order decides); null when
// none does.
template <typename Base, size_t N>
const FactoryEntry<Base>* FindFactoryEntry(const FactoryEntry<Base> (&entries)[N], std::string_view name) {
  for (const FactoryEntry<Base>& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace service_envelope

namespace MorvaneKelda {

// The base of the keyboard-and-mouse channel's messages.
class ServiceMessage : public service_envelope::MessageBase<KIND_AUTH, 18> {
 public:
  using MessageBase::MessageBase;
};

}  // namespace MorvaneKelda

namespace MorvaneKeldaMain {

// The base of the main control channel's messages: the kind is not set until a text is decoded.
class MainServiceMessage : public service_envelope::MessageBase<KIND_NONE, 36> {
 public:
  using MessageBase::MessageBase;
};

}  // namespace MorvaneKeldaMain
