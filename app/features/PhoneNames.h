// The names the phone gives that become names on the PC: the device key that names a phone's
// files, folders and registry values, and the file names made from its addresses, packages
// and activities.
#pragma once

#include "platform/text/CString.h"

namespace features {

// The phone's MAC address text without ":", "/", "=" and "+", in upper case: the key of every
// per-phone file, folder and registry value. Empty (refused) unless the result is 1 to 64 of
// [0-9A-Z]; a caller uses nothing named by a refused key.
CString MakeDeviceKey(const CString& macText);

// Whether a name the phone gave may stand as a file name, or a part of one, in a folder of
// ours: 1 to 255 of [A-Za-z0-9._$-], not beginning with ".".
bool IsPlainName(const CString& name);

}  // namespace features
