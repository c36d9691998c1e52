// The localisation library: the current user-interface language, language codes of Windows
// language identifiers, and the texts of the user interface by key.
//
// Texts come from resources/lang/<tag>.txt beside the program (or the folder named by
// KELDA_RESOURCE_DIR): one "KEY=text" per line in UTF-8, '#' starts a comment, "\n" in a text
// is a line break. A key missing from the current language falls back to en-US, and a key
// missing there answers the key itself, so a caller always has a text to show.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/text/CString.h"

// Marks what the library exports; everything else in it stays hidden.
#define LINDRA_API __attribute__((visibility("default")))

class LINDRA_API SLocale {
 public:
  // Language code ("en-US") of a Windows language identifier; en-US for one it does not know.
  CString GetLanguageCodeFromLCID(DWORD lcid) const;
  // Selects the language whose texts AfxGetStrRes answers; an unknown tag keeps en-US texts.
  void SetLanguage(const CString& tag);
  CString GetLanguage() const;
  // Text of a key in the current language (any thread).
  CString GetString(const wchar_t* key) const;

 private:
  using Table = std::unordered_map<std::wstring, std::wstring>;
  static Table Load(const std::wstring& tag);
  void EnsureLoaded() const;

  mutable std::mutex _lock;
  mutable bool _loaded = false;
  std::wstring _tag = L"en-US";
  mutable Table _texts;
  mutable Table _fallback;
};

// The library's locale object; it exists for the life of the process.
LINDRA_API SLocale* AfxGetLocale();
LINDRA_API CString AfxGetStrRes(const wchar_t* key);
