#pragma once
// Frames as the web video's encoder takes them: BT.709, limited range
// (Y 16..235, Cb and Cr 16..240 around 128), 4:2:0 planes. Converted here,
// the encoder is spared its own conversion and the pipe carries 1.5 bytes a
// pixel instead of 4.
#include <cstddef>
#include <cstdint>

namespace capture {

// Bytes of a w x h frame (both even): the Y plane, then Cb, then Cr, each
// chroma sample the mean of a 2 x 2 block.
constexpr std::size_t YuvFrameBytes(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 / 2;
}

// Rows y0..y1 (inclusive, y0 even, y1 odd) and columns x0..x1 (x0 even, x1
// odd) of `rgb` (the scaler's 32-bit pixels: B, G, R and a spare byte;
// `pitch` pixels a row) into the planes of `yuv`, a frame of width x
// height. The rest of `yuv` is left as it was.
// `loops`: the fastest this machine has (AVX2 where the processor has
// it, else SSE2 on x86-64), SSE2 alone, or one pixel pair at a time; all
// give the same bytes, the choice is for the tests.
enum class YuvLoops { kFastest, kSse2, kPortable };
void ToYuv420(const uint32_t* rgb, int pitch, int width, int height, int x0, int x1, int y0, int y1, uint8_t* yuv,
              YuvLoops loops = YuvLoops::kFastest);

}  // namespace capture
