// The library's string table: texts 129 to 316 by id, in the 42 languages of the installation,
// with the product's name put in. Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/text/Locale.h"

namespace wizpane {

constexpr win::LANGID kEnglish = 1033;
constexpr win::LANGID kKorean = 1042;

// Ids the library's own code asks for.
enum StringId : unsigned {
  IDS_EXIT_QUESTION = 172,
  IDS_RETRY = 175,
  IDS_IGNORE = 176,
  IDS_EXIT = 177,
  IDS_PHONE_CONNECTED_NOTICE = 291,
  IDS_CHECKING_DEVICE = 292,
  IDS_PHONE_CONNECTED = 293,
  IDS_MOBILE_DEVICE = 294,
  IDS_PLEASE_WAIT_DRIVERS = 314,
};

// What "%p" and "%P" stand for: the product in every text, but the connected-phone dialog's.
inline constexpr wchar_t kProductText[] = L"Morvane Pellow 3";
inline constexpr wchar_t kPhoneDialogProductText[] = L"Morvane Pellow";
// The caption of every dialog and message box.
inline constexpr wchar_t kSetupCaption[] = L"Morvane Kelda Setup";

// The language the calling thread's resource lookups pick: the user's interface language.
win::LANGID ThreadLanguage();
// The languages the table is carried in, by id.
const std::vector<win::LANGID>& TableLanguages();

// The text of the id in the language (0: the thread's), else in English, else empty; every
// "%p", then every "%P", replaced by the product text.
std::wstring LoadDialogString(win::LANGID language, unsigned id, const wchar_t* product = kProductText);

}  // namespace wizpane
