// The synthetic clip: colour bars, a ball crossing the picture, the frame
// number in digits, and a tone with a click on every key frame.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/madenc/muxer.h"

namespace madenc {

// Frame `index` of a clip of `frames` frames as 32-bit ARGB pixels.
std::vector<uint32_t> SynthFrame(int width, int height, int index, int frames);

// The clip's sound: a 440 Hz tone, and a short click at the start of every
// key frame (every `keyInterval` frames), for `frames` frames of `period`
// (16.16 ms).
Audio SynthAudio(int rate, int channels, int frames, uint32_t period, int keyInterval);

}  // namespace madenc
