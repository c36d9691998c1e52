#include "framework/FrameworkLog.h"

#include <cstring>

#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

namespace MorvaneKeldaNamespace {
namespace {

// Cuts text to at most limit bytes without splitting a UTF-8 sequence, so that the line still
// converts to UTF-16 whole.
void cutAtCharacter(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

}  // namespace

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
  // Nobody takes the link's lines before the host sets its log sink; the debugger output shows
  // them meanwhile, and a line nobody sees is not formatted.
  if (!win::IsDebuggerPresent()) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatLogLine(level, false, function, line, format, args);
  va_end(args);
  win::OutputDebugStringA(text.c_str());
}

}  // namespace MorvaneKeldaNamespace
