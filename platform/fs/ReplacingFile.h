// A file that takes the place of its target only once it is whole: the bytes go to a
// temporary name beside the target, Commit renames it over the target, and a file that is
// dropped without Commit is removed. A reader never sees a half-written target, and a failed
// write leaves nothing behind.
#pragma once

#include <cstdio>
#include <string>

#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::fs {

class ReplacingFile {
 public:
  // Creates the temporary file in the target's folder; IsOpen tells whether that worked
  // (errno holds why not: a missing folder, no right to write there ...).
  explicit ReplacingFile(std::string target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool IsOpen() const { return _stream != nullptr; }
  // The stream to write to while open; null once committed or discarded.
  FILE* Stream() { return _stream; }
  const std::string& Target() const { return _target; }
  // Flushes, closes and renames over the target. false (and nothing left behind, the
  // target as it was) when a write, the close or the rename failed.
  bool Commit();
  // Closes and removes the temporary file; the target stays as it was.
  void Discard();

 private:
  std::string _target;
  std::string _temporary;
  FILE* _stream = nullptr;
};

}  // namespace win::fs

PLATFORM_API_END
