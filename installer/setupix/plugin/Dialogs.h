// What the library's two dialogs do, apart from their windows: the texts that the driver
// error dialog sets on its controls, and the test dialog's handlers, which show their
// answers in message boxes. Installer's thread.
#pragma once

#include <string>

#include "platform/text/Locale.h"

// The confirmation before a process is ended (text 57345, OK and Cancel): true for OK.
bool ConfirmClose();

// The driver error dialog (template 3055).
class CDriverInstallErrorDialog {
 public:
  // The texts of controls 3055 and 3056 and of buttons 1 and 2, in that order: 57347 to
  // 57350 in the language, each missing one replaced by the one before it (the first by an
  // empty text).
  struct Texts {
    std::wstring caption, first, second, ok, cancel;
  };
  static Texts InitialTexts(win::LANGID language);
  // The dialog's result for the control that closed it: 1 for "Reboot now", 2 for Cancel,
  // the system menu's close and Escape.
  static int ResultFor(int control) { return control == 1 ? 1 : 2; }
};

// The developer's test dialog (template 3050).
class CSetupixTestDlg {
 public:
  static constexpr int IDC_PROCESS_NAME = 3037;
  static constexpr int IDC_IS_EXIST_PROCESS = 3038;
  static constexpr int IDC_PROCESS_KILL = 3039;
  static constexpr int IDC_INSTALL = 3041;
  static constexpr int IDC_UNINSTALL = 3042;
  static constexpr int IDC_DURATION = 3043;
  static constexpr int IDC_URL = 3044;
  static constexpr int IDC_SEND_TO_CRM = 3047;
  static constexpr int IDC_HTTP_GET_REQUEST = 3050;
  static constexpr int IDC_RECENT_URL = 3051;
  static constexpr int IDC_CODEC_VERSION = 3052;
  static constexpr int IDC_NEED_CODEC = 3053;

  // The texts of the three edits.
  std::wstring processName, duration, url;
  int installFlag = 1;  // read by nothing
  unsigned long durationValue = 0;

  // Runs the handler of a button; false for a control without one.
  bool OnCommand(int control);

 private:
  void Show(const std::wstring& text) const;
};
