// The install log. Installer's thread.
#pragma once

#include <string>

// Appends one time-stamped record; a log that cannot be written loses the record silently
// (the debugger output still shows the line).
void WriteInstallLog(const std::wstring& text);
