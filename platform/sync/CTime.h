// The framework's time value: seconds since 1970-01-01 00:00 UTC.
#pragma once

#include <cstdint>

#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

class CTime {
 public:
  CTime() = default;
  explicit CTime(int64_t seconds) : _seconds(seconds) {}
  int64_t GetTime() const { return _seconds; }

 private:
  int64_t _seconds = 0;
};

}  // namespace win

using win::CTime;

PLATFORM_API_END
