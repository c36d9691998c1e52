#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "CorvexTestSupport.h"
#include "corvex/SUtil.h"
#include "corvex/files/ShellFolderPath.h"
#include "platform/sync/Clock.h"

using namespace corvex_test;

namespace {

TEST(FoldersTest, FileNamesOfPathsAndAddresses) {
  const struct {
    const wchar_t* text;
    const wchar_t* withExtension;
    const wchar_t* withoutExtension;
  } cases[] = {
      {L"http://host/pic/a.b.jpg?x=1", L"a.b.jpg", L"a.b"},
      {L"C:/dir/file", L"file", L"file"},
      {L"/home/u/dir/", L"", L""},
      {L"dir\\sub\\name.txt", L"name.txt", L"name"},
      {L"plain.tar.gz", L"plain.tar.gz", L"plain.tar"},
      {L"http://host/get?file=a/b.txt?raw", L"b.txt", L"b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CString(c.withExtension), SUtil::GetFilename(c.text, 1)) << win::WideToUtf8(c.text);
    EXPECT_EQ(CString(c.withoutExtension), SUtil::GetFilename(c.text, 0)) << win::WideToUtf8(c.text);
  }
}

TEST(FoldersTest, FolderPartsExtensionsAndValidNames) {
  const std::pair<const wchar_t*, const wchar_t*> folders[] = {
      {L"  C:/a/b.txt  ", L"C:/a"}, {L"b.txt", L""}, {L"/srv/x/y", L"/srv/x"},
      {L"a\\b\\c", L"a/b"},         {L"/top", L""},
  };
  for (const auto& [path, folder] : folders) EXPECT_EQ(CString(folder), SUtil::GetFolderPath(path));
  const std::pair<const wchar_t*, const wchar_t*> extensions[] = {
      {L"/a/photo.JPG", L".JPG"},
      {L"README", L"README"},
      {L"x.tar.gz", L".gz"},
      {L"dot.", L"."},
  };
  for (const auto& [path, extension] : extensions)
    EXPECT_EQ(CString(extension), SUtil::GetFileExtension(path));
  EXPECT_EQ(CString(L"a_b_c"), SUtil::GetVaildFileName(L"a:b?c"));
  EXPECT_EQ(CString(L"_________ok"), SUtil::GetVaildFileName(L"\\/:*?\"<>|ok"));
}

TEST(FoldersTest, MediaKindComparesTheWholeExtension) {
  const std::pair<const wchar_t*, int> cases[] = {
      {L"x.MP3", 0}, {L"x.flac", 0}, {L"x.jpeg", 1}, {L"x.TIFF", 1}, {L"x.mp4", 2},
      {L"x.swf", 2}, {L"x.txt", -1}, {L"x.mp", -1},  {L"x.ti", -1},  {L"x.m", -1},
      {L"mp3", -1},  {L"x.", -1},    {L"x.3gp", 2},  {L"x.rm", 2},   {L"", -1},
  };
  for (const auto& [path, kind] : cases)
    EXPECT_EQ(kind, SUtil::GetMultimediaType(path)) << win::WideToUtf8(path);
}

TEST(FoldersTest, FileDialogFiltersByKind) {
  const CString tabs8(L'\t', 8);
  EXPECT_EQ(CString(L"All|*.scc;*.ssf;|Pagefold Files (*.scc;*.ssf)|*.scc;*.ssf|"),
            SUtil::GetMultimediaFileFilter(L"All", 0x200000));
  const CString image = SUtil::GetMultimediaFileFilter(L"Images", 0x4000000);
  EXPECT_EQ(CString(L"Images|*.bmp;*.wbmp;*.gif;*.jpg;*.jpeg;*.png;*.tif;*.tiff|") + tabs8 +
                L"JPG Files (*.jpg,*jpeg)|*.jpg;*.jpeg|" + tabs8 + L"Bitmap Files (*.bmp)|*.bmp|" + tabs8 +
                L"Wireless Bitmap Files (*.wbmp)|*.wbmp|" + tabs8 + L"GIF Files (*.gif)|*.gif|" + tabs8 +
                L"PNG Files (*.png)|*.png|" + tabs8 + L"TIFF Files (*.tiff,*.tif)|*.tiff;*.tif||",
            image);
  const CString music = SUtil::GetMultimediaFileFilter(L"Music", 0x1000000);
  EXPECT_EQ(0, music.Find(CString(L"Music|*.mp3;*.amr;*.wav;*.aac;*.wma;*.m4a;*.ogg;*.3ga;*.flac|") + tabs8 +
                          L"MP3 Files (*.mp3)|*.mp3|" + tabs8 + L"AMR Files (*.amr)|"));
  const CString musicTail = tabs8 + L"FLAC Files (*.flac)|*.flac|";
  EXPECT_EQ(music.GetLength() - musicTail.GetLength(), music.Find(musicTail));
  const CString video = SUtil::GetMultimediaFileFilter(L"Video", 0x2000000);
  EXPECT_EQ(0, video.Find(CString(L"Video|*.mpg;*.mpeg;*.avi;*.divx;*.svi;*.wmv;*.asf;*.pyv;*.mp4;") + tabs8 +
                          L"   *.m4v;*.3gp;*.rm;*.rmvb;*.mov;*.mkv;*.skm;*.k3g;*.flv|" + CString(L'\t', 9) +
                          L"Mpeg Files (*.mpg;*.mpeg)|*.mpg;*.mpeg|"));
  EXPECT_EQ(2 + 14 * 2, SUtil::GetTokenCount(video, L'|'));  // the label's pair and fourteen more
  EXPECT_EQ(CString(), SUtil::GetMultimediaFileFilter(L"All", 5));
}

TEST(FoldersTest, UserAndTemporaryFoldersLiveUnderRoamingDataAndAreCreated) {
  const std::string roaming = win::fs::Root() + "/AppData/Roaming";
  EXPECT_EQ(W(roaming + "/Morvane/Morvane Kelda"), SUtil::GetUserFolder());
  EXPECT_TRUE(win::fs::IsDirectory(roaming + "/Morvane/Morvane Kelda"));
  EXPECT_EQ(1, SUtil::UserFolderExist());
  const std::string temp = roaming + "/Morvane/Morvane Kelda/TempFiles/";
  EXPECT_EQ(W(temp), SUtil::GetUserTempFolder());
  EXPECT_TRUE(win::fs::IsDirectory(temp));
  EXPECT_EQ(W(temp + "Notification"), SUtil::GetUserTempFolder(L"Notification"));
  EXPECT_EQ(W(temp + "a/b"), SUtil::GetUserTempFolder(L"a\\b"));
  EXPECT_TRUE(win::fs::IsDirectory(temp + "a/b"));
}

TEST(FoldersTest, TemporarySubFoldersMayNotLeaveTheirFolder) {
  for (const wchar_t* sub : {L"..", L"../../escape", L"a/../../b", L"/etc", L"\\etc", L"C:\\x", L"./."}) {
    EXPECT_EQ(CString(), SUtil::GetUserTempFolder(sub)) << win::WideToUtf8(sub);
  }
  CString withNul(L"a");
  withNul.AppendChar(L'\0');
  withNul += L"b";
  EXPECT_EQ(CString(), SUtil::GetUserTempFolder(withNul));
  EXPECT_FALSE(Exists(win::fs::Root() + "/AppData/Roaming/Morvane/escape"));
}

TEST(FoldersTest, PictureInsertFolderIsNamedByTheLocalTime) {
  setenv("TZ", "UTC0", 1);
  tzset();
  // 2021-12-03 07:15:59 UTC
  win::test::SetClock(std::make_shared<win::test::FakeClock>(0, win::fs::FileTimeFromUnix(1638515759, 0)));
  const CString temp = SUtil::GetUserTempFolder();
  EXPECT_EQ(temp + L"PictureInsert", SUtil::GetUserTempFolderPictureInsert(0, 3));
  EXPECT_EQ(temp + L"PictureInsert/211203_071559_3/", SUtil::GetUserTempFolderPictureInsert(1, 3));
  EXPECT_FALSE(win::PathFileExistsW(temp + L"PictureInsert"));
  win::test::SetClock(nullptr);
  unsetenv("TZ");
  tzset();
}

TEST(FoldersTest, CreateDirectoryRecursiveMakesEveryMissingParent) {
  const std::string base = TestFolder("mk");
  EXPECT_EQ(1, SUtil::CreateDirectoryRecursive(W(base + "/x/y/z")));
  EXPECT_TRUE(win::fs::IsDirectory(base + "/x/y/z"));
  EXPECT_EQ(1, SUtil::CreateDirectoryRecursive(W(base + "/x/y/z")));
  EXPECT_EQ(1, SUtil::CreateDirectoryRecursive(W(base + "/t/")));
  // A file in the way, and a folder that cannot be written, leave nothing behind.
  WriteBytes(base + "/file", "x");
  EXPECT_EQ(0, SUtil::CreateDirectoryRecursive(W(base + "/file")));
  EXPECT_EQ(0, SUtil::CreateDirectoryRecursive(W(base + "/file/sub/deeper")));
  EXPECT_EQ(0, SUtil::CreateDirectoryRecursive(L"/proc/no-such/folder"));
  EXPECT_EQ(0, SUtil::CreateDirectoryRecursive(nullptr));
  // A folder reached through a link is a folder.
  ASSERT_EQ(0, symlink((base + "/x").c_str(), (base + "/via").c_str()));
  EXPECT_EQ(1, SUtil::CreateDirectoryRecursive(W(base + "/via")));
  EXPECT_EQ(1, SUtil::CreateDirectoryRecursive(W(base + "/via/new")));
  EXPECT_TRUE(win::fs::IsDirectory(base + "/x/new"));
}

TEST(FoldersTest, NewNamesCountAfterTheWholeName) {
  const std::string base = TestFolder("dl") + "/";
  const CString b = W(base);
  EXPECT_EQ(W(base + "Photos/a.jpg"), SUtil::GetNewPathName(b, L"Photos/a.jpg"));
  win::fs::MakeDirectories(base + "Photos");
  EXPECT_EQ(W(base + "Photos(1)/a.jpg"), SUtil::GetNewPathName(b, L"Photos/a.jpg"));
  win::fs::MakeDirectories(base + "Photos(1)");
  EXPECT_EQ(W(base + "Photos(2)/x/y.png"), SUtil::GetNewPathName(b, L"Photos/x/y.png"));
  EXPECT_EQ(W(base + "Photos(2)/"), SUtil::GetNewPathName(b, L"Photos/"));
  WriteBytes(base + "photo.jpg", "x");
  EXPECT_EQ(W(base + "photo.jpg(1)"), SUtil::GetNewPathName(b, L"photo.jpg"));
  EXPECT_EQ(W(base + "photo.jpg(1)"), SUtil::GetNewFolderName(W(base + "photo.jpg")));
  EXPECT_EQ(W(base + "free"), SUtil::GetNewFolderName(W(base + "free")));
  // A base without its separator still names a place inside it.
  EXPECT_EQ(W(base + "new.txt"), SUtil::GetNewPathName(W(base.substr(0, base.size() - 1)), L"new.txt"));
}

TEST(FoldersTest, NewPathNamesFromThePhoneStayInsideTheirFolder) {
  const std::string base = TestFolder("recv") + "/";
  DebugCapture log;
  const wchar_t* hostile[] = {L"../x",           L"a/../../x", L"/etc/passwd",  L"\\x",
                              L"C:\\Windows\\x", L"c:x",       L"..",           L".",
                              L"a/./b",          L"",          L"a\\..\\..\\x", L"//server/x"};
  for (const wchar_t* name : hostile)
    EXPECT_EQ(CString(), SUtil::GetNewPathName(W(base), name)) << win::WideToUtf8(name);
  CString withNul(L"ok.txt");
  withNul.AppendChar(L'\0');
  withNul += L"/../../x";
  EXPECT_EQ(CString(), SUtil::GetNewPathName(W(base), withNul));
  EXPECT_EQ(CString(), SUtil::GetNewPathName(CString(), L"x"));
  // Names that only look odd are fine.
  EXPECT_EQ(W(base + "..hidden"), SUtil::GetNewPathName(W(base), L"..hidden"));
  EXPECT_EQ(W(base + "a b/c..d"), SUtil::GetNewPathName(W(base), L"a b/c..d"));
}

TEST(FoldersTest, DeleteAllFolderRemovesTheTreeButNeverFollowsALink) {
  const std::string base = TestFolder("del");
  const std::string outside = TestFolder("outside");
  WriteBytes(outside + "/precious", "keep");
  win::fs::MakeDirectories(base + "/tree/a/b");
  WriteBytes(base + "/tree/top.txt", "1");
  WriteBytes(base + "/tree/a/b/deep.txt", "2");
  ASSERT_EQ(0, symlink(outside.c_str(), (base + "/tree/a/link-to-outside").c_str()));
  ASSERT_EQ(0, symlink((outside + "/precious").c_str(), (base + "/tree/file-link").c_str()));

  EXPECT_EQ(1, SUtil::DeleteAllFolder(W(base + "/tree/*.*")));
  EXPECT_FALSE(Exists(base + "/tree"));
  EXPECT_EQ("keep", Slurp(outside + "/precious"));

  // A pattern whose folder is a link is left alone altogether.
  ASSERT_EQ(0, symlink(outside.c_str(), (base + "/linked").c_str()));
  EXPECT_EQ(0, SUtil::DeleteAllFolder(W(base + "/linked/*.*")));
  EXPECT_EQ("keep", Slurp(outside + "/precious"));
  EXPECT_TRUE(Exists(base + "/linked"));

  EXPECT_EQ(0, SUtil::DeleteAllFolder(CString()));
  EXPECT_EQ(0, SUtil::DeleteAllFolder(W(base + "/missing/*.*")));
}

TEST(FoldersTest, FileSearchListsEveryFileBelowTheFolder) {
  const std::string base = TestFolder("search");
  win::fs::MakeDirectories(base + "/a/b");
  WriteBytes(base + "/1.txt", "");
  WriteBytes(base + "/a/2.txt", "");
  WriteBytes(base + "/a/b/3.txt", "");
  ASSERT_EQ(0, symlink(base.c_str(), (base + "/a/loop").c_str()));
  std::vector<CString> files;
  SUtil::FileSearchInFolder(W(base), files);
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<CString>{W(base + "/1.txt"), W(base + "/a/2.txt"), W(base + "/a/b/3.txt"),
                                  W(base + "/a/loop")}),
            files);
}

TEST(FoldersTest, ExistenceAndSizes) {
  const std::string base = TestFolder("exist");
  WriteBytes(base + "/five", "12345");
  EXPECT_EQ(1, SUtil::FileExist(W(base + "/five")));
  EXPECT_EQ(1, SUtil::FileExist(W(base + "/")));
  EXPECT_EQ(1, SUtil::FileExist(W(base + "/five/")));
  EXPECT_EQ(0, SUtil::FileExist(W(base + "/none")));
  EXPECT_EQ(0, SUtil::FileExist(CString()));
  EXPECT_EQ(5u, SUtil::GetFileSizeFromPath(W(base + "/five")));
  EXPECT_EQ(0u, SUtil::GetFileSizeFromPath(W(base + "/none")));
  EXPECT_EQ(0u, SUtil::GetFileSizeFromPath(W(base)));
}

TEST(FoldersTest, InstallPathsExpandTheirShellFolderOrEnvironment) {
  const std::string root = win::fs::Root();
  EXPECT_EQ(W(root + "/ProgramData/Morvane/x"),
            corvex::ExpandShellFolderPath(L"%CSIDL_COMMON_APPDATA%/Morvane/x"));
  EXPECT_EQ(W(root + "/Program/x"), corvex::ExpandShellFolderPath(L"%CSIDL_PROGRAM_FILES%/x"));
  // Only at the very start.
  EXPECT_EQ(CString(L"/a/%CSIDL_PROGRAM_FILES%"), corvex::ExpandShellFolderPath(L"/a/%CSIDL_PROGRAM_FILES%"));

  const std::string a = TestFolder("pf64");
  const std::string b = TestFolder("pf86");
  win::fs::MakeDirectories(b + "/Older/bin");
  setenv("PROGRAMFILES", a.c_str(), 1);
  setenv("PROGRAMFILES(X86)", b.c_str(), 1);
  CString out;
  EXPECT_TRUE(corvex::ResolveExistingPath(L"%ProgramFiles%/Older/bin", out));
  EXPECT_EQ(W(b + "/Older/bin"), out);
  win::fs::MakeDirectories(a + "/Older/bin");
  EXPECT_TRUE(corvex::ResolveExistingPath(L"%ProgramFiles%/Older/bin", out));
  EXPECT_EQ(W(a + "/Older/bin"), out);
  EXPECT_FALSE(corvex::ResolveExistingPath(L"%PROGRAMFILES%/Missing", out));
  EXPECT_EQ(W(b + "/Missing"), out);
  unsetenv("PROGRAMFILES");
  unsetenv("PROGRAMFILES(X86)");
}

}  // namespace
