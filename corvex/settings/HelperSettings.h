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

// Where the maker's web services are: deployment configuration, written by the installer into
// the machine-wide key, where a user's own programs cannot point them elsewhere. Each is a
// base address (scheme, host and optional port, no trailing "/"); a value that is missing,
// empty or not an http or https address gives the built-in one, which a deployment replaces.
// The update and notice service: `UpdateServiceUrl`, and `QAUpdateServiceUrl` for the QA one.
CString UpdateServiceUrl(bool qa);
// The help site of the support pages (`HelpSiteUrl`), the product's service code there
// (`HelpSiteServiceCode`) and its FAQ category (`HelpSiteCategory`).
CString HelpSiteUrl();
CString HelpSiteServiceCode();
CString HelpSiteCategory();

}  // namespace corvex::settings
