// The core's log: one line per call, "[hh:mm:ss:mmm]" in local time followed by the message,
// which is cut at 1023 characters. A line goes to the first output that takes it: the log
// file "./lattix_core.log" when the file switch is on, else the function the application
// registered, else the debugger output. Key material never reaches these calls.
//
// Any thread may log; each call formats into its own buffers.
#pragma once

#include <cstddef>

namespace lattix {

using LogFunction = void (*)(const char* line);

// The longest message a line keeps.
constexpr size_t kLogMessageMax = 1023;
// The log file is moved aside to "<name>.1" when it reaches this size.
constexpr long kLogFileRotateBytes = 4L * 1024 * 1024;

void core_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Registers the application's log function (null restores the debugger output) and answers
// the pointer it was given.
LogFunction core_set_log_function(LogFunction function);

// The file switch: off at start. The file is opened for each line, created 0600, and rotated
// at kLogFileRotateBytes; one lock keeps lines of different threads whole.
void core_set_log_file(bool on);

}  // namespace lattix

// Each unit of the core defines kLogTag ("Lattix_Core_<unit>") and logs through this macro,
// which puts the tag and the source line in front of the message.
#define LATTIX_LOG(format, ...) \
  ::lattix::core_log("[%s/%d] " format, kLogTag, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
