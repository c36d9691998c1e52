// The library's two dialogs: the driver error dialog, which asks the
// user to restart the PC after a failed driver installation, and the developer's test dialog,
// whose buttons call some of the library's functions with what its user typed and show the
// answers in message boxes. Installer's thread.
#pragma once

#include <string>
#include <vector>

#include "installer/dialogs/DialogTemplate.h"
#include "platform/text/Locale.h"

// The driver error dialog (template 3055): the two texts, "Reboot now" (1, the default
// button) and Cancel (2). Its result is 1 for "Reboot now", 2 for Cancel, the close button,
// Escape and a close from outside.
class CDriverInstallErrorDialog : public CTemplateDialog {
 public:
  static constexpr int IDC_ICON = 3054;
  static constexpr int IDC_FIRST_TEXT = 3055;
  static constexpr int IDC_SECOND_TEXT = 3056;

  // The texts of controls 3055 and 3056 and of buttons 1 and 2, in that order: 57347 to
  // 57350 in the language, each missing one replaced by the one before it (the first by an
  // empty text). The caption is the product's name in every language.
  struct Texts {
    std::wstring caption, first, second, ok, cancel;
  };
  static Texts InitialTexts(win::LANGID language);

  // The dialog in that language over the owner (may be null).
  CDriverInstallErrorDialog(win::LANGID language, HWND owner);

  // The template, with the language's texts.
  static std::vector<DialogControl> Template(const Texts& texts);
};

// The developer's test dialog (template 3050). Its result is the id of the button that ended
// it: 1 (OK, also Return) or 2 (Cancel, the close button, Escape).
class CSetupixTestDlg : public CTemplateDialog {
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

  // Over the owner (may be null), in the thread's language.
  explicit CSetupixTestDlg(HWND owner = nullptr);

  static std::vector<DialogControl> Template();

  // The handler of a button, with the texts its edits hold now; buttons 1 and 2 end the
  // dialog.
  void OnCommand(int id) override;

  int installFlag = 1;  // read by nothing
  unsigned long durationValue = 0;

 private:
  // A message box over this dialog.
  void Show(const std::wstring& text);
};
