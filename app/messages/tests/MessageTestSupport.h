// Helpers shared by the message catalogue's tests: the debugger lines a test caused, the
// two-call encode, parsing, and Python's re-reading of a text.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/messages/Json.h"
#include "app/messages/ServiceProtocolLog.h"
#include "platform/text/CString.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "tests/support/RunProgram.h"

namespace win {
// Readable texts in the tests' failure messages.
inline void PrintTo(const CString& text, std::ostream* os) { *os << '"' << WideToUtf8(text.str()) << '"'; }
}  // namespace win

namespace messages_test {

// Collects the debugger lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> guard(_lock);
      _lines.push_back(line);
    });
  }
  ~LogCapture() { win::test::SetDebugOutputSink({}); }

  std::vector<std::wstring> Lines() {
    std::lock_guard<std::mutex> guard(_lock);
    return _lines;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(_lock);
    _lines.clear();
  }
  // Whether some line ends with text (the protocol log puts the text last).
  bool HasLineEndingWith(const std::wstring& text) {
    for (const std::wstring& l : Lines())
      if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  }
  bool HasLineContaining(const std::wstring& text) {
    for (const std::wstring& l : Lines())
      if (l.find(text) != std::wstring::npos) return true;
    return false;
  }
  // The texts of the protocol log's lines (what follows the source part), in order.
  std::vector<std::wstring> Texts() {
    std::vector<std::wstring> texts;
    for (const std::wstring& l : Lines()) {
      if (l.rfind(L"\r\n[Morvane Kelda] ", 0) != 0) continue;
      const size_t end = l.find(L")] ");
      texts.push_back(end == std::wstring::npos ? l : l.substr(end + 3));
    }
    return texts;
  }

 private:
  std::mutex _lock;
  std::vector<std::wstring> _lines;
};

// The two-call encode as the channel code does it; text is empty when either call fails.
template <typename Message>
std::string EncodeText(Message& message) {
  int length = 0;
  if (message.Encode(nullptr, &length) != -1 || length <= 0) return {};
  std::vector<char> buffer(size_t(length) + 1, '\x7f');
  int size = length + 1;
  const int n = message.Encode(buffer.data(), &size);
  if (n != length || buffer[size_t(n)] != '\0') return {};
  return std::string(buffer.data(), size_t(n));
}

inline json::Value Parse(const std::string& text) {
  json::Value v;
  EXPECT_TRUE(json::Read(text, v)) << text;
  return v;
}

// Python's re-reading of each text (see json_reread.py), "<error>" for a text that Python
// refused. Python starts slowly, so a test hands over all its texts at once.
inline std::vector<std::string> PythonReread(const std::vector<std::string>& texts) {
  kelda_test::RunOptions options;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) options.input.push_back('\0');
    options.input += texts[i];
  }
  std::vector<std::string> results;
  const kelda_test::RunResult run =
      kelda_test::Run({"/usr/bin/python3", KELDA_SOURCE_DIR "/app/messages/tests/json_reread.py"}, options);
  if (run.exitCode != 0) return results;
  const std::string& all = run.out;
  for (size_t start = 0;;) {
    const size_t end = all.find('\0', start);
    results.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return results;
}

// The texts' own compact form, as Python writes them back, for checking a table of texts.
inline std::vector<std::string> CompactForms(const std::vector<std::string>& texts) {
  std::vector<std::string> forms;
  for (const std::string& t : texts) {
    json::Value v;
    std::string compact;
    forms.push_back(json::Read(t, v) && json::Write(v, compact) ? compact : "<unreadable>");
  }
  return forms;
}

inline std::string Utf8(const std::wstring& w) { return win::WideToUtf8(w); }

// Python must read every text and agree with our own reading of it on every member and its
// order; for a compact text that is the text itself.
inline void ExpectPythonAgrees(const std::vector<std::string>& texts) {
  EXPECT_EQ(CompactForms(texts), PythonReread(texts));
}

// A table row for a decoder: the text, the answer and the protocol log's texts.
struct DecodeCase {
  const char* json;
  bool ok;
  std::vector<std::wstring> log;
};

// Decodes each text with a new message from make and checks the answer, the log and, with
// check, the fields.
template <typename Make, typename Check>
void RunDecodeCases(const std::vector<DecodeCase>& cases, Make make, Check check) {
  for (size_t i = 0; i < cases.size(); ++i) {
    LogCapture log;
    auto message = make();
    const json::Value value = Parse(cases[i].json);
    EXPECT_EQ(cases[i].ok, message.Decode(value)) << cases[i].json;
    EXPECT_EQ(cases[i].log, log.Texts()) << cases[i].json;
    check(i, message);
  }
}

// Enciphers plain with DES-ECB under the key (16 hex digits) with openssl and answers the
// Base64 text; wrapped lines stay in when wrap is set.
inline std::string OpensslDesBase64(const std::string& keyHex, const std::string& plain, bool wrap = false) {
  std::vector<std::string> argv{"openssl",   "enc",     "-des-ecb", "-provider", "legacy",
                                "-provider", "default", "-K",       keyHex,      "-base64"};
  if (!wrap) argv.push_back("-A");
  kelda_test::RunOptions options;
  options.input = plain;
  const kelda_test::RunResult run = kelda_test::Run(argv, options);
  std::string out = run.exitCode == 0 ? run.out : std::string();
  if (!wrap)
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace messages_test
