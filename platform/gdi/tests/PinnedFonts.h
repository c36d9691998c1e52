// Tests measure and compare text, so every face they ask for is DejaVu Sans: the fonts
// are pinned through a fontconfig file of the tests' own before any font is made.
#pragma once

#include <cstdlib>

namespace kelda_test {
inline const bool kFontsPinned = [] {
  setenv("FONTCONFIG_FILE", KELDA_SOURCE_DIR "/tests/fonts/pinned.conf", 1);
  return true;
}();
}  // namespace kelda_test
