// Folder clean-up by the installer's list: what goes, what stays, and that nothing outside
// the folder is ever touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "installer/setupix/tests/SetupixHost.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"
#include "tests/support/RunProgram.h"

namespace {

using setupix_test::Host;
using FolderFn = int(const char*);

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

void MakeTree(const std::string& path) { ASSERT_TRUE(win::fs::MakeDirectories(path)) << path; }

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Host().Loaded()) << dlerror();
    root = win::fs::FolderPath(win::fs::Folder::Temp) + "/case";
    folder = root + "/Program";
    outside = root + "/out";
    MakeTree(folder);
    MakeTree(outside);
  }
  void TearDown() override { kelda_test::Run({"chmod", "-R", "u+rwx", root}); }
  // The list file in UTF-16 with its mark, as the installer writes it.
  void WriteList(const std::vector<std::string>& lines, bool utf16 = true) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    std::ofstream out(folder + "/filelist.dat", std::ios::binary);
    out << (utf16 ? "\xFF\xFE" + win::WideToUtf16LeBytes(win::Utf8ToWide(text), false) : text);
  }
  std::string root, folder, outside;
};

TEST_F(FoldersTest, ListedFilesAndEmptyFoldersGoWhileFilledTreesStay) {
  Touch(folder + "/a.bin");
  Touch(folder + "/kept.bin");
  MakeTree(folder + "/listed/inner");
  Touch(folder + "/listed/inner/f");
  Touch(folder + "/readonly.bin");
  chmod((folder + "/readonly.bin").c_str(), 0444);
  MakeTree(folder + "/A/B/C");
  MakeTree(folder + "/T/U");
  Touch(folder + "/T/U/file");
  WriteList({folder + "/a.bin", folder + "/listed   ", folder + "/readonly.bin", folder + "/missing.bin",
             folder + "/filelist.dat"});
  EXPECT_EQ(1, Host().Get<FolderFn>("DeleteFolder")(folder.c_str()));
  EXPECT_FALSE(Exists(folder + "/a.bin"));
  EXPECT_FALSE(Exists(folder + "/listed"));
  EXPECT_FALSE(Exists(folder + "/readonly.bin"));
  EXPECT_FALSE(Exists(folder + "/A"));
  EXPECT_TRUE(Exists(folder + "/kept.bin"));
  EXPECT_TRUE(Exists(folder + "/T/U/file"));
  // The list names itself, but it is open while it is read and stays; so does its folder.
  EXPECT_TRUE(Exists(folder + "/filelist.dat"));
}

TEST_F(FoldersTest, NothingOutsideTheFolderIsTouched) {
  Touch(outside + "/x");
  Touch(outside + "/y");
  MakeTree(outside + "/tree");
  Touch(outside + "/tree/z");
  MakeTree(outside + "/empty");
  ASSERT_EQ(0, symlink(outside.c_str(), (folder + "/link").c_str()));
  ASSERT_EQ(0, symlink((outside + "/y").c_str(), (folder + "/filelink").c_str()));
  WriteList({outside + "/x", "../out/x", folder + "/../out/x", "/etc/x", folder + "/link/x",
             folder + "/link/tree", folder + "/filelink", folder, folder + "/."},
            false);
  Host().Get<FolderFn>("DeleteFolder")(folder.c_str());
  EXPECT_TRUE(Exists(outside + "/x"));
  EXPECT_TRUE(Exists(outside + "/y"));
  EXPECT_TRUE(Exists(outside + "/tree/z"));
  EXPECT_TRUE(Exists(outside + "/empty"));
  // A listed link goes as a link; the empty folder behind the other one is never walked.
  EXPECT_FALSE(Exists(folder + "/filelink"));
  EXPECT_TRUE(Exists(folder + "/link"));
}

TEST_F(FoldersTest, WithoutAListOnlyEmptyFoldersGoAndAnEmptyTreeGoesWhole) {
  MakeTree(folder + "/A/B/C");
  MakeTree(folder + "/D");
  EXPECT_EQ(1, Host().Get<FolderFn>("DeleteFolder")(folder.c_str()));
  EXPECT_FALSE(Exists(folder));
  EXPECT_TRUE(Exists(outside));
}

TEST_F(FoldersTest, RecursiveDeleteRemovesReadOnlyContentButNoLinkTarget) {
  MakeTree(folder + "/sub/deeper");
  Touch(folder + "/sub/deeper/f");
  Touch(folder + "/sub/ro");
  chmod((folder + "/sub/ro").c_str(), 0444);
  chmod((folder + "/sub/deeper").c_str(), 0555);
  Touch(outside + "/x");
  ASSERT_EQ(0, symlink(outside.c_str(), (folder + "/sub/link").c_str()));
  auto recur = Host().Get<FolderFn>("DeleteFolderAtRecur");
  EXPECT_EQ(1, recur(folder.c_str()));
  EXPECT_FALSE(Exists(folder));
  EXPECT_TRUE(Exists(outside + "/x"));
  // A missing folder, and a folder that is itself a link.
  EXPECT_EQ(1, recur((root + "/none").c_str()));
  ASSERT_EQ(0, symlink(outside.c_str(), (root + "/linked").c_str()));
  EXPECT_EQ(1, recur((root + "/linked").c_str()));
  EXPECT_TRUE(Exists(outside + "/x"));
}

TEST_F(FoldersTest, TheMenuFolderGoesOnlyWhenEmpty) {
  wchar_t programs[MAX_PATH] = {};
  ASSERT_EQ(win::S_OK, win::SHGetFolderPathW(nullptr, win::CSIDL_COMMON_PROGRAMS | win::CSIDL_FLAG_CREATE,
                                             nullptr, 0, programs));
  const std::string menu = win::WideToUtf8(programs) + "/Morvane";
  MakeTree(menu);
  Touch(menu + "/Morvane Kelda.desktop");
  auto deleteShortcuts = Host().Get<void()>("DeleteShortcutFolder");
  deleteShortcuts();
  EXPECT_TRUE(Exists(menu + "/Morvane Kelda.desktop"));
  ASSERT_EQ(0, unlink((menu + "/Morvane Kelda.desktop").c_str()));
  deleteShortcuts();
  EXPECT_FALSE(Exists(menu));
}

}  // namespace
