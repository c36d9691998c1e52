// Removing a tree: every entry is told before it goes, links go as links, and only the
// entry named goes.
#include "platform/fs/RemoveTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/fs/Fs.h"

namespace {

bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(RemoveTreeTest, EveryEntryIsToldBeforeItGoesAndLinksGoAsLinks) {
  const std::string base = win::fs::Root() + "/remove-tree";
  const std::string tree = base + "/tree", outside = base + "/outside";
  ASSERT_TRUE(win::fs::MakeDirectories(tree + "/a/b"));
  ASSERT_TRUE(win::fs::MakeDirectories(outside + "/inner"));
  ASSERT_TRUE(win::fs::MakeDirectories(base + "/beside"));
  std::ofstream(tree + "/a/b/file") << "x";
  std::ofstream(outside + "/inner/keep") << "kept";
  ASSERT_EQ(0, ::symlink(outside.c_str(), (tree + "/a/to-folder").c_str()));
  ASSERT_EQ(0, ::symlink((outside + "/inner/keep").c_str(), (tree + "/to-file").c_str()));

  win::base::UniqueFd parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(parent);
  std::vector<std::string> told;
  bool allThereWhenTold = true;
  win::fs::RemoveTreeAt(parent.get(), "tree", tree, [&](const std::string& path) {
    told.push_back(path);
    allThereWhenTold = allThereWhenTold && Present(path);
  });

  // A folder is told before what is in it; the link to a folder is not entered.
  std::vector<std::string> expected = {tree + "/a", tree + "/a/b", tree + "/a/b/file", tree + "/a/to-folder",
                                       tree + "/to-file"};
  for (const std::string& path : expected) {
    const auto at = std::find(told.begin(), told.end(), path);
    ASSERT_NE(told.end(), at) << path;
    const std::string folder = path.substr(0, path.rfind('/'));
    if (folder != tree) {
      EXPECT_LT(std::find(told.begin(), told.end(), folder), at) << path;
    }
  }
  EXPECT_EQ(expected.size(), told.size());
  EXPECT_TRUE(allThereWhenTold);
  EXPECT_FALSE(Present(tree));
  EXPECT_TRUE(Present(outside + "/inner/keep"));
  EXPECT_TRUE(Present(base + "/beside"));
}

}  // namespace
