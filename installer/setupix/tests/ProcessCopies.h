// Copies of sleep under chosen names in a folder of the test's own, standing for the product's
// programs: the process rules look at every process of the machine, so each test runs names of
// its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RunProgram.h"

namespace setupix_test {

// Whether the process runs (an ended child that is not reaped yet does not).
inline bool Alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class ProcessCopies {
 public:
  // The copies under the temporary folder's "product"; a name may hold a sub-folder.
  void Make(const std::vector<std::string>& names) {
    dir = win::fs::FolderPath(win::fs::Folder::Temp) + "/product";
    ASSERT_TRUE(win::fs::MakeDirectories(dir + "/sub"));
    for (const std::string& name : names)
      ASSERT_EQ(0, kelda_test::Run({"cp", kelda_test::FindProgram("sleep"), dir + "/" + name}).exitCode);
  }
  // The copy running for ten minutes.
  std::unique_ptr<kelda_test::ChildProcess> Start(const std::string& name) const {
    auto child =
        std::make_unique<kelda_test::ChildProcess>(std::vector<std::string>{dir + "/" + name, "600"});
    EXPECT_TRUE(child->Started()) << name;
    return child;
  }

  std::string dir;
};

}  // namespace setupix_test
