// What every dialog of the library shares: the setup caption, its language, the exit question,
// and how an export shows it on the installer's thread. Installer's thread.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "installer/dialogs/DialogTemplate.h"
#include "installer/wizpane/pane/CWizpaneApp.h"
#include "installer/wizpane/pane/StringTable.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/MessageBox.h"
#include "platform/text/Format.h"

namespace wizpane {

// Painted page areas.
constexpr unsigned kPageColour = 0xF9F9F9;  // RGB 249, 249, 249
constexpr unsigned kWhite = 0xFFFFFF;

class CWizpaneDialog : public CTemplateDialog {
 public:
  // width and height: the template's size in dialog units.
  CWizpaneDialog(std::vector<DialogControl> controls, double width, double height, win::LANGID language,
                 HWND owner)
      : CTemplateDialog(std::move(controls), width, height, kSetupCaption, language, owner), language(language) {}

  // The exit question (text 172, Yes and No): true for Yes.
  bool ConfirmExit() const {
    return TheWizpaneApp().DoMessageBox(LoadDialogString(language, IDS_EXIT_QUESTION),
                                        win::MB_YESNO | win::MB_ICONEXCLAMATION) == win::IDYES;
  }
  const win::LANGID language;
};

// A rectangle of a template in dialog units, in the panel's logical units.
inline SRect DialogUnits(double x, double y, double width, double height) {
  return CTemplatePanel::ControlRect({0, ControlKind::kText, x, y, width, height, L""});
}

// Shows a dialog for an export: made with the arguments once the UI loop's host stands, run
// modally, and handed to done after it ended with 1. The dialog's end code; -1 without a
// display (nobody could answer it) or when its window could not be made.
template <typename Dialog, typename... Args>
int ShowExportDialog(const wchar_t* exportName, std::function<void(Dialog&)> done, Args&&... args) {
  if (!CDialogHost::HasDisplay()) {
    Trace(win::FormatW(L"%s: there is no display to show the dialog on\n", exportName));
    return -1;
  }
  CDialogHost host;
  Dialog dialog(std::forward<Args>(args)...);
  const int result = dialog.ShowModal();
  if (result == 1 && done) done(dialog);
  return result;
}

}  // namespace wizpane
