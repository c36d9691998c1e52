// Helpers of the toolkit core's tests: a short wait for a flag another thread sets, and the
// debugger copy of the log lines.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/text/DebugOutput.h"

namespace core_test {

// For a step another thread is about to take: yields until the condition holds, for at most
// ten seconds; answers whether it held.
inline bool SpinUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Collects the log lines written while it lives; Wait blocks until one holds the text.
class LogLines {
 public:
  LogLines() {
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> hold(_lock);
      _text += line + L"\n";
      _changed.notify_all();
    });
  }
  ~LogLines() { win::test::SetDebugOutputSink({}); }
  bool Has(const std::wstring& text) {
    std::lock_guard<std::mutex> hold(_lock);
    return _text.find(text) != std::wstring::npos;
  }
  bool Wait(const std::wstring& text) {
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, std::chrono::seconds(10),
                             [&] { return _text.find(text) != std::wstring::npos; });
  }

 private:
  std::mutex _lock;
  std::condition_variable _changed;
  std::wstring _text;
};

}  // namespace core_test
