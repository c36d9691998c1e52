#include "app/screen/render/I420Convert.h"

#include <algorithm>

namespace MorvaneKeldaMain {

namespace {

// 16.16 fixed point of Y' = (255/219)(Y - 16), R = Y' + 1.5958 V', G = Y' - 0.39173 U' - 0.81290 V',
// B = Y' + 2.017 U' (U' and V' centred on 128).
constexpr int kY = 76309;
constexpr int kRv = 104582;
constexpr int kGu = 25672;
constexpr int kGv = 53274;
constexpr int kBu = 132186;

inline uint8_t Clamp(int v) { return uint8_t(std::clamp(v >> 16, 0, 255)); }

// Calls put(x, y, b, g, r) for every pixel.
template <typename Put>
void Convert(const VideoFrame& f, Put put) {
  for (int y = 0; y < f.height; ++y) {
    const uint8_t* yRow = f.planes[0] + size_t(y) * f.strides[0];
    const uint8_t* uRow = f.planes[1] + size_t(y / 2) * f.strides[1];
    const uint8_t* vRow = f.planes[2] + size_t(y / 2) * f.strides[2];
    for (int x = 0; x < f.width; ++x) {
      const int l = kY * (int(yRow[x]) - 16) + (1 << 15);
      const int u = int(uRow[x / 2]) - 128, v = int(vRow[x / 2]) - 128;
      put(x, y, Clamp(l + kBu * u), Clamp(l - kGu * u - kGv * v), Clamp(l + kRv * v));
    }
  }
}

}  // namespace

void I420ToBgra(const VideoFrame& picture, uint32_t* out) {
  const size_t width = size_t(picture.width);
  Convert(picture, [&](int x, int y, uint8_t b, uint8_t g, uint8_t r) {
    out[size_t(y) * width + size_t(x)] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
  });
}

std::vector<uint8_t> I420ToBgr24(const VideoFrame& picture) {
  const size_t stride = size_t(Bgr24Stride(picture.width));
  std::vector<uint8_t> out(stride * size_t(std::max(picture.height, 0)));
  Convert(picture, [&](int x, int y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* p = out.data() + size_t(y) * stride + size_t(x) * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
  });
  return out;
}

}  // namespace MorvaneKeldaMain
