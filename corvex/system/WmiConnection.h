// The library's questions to the machine's management data: who made the PC and whether its
// chassis is a desktop or a portable one. One object is made on the stack for each question.
//
// There is no WMI here. The namespace ROOT\CIMV2 stands for the firmware's description that
// the kernel shows (platform/sysinfo): Connect succeeds when it is there;
// Win32_ComputerSystem.Manufacturer is its system vendor, Win32_SystemEnclosure.ChassisTypes
// its chassis type. Nothing here starts COM.
#pragma once

#include "platform/text/CString.h"

namespace corvex {

class WmiConnection {
 public:
  WmiConnection() = default;
  WmiConnection(const WmiConnection&) = delete;
  WmiConnection& operator=(const WmiConnection&) = delete;

  bool Connect();
  // The first non-empty manufacturer, or an empty text. Needs a connected object.
  CString QueryManufacturer();
  // 0 desktop (chassis 3), 1 portable (9, 10, 14), -1 unknown or failed; the first deciding
  // code wins. Needs a connected object.
  int QueryChassisKind();

 private:
  CString _message;  // the last status, kept for a debugger; nothing reads or logs it
  bool _connected = false;
};

}  // namespace corvex
