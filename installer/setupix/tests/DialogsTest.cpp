// The string table by language and what the two dialogs do besides their windows.
#include <gtest/gtest.h>

#include <string>

#include "installer/setupix/plugin/Dialogs.h"
#include "installer/setupix/plugin/StringTable.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"

namespace {

TEST(StringTableTest, LanguagesHoldTheirTextsAndFallBackToUsEnglish) {
  struct Case {
    win::LANGID language;
    unsigned id;
    std::wstring text;
  };
  const Case cases[] = {
      {1031, IDS_REBOOT_NOW, L"Jetzt neu starten"},
      {1031, IDS_CANCEL, L"Abbrechen"},
      {1042, IDS_REBOOT_NOW, L"\uB2E4\uC2DC \uC2DC\uC791"},
      {1031, IDS_APP_TITLE, L"Morvane Kelda "},
      {2052, IDS_APP_TITLE, L"Duetto "},
      {1033, IDS_CONFIRM_CLOSE, L"Morvane Kelda  is running.\nPlease press [OK] to close and install Morvane Kelda ."},
      {1036, IDS_DRIVER_ERROR, L"An error occurred during the installation of the driver."},
      {1033, 57346, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, LoadSetupixString(c.id, c.language)) << c.language << " " << c.id;
}

TEST(DriverErrorDialogTest, GermanTextsAndResults) {
  const auto texts = CDriverInstallErrorDialog::InitialTexts(1031);
  EXPECT_EQ(L"Morvane Kelda", texts.caption);
  EXPECT_EQ(L"Jetzt neu starten", texts.ok);
  EXPECT_EQ(L"Abbrechen", texts.cancel);
  EXPECT_EQ(L"An error occurred during the installation of the driver.", texts.first);
  EXPECT_EQ(1, CDriverInstallErrorDialog::ResultFor(1));
  EXPECT_EQ(2, CDriverInstallErrorDialog::ResultFor(2));
}

TEST(SetupixTestDlgTest, AnEmptyProcessNamePromptsAndSendToCrmSendsNothing) {
  std::wstring shown;
  win::test::SetDebugOutputSink([&](const std::wstring& line) { shown += line + L"\n"; });
  CSetupixTestDlg dialog;
  EXPECT_TRUE(dialog.OnCommand(CSetupixTestDlg::IDC_PROCESS_KILL));
  EXPECT_NE(std::wstring::npos, shown.find(L"Enter the name of a process.")) << win::WideToUtf8(shown);
  EXPECT_EQ(std::wstring::npos, shown.find(L"ProcessKill - ")) << win::WideToUtf8(shown);
  dialog.duration = L"1500";
  EXPECT_TRUE(dialog.OnCommand(CSetupixTestDlg::IDC_SEND_TO_CRM));
  EXPECT_EQ(1500u, dialog.durationValue);
  EXPECT_TRUE(dialog.OnCommand(CSetupixTestDlg::IDC_UNINSTALL));
  EXPECT_EQ(0, dialog.installFlag);
  shown.clear();
  EXPECT_TRUE(dialog.OnCommand(CSetupixTestDlg::IDC_NEED_CODEC));
  EXPECT_NE(std::wstring::npos, shown.find(L"IsNeedInstallVeltraCodec() - 1")) << win::WideToUtf8(shown);
  EXPECT_FALSE(dialog.OnCommand(1));
  win::test::SetDebugOutputSink(nullptr);
}

}  // namespace
