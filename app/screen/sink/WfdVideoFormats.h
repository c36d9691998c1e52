// The video format that the phone chooses in its "wfd_video_formats:" parameter, and the
// resolution tables its three masks index: CEA (17 rows), VESA (30 rows) and handheld (12).
#pragma once

#include <string_view>

namespace MorvaneKeldaMain {

struct VideoSize {
  int width = 0;
  int height = 0;
  bool operator==(const VideoSize&) const = default;
};

enum class VideoTable { kCea, kVesa, kHandheld };

// The size of one row; 0 x 0 for a row the table does not have.
VideoSize VideoTableRow(VideoTable table, int row);

// The parameter's line; the words after its name: native, preferred display mode, profile, level, the CEA,
// VESA and handheld masks, and more. Of the masks the last that is not 0 (handheld before VESA
// before CEA) picks its table and its one set bit the row. A mask with several bits, a row the
// table lacks, or a value that cannot be read gives 0 x 0.
VideoSize ChosenVideoSize(std::string_view parameterLine);

}  // namespace MorvaneKeldaMain
