#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/kms/AbstractFileTransferHandler.h"
#include "platform/text/Convert.h"

namespace fs = std::filesystem;

namespace {

SendTransferInfo File(const wchar_t* name, uint64_t size) {
  SendTransferInfo info;
  info.path = name;
  info.size = size;
  return info;
}

constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

TEST(TransferRecordsTest, SizesAddUpAboveFourGiBAndAWrappingSumIsHeld) {
  AbstractFileTransferHandler handler;
  EXPECT_EQ(0u, handler.GetTotalSize());
  handler.AddFileInfo(File(L"a", 3 * kGiB));
  handler.AddFileInfo(File(L"b", 2 * kGiB + 1));
  EXPECT_EQ(5 * kGiB + 1, handler.GetTotalSize());
  // A sum that wraps would pass a free-space check: it stays at the largest value.
  handler.AddFileInfo(File(L"c", ~uint64_t(0) - 5 * kGiB));
  EXPECT_EQ(~uint64_t(0), handler.GetTotalSize());
  handler.AddFileInfo(File(L"d", 1));
  EXPECT_EQ(~uint64_t(0), handler.GetTotalSize());
  EXPECT_TRUE(handler.RemoveFileInfo(2));
  EXPECT_FALSE(handler.RemoveFileInfo(3));
  EXPECT_EQ(5 * kGiB + 2, handler.GetTotalSize());
  EXPECT_EQ(L"d", handler.GetFileInfos()[2].path.str());
}

TEST(TransferRecordsTest, OnlyTheLinksCompleteValueMakesAFileDone) {
  AbstractFileTransferHandler handler;
  handler.AddFileInfo(File(L"x.txt", 5 * kGiB));
  handler.AddFileInfo(File(L"y.txt", 10));
  handler.AddFileInfo(File(L"x.txt", 7));
  handler.SetTransferredSize(L"x.txt", 5 * kGiB);  // as many bytes as the size: not yet whole
  std::vector<SendTransferInfo> files = handler.GetFileInfos();
  EXPECT_EQ(5 * kGiB, files[0].transferred);
  EXPECT_FALSE(files[0].done);
  EXPECT_EQ(5 * kGiB, files[2].transferred);
  handler.SetTransferredSize(L"x.txt", AbstractFileTransferHandler::kTransferComplete);
  handler.SetTransferredSize(L"none", AbstractFileTransferHandler::kTransferComplete);
  files = handler.GetFileInfos();
  EXPECT_EQ(5 * kGiB, files[0].transferred);
  EXPECT_TRUE(files[0].done);
  EXPECT_EQ(7u, files[2].transferred);
  EXPECT_TRUE(files[2].done);
  EXPECT_EQ(0u, files[1].transferred);
  EXPECT_FALSE(files[1].done);
}

TEST(TransferRecordsTest, ClearDataStartsATransferAndKeepsWhatSubclassesOwn) {
  AbstractFileTransferHandler handler;
  handler.AddFileInfo(File(L"a", 1));
  handler.AddFolderInfo(FolderTransferInfo{L"Photos", L"Photos(0)"});
  handler.AddText(L"empty");
  handler.SetTargetFolder(L"/home/u/Downloads/");
  handler.SetSource(L"Phone");
  handler.SetRunning(true);
  handler.SetCancelled(true);
  handler.SetCompleted(1);
  const int id = handler.NextTransferId();
  handler.ClearData();
  EXPECT_EQ(0u, handler.GetFileCount());
  EXPECT_TRUE(handler.GetTargetFolder().IsEmpty());
  EXPECT_TRUE(handler.GetSource().IsEmpty());
  EXPECT_FALSE(handler.IsRunning());
  EXPECT_FALSE(handler.IsCancelled());
  EXPECT_EQ(0, handler.GetCompleted());
  EXPECT_EQ(1u, handler.GetFolderInfos().size());
  EXPECT_EQ(1u, handler.GetTexts().size());
  EXPECT_EQ(id + 1, handler.NextTransferId());  // the counter is never reset
  EXPECT_EQ(AbstractFileTransferHandler::kNotSupported, handler.CancelAll());
  EXPECT_EQ(AbstractFileTransferHandler::kNotSupported, handler.AddFile());
}

TEST(ReceivedNameTest, NamesStayInsideTheirFolder) {
  const struct {
    std::wstring name;
    bool ok;
    const wchar_t *file, *folder;
  } cases[] = {
      {L"a/b/c.txt", true, L"c.txt", L"a/b"},
      {L"c.txt", true, L"c.txt", L""},
      {L"a\\b\\c.txt", true, L"c.txt", L"a/b"},
      {L"a//c.txt", true, L"c.txt", L"a"},
      {L"..\u00e9/x", true, L"x", L"..\u00e9"},
      {L"../x", false, nullptr, nullptr},
      {L"/etc/x", false, nullptr, nullptr},
      {L"C:\\x", false, nullptr, nullptr},
      {L"c:x", false, nullptr, nullptr},
      {L"a/../../x", false, nullptr, nullptr},
      {std::wstring(L"a\0b", 3), false, nullptr, nullptr},
      {L"\x01", false, nullptr, nullptr},
      {L"a/\x7f", false, nullptr, nullptr},
      {L".", false, nullptr, nullptr},
      {L"", false, nullptr, nullptr},
      {std::wstring(256, L'n'), false, nullptr, nullptr},
      {L"d/" + std::wstring(128, L'\u00e9'), false, nullptr, nullptr},
      {std::wstring(255, L'n'), true, nullptr, L""},
  };
  for (const auto& c : cases) {
    CString file = L"untouched", folder = L"untouched";
    const bool ok = AbstractFileTransferHandler::SplitReceivedName(CString(c.name), file, folder);
    EXPECT_EQ(c.ok, ok) << win::WideToUtf8(c.name);
    if (!ok) {
      EXPECT_EQ(L"untouched", file.str());
    } else {
      if (c.file) {
        EXPECT_EQ(c.file, file.str()) << win::WideToUtf8(c.name);
      }
      EXPECT_EQ(c.folder, folder.str()) << win::WideToUtf8(c.name);
    }
  }
}

class FreeNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("KELDA_ROOT");
    folder = fs::path(root ? root : "/tmp") / "drop";
    fs::create_directories(folder);
  }
  CString Folder() const { return CString(win::Utf8ToWide(folder.string()).c_str()); }
  std::string Free(const wchar_t* name) {
    return win::WideToUtf8(AbstractFileTransferHandler::MakeFreeName(Folder(), name).str());
  }
  fs::path folder;
};

TEST_F(FreeNameTest, TakenNamesOfAnyKindAreNeverReused) {
  fs::create_directory(folder / "Photos");
  std::ofstream(folder / "Photos(0)") << "a file";
  fs::create_directory(folder / "elsewhere");
  fs::create_symlink(folder / "elsewhere", folder / "Photos(1)");
  fs::create_symlink(folder / "missing", folder / "Photos(2)");  // a dangling link is taken too
  EXPECT_EQ("Photos(3)", Free(L"Photos"));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder / "Photos(3)")));
  EXPECT_EQ("Photos(4)", Free(L"Photos"));
  EXPECT_EQ("New", Free(L"New"));
  EXPECT_TRUE(fs::is_empty(folder / "elsewhere"));
  for (const wchar_t* bad : {L"../x", L"a/b", L".", L"..", L"", L"/etc"}) EXPECT_EQ("", Free(bad)) << bad;
  EXPECT_EQ("", win::WideToUtf8(AbstractFileTransferHandler::MakeFreeName(L"/no/such/folder", L"x").str()));
}

TEST_F(FreeNameTest, TwoThreadsAtOnceGetTwoFolders) {
  constexpr int kEach = 20;
  std::vector<std::string> names[2];
  std::thread threads[2];
  for (int t = 0; t < 2; ++t)
    threads[t] = std::thread([&, t] {
      for (int i = 0; i < kEach; ++i) names[t].push_back(Free(L"Album"));
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& list : names)
    for (const std::string& n : list) {
      EXPECT_FALSE(n.empty());
      all.insert(n);
    }
  EXPECT_EQ(size_t(2 * kEach), all.size());
  EXPECT_TRUE(all.count("Album"));
  EXPECT_TRUE(all.count("Album(" + std::to_string(2 * kEach - 2) + ")"));
}

}  // namespace
