// Table runners for the main control channel's message tests: encoders with their golden
// texts and log lines, decoders with the fields they set.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/ServiceMessage.h"
#include "app/messages/tests/MessageTestSupport.h"
#include "platform/text/Format.h"

namespace main_messages_test {

using MainMessage = MorvaneKeldaMain::MainServiceMessage;

// The line that a successful encode writes.
enum class Sent { None, Main, Msg };

struct EncodeCase {
  std::function<std::unique_ptr<MainMessage>()> make;
  const char* expected;  // null: the message is refused
  const wchar_t* refusal = nullptr;
};

// Turns private logging on for the test and back off after it.
class PrivateLogOn {
 public:
  PrivateLogOn() { service_protocol_log::SetPrivateLogAvailableForTest(true); }
  ~PrivateLogOn() { service_protocol_log::SetPrivateLogAvailableForTest(false); }
};

// Encodes each message with the two calls and checks the text and the log: a sent text has
// exactly its success line (the size query writes none), a refused one its refusal line and
// an untouched buffer and length. Python must read the sent texts as they stand.
inline void RunEncodeCases(const std::vector<EncodeCase>& cases, Sent sent) {
  PrivateLogOn privateLog;
  std::vector<std::string> texts;
  for (const EncodeCase& c : cases) {
    messages_test::LogCapture log;
    auto message = c.make();
    const std::string text = messages_test::EncodeText(*message);
    const std::string label = c.expected ? c.expected : messages_test::Utf8(c.refusal);
    if (c.expected) {
      EXPECT_EQ(c.expected, text);
      texts.push_back(text);
      std::vector<std::wstring> lines;
      const std::wstring wide = win::Utf8ToWide(text);
      if (sent == Sent::Main)
        lines.push_back(win::FormatW(L"Send Main message(MSGLEN : %d, BUFLEN : %d, Message : %s)", int(text.size()),
                                     int(text.size()) + 1, wide.c_str()));
      if (sent == Sent::Msg) lines.push_back(L"MSG : " + wide);
      EXPECT_EQ(lines, log.Texts()) << label;
    } else {
      EXPECT_EQ("", text) << label;
      char buffer[256];
      std::memset(buffer, 0x7f, sizeof(buffer));
      int length = int(sizeof(buffer));
      EXPECT_EQ(-1, message->Encode(buffer, &length)) << label;
      EXPECT_EQ(int(sizeof(buffer)), length) << label;
      EXPECT_EQ(std::string(sizeof(buffer), '\x7f'), std::string(buffer, sizeof(buffer))) << label;
      EXPECT_EQ((std::vector<std::wstring>{c.refusal, c.refusal}), log.Texts()) << label;
    }
  }
  if (!texts.empty()) messages_test::ExpectPythonAgrees(texts);
}

// The envelope's fields after a decode.
struct Envelope {
  int kind = KIND_NONE;
  bool result = false;
  int code = 0;
  const wchar_t* reason = L"";
};

inline void ExpectEnvelope(const Envelope& expected, const MainMessage& m, const std::string& label) {
  EXPECT_EQ(expected.kind, m.kind) << label;
  EXPECT_EQ(expected.result, m.result) << label;
  EXPECT_EQ(expected.code, m.code) << label;
  EXPECT_EQ(CString(expected.reason), m.reason) << label;
}

// A row of a decoder's table; a class with fields of its own adds them in a row type of its
// own with the same members.
struct DecodeRow {
  std::string json;
  bool ok;
  std::vector<std::wstring> log;
  Envelope envelope;
};

// Decodes each row's text with a new message and checks the answer, the protocol log's texts
// and the envelope; check compares the class's own fields with the row.
template <typename Message, typename Row, typename Check>
void RunDecodeRows(const std::vector<Row>& rows, Check check) {
  for (const Row& row : rows) {
    messages_test::LogCapture log;
    Message m;
    EXPECT_EQ(row.ok, m.Decode(messages_test::Parse(row.json))) << row.json;
    EXPECT_EQ(row.log, log.Texts()) << row.json;
    ExpectEnvelope(row.envelope, m, row.json);
    check(row, m);
  }
}

// A row of a decoder whose own fields are texts, compared in the order that the test lists
// them.
struct TextFieldsRow {
  std::string json;
  bool ok;
  std::vector<std::wstring> log;
  Envelope envelope;
  std::vector<const wchar_t*> fields;
};

inline void ExpectTexts(const TextFieldsRow& row, const std::vector<const CString*>& got) {
  ASSERT_EQ(row.fields.size(), got.size()) << row.json;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(CString(row.fields[i]), *got[i]) << row.json << " #" << i;
}

// A message that is only received: every encode answers -1 and writes nothing, to the buffer,
// the length or the log.
inline void ExpectNeverEncoded(MainMessage& m) {
  messages_test::LogCapture log;
  char buffer[16] = "untouched";
  int length = 16;
  EXPECT_EQ(-1, m.Encode(buffer, &length));
  EXPECT_EQ(-1, m.Encode(nullptr, &length));
  EXPECT_EQ(16, length);
  EXPECT_STREQ("untouched", buffer);
  EXPECT_TRUE(log.Texts().empty());
}

}  // namespace main_messages_test
