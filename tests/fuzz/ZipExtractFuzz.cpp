// Any bytes as a ZIP archive, extracted into a folder of its own with a small cap. Whatever the
// archive says, nothing may appear outside that folder, no link is made, nothing is left under
// a temporary name, and no more than the cap is written.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "FuzzSupport.h"
#include "corvex/files/ZipExtract.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kCap = 1 << 20;
  namespace fs = std::filesystem;
  const std::string archive = fuzz::WriteInput("in.zip", data, size);
  const std::string out = fuzz::FreshFolder("out");
  corvex::ExtractZip(CString(win::Utf8ToWide(archive)), CString(win::Utf8ToWide(out)), kCap);
  for (const auto& entry : fs::directory_iterator(fuzz::ScratchFolder()))
    if (entry.path().filename() != "in.zip" && entry.path().filename() != "out")
      fuzz::Violated("something was written beside the target folder");
  uint64_t written = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_symlink()) fuzz::Violated("a link was made");
    if (entry.path().filename().string().rfind(".kelda-part-", 0) == 0)
      fuzz::Violated("a part file was left");
    if (entry.is_regular_file()) written += entry.file_size();
  }
  if (written > kCap) fuzz::Violated("more than the cap was written");
  return 0;
}
