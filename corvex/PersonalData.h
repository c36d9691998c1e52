// What of a system report may leave the machine.
#pragma once

#include <string>

#include "corvex/CorvexApi.h"

namespace corvex {

// A system report (a program's output) as an error report carries it: hardware addresses, IPv4
// and IPv6 addresses and the value after "SerialNumber:" show as "********", as the settings
// report shows the personal settings. The ':' in addresses may be escaped with a backslash
// (nmcli -t).
CORVEX_API std::string MaskPersonalData(const std::string& text);

}  // namespace corvex
