// The stream muxer: video chunks and 16-bit PCM audio interleaved by time
// into one chunk stream (docs/formats/mad-stream.md).
//
// Every chunk is a 4-character tag and a little-endian size counting the
// whole chunk; sizes are multiples of 4. The audio comes as "SCHl" (a "PT"
// header: codec 8, 16-bit PCM; channels; rate; length in frames), "SCDl"
// chunks (a frame count, one offset per channel, each channel's samples
// one after the other) and a closing "SCEl". Before video frame k comes the
// audio of the time up to the end of frame k.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace madenc {

struct Audio {
  int rate = 22050;
  int channels = 1;
  std::vector<int16_t> samples;  // interleaved frames
  int Frames() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
};

// Video chunks (each already a whole chunk) with the audio (or none).
std::vector<uint8_t> Mux(const std::vector<std::vector<uint8_t>>& video, uint32_t period, const Audio* audio);

// One line per chunk: offset, tag, size and what the chunk says. False
// (with a line saying why) when the stream is malformed.
bool Dump(const std::vector<uint8_t>& stream, std::string* text);

}  // namespace madenc
