// Settings of the utility helpers that the settings catalogue does not hold.
#pragma once

#include <string>

#include "platform/text/CString.h"

namespace corvex::settings {

// The maker's 13-character package publisher identifier in the companion app's folder
// (`PublisherId` of the settings key). A stored text that is empty or not such an identifier
// (13 lower-case letters and digits) gives the built-in one.
CString PublisherId();

// The public key (PEM) that downloaded programs' signatures are checked against. It is named
// by `SignatureKeyFile` of the machine-wide key only, where a user's own programs cannot
// point it elsewhere; a relative path counts from the install folder. Without that value:
// the key shipped in the install folder's resources.
std::string SignatureKeyFile();

}  // namespace corvex::settings
