// Ending processes by the exact name of their executable, on copies of sleep.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "installer/setupix/tests/ProcessCopies.h"
#include "installer/setupix/tests/SetupixHost.h"
#include "platform/afx/AfxTest.h"
#include "platform/afx/Dialog.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

using setupix_test::Alive;
using setupix_test::Host;

class ProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Host().Loaded()) << dlerror();
    ASSERT_NO_FATAL_FAILURE(copies.Make(
        {"note", "notepad", "sub/x", "folder-a", "folder-b", "sub/folder-c", "module-a", "sub/module-b"}));
    dir = copies.dir;
  }
  void TearDown() override { win::test::SetMessageBoxAnswer(win::IDOK); }
  std::unique_ptr<kelda_test::ChildProcess> Start(const std::string& name) { return copies.Start(name); }
  setupix_test::ProcessCopies copies;
  std::string dir;
};

TEST_F(ProcessesTest, KillEndsOnlyTheProcessOfExactlyThatName) {
  // notepad comes first in the process list, so a match on part of the name would end it.
  auto notepad = Start("notepad"), note = Start("note"), x = Start("sub/x");
  auto killW = Host().Get<int(const wchar_t*, int)>("ProcessKillW");
  auto exists = Host().Get<int(const char*)>("IsExistProcess");

  EXPECT_EQ(1, exists("  NOTEPAD "));
  EXPECT_EQ(1, exists("notepad.exe"));
  EXPECT_EQ(0, exists("notepa"));

  EXPECT_EQ(1, killW(L"note", 0));
  EXPECT_EQ(128 + 9, note->Wait());
  EXPECT_TRUE(Alive(notepad->Pid()));
  EXPECT_TRUE(Alive(x->Pid()));
  EXPECT_EQ(0, exists("note"));

  // Asked first: Cancel ends nothing, OK ends it; ".exe" and case do not matter.
  win::test::SetMessageBoxAnswer(win::IDCANCEL);
  EXPECT_EQ(0, Host().Get<int(const char*)>("ProcessKill")("notepad"));
  EXPECT_TRUE(Alive(notepad->Pid()));
  win::test::SetMessageBoxAnswer(win::IDOK);
  EXPECT_EQ(1, Host().Get<int(const char*)>("ProcessKill")("NOTEPAD.EXE"));
  EXPECT_EQ(128 + 9, notepad->Wait());

  EXPECT_EQ(0, killW(L"nothing-runs-so", 0));
  EXPECT_EQ(0, killW(L"", 0));
  EXPECT_TRUE(Alive(x->Pid()));
}

TEST_F(ProcessesTest, TheFolderRuleEndsItsOwnProcessesAndNotThoseOfSubFolders) {
  auto a = Start("folder-a"), b = Start("folder-b"), c = Start("sub/folder-c");
  EXPECT_EQ(0, Host().Get<int(const char*)>("DestroyProcessUsingModuleFullPath")((dir + "/").c_str()));
  EXPECT_EQ(128 + 9, a->Wait());
  EXPECT_EQ(128 + 9, b->Wait());
  EXPECT_TRUE(Alive(c->Pid()));
}

TEST_F(ProcessesTest, TheModuleRuleAsksTheFirstMatchToExit) {
  auto b = Start("sub/module-b"), a = Start("module-a");
  EXPECT_EQ(0, Host().Get<int(const wchar_t*)>("DestroyProcessUsingModuleNameW")(L"none"));
  EXPECT_EQ(1, Host().Get<int(const char*)>("DestroyProcessUsingModuleName")("MODULE-B.exe"));
  EXPECT_EQ(128 + 15, b->Wait());
  EXPECT_TRUE(Alive(a->Pid()));
}

TEST_F(ProcessesTest, TheMenuEntryNamesItsTargetAndStaysInTheMenuFolder) {
  auto pin = Host().Get<int(const wchar_t*, const wchar_t*)>("StartPinOption");
  const std::wstring target = L"/opt/Kelda $HOME/\"Morvane\" 100%";
  EXPECT_EQ(1, pin(target.c_str(), L"Morvane Kelda.lnk"));
  wchar_t programs[MAX_PATH] = {};
  ASSERT_EQ(win::S_OK, win::SHGetFolderPathW(nullptr, win::CSIDL_COMMON_PROGRAMS, nullptr, 0, programs));
  const std::string folder = win::WideToUtf8(programs);
  std::ifstream in(folder + "/Morvane Kelda.desktop");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(
      "[Desktop Entry]\nType=Application\nName=Morvane Kelda\n"
      "Exec=\"/opt/Kelda \\\\$HOME/\\\\\"Morvane\\\\\" 100%%\"\n",
      text.str());
  for (const wchar_t* name : {L"../escape.lnk", L"a/b.lnk", L"..", L""})
    EXPECT_EQ(0, pin(L"/bin/true", name)) << win::WideToUtf8(name);
  EXPECT_EQ(0, pin(L"relative/target", L"r.lnk"));
  EXPECT_EQ(0, Host().Get<int(const wchar_t*)>("PinToStart")(L"/bin/true"));
}

}  // namespace
