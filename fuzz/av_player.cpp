// fuzz-deps: kivo_vorn_avplay
// Clips from outside through the stream player: the chunk routing by tag,
// the codec's chunk supply, the sound-stream stand-in's PCM reader (on the
// capture device) and the frame conversion, on a virtual timer. Byte 0: bit
// 0 silent, bits 1-2 the output kind; the rest is the clip, in a block of
// exactly its bytes. Every chunk of the clip is also read directly as a
// PCM header and as PCM data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/standin_sndstream.h"
#include "os/clock.h"
#include "vorn/av/streamplayer.h"
#include "vorn/av/yuvconvert.h"

namespace {

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const bool silent = data[0] & 1;
  const int kind = 1 + ((data[0] >> 1) & 3);
  const size_t n = size - 1;
  uint8_t* clip = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  if (n) std::memcpy(clip, data + 1, n);

  // The PCM reader on every chunk the size words mark out.
  for (size_t at = 0; at + 8 <= n;) {
    const uint32_t length = Get32(clip + at + 4) & 0xFFFFFF;
    SndPcmHeader header;
    SndPcmData pcm;
    if (SND_readPcmHeader(clip + at, n - at, &header)) {
      if (header.channels < 1 || header.channels > 6) std::abort();
    }
    for (int channels = 1; channels <= 6; ++channels) {
      if (!SND_readPcmData(clip + at, n - at, channels, &pcm)) continue;
      for (int c = 0; c < channels; ++c) {
        if (pcm.channel[c] < clip + at || pcm.channel[c] + 2ull * pcm.frames > clip + n) std::abort();
      }
    }
    if (length < 8) break;
    at += length;
  }

  os::FakeClock timer;
  os::Clock* previous = os::SetClock(&timer);
  SND_standinInit(SND_DEVICE_WAVCAPTURE, 8000, 2);
  AV::MemoryBlock block{clip, static_cast<uint32_t>(n)};
  if (n) {
    auto* player = new AV::StreamPlayer(reinterpret_cast<const char*>(&block), 0, 1u << 18, nullptr, 0, 0,
                                        AV::SOURCE_MEMORY, silent);
    MAD_FRAME* frame = player->Update(1, 33);
    std::vector<uint8_t> pixels;
    for (int step = 0; frame && step < 400; ++step) {
      const NuvelShape::Shape* s = frame->m_Shape;
      pixels.resize(static_cast<size_t>(s->Width()) * s->Height() * 4);
      AV::YuvConvert(kind, MAD_FrameY(frame), MAD_FrameCb(frame), MAD_FrameCr(frame), s->Width(), s->Height(),
                     pixels.data(), static_cast<size_t>(s->Width()) * AV::YuvBytesPerPixel(kind));
      player->Decoder()->codec->ReleaseFrame(frame);
      frame = nullptr;
      while (!frame && step++ < 400) {
        timer.Advance(17);
        if (player->IsAtEnd()) {
          frame = player->Seek(player->Position());
          if (!frame) break;
        }
      }
    }
    if (frame) player->Decoder()->codec->ReleaseFrame(frame);
    delete player;
  }
  SND_standinShutdown();
  os::SetClock(previous);
  std::free(clip);
  return 0;
}
