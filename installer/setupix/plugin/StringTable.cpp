#include "installer/setupix/plugin/StringTable.h"

#include <map>
#include <utility>

namespace {

constexpr win::LANGID kEnglishUs = 1033;

using Key = std::pair<win::LANGID, unsigned>;

const std::map<Key, std::wstring>& Table() {
  static const std::map<Key, std::wstring> table = {
      {{kEnglishUs, IDS_APP_TITLE}, L"Morvane Kelda "},
      {{kEnglishUs, IDS_CONFIRM_CLOSE},
       L"Morvane Kelda  is running.\nPlease press [OK] to close and install Morvane Kelda ."},
      {{kEnglishUs, IDS_DRIVER_ERROR}, L"An error occurred during the installation of the driver."},
      {{kEnglishUs, IDS_DRIVER_RESTART},
       L"To install the driver properly, you must restart your computer. To cancel the installation, press the "
       L"[Cancel] button."},
      {{kEnglishUs, IDS_REBOOT_NOW}, L"Reboot now"},
      {{kEnglishUs, IDS_CANCEL}, L"Cancel"},
      // Korean.
      {{1042, IDS_REBOOT_NOW}, L"\uB2E4\uC2DC \uC2DC\uC791"},
      {{1042, IDS_CANCEL}, L"\uCDE8\uC18C"},
      // German.
      {{1031, IDS_REBOOT_NOW}, L"Jetzt neu starten"},
      {{1031, IDS_CANCEL}, L"Abbrechen"},
      // Chinese (PRC) carries the product's name there.
      {{2052, IDS_APP_TITLE}, L"Duetto "},
      {{2052, IDS_CONFIRM_CLOSE}, L"Duetto  is running.\nPlease press [OK] to close and install Duetto ."},
  };
  return table;
}

}  // namespace

win::LANGID ThreadLanguage() { return win::GetUserDefaultUILanguage(); }

std::wstring LoadSetupixString(unsigned id, win::LANGID language) {
  const auto& table = Table();
  if (auto it = table.find({language, id}); it != table.end()) return it->second;
  if (auto it = table.find({kEnglishUs, id}); it != table.end()) return it->second;
  return std::wstring();
}
