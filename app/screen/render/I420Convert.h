// Colour conversion of the decoder's I420 pictures (BT.601, video range): the coefficients the
// renderers share, so that every back end and the capture show the same colours.
#pragma once

#include <cstdint>
#include <vector>

#include "app/screen/media/IVideoFrameSink.h"

namespace MorvaneKeldaMain {

// 32-bit BGRA (alpha 255), rows of width pixels, top-down, into out (width x height values).
void I420ToBgra(const VideoFrame& picture, uint32_t* out);
// 24-bit BGR, top-down, each row padded to a multiple of 4 bytes as in a 24-bit DIB.
std::vector<uint8_t> I420ToBgr24(const VideoFrame& picture);
// The row length of a 24-bit DIB of this width.
inline int Bgr24Stride(int width) { return (width * 3 + 3) & ~3; }

}  // namespace MorvaneKeldaMain
