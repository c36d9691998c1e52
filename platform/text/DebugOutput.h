// The debugger output of a process (OutputDebugString). There is no debugger channel here:
// the text goes to stderr when KELDA_DEBUG_OUTPUT=1 and is dropped otherwise. Tests install
// a sink to see what a component sent.
#pragma once

#include <functional>
#include <string>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

void OutputDebugStringW(const wchar_t* text);
void OutputDebugStringA(const char* text);
// True while some output takes the debugger lines (stderr with KELDA_DEBUG_OUTPUT=1, or a
// test's sink), so that a caller can skip forming a line that nobody would see. Any thread.
BOOL IsDebuggerPresent();

namespace test {
// Receives every debugger line as wide text (narrow lines converted from UTF-8) while set;
// pass an empty function to remove it. Any thread may call the sink; calls do not overlap,
// and a sink that logs gets its own line back on the same thread.
void SetDebugOutputSink(std::function<void(const std::wstring&)> sink);
}  // namespace test

}  // namespace win

PLATFORM_API_END
