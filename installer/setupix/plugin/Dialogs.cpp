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

bool ConfirmClose() {
  const std::wstring text = LoadSetupixString(IDS_CONFIRM_CLOSE);
  return win::MessageBoxW(nullptr, text.c_str(), TheSetupixApp().Title().c_str(), win::MB_OKCANCEL) == win::IDOK;
}

void CSetupixTestDlg::Show(const std::wstring& text) const {
  win::MessageBoxW(nullptr, text.c_str(), TheSetupixApp().Title().c_str(), win::MB_OK);
}

bool CSetupixTestDlg::OnCommand(int control) {
  switch (control) {
    case IDC_IS_EXIST_PROCESS:
    case IDC_PROCESS_KILL: {
      if (processName.empty()) {
        Show(L"Enter the name of a process.");
        return true;
      }
      const std::string name = ToInstaller(processName);
      if (control == IDC_IS_EXIST_PROCESS)
        Show(win::FormatW(L"IsExistProcess - %d", IsExistProcess(name.c_str())));
      else
        Show(win::FormatW(L"ProcessKill - %d", ProcessKill(name.c_str())));
      return true;
    }
    case IDC_INSTALL:
      installFlag = 1;
      return true;
    case IDC_UNINSTALL:
      installFlag = 0;
      return true;
    case IDC_SEND_TO_CRM:
      // Only the duration is read: this button never sends a report.
      durationValue = std::wcstoul(duration.c_str(), nullptr, 10);
      return true;
    case IDC_HTTP_GET_REQUEST: {
      std::vector<char> buffer(1025, '\0');
      HttpGetRequest(ToInstaller(url).c_str(), buffer.data());
      Show(win::Utf8ToWide(buffer.data()));
      return true;
    }
    case IDC_RECENT_URL: {
      std::vector<char> buffer(1025, '\0');
      GetRecentlyURL(buffer.data());
      Show(win::FormatW(L"%S", buffer.data()));
      return true;
    }
    case IDC_CODEC_VERSION:
      Show(std::wstring());
      return true;
    case IDC_NEED_CODEC:
      Show(win::FormatW(L"IsNeedInstallVeltraCodec() - %d", IsNeedInstallVeltraCodec()));
      return true;
    default:
      return false;
  }
}
