// The two settings that steer the logger, held in memory: they are read when the library is
// loaded and again after the machine-wide settings are copied to the user, never per line.
#pragma once

#include "corvex/CorvexApi.h"

namespace corvex {

// Reads `LogLevel` (0 when missing) and the private-logging switch again.
CORVEX_API void ReloadLogSettings();
CORVEX_API int LogThreshold();
CORVEX_API bool PrivateLogging();

}  // namespace corvex
