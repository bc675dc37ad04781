// The stream muxer and its listing.
#include "tools/madenc/muxer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace madenc {

namespace {

// Low byte first whatever the host's byte order: 1468 (0x5BC) goes out as BC 05 00 00.
void Add32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// The cast on the top byte keeps the shift by 24 out of a signed int's sign bit; the lower three
// bytes fit an int as they are.
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A chunk of `tag` around `payload`, padded to 4 bytes.
void AddChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& payload) {
  // Rounds up to a multiple of 4: a 19-byte payload takes 20, and the size field says 28 with tag
  // and size counted. The zero padding is inside that size, so a reader reaches the next chunk by
  // the size alone.
  const size_t padded = (payload.size() + 3) / 4 * 4;
  out.insert(out.end(), tag, tag + 4);
  Add32(out, static_cast<uint32_t>(8 + padded));
  out.insert(out.end(), payload.begin(), payload.end());
  out.resize(out.size() + (padded - payload.size()), 0);
}

// A tagged-list record whose big-endian value stays positive when read
// back sign-extended.
void AddRecord(std::vector<uint8_t>& v, int tag, uint32_t value) {
  // Widens until the first byte's top bit is clear or four bytes are reached: 127 takes one byte,
  // 200 takes two (00 C8).
  int bytes = 1;
  while (bytes < 4 && (value >> (8 * bytes - 1)) != 0) ++bytes;
  v.push_back(static_cast<uint8_t>(tag));
  v.push_back(static_cast<uint8_t>(bytes));
  for (int i = bytes - 1; i >= 0; --i) v.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Sample frame at which the time of video frame k begins.
int64_t AudioFrameAt(int64_t k, uint32_t period, int rate) {
  // The period is in 1/65536 ms, hence the divisor. Multiplying by k before the one division keeps
  // rounding from adding up: with period 2184533 at 22050 Hz, frame 1 begins at 734 and frame 10
  // at 7349, not 7340.
  return static_cast<int64_t>((static_cast<__int128>(k) * period * rate) / (65536 * 1000));
}

void AddAudio(std::vector<uint8_t>& out, const Audio& audio, int64_t from, int64_t to) {
  // An empty or backward range adds no chunk, so Mux can call this without checking whether audio
  // is left.
  if (to <= from) return;
  const int channels = audio.channels;
  const int64_t count = to - from;
  std::vector<uint8_t> payload;
  Add32(payload, static_cast<uint32_t>(count));
  // Offsets are in bytes from the end of this table: stereo with 734 frames gives 0 and 1468.
  for (int c = 0; c < channels; ++c) Add32(payload, static_cast<uint32_t>(c * count * 2));
  for (int c = 0; c < channels; ++c) {
    for (int64_t i = from; i < to; ++i) {
      const uint16_t s = static_cast<uint16_t>(audio.samples[i * channels + c]);
      payload.push_back(static_cast<uint8_t>(s));
      payload.push_back(static_cast<uint8_t>(s >> 8));
    }
  }
  AddChunk(out, "SCDl", payload);
}

}  // namespace

std::vector<uint8_t> Mux(const std::vector<std::vector<uint8_t>>& video, uint32_t period,
                         const Audio* audio) {
  std::vector<uint8_t> out;
  const bool sound = audio != nullptr && audio->channels > 0 && audio->Frames() > 0;
  if (sound) {
    std::vector<uint8_t> header = {'P', 'T', 0, 0};
    AddRecord(header, 130, static_cast<uint32_t>(audio->channels));
    AddRecord(header, 132, static_cast<uint32_t>(audio->rate));
    AddRecord(header, 133, static_cast<uint32_t>(audio->Frames()));
    AddRecord(header, 160, 8);
    header.push_back(0xFF);
    AddChunk(out, "SCHl", header);
  }
  // Sample frames already written; the next SCDl starts here, so chunks neither overlap nor leave
  // gaps. At 22050 Hz and period 2184533 the first two hold 734 and 735 frames (1469 - 734).
  int64_t sent = 0;
  for (size_t k = 0; k < video.size(); ++k) {
    if (sound) {
      const int64_t until =
          std::min<int64_t>(AudioFrameAt(static_cast<int64_t>(k) + 1, period, audio->rate), audio->Frames());
      AddAudio(out, *audio, sent, until);
      sent = std::max(sent, until);
    }
    out.insert(out.end(), video[k].begin(), video[k].end());
  }
  if (sound) {
    // Audio that outlasts the video goes out as one last chunk before the end marker.
    AddAudio(out, *audio, sent, audio->Frames());
    AddChunk(out, "SCEl", {});
  }
  return out;
}

// Appends to text without clearing it; on failure the lines of the chunks before the bad one stay
// in it.
bool Dump(const std::vector<uint8_t>& stream, std::string* text) {
  char line[256];
  size_t at = 0;
  int frames = 0;
  int64_t audioFrames = 0;
  int channels = 1;
  while (at < stream.size()) {
    if (stream.size() - at < 8) {
      std::snprintf(line, sizeof line, "%08zx: %zu stray bytes at the end\n", at, stream.size() - at);
      *text += line;
      return false;
    }
    const uint8_t* p = stream.data() + at;
    const uint32_t size = Le32(p + 4);
    char tag[5] = {};
    for (int i = 0; i < 4; ++i) tag[i] = (p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '?';
    // A size below 8 would not step past its own header, and 0 would repeat the same chunk
    // forever. Comparing with the bytes left also keeps the reads below inside the stream.
    if (size < 8 || size > stream.size() - at) {
      std::snprintf(line, sizeof line, "%08zx: %s size %u does not fit the stream\n", at, tag, size);
      *text += line;
      return false;
    }
    std::snprintf(line, sizeof line, "%08zx: %s %7u", at, tag, size);
    *text += line;
    // The fields read here end before byte 24; a shorter chunk is still listed, just without them.
    if (std::memcmp(tag, "MAD", 3) == 0 && size >= 24) {
      std::snprintf(line, sizeof line, "  frame %u  %dx%d  q %d  period %.4f ms", Le32(p + 8),
                    p[16] | (p[17] << 8), p[18] | (p[19] << 8), p[21], Le32(p + 12) / 65536.0);
      *text += line;
      ++frames;
    } else if (std::memcmp(tag, "SCHl", 4) == 0 && size >= 12 && std::memcmp(p + 8, "PT", 2) == 0) {
      // The tagged list: tag, length, big-endian value.
      size_t i = 12;
      while (i + 2 <= size && p[i] != 0xFF) {
        const int t = p[i];
        const int len = p[i + 1];
        // A value too long for 32 bits or running past the chunk ends the list but does not fail
        // the dump.
        if (len > 4 || i + 2 + len > size) break;
        uint32_t value = 0;
        for (int b = 0; b < len; ++b) value = (value << 8) | p[i + 2 + b];
        const char* name = t == 130   ? "channels"
                           : t == 132 ? "rate"
                           : t == 133 ? "length"
                           : t == 160 ? "codec"
                                      : "tag";
        if (t == 130) channels = static_cast<int>(value);
        std::snprintf(line, sizeof line, "  %s %u", name, value);
        *text += line;
        i += 2 + len;
      }
    } else if (std::memcmp(tag, "SCDl", 4) == 0 && size >= 12) {
      const uint32_t count = Le32(p + 8) & 0x7FFFFFFF;
      audioFrames += count;
      std::snprintf(line, sizeof line, "  %u sample frames", count);
      *text += line;
    }
    *text += '\n';
    at += size;
  }
  std::snprintf(line, sizeof line, "%d video frames, %" PRId64 " audio sample frames (%d channels)\n", frames,
                audioFrames, channels);
  *text += line;
  return true;
}

}  // namespace madenc
