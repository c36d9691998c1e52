#include "app/screen/sink/WfdVideoFormats.h"

#include "app/screen/sink/RtspMessage.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace MorvaneKeldaMain {

namespace {

constexpr std::array<VideoSize, 17> kCea = {{
    {640, 480},
    {720, 480},
    {720, 480},
    {720, 576},
    {720, 576},
    {1280, 720},
    {1280, 720},
    {1920, 1080},
    {1920, 1080},
    {1920, 1080},
    {1280, 720},
    {1280, 720},
    {1920, 1080},
    {1920, 1080},
    {1920, 1080},
    {1280, 720},
    {1920, 1080},
}};

constexpr std::array<VideoSize, 30> kVesa = {{
    {800, 600},   {800, 600},   {1024, 768},  {1024, 768},  {1152, 864},  {1152, 864},
    {1280, 768},  {1280, 768},  {1280, 800},  {1280, 800},  {1360, 768},  {1360, 768},
    {1366, 768},  {1366, 768},  {1280, 1024}, {1280, 1024}, {1400, 1050}, {1400, 1050},
    {1440, 900},  {1440, 900},  {1600, 900},  {1600, 900},  {1600, 1200}, {1600, 1200},
    {1680, 1024}, {1680, 1024}, {1680, 1050}, {1680, 1050}, {1920, 1200}, {1920, 1200},
}};

constexpr std::array<VideoSize, 12> kHandheld = {{
    {800, 480},
    {800, 480},
    {854, 480},
    {854, 480},
    {864, 480},
    {864, 480},
    {640, 360},
    {640, 360},
    {960, 540},
    {960, 540},
    {848, 480},
    {848, 480},
}};

std::optional<uint32_t> Hex(std::string_view word) {
  uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
  if (ec != std::errc() || ptr != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

}  // namespace

VideoSize VideoTableRow(VideoTable table, int row) {
  std::span<const VideoSize> rows;
  switch (table) {
    case VideoTable::kCea:
      rows = kCea;
      break;
    case VideoTable::kVesa:
      rows = kVesa;
      break;
    case VideoTable::kHandheld:
      rows = kHandheld;
      break;
  }
  if (row < 0 || size_t(row) >= rows.size()) return {};
  return rows[size_t(row)];
}

VideoSize ChosenVideoSize(std::string_view line) {
  const std::vector<std::string_view> words = rtsp_text::Words(line);
  // "wfd_video_formats:", native, preferred display mode, profile, level, then the masks.
  constexpr size_t kCeaWord = 5;
  if (words.size() < kCeaWord + 3) return {};
  const std::optional<uint32_t> cea = Hex(words[kCeaWord]);
  const std::optional<uint32_t> vesa = Hex(words[kCeaWord + 1]);
  const std::optional<uint32_t> handheld = Hex(words[kCeaWord + 2]);
  if (!cea || !vesa || !handheld) return {};
  VideoTable table = VideoTable::kCea;
  uint32_t mask = *cea;
  if (*handheld != 0) {
    table = VideoTable::kHandheld;
    mask = *handheld;
  } else if (*vesa != 0) {
    table = VideoTable::kVesa;
    mask = *vesa;
  }
  if (std::popcount(mask) != 1) return {};
  return VideoTableRow(table, std::countr_zero(mask));
}

}  // namespace MorvaneKeldaMain
