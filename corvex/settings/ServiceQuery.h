// What the service manager knows of an installed service, asked the way the settings' install
// checks need it.
#pragma once

#include "platform/text/CString.h"

namespace corvex::settings {

enum class ServiceRecord { Missing, NoProgram, Found };

// The program that the service manager starts for the service (what a Windows service records
// in its ImagePath), without quotes and without the arguments that follow it. A service is
// installed as a systemd user unit "<name>.service" (the first word of its ExecStart= line),
// or runs by hand holding its pid file "<name>.pid" in the run folder locked (the program of
// that process).
ServiceRecord InstalledServiceProgram(const CString& serviceName, CString& program);

}  // namespace corvex::settings
