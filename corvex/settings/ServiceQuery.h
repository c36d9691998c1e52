// What the service manager knows of an installed service, asked the way the settings' install
// checks need it.
#pragma once

#include "platform/text/CString.h"

namespace corvex::settings {

enum class ServiceRecord { Missing, NoProgram, Found };

// The command line that the service manager runs for the service (what a Windows service
// records as its ImagePath), the program in double quotes when it holds a blank. A service is
// installed as a systemd user unit "<name>.service" (its ExecStart= line), or runs by hand
// holding its pid file "<name>.pid" in the run folder locked (the program of that process).
ServiceRecord InstalledServiceProgram(const CString& serviceName, CString& imagePath);

}  // namespace corvex::settings
