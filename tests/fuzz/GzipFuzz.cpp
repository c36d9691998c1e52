// Any bytes as a gzip file for SUtil::UnCompress; what comes out is compressed again and must
// come back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto wide = [](const std::string& path) { return CString(win::Utf8ToWide(path)); };
  const std::string in = fuzz::WriteInput("in.gz", data, size);
  const std::string out = fuzz::ScratchFolder() + "/out", again = out + ".gz", back = out + ".back";
  SUtil::UnCompress(wide(in), wide(out));
  std::string plain, roundTrip;
  if (!win::fs::ReadWholeFile(out, plain)) return 0;
  if (!SUtil::Compress(wide(out), wide(again))) fuzz::Violated("compressing what came out failed");
  SUtil::UnCompress(wide(again), wide(back));
  if (!win::fs::ReadWholeFile(back, roundTrip) || roundTrip != plain) fuzz::Violated("gzip round trip");
  return 0;
}
