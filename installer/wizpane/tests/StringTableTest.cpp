// The string table by language with its English fallback and the product's name, and the
// message box export as the installer calls it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "installer/wizpane/pane/StringTable.h"
#include "installer/wizpane/tests/WizpaneHost.h"
#include "platform/afx/AfxTest.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/MessageBox.h"
#include "platform/text/DebugOutput.h"

namespace {

using namespace wizpane;

TEST(WizpaneStringTableTest, ALanguageShowsItsOwnTextsAndEnglishWhereItHasNone) {
  struct Case {
    win::LANGID language;
    unsigned id;
    std::wstring text;
  } cases[] = {
      // Only English holds the three language names; every language reads them there.
      {1061, 272, L"Lietuvi\u0173"},
      {1042, 273, L"Latvie\u0161u"},
      {1042, IDS_RETRY, L"\uB2E4\uC2DC \uC2DC\uB3C4(&R)"},
      {1031, IDS_EXIT, L"&Beenden"},
      {1036, IDS_EXIT, L"&Exit"},
      // A language the table is not carried in reads English.
      {1027, IDS_EXIT, L"&Exit"},
      {1033, 290,
       L"Windows XP SP3 or higher must be installed on your system to run Morvane Kelda properly.\n"
       L"Please use Windows Update to install Windows XP SP3 and then try installing Morvane Kelda again.\n"
       L"You will be automatically "},
      {1033, 261, L"The InstallShield Wizard is installing Morvane Pellow 3"},
      {1033, 266, L"InstallShield Wizard has finished uninstalling Morvane Pellow 3.\n"},
      {1033, 317, L""},
      {1033, 61440, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, LoadDialogString(c.language, c.id)) << c.language << " " << c.id;
  EXPECT_EQ(L"%P Installation", LoadDialogString(1033, 197, L"%P").substr(0, 15))
      << "the product text is put in once, not looked at again";
  EXPECT_EQ(42u, TableLanguages().size());
}

TEST(WizpaneStringTableTest, LanguageZeroIsTheThreadsUserInterfaceLanguage) {
  const char* before = std::getenv("LC_ALL");
  const std::string saved = before ? before : "";
  setenv("LC_ALL", "ko_KR.UTF-8", 1);
  const std::wstring korean = LoadDialogString(0, IDS_CHECKING_DEVICE);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const std::wstring german = LoadDialogString(0, IDS_CHECKING_DEVICE);
  if (before)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_EQ(L"\uC7A5\uCE58 \uC5F0\uACB0 \uD655\uC778 \uC911", korean);
  EXPECT_EQ(L"Ger\u00E4teverbindung wird gepr\u00FCft", german);
}

TEST(WizpaneStringTableTest, ResourceMessageBoxShowsTheTextUnderTheSetupCaptionAndAnswersTheButton) {
  using Box = int(void*, unsigned, unsigned, unsigned);
  Box* box = wizpane_test::Host().Get<Box>("ResourceMessageBox");
  ASSERT_NE(nullptr, box);
  std::mutex lock;
  std::vector<std::wstring> lines;
  win::test::SetDebugOutputSink([&](const std::wstring& line) {
    std::lock_guard<std::mutex> hold(lock);
    lines.push_back(line);
  });
  win::test::SetMessageBoxAnswer(win::IDNO);
  EXPECT_EQ(win::IDNO, box(nullptr, 1042, 291, win::MB_YESNO | win::MB_ICONEXCLAMATION));
  win::test::SetMessageBoxAnswer(win::IDOK);
  EXPECT_EQ(win::IDOK, box(nullptr, 1061, 272, win::MB_OK));
  win::test::SetDebugOutputSink(nullptr);
  std::vector<std::wstring> boxes;
  for (const std::wstring& line : lines)
    if (line.rfind(L"MessageBox: ", 0) == 0) boxes.push_back(line);
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(L"MessageBox: Morvane Kelda Setup: " + LoadDialogString(1042, 291) + L"\n", boxes[0]);
  EXPECT_EQ(L"MessageBox: Morvane Kelda Setup: Lietuvi\u0173\n", boxes[1]);
}

}  // namespace
