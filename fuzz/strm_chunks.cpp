// fuzz-deps: kivo_platform
// Chunk streams from outside through the stream reader's memory sources in a
// small ring: every chunk handed out lies inside the ring with a length the
// ring can hold, and the reader never waits for room while nothing is held.
// Input: byte 0 the routing mask's low byte, byte 1 the value, byte 2 bit 0
// a stop after the third chunk; the rest is the chunk stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/strm.h"

namespace {

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const uint32_t mask = data[0], value = data[1] & data[0];
  const bool stop = data[2] & 1;
  const size_t n = size - 3;
  // Exactly the stream's bytes, so that any read past them is caught.
  uint8_t* stream = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  if (n) std::memcpy(stream, data + 3, n);

  const size_t blocksize = STRM_memsize(4, 2, 2) + 6144 + 64;
  std::vector<uint64_t> block(blocksize / 8 + 1);
  StrmSink* one = STRM_create(4, 2, 2, block.data(), blocksize);
  if (!one) std::abort();
  StrmSink* sinks[2] = {one, STRM_getsink(one, 2)};
  STRM_setchannel(one, 1, mask, value, 2);
  const uint32_t endtag = 0x21444E45;  // "END!"
  const uint8_t* ringstart = reinterpret_cast<const uint8_t*>(block.data());
  const uint8_t* ringend = ringstart + blocksize;
  // A length of 0 would ask the reader to find the end itself, past the
  // bytes given; only explicit lengths here.
  if (n) STRM_openchunks(one, stream, static_cast<uint32_t>(n), endtag);
  if (n / 2) STRM_openchunks(one, stream, static_cast<uint32_t>(n / 2), endtag);

  int taken = 0;
  for (int round = 0; round < 1000000; ++round) {
    bool progress = false;
    for (StrmSink* sink : sinks) {
      const uint8_t* c = STRM_nextchunk(sink);
      if (!c) continue;
      progress = true;
      const uint32_t length = Get32(c + 4);
      if (c < ringstart || c + 8 > ringend || length < 8 || length > STRM_maxchunk(one) + 64 ||
          c + length > ringend)
        std::abort();
      volatile uint8_t sum = 0;
      for (uint32_t i = 8; i < length; ++i) sum = sum + c[i];
      STRM_releasechunk(sink, c);
      if (stop && ++taken == 3) {
        STRM_stop(one);
        if (n) STRM_openchunks(one, stream, static_cast<uint32_t>(n), endtag);
      }
    }
    if (progress) continue;
    if (STRM_isidle(sinks[0]) && STRM_isidle(sinks[1])) break;
    // Waiting for room while nothing is pending would never end.
    if (STRM_getpending(sinks[0]) == 0 && STRM_getpending(sinks[1]) == 0) std::abort();
  }
  if (!(STRM_isidle(sinks[0]) && STRM_isidle(sinks[1]))) std::abort();
  STRM_destroy(one);
  std::free(stream);
  return 0;
}
