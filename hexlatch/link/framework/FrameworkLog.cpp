#include "framework/FrameworkLog.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "MorvaneKeldaAPIManager.h"
#include "notify/QueueThread.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

namespace MorvaneKeldaNamespace {
namespace {

constexpr win::UINT kLineMessage = 1025;
constexpr win::UINT kQuitMessage = 1026;
constexpr win::DWORD kStopWaitMs = 1000;
constexpr win::DWORD kFlagValueLimit = 520;

// Cuts text to at most limit bytes without splitting a UTF-8 sequence, so that the line still
// converts to UTF-16 whole.
void cutAtCharacter(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

std::wstring* lineOf(win::WPARAM wParam) { return reinterpret_cast<std::wstring*>(wParam); }

// Where the lines go: the log thread, which calls the host's sink one line at a time.
class LogOutput {
 public:
  static LogOutput& instance() {
    // Never deleted: threads of the host may log while the process ends.
    static LogOutput* output = new LogOutput();
    return *output;
  }

  const bool privateLog = readPrivateLogFlag();

  bool running() const { return _thread.running(); }

  void write(const std::string& line) {
    std::lock_guard<std::mutex> order(_postLock);
    if (!_sink.load()) return;
    auto* text = new std::wstring(win::Utf8ToWide(line));
    if (!_thread.post(kLineMessage, reinterpret_cast<win::WPARAM>(text))) {
      delete text;
      win::OutputDebugStringA(line.c_str());
      win::OutputDebugStringA("bIsLogListenerSet is FALSE");
    }
  }

  void setSink(ILogEventListener* sink) {
    if (!sink) {
      // The lines queued before the end still reach the sink; then it is forgotten.
      _thread.stop(kStopWaitMs);
      std::lock_guard<std::mutex> lock(_sinkLock);
      _sink = nullptr;
      return;
    }
    std::lock_guard<std::mutex> order(_postLock);
    {
      std::lock_guard<std::mutex> lock(_sinkLock);
      _sink = sink;
    }
    if (_thread.running()) return;
    _thread.start();
    _thread.post(kLineMessage, reinterpret_cast<win::WPARAM>(new std::wstring(L"bIsLogListenerSet : TRUE")));
  }

 private:
  LogOutput()
      : _thread(
            kLineMessage, kQuitMessage,
            [this](win::UINT, win::WPARAM wParam) {
              std::unique_ptr<std::wstring> text(lineOf(wParam));
              std::lock_guard<std::mutex> lock(_sinkLock);
              if (ILogEventListener* sink = _sink.load()) sink->onPrintLog(CString(text->c_str()));
            },
            [](win::UINT, win::WPARAM wParam) { delete lineOf(wParam); }) {}

  std::mutex _postLock;  // the first line goes before any other
  std::mutex _sinkLock;  // held while the sink is called
  std::atomic<ILogEventListener*> _sink{nullptr};
  QueueThread _thread;
};

// Read when the library is loaded, as the flag is never read again.
[[maybe_unused]] const bool g_flagReadAtLoad = LogOutput::instance().privateLog;

}  // namespace

bool readPrivateLogFlag() {
  win::HKEY key = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda", 0, win::KEY_READ,
                         &key) != win::ERROR_SUCCESS)
    return false;
  win::BYTE data[kFlagValueLimit] = {};
  win::DWORD size = sizeof(data);
  win::DWORD type = 0;
  const win::LONG result = win::RegQueryValueExW(key, L"IsLoggerRunning", nullptr, &type, data, &size);
  win::RegCloseKey(key);
  if (result != win::ERROR_SUCCESS || type != win::REG_SZ) return false;
  return win::Utf16LeBytesToWide(data, size) == L"TRUE";
}

void setLogSink(ILogEventListener* sink) { LogOutput::instance().setSink(sink); }

std::string formatLogLine(int level, bool privateLog, const char* function, int line, const char* format,
                          va_list args) {
  std::string text = "[";
  text += function ? function : "";
  text += ":" + std::to_string(line) + "]\t";
  if (level >= LOG_LEVEL_ERROR) text += "<<ERROR>>\t";
  if (level >= LOG_LEVEL_INFO || privateLog) {
    std::string message;
    win::VFormatA(message, format ? format : "", args);
    text += message;
    text += "\r\n";
  } else {
    text += kPrivacyMask;
  }
  cutAtCharacter(text, kLogLineBuffer - 1);
  return text;
}

void FrameworkLog(int level, const char* function, int line, const char* format, ...) {
  LogOutput& output = LogOutput::instance();
  const bool toHost = output.running();
  // Without a sink the debugger output shows the lines; a line nobody sees is not formatted.
  if (!toHost && !win::IsDebuggerPresent()) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatLogLine(level, output.privateLog, function, line, format, args);
  va_end(args);
  if (toHost)
    output.write(text);
  else
    win::OutputDebugStringA(text.c_str());
}

}  // namespace MorvaneKeldaNamespace
