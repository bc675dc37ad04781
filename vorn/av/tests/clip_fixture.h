// Clips for the player's tests, made by the data set's encoder and muxer:
// the synthetic picture (colour bars, a ball, the frame number) with its
// tone and a click on every key frame.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/madenc/encoder.h"
#include "tools/madenc/muxer.h"
#include "tools/madenc/synth.h"

namespace avtest {

struct ClipOptions {
  int width = 64, height = 48, frames = 30, key = 15;
  std::string pattern = "me";
  bool audio = true;
  int rate = 22050;
};

inline std::vector<uint8_t> MakeClip(const ClipOptions& o) {
  madenc::EncoderOptions e;
  e.keyInterval = o.key;
  e.pattern = o.pattern;
  e.period = madenc::PeriodOfRate(30.0);
  madenc::Encoder encoder(o.width, o.height, e);
  std::vector<std::vector<uint8_t>> chunks;
  for (int k = 0; k < o.frames; ++k) {
    const std::vector<uint32_t> argb = madenc::SynthFrame(o.width, o.height, k, o.frames);
    chunks.push_back(encoder.Encode(madenc::PictureFromArgb(o.width, o.height, argb.data())));
  }
  madenc::Audio audio;
  if (o.audio) audio = madenc::SynthAudio(o.rate, 1, o.frames, e.period, o.key);
  return madenc::Mux(chunks, e.period, o.audio ? &audio : nullptr);
}

inline uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets of the chunks whose tag is `tag` (all chunks for null).
inline std::vector<size_t> ChunksTagged(const std::vector<uint8_t>& clip, const char* tag) {
  std::vector<size_t> at;
  for (size_t p = 0; p + 8 <= clip.size();) {
    const uint32_t size = Le32(clip.data() + p + 4);
    if (!tag || std::memcmp(clip.data() + p, tag, 4) == 0) at.push_back(p);
    if (size < 8) break;
    p += size;
  }
  return at;
}

}  // namespace avtest
