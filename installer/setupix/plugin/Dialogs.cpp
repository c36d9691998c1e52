#include "installer/setupix/plugin/Dialogs.h"

#include <cwchar>
#include <vector>

#include "installer/setupix/Setupix.h"
#include "installer/setupix/plugin/CSetupixApp.h"
#include "installer/setupix/plugin/StringTable.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/MessageBox.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"
#include "platform/win/Input.h"

namespace {

using K = ControlKind;

// Template 3055 in dialog units.
constexpr double kDriverWidth = 273, kDriverHeight = 90;
// Template 3050.
constexpr double kTestWidth = 234, kTestHeight = 210;

}  // namespace

// --- CDriverInstallErrorDialog -----------------------------------------------------------------

CDriverInstallErrorDialog::Texts CDriverInstallErrorDialog::InitialTexts(win::LANGID language) {
  Texts t;
  t.caption = L"Morvane Kelda";
  std::wstring last;
  std::wstring* fields[] = {&t.first, &t.second, &t.ok, &t.cancel};
  const unsigned ids[] = {IDS_DRIVER_ERROR, IDS_DRIVER_RESTART, IDS_REBOOT_NOW, IDS_CANCEL};
  for (int i = 0; i < 4; ++i) {
    const std::wstring loaded = LoadSetupixString(ids[i], language);
    if (!loaded.empty()) last = loaded;
    *fields[i] = last;
  }
  return t;
}

std::vector<DialogControl> CDriverInstallErrorDialog::Template(const Texts& texts) {
  return {
      {IDC_ICON, K::kInfoIcon, 19, 21, 18, 18, L""},
      {IDC_FIRST_TEXT, K::kText, 46, 17, 213, 8, texts.first},
      {IDC_SECOND_TEXT, K::kText, 46, 31, 213, 29, texts.second},
      {win::IDOK, K::kDefaultButton, 134, 69, 63, 14, texts.ok},
      {win::IDCANCEL, K::kButton, 202, 69, 64, 14, texts.cancel},
  };
}

CDriverInstallErrorDialog::CDriverInstallErrorDialog(win::LANGID language, HWND owner)
    : CTemplateDialog(Template(InitialTexts(language)), kDriverWidth, kDriverHeight,
                      InitialTexts(language).caption, language, owner) {}

// --- CSetupixTestDlg ---------------------------------------------------------------------------

std::vector<DialogControl> CSetupixTestDlg::Template() {
  return {
      {win::IDOK, K::kDefaultButton, 123, 189, 50, 14, L"\uD655\uC778"},
      {win::IDCANCEL, K::kButton, 177, 189, 50, 14, L"\uCDE8\uC18C"},
      {0, K::kGroup, 7, 4, 220, 34, L"Process Test"},
      {IDC_PROCESS_NAME, K::kEdit, 14, 17, 80, 14, L""},
      {IDC_IS_EXIST_PROCESS, K::kButton, 98, 17, 64, 14, L"IsExistProcess"},
      {IDC_PROCESS_KILL, K::kButton, 166, 17, 54, 14, L"ProcessKill"},
      {3040, K::kGroup, 7, 41, 220, 48, L"CRMTest"},
      {IDC_INSTALL, K::kRadio, 14, 54, 60, 10, L"Install"},
      {IDC_UNINSTALL, K::kRadio, 80, 54, 60, 10, L"Uninstall"},
      {0, K::kText, 14, 71, 36, 8, L"Duration"},
      {IDC_DURATION, K::kEdit, 50, 68, 60, 14, L""},
      {IDC_SEND_TO_CRM, K::kButton, 150, 68, 70, 14, L"Send to CRM"},
      {3048, K::kGroup, 7, 92, 220, 34, L"HttpGetRequest Test"},
      {3049, K::kText, 14, 108, 20, 8, L"URL"},
      {IDC_URL, K::kEdit, 36, 105, 114, 14, L""},
      {IDC_HTTP_GET_REQUEST, K::kButton, 154, 105, 66, 14, L"HttpGetRequest"},
      {IDC_RECENT_URL, K::kButton, 7, 131, 220, 14,
       L"\uCD5C\uC2E0 \uB77C\uC774\uBE0C \uC5C5\uB370\uC774\uD2B8 \uC8FC\uC18C \uC5BB\uC5B4\uC624\uAE30"},
      {IDC_CODEC_VERSION, K::kButton, 7, 148, 220, 14,
       L"\uC11C\uBC84 \uB0B4 VeltraCodec\uBC84\uC804 \uAC00\uC838\uC624\uAE30"},
      {IDC_NEED_CODEC, K::kButton, 7, 165, 220, 14,
       L"VeltraCodec \uC778\uC2A4\uD1A8\uC774 \uD544\uC694\uD55C\uAC00?"},
  };
}

CSetupixTestDlg::CSetupixTestDlg(HWND owner)
    : CTemplateDialog(Template(), kTestWidth, kTestHeight, L"setupix Test", ThreadLanguage(), owner) {}

void CSetupixTestDlg::Show(const std::wstring& text) { SetupixMessageBox(m_hWnd, text, win::MB_OK); }

void CSetupixTestDlg::OnCommand(int control) {
  switch (control) {
    case IDC_IS_EXIST_PROCESS:
    case IDC_PROCESS_KILL: {
      const std::wstring processName = panel.Text(IDC_PROCESS_NAME);
      if (processName.empty()) {
        Show(L"Enter the name of a process.");
        return;
      }
      // The library's own rules decide: the whole name of the executable, case ignored.
      const std::string name = ToInstaller(processName);
      if (control == IDC_IS_EXIST_PROCESS)
        Show(win::FormatW(L"IsExistProcess - %d", IsExistProcess(name.c_str())));
      else
        Show(win::FormatW(L"ProcessKill - %d", ProcessKill(name.c_str())));
      return;
    }
    case IDC_INSTALL:
      installFlag = 1;
      return;
    case IDC_UNINSTALL:
      installFlag = 0;
      return;
    case IDC_SEND_TO_CRM:
      // Only the duration is read: this button never sends a report.
      durationValue = std::wcstoul(panel.Text(IDC_DURATION).c_str(), nullptr, 10);
      return;
    case IDC_HTTP_GET_REQUEST: {
      // Only an https address is fetched; anything else leaves the answer empty.
      std::vector<char> buffer(1025, '\0');
      HttpGetRequest(ToInstaller(panel.Text(IDC_URL)).c_str(), buffer.data());
      Show(win::Utf8ToWide(buffer.data()));
      return;
    }
    case IDC_RECENT_URL: {
      std::vector<char> buffer(1025, '\0');
      GetRecentlyURL(buffer.data());
      Show(win::FormatW(L"%S", buffer.data()));
      return;
    }
    case IDC_CODEC_VERSION:
      Show(std::wstring());
      return;
    case IDC_NEED_CODEC:
      Show(win::FormatW(L"IsNeedInstallVeltraCodec() - %d", IsNeedInstallVeltraCodec()));
      return;
    default:
      CTemplateDialog::OnCommand(control);
  }
}

// --- Exports -----------------------------------------------------------------------------------

int ShowDriverErrorBox(void) {
  if (!CDialogHost::HasDisplay()) {
    Trace(L"ShowDriverErrorBox: there is no display to show the dialog on");
    return -1;
  }
  CDialogHost host;
  // As the framework does for a dialog without an owner: the thread's active window.
  CDriverInstallErrorDialog dialog(ThreadLanguage(), win::GetActiveWindow());
  return dialog.ShowModal();
}

int SetupixTestDlg(void* owner) {
  if (!CDialogHost::HasDisplay()) {
    Trace(L"SetupixTestDlg: there is no display to show the dialog on");
    return -1;
  }
  CDialogHost host;
  CSetupixTestDlg dialog(static_cast<HWND>(owner));
  return dialog.ShowModal();
}
