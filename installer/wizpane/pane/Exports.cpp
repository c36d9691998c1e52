// The exports of the connected-phone check.
#include "installer/dialogs/DialogTemplate.h"
#include "installer/wizpane/Wizpane.h"
#include "installer/wizpane/pane/CCheckConnectedPhone.h"
#include "installer/wizpane/pane/CWizpaneApp.h"
#include "installer/wizpane/pane/StringTable.h"

using wizpane::CCheckConnectedPhone;

int IsPhoneConnected(void) {
  CCheckConnectedPhone check(CCheckConnectedPhone::Mode::kSilent, 0);
  check.Run();
  return check.found;
}

int PellowCheckConnectedPhone(void) {
  CCheckConnectedPhone check(CCheckConnectedPhone::Mode::kAsking, 0);
  return check.Run() != CCheckConnectedPhone::kNoDecision ? 1 : 0;
}

int PellowCheckConnectedPhoneTest(void* parent, unsigned int language) {
  if (!CDialogHost::HasDisplay()) {
    wizpane::Trace(L"PellowCheckConnectedPhoneTest: there is no display to show the window on\n");
    return 0;
  }
  CDialogHost host;
  wizpane::CCheckPhoneTestWindow window(win::LANGID(language), static_cast<HWND>(parent));
  window.ShowModal();
  return 0;
}
