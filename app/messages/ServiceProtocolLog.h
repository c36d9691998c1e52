// The log of the service-protocol messages of both JSON families (the main control channel
// and the keyboard-and-mouse channel). Every line goes to the debugger output only, never to
// the log files, and names the source file and line of the check that wrote it.
//
//   \r\n[Morvane Kelda] [ERROR][<local time>][<source path>(<line>)] text
//
// The source path is written in lower case from the source-tree folder "qirservice" on (whole
// when the path does not hold that word). A level with LOG_PRIVATE (corvex/Log.h) set marks
// the text as private: unless private logging is available, such a line keeps its path, line
// and time but its tag becomes "[PRIVACY]" and its text "###### Privacy protection ######".
// Every level is written; there is no threshold. The format follows the Windows conventions
// (%s wide, %S narrow). Any thread may call it; it never fails towards the caller.
#pragma once

#include "corvex/Log.h"

enum ServiceProtocolLevel : int {
  PROTOCOL_DEBUG = 0,
  PROTOCOL_INFO = 1,
  PROTOCOL_WARN = 2,
  PROTOCOL_ERROR = 3,
};

void ServiceProtocolLog(const wchar_t* path, int line, int level, const wchar_t* format, ...);

// The calling source file and line, as every caller passes them.
#define PROTOCOL_LOG(level, ...) ServiceProtocolLog(L"" __FILE__, __LINE__, (level), __VA_ARGS__)

namespace service_protocol_log {
// Whether private texts are written. It is read once from the logger's private-logging
// switch when the program starts (and announced on the debugger output); tests set it.
bool PrivateLogAvailable();
void SetPrivateLogAvailableForTest(bool available);
}  // namespace service_protocol_log
