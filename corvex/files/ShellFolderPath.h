// Install paths as the installers record them: a leading shell-folder token
// ("%CSIDL_PROGRAM_FILES%/...") or environment variables ("%PROGRAMFILES%/...").
#pragma once

#include "platform/text/CString.h"

namespace corvex {

// The path with its leading token, or else its environment variables, expanded; empty when
// the expansion fails.
CString ExpandShellFolderPath(const CString& path);
// out = the expanded path; when nothing exists there, the same path with its program and
// system folders taken as their 32-bit forms. Answers whether out exists.
bool ResolveExistingPath(CString path, CString& out);

}  // namespace corvex
