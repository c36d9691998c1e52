// Extraction of ZIP archives that may come from anywhere. Every entry stays inside the target
// folder: names that would leave it, link entries, and entries whose way down meets a link
// or a file already on disk are refused, and the bytes written are capped in total. An entry
// appears under its name only once it is whole: its size is the declared one and its CRC
// matches (ZIP64 sizes included); a damaged, short or overlong entry leaves no file.
#pragma once

#include <cstdint>

#include "platform/text/CString.h"

namespace corvex {

// The library's cap on what one extraction writes.
constexpr uint64_t kMaxExtractedBytes = 4ULL << 30;

struct ZipExtractResult {
  bool opened = false;  // the archive could be read at all
  int extracted = 0;    // entries written whole (folders included)
  int refused = 0;      // entries skipped for their name, kind or place
  int failed = 0;       // entries damaged, short, overlong or not written; a damaged directory
  bool capped = false;  // extraction stopped at the entry that would pass the cap (not written)

  // Every entry of the archive is in the folder, whole.
  bool Whole() const { return opened && refused == 0 && failed == 0 && !capped; }
};

// Missing folders on the way are created inside folder. Runs on the caller's thread.
ZipExtractResult ExtractZip(const CString& archive, const CString& folder, uint64_t maxTotalBytes);

}  // namespace corvex
