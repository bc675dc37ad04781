// fuzz-deps: kivo_vorn_av kivo_platform
// Video streams from outside: chunks split by their size words as the
// stream reader splits them (audio chunks dropped, as the player drops
// them), each in a block of exactly its bytes, decoded by the codec with
// the player's frame requests: mostly the next frame, sometimes ahead so
// that the skips run.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/exit.h"
#include "platform/print.h"
#include "vorn/av/madcodec.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  std::vector<uint8_t> held;
};

bool Next(void* p, AV::Chunk* chunk) {
  auto* s = static_cast<Source*>(p);
  while (s->size - s->at >= 8) {
    const uint8_t* c = s->data + s->at;
    uint32_t declared = c[4] | (c[5] << 8) | (c[6] << 16) | (static_cast<uint32_t>(c[7]) << 24);
    if (declared < 8) declared = 8;
    const size_t take = declared < s->size - s->at ? declared : s->size - s->at;
    s->at += take;
    if (c[0] == 'S' && c[1] == 'C') continue;
    s->held.assign(c, c + take);
    *chunk = {s->held.data(), static_cast<uint32_t>(take)};
    return true;
  }
  return false;
}

void Release(void* p, const AV::Chunk& chunk) {
  auto* s = static_cast<Source*>(p);
  if (chunk.bytes != s->held.data()) std::abort();
  // The block goes back: any later read of it would be a fault.
  s->held.clear();
  s->held.shrink_to_fit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    ERROR_sethook(fuzzsupport::QuietHook);
    PRINT_setchannel(PRINT_ALERT, 0);
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  const uint8_t requests = data[0];
  Source source{data + 1, size - 1, 0, {}};
  AV::ChunkSource chunks;
  chunks.player = &source;
  chunks.next = Next;
  chunks.release = Release;
  chunks.framepoolsize = 1 + (requests & 1);
  MAD_CODEC_INTERNAL codec;
  codec.Reset(&chunks, {});
  int n = 0;
  for (int call = 0; call < 4096 && source.at < source.size; ++call) {
    n += 1 + (((requests >> 1) & 7) == call % 8 ? 4 : 0) + (((requests >> 4) & 7) == call % 8 ? 1 : 0);
    MAD_FRAME* frame = codec.GetFrame(n);
    if (frame != nullptr) {
      const NuvelShape::Shape* shape = frame->m_Shape;
      if (shape->Width() != codec.Width() || shape->Height() != codec.Height()) std::abort();
      const size_t bytes = static_cast<size_t>(codec.Width()) * codec.Height() * 3 / 2;
      uint32_t sum = 0;
      for (size_t i = 0; i < bytes; i += 61) sum += MAD_FrameY(frame)[i];
      if (sum == 0xFFFFFFFF) std::abort();
      codec.ReleaseFrame(frame);
    }
  }
  return 0;
}
