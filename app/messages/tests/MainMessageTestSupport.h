// Table runners for the main control channel's message tests: encoders with their golden
// texts and log lines, decoders with the fields they set.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/ServiceMessage.h"
#include "app/messages/tests/MessageTestSupport.h"
#include "platform/text/Format.h"
#include "tests/support/RunProgram.h"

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

// The protocol-log texts that a successful encode of text writes, in order (the size query's
// first).
using SentLines = std::function<std::vector<std::wstring>(const std::string& text)>;

// A sent line of the class's own: format takes the text as its one %s.
inline std::wstring OwnLine(const wchar_t* format, const std::string& text) {
  return win::FormatW(format, win::Utf8ToWide(text).c_str());
}
// "Invalid message length(MSGLEN : n, BUFLEN : 0)", the size query's line.
inline std::wstring LengthLine(const std::string& text) {
  return win::FormatW(L"Invalid message length(MSGLEN : %d, BUFLEN : %d)", int(text.size()), 0);
}
// "Send Main message(MSGLEN : n, BUFLEN : n + 1, Message : text)".
inline std::wstring SendMainLine(const std::string& text) {
  return win::FormatW(L"Send Main message(MSGLEN : %d, BUFLEN : %d, Message : %s)", int(text.size()),
                      int(text.size()) + 1, win::Utf8ToWide(text).c_str());
}

// Encodes each message with the two calls and checks the text and the log: a sent text has
// exactly the lines of sentLines, a refused one its refusal line from each call (none when the
// refusal is null) and an untouched buffer and length. Python must read the sent texts as they
// stand.
inline void RunEncodeCases(const std::vector<EncodeCase>& cases, const SentLines& sentLines) {
  PrivateLogOn privateLog;
  std::vector<std::string> texts;
  for (const EncodeCase& c : cases) {
    messages_test::LogCapture log;
    auto message = c.make();
    const std::string text = messages_test::EncodeText(*message);
    const std::string label = c.expected  ? c.expected
                              : c.refusal ? messages_test::Utf8(c.refusal)
                                          : "(no line)";
    if (c.expected) {
      EXPECT_EQ(c.expected, text);
      texts.push_back(text);
      EXPECT_EQ(sentLines(text), log.Texts()) << label;
    } else {
      EXPECT_EQ("", text) << label;
      char buffer[256];
      std::memset(buffer, 0x7f, sizeof(buffer));
      int length = int(sizeof(buffer));
      EXPECT_EQ(-1, message->Encode(buffer, &length)) << label;
      EXPECT_EQ(int(sizeof(buffer)), length) << label;
      EXPECT_EQ(std::string(sizeof(buffer), '\x7f'), std::string(buffer, sizeof(buffer))) << label;
      const std::vector<std::wstring> refusals =
          c.refusal ? std::vector<std::wstring>{c.refusal, c.refusal} : std::vector<std::wstring>{};
      EXPECT_EQ(refusals, log.Texts()) << label;
    }
  }
  if (!texts.empty()) messages_test::ExpectPythonAgrees(texts);
}

inline void RunEncodeCases(const std::vector<EncodeCase>& cases, Sent sent) {
  RunEncodeCases(cases, [sent](const std::string& text) {
    std::vector<std::wstring> lines;
    if (sent == Sent::Main) lines.push_back(SendMainLine(text));
    if (sent == Sent::Msg) lines.push_back(L"MSG : " + win::Utf8ToWide(text));
    return lines;
  });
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

// The texts that the simulated phone writes (tests/phonesim/main_channel_answers.py), by
// label; empty when the script cannot run.
inline std::map<std::string, std::string> PhoneAnswers() {
  std::map<std::string, std::string> answers;
  const kelda_test::RunResult run =
      kelda_test::Run({"/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/main_channel_answers.py"});
  if (run.exitCode != 0) return answers;
  const std::string& all = run.out;
  for (size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    const std::string record = all.substr(start, end - start);
    const size_t tab = record.find('\t');
    if (tab != std::string::npos) answers[record.substr(0, tab)] = record.substr(tab + 1);
  }
  return answers;
}

}  // namespace main_messages_test
