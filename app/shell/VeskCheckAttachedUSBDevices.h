// Whether one of the maker's phones is plugged in already, through the connectivity driver:
// a walk over the present device interfaces of one class. Start-up asks it whether to show
// the main window at an autorun start, and the main window before it offers the USB driver's
// installation; both ask for class 0, then class 1, and stop at the first true answer.
// No state; any thread.
#pragma once

#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

class VeskCheckAttachedUSBDevices {
 public:
  // The interface classes the walk can take, by index.
  enum InterfaceClass : int {
    kPortableDevices = 0,     // {6AC27878-A6FA-4155-BA85-F98F491D4F33}
    kConnectivityDriver = 1,  // {F1D70CEB-7C27-4B57-9D79-BD14DAA075F3}
  };
  // The USB ids of the maker's phones in connectivity mode.
  static constexpr WORD kVendorId = 0x04E8;
  static constexpr WORD kProductId = 0x6860;

  // True when a present interface of the class is a phone's (IsConnectedDevicePath); false for
  // an index outside the table and when the class cannot be listed.
  static bool CheckAlreadyAttachedDevices(int index);

  // On the path in capitals: the vendor and product ids are the phones' (0 where the path
  // has none), and the path holds both the driver's interface class
  // "{F1D70CEB-7C27-4B57-9D79-BD14DAA075F3}" and "CONN2".
  static bool IsConnectedDevicePath(const CString& path);
};
