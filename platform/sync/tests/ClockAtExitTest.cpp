#include <gtest/gtest.h>

#include "platform/sync/Clock.h"

using namespace win;

namespace {

// A process-wide object made before the first read of the clock, as a library's statics are.
// It is destroyed at exit after every function-local static made since, and reads the time
// there as the log's stamp does for statics that log from their destructors.
struct ReadsTheClockAtExit {
  ~ReadsTheClockAtExit() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    GetTickCount64();
    DefaultClock().TickMs();
  }
} gReadsTheClockAtExit;

TEST(ClockAtExitTest, TheClocksOutliveTheStaticsThatReadThemAtExit) {
  // The first reads in this process: the clocks are made now, after the object above.
  EXPECT_NE(0u, GetTickCount64());
  EXPECT_NE(0u, DefaultClock().NowFileTime());
}

}  // namespace
