#include "installer/setupix/plugin/CSetupixApp.h"

#include <clocale>

#include "installer/setupix/plugin/StringTable.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/MessageBox.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Input.h"

CSetupixApp::CSetupixApp() {
  // Case-insensitive comparisons of process names follow the user's own locale.
  std::setlocale(LC_ALL, "");
}

std::wstring CSetupixApp::Title() const { return LoadSetupixString(IDS_APP_TITLE); }

CSetupixApp& TheSetupixApp() {
  static CSetupixApp app;
  return app;
}

namespace {
// Created when the library is loaded, as the installer expects of its application object.
[[maybe_unused]] CSetupixApp& gLoaded = TheSetupixApp();
}  // namespace

void Trace(const std::wstring& text) { win::OutputDebugStringW(text.c_str()); }

int SetupixMessageBox(HWND owner, const std::wstring& text, UINT type) {
  return win::MessageBoxW(owner, text.c_str(), TheSetupixApp().Title().c_str(), type);
}

bool ConfirmClose() {
  return SetupixMessageBox(win::GetActiveWindow(), LoadSetupixString(IDS_CONFIRM_CLOSE), win::MB_OKCANCEL) ==
         win::IDOK;
}

std::wstring FromInstaller(const char* text) { return text ? win::Utf8ToWide(text) : std::wstring(); }
std::string ToInstaller(const std::wstring& text) { return win::WideToUtf8(text); }
