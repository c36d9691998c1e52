// Extraction of ZIP archives that may come from anywhere. Every entry stays inside the target
// folder: names that would leave it, link entries, and entries whose way down meets a link
// or a file already on disk are refused, and the bytes written are capped in total.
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
  int failed = 0;       // entries cut short by a damaged archive or a failed write
  bool capped = false;  // extraction stopped at the cap; the entry being written was removed
};

// Missing folders on the way are created inside folder. Runs on the caller's thread.
ZipExtractResult ExtractZip(const CString& archive, const CString& folder, uint64_t maxTotalBytes);

}  // namespace corvex
