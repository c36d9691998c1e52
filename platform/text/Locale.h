// Windows language identifiers (LCIDs) and the language tags of the user interface.
#pragma once

#include <string>

#include "platform/win/WinDef.h"

namespace win {

// "ko-KR" for 0x0412 and so on, for the languages the system's user interface offers;
// empty for an identifier it does not know.
std::wstring LanguageTagFromLcid(DWORD lcid);
// The reverse; 0 for a tag it does not know. Tags compare without regard to case, and '_'
// stands for '-' (POSIX locale names such as ko_KR.UTF-8 are accepted up to the dot).
DWORD LcidFromLanguageTag(const std::wstring& tag);

}  // namespace win
