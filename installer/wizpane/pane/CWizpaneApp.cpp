#include "installer/wizpane/pane/CWizpaneApp.h"

#include <algorithm>
#include <clocale>

#include "installer/wizpane/Wizpane.h"
#include "installer/wizpane/pane/StringTable.h"
#include "platform/afx/MessageBox.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Input.h"
#include "toolkit/rendering/SImage.h"

namespace wizpane {

CWizpaneApp::CWizpaneApp() {
  // Texts compare and convert in the user's own locale.
  std::setlocale(LC_ALL, "");
}

int CWizpaneApp::DoMessageBox(const std::wstring& text, UINT type) {
  return win::MessageBoxW(win::GetActiveWindow(), text.c_str(), kSetupCaption, type);
}

CWizpaneApp& TheWizpaneApp() {
  static CWizpaneApp app;
  return app;
}

namespace {
// Created when the library is loaded, as the installer expects of its application object.
[[maybe_unused]] CWizpaneApp& gLoaded = TheWizpaneApp();
}  // namespace

void Trace(const std::wstring& text) { win::OutputDebugStringW(text.c_str()); }

int ShowResourceMessage(HWND owner, unsigned language, unsigned id, UINT type) {
  std::wstring text = LoadDialogString(win::LANGID(language), id);
  std::replace(text.begin(), text.end(), L'#', L'\n');
  return win::MessageBoxW(owner, text.c_str(), kSetupCaption, type);
}

std::unique_ptr<SImage> LoadPngResource(unsigned id) {
  return SImage::FromResource(nullptr, win::MAKEINTRESOURCEW(WORD(id)));
}

}  // namespace wizpane

int ResourceMessageBox(void* owner, unsigned int language, unsigned int stringId, unsigned int type) {
  return wizpane::ShowResourceMessage(static_cast<HWND>(owner), language, stringId, type);
}
