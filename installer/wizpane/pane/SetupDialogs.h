// The dialogs before an installation: the setup language, the programs that hold files the
// setup must replace, and the additional components. Each reads its choices when it ends
// with 1. Installer's thread.
#pragma once

#include <string>
#include <vector>

#include "installer/wizpane/pane/CWizpaneDialog.h"

namespace wizpane {

// The languages the setup offers: the string id of each name and its language id, in order.
struct LanguageEntry {
  unsigned nameId;
  win::LANGID language;
};
const std::vector<LanguageEntry>& LanguageList();

// The setup language (template 2016): Next (1) with the chosen row's language (-1 for none),
// Cancel (2) after the exit question.
class CDlgPellowSelectLanguage : public CWizpaneDialog {
 public:
  static constexpr int IDC_LANGUAGES = 2008;
  // language 0: the calling thread's.
  CDlgPellowSelectLanguage(win::LANGID language, HWND owner);
  static std::vector<DialogControl> Template(win::LANGID language);
  void OnCommand(int id) override;
  void OnCancel() override;
  int chosen;
};

// The programs that hold files (template 2020): Retry ends with 4, Exit and closing with 2
// after the exit question; Ignore is disabled.
class CDlgFileInUse : public CWizpaneDialog {
 public:
  static constexpr int IDC_PROGRAMS = 2025;
  static constexpr int IDC_RETRY = 3;
  static constexpr int kRetry = 4;
  CDlgFileInUse(win::LANGID language, HWND owner, const std::wstring& programs);
  static std::vector<DialogControl> Template(win::LANGID language);
  // The rows of a comma-separated list: commas at both ends dropped, names not trimmed, an
  // empty list one empty row.
  static std::vector<std::wstring> SplitPrograms(std::wstring list);
  void OnCommand(int id) override;
  void OnCancel() override;
};

// The additional components (template 2058): Next (1) with the three boxes, Skip (2), Retry (4)
// where there is no Internet.
class CDlgSelectOption : public CWizpaneDialog {
 public:
  static constexpr int IDC_DRIVER = 2057;
  static constexpr int IDC_CODEC = 2053;
  static constexpr int IDC_AIR_MESSAGE = 2055;
  static constexpr int IDC_RETRY = 2061;
  static constexpr int IDC_OFFLINE_NOTICE = 2074;
  static constexpr int IDC_SKIP = 2;
  static constexpr int kRetry = 4;
  CDlgSelectOption(win::LANGID language, HWND owner, int internet, int codecNeeded);
  static std::vector<DialogControl> Template(win::LANGID language);
  void OnCommand(int id) override;
  int driver = 0, codec = 0, airMessage = 0;
  const int internet, codecNeeded;

 private:
  // Next when a component is chosen, else Skip.
  void UpdateButtons();
};

}  // namespace wizpane
