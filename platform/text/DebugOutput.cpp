#include "platform/text/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/text/Convert.h"

namespace win {
namespace {

// Recursive: a sink may itself log, and its line comes back through here on the same thread.
std::recursive_mutex& SinkLock() {
  static std::recursive_mutex m;
  return m;
}
std::function<void(const std::wstring&)>& Sink() {
  static std::function<void(const std::wstring&)> s;
  return s;
}

// Read on every trace point without the sink's lock.
std::atomic<bool> gSinkSet{false};

bool ToStderr() {
  static const bool on = [] {
    const char* v = std::getenv("KELDA_DEBUG_OUTPUT");
    return v && std::strcmp(v, "1") == 0;
  }();
  return on;
}

void ToSink(const std::wstring& text) {
  std::lock_guard<std::recursive_mutex> lock(SinkLock());
  if (Sink()) Sink()(text);
}

void WriteStderr(const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

void Emit(const std::wstring& text, const std::string& utf8) {
  ToSink(text);
  if (ToStderr()) WriteStderr(utf8);
}

}  // namespace

void OutputDebugStringW(const wchar_t* text) {
  if (!text) return;
  // Every log line comes through here: with no sink and no stderr nothing is copied, locked or
  // converted, and its UTF-8 form is made only when stderr takes it.
  const bool sink = gSinkSet.load(std::memory_order_acquire);
  if (!sink && !ToStderr()) return;
  std::wstring w(text);
  if (sink) ToSink(w);
  if (ToStderr()) WriteStderr(WideToUtf8(w));
}

void OutputDebugStringA(const char* text) {
  if (!text) return;
  std::string s(text);
  Emit(Utf8ToWide(s), s);
}

BOOL IsDebuggerPresent() { return ToStderr() || gSinkSet.load(std::memory_order_relaxed); }

namespace test {
void SetDebugOutputSink(std::function<void(const std::wstring&)> sink) {
  std::lock_guard<std::recursive_mutex> lock(SinkLock());
  gSinkSet = bool(sink);
  Sink() = std::move(sink);
}
}  // namespace test

}  // namespace win
