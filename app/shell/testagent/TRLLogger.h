// Event lines for an outside test-automation agent, written only while the agent runs.
//
// setAndCreateTRLLogDirectory looks for one of the agent's programs among the running
// processes; when one runs, the logger makes the agent's folder "<local app data>/<folder>/Log"
// (0700) and from then on each setLog appends one line
//   KELDA_<phone id>_<phone name>|<yyyymmdd>|<hhmmss>|<program>|<event>
// to "kelda_<yyyymmdd><hhmmss>.log" there (0600, UTF-8 without a byte-order mark, LF), the
// name from the local time of the moment of writing. The agent's three program names and its
// folder are settings (EnvironVar::GetTestAgent*), empty unless the agent set them; an empty
// name matches no program.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "platform/sync/Sync.h"
#include "platform/text/CString.h"

// The two texts of the connected phone that open each line: its identifier in the device
// logic, then its name.
using TRLDeviceTexts = std::function<std::pair<CString, CString>()>;

class TRLLogger {
 public:
  explicit TRLLogger(TRLDeviceTexts deviceTexts);

  // Looks for the agent and, when it runs, makes its folder and switches the logger on. An
  // agent started later is noticed only by another call. The owner's thread, before setLog.
  void setAndCreateTRLLogDirectory();
  // TRUE when a running process's executable name holds exeName, compared in lower case.
  BOOL IsAppRunning(const CString& exeName);
  // Appends one line while switched on; does nothing otherwise. Any thread: each line is
  // opened, written and closed as one step.
  void setLog(const CString& text);

 private:
  void printLog(int file, const CString& text, const CString& date, const CString& time);

  win::CRITICAL_SECTION _lock;
  std::atomic<int> _active{0};
  std::string _logFolder;  // with its trailing separator
  CString _exeName;
  TRLDeviceTexts _deviceTexts;
};
