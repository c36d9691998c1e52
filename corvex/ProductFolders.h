// The folders of the product's logs and crash dumps, which the error reporter collects.
#pragma once

#include <string>

#include "corvex/CorvexApi.h"

namespace corvex {

// Where the product keeps its logs and the crash handling its minidumps, created (0700) when
// missing. With a platform root: "Morvane/Morvane Kelda" in the roaming application data
// folder and "MorvaneKeldaDumpFile" in the temporary folder, as on Windows; otherwise in the
// state folder where Linux keeps logs ($XDG_STATE_HOME/kelda).
// The log folder is made only when create is set; existed, when given, tells whether it was
// there before.
CORVEX_API std::string LogFolder(bool create = true, bool* existed = nullptr);
CORVEX_API std::string DumpFolder();

}  // namespace corvex
