// The synthetic clip.
#include "tools/madenc/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace madenc {

namespace {

// Components must lie in 0..255: nothing is masked, so a larger one would spill into its
// neighbour.
uint32_t Argb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

// Seven segments a..g of each digit (bit 0 = a, the top; clockwise, g the
// middle).
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Clips to the picture, so callers may pass boxes that hang over an edge. In a 32-pixel-wide frame
// the number box runs from 4 to 46 and is cut at 32.
void FillRect(std::vector<uint32_t>& px, int width, int height, int x0, int y0, int w, int h,
              uint32_t colour) {
  for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x)
      px[static_cast<size_t>(y) * width + x] = colour;
}

// Draws the lit strokes, each t thick, inside the w by h box; digit must be 0..9. The lower
// strokes take h - half so an odd height is fully covered: 25 splits into 12 and 13.
void DrawDigit(std::vector<uint32_t>& px, int width, int height, int x, int y, int w, int h, int t,
               int digit) {
  const uint8_t s = kSegments[digit];
  const uint32_t on = Argb(255, 255, 255);
  const int half = h / 2;
  if (s & 0x01) FillRect(px, width, height, x, y, w, t, on);                        // a
  if (s & 0x02) FillRect(px, width, height, x + w - t, y, t, half, on);             // b
  if (s & 0x04) FillRect(px, width, height, x + w - t, y + half, t, h - half, on);  // c
  if (s & 0x08) FillRect(px, width, height, x, y + h - t, w, t, on);                // d
  if (s & 0x10) FillRect(px, width, height, x, y + half, t, h - half, on);          // e
  if (s & 0x20) FillRect(px, width, height, x, y, t, half, on);                     // f
  if (s & 0x40) FillRect(px, width, height, x, y + half - t / 2, w, t, on);         // g
}

}  // namespace

std::vector<uint32_t> SynthFrame(int width, int height, int index, int frames) {
  std::vector<uint32_t> px(static_cast<size_t>(width) * height);
  // 75% colour bars over two thirds of the height, a grey ramp below.
  static const int bars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                 {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
  const int barsHeight = height * 2 / 3;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c;
      if (y < barsHeight) {
        // Scaling before dividing spreads the remainder over the bars: at width 320, x = 45 is
        // still bar 0, x = 46 starts bar 1 and x = 319 gives 6, the last.
        const int* b = bars[x * 7 / width];
        c = Argb(b[0], b[1], b[2]);
      } else {
        const int g = x * 255 / (width - 1);
        c = Argb(g, g, g);
      }
      px[static_cast<size_t>(y) * width + x] = c;
    }
  }
  // The ball: a white disc with a soft edge, crossing from left to right.
  const double radius = height / 10.0;
  const double travel = width + 2 * radius;
  // Starts just off the left edge and ends just off the right: at 320x240 with 16 frames the
  // radius is 24 and cx runs from -24 to 344. A single-frame clip puts the ball in the middle,
  // which also avoids dividing by zero.
  const double cx = -radius + travel * (frames > 1 ? static_cast<double>(index) / (frames - 1) : 0.5);
  const double cy = height * 0.55;
  for (int y = static_cast<int>(cy - radius - 2); y <= static_cast<int>(cy + radius + 2); ++y) {
    if (y < 0 || y >= height) continue;
    for (int x = static_cast<int>(cx - radius - 2); x <= static_cast<int>(cx + radius + 2); ++x) {
      if (x < 0 || x >= width) continue;
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // Distance is taken from the pixel's centre. Cover is 1 up to half a pixel inside the
      // radius, 0.5 on it and 0 half a pixel outside, which gives the soft edge.
      const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
      if (cover <= 0) continue;
      uint32_t& p = px[static_cast<size_t>(y) * width + x];
      const int shade = 240;
      // Blends one channel towards the shade by cover: 191 at half cover becomes 216. All three
      // calls read the old pixel before p is overwritten.
      auto mix = [&](int shift) {
        const int under = (p >> shift) & 0xFF;
        return static_cast<int>(std::lround(under + (shade - under) * cover));
      };
      p = Argb(mix(16), mix(8), mix(0));
    }
  }
  // The frame number: four seven-segment digits on a black box.
  const int dh = std::max(16, height / 8);
  const int dw = dh / 2;
  const int t = std::max(2, dh / 8);
  const int margin = dh / 4;
  FillRect(px, width, height, margin, margin, 4 * (dw + t) + t, dh + 2 * t, Argb(0, 0, 0));
  char text[16];
  // The modulo keeps the text at four digits, as many as the loop below draws.
  std::snprintf(text, sizeof text, "%04d", index % 10000);
  for (int i = 0; i < 4; ++i)
    DrawDigit(px, width, height, margin + t + i * (dw + t), margin + t, dw, dh, t, text[i] - '0');
  return px;
}

Audio SynthAudio(int rate, int channels, int frames, uint32_t period, int keyInterval) {
  Audio a;
  a.rate = rate;
  a.channels = channels;
  // The same rounding as the muxer's AudioFrameAt, so the sound ends with the last video frame and
  // leaves Mux no tail to write.
  const int64_t total =
      static_cast<int64_t>((static_cast<__int128>(frames) * period * rate) / (65536 * 1000));
  a.samples.resize(static_cast<size_t>(total) * channels);
  const int clickLength = std::max(1, rate / 500);  // 2 ms
  for (int64_t i = 0; i < total; ++i) {
    const int16_t s = static_cast<int16_t>(
        std::lround(6000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / rate)));
    for (int c = 0; c < channels; ++c) a.samples[static_cast<size_t>(i) * channels + c] = s;
  }
  // The clicks: the first 2 ms of each key frame (its time as the muxer
  // places it), full scale with alternating sign.
  for (int k = 0; keyInterval > 0 && k < frames; k += keyInterval) {
    const int64_t start = static_cast<int64_t>((static_cast<__int128>(k) * period * rate) / (65536 * 1000));
    // Overwrites the tone rather than adding to it, so the peak stays at 24000. The bound cuts a
    // click that would run past the end; at 22050 Hz a whole one is 44 frames.
    for (int64_t i = start; i < std::min<int64_t>(total, start + clickLength); ++i) {
      const int16_t s = (i - start) % 2 == 0 ? 24000 : -24000;
      for (int c = 0; c < channels; ++c) a.samples[static_cast<size_t>(i) * channels + c] = s;
    }
  }
  return a;
}

}  // namespace madenc
