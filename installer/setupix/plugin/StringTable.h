// The library's string table: the title, the confirmation before a process is ended and the
// driver error dialog's texts, by id and language. Any thread.
#pragma once

#include <string>

#include "platform/text/Locale.h"

constexpr unsigned IDS_APP_TITLE = 57344;
constexpr unsigned IDS_CONFIRM_CLOSE = 57345;
constexpr unsigned IDS_DRIVER_ERROR = 57347;
constexpr unsigned IDS_DRIVER_RESTART = 57348;
constexpr unsigned IDS_REBOOT_NOW = 57349;
constexpr unsigned IDS_CANCEL = 57350;

// The language the calling thread's resource lookups pick: the user's interface language.
win::LANGID ThreadLanguage();

// The text of id in language, falling back to US English where the language has none;
// empty for an id the table does not hold (57346 among them).
std::wstring LoadSetupixString(unsigned id, win::LANGID language);
inline std::wstring LoadSetupixString(unsigned id) { return LoadSetupixString(id, ThreadLanguage()); }
