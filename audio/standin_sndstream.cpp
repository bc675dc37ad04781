// The stand-in of the sound library's streams (standin_sndstream.h).
#include "audio/standin_sndstream.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/snd/core.h"
#include "os/clock.h"
#include "platform/strm.h"

namespace {

constexpr int kStreams = 4;
constexpr int kDeviceBufferFrames = 1024;

// Assembles the bytes little-endian on any host; the top byte is widened first so that its shift
// cannot reach an int's sign bit.
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t TagOf(const char* t) { return Le32(reinterpret_cast<const uint8_t*>(t)); }

// One slot of the stream table. The slot, request and pitch outlive an item, while ResetItem
// clears the item's fields.
struct Stream {
  bool used = false;
  StrmSink* sink = nullptr;
  SoundPlayRequest request{};
  int rate = 4096;
  // The item.
  bool queued = false;
  uint32_t handle = 0;
  // Any nonzero value keeps Mix away from the item, so it neither reads chunks nor advances.
  int hold = 0;
  bool header = false;
  bool ended = false;
  SndPcmHeader format;
  uint64_t played = 0;  // source frames consumed
  // The chunk being played, and the next frame in it.
  const uint8_t* chunk = nullptr;
  // Its channel pointers point into the chunk, so Release clears both together.
  SndPcmData data;
  uint32_t at = 0;
  uint32_t step = 0;  // source frames per output frame, 16.16
  uint32_t phase = 0;
};

struct State {
  bool running = false;  // the stand-in's device runs
  int device = SND_DEVICE_SILENT;
  int rate = 22050;
  SDL_AudioDeviceID sdl = 0;
  uint32_t startMs = 0;
  // Output frames made since startMs; Pump compares this with what the clock says is due.
  uint64_t produced = 0;
  std::vector<int16_t> capture;
  size_t captured = 0;
  int32_t fakePosition = -1;
  int32_t fakeDelay = -1;
  int badChunks = 0;
  uint32_t serial = 0;
  Stream streams[kStreams];
};

State& S() {
  static State* s = new State;  // lives to the end: the SDL callback may still run at exit
  return *s;
}

// Holds the library lock for a scope. Scopes nest, as when OutputStop calls SND_destroyStream, so
// the lock has to be recursive.
struct Locked {
  Locked() { SND_lock(); }
  ~Locked() { SND_unlock(); }
};

void Release(Stream& s) {
  if (s.chunk) STRM_releasechunk(s.sink, s.chunk);
  s.chunk = nullptr;
  s.data = SndPcmData{};
  s.at = 0;
}

// Folds rate conversion and pitch into one 16.16 step: the rate ratio times pitch / 4096 times
// 65536, which leaves the factor 16. A 44100 Hz item at pitch 4096 on a 22050 Hz output gives
// 44100 * 4096 * 16 / 22050 = 131072, two source frames per output frame. Without a header the
// step is 0 until Fill reads one.
void SetStep(Stream& s, int outputRate) {
  if (!s.header || outputRate <= 0) {
    s.step = 0;
    return;
  }
  const uint64_t step = (static_cast<uint64_t>(s.format.rate) * static_cast<uint32_t>(s.rate) * 16) / outputRate;
  s.step = static_cast<uint32_t>(std::min<uint64_t>(step, 0x7FFFFFFF));
}

// Makes sure the stream has a data chunk with a frame to play; false when
// the reader has none (an underrun) or the item has ended.
bool Fill(Stream& s, int outputRate) {
  // Loops because headers, refused chunks and data chunks with zero frames give nothing to play,
  // so the next chunk has to be tried.
  while (!s.chunk || s.at >= s.data.frames) {
    if (s.ended) return false;
    Release(s);
    const uint8_t* c = STRM_nextchunk(s.sink);
    if (!c) return false;
    const uint32_t size = Le32(c + 4) & 0xFFFFFF;
    const uint32_t tag = Le32(c);
    if (tag == TagOf("SCHl")) {
      SndPcmHeader h;
      if (SND_readPcmHeader(c, size, &h)) {
        s.format = h;
        s.header = true;
        SetStep(s, outputRate);
      } else {
        ++S().badChunks;
      }
      STRM_releasechunk(s.sink, c);
    } else if (tag == TagOf("SCDl") && s.header) {
      // A good data chunk is kept until its frames are used, since the sample pointers refer to
      // it; the other chunks go back at once.
      if (SND_readPcmData(c, size, s.format.channels, &s.data)) {
        s.chunk = c;
        s.at = 0;
      } else {
        ++S().badChunks;
        STRM_releasechunk(s.sink, c);
      }
    } else {
      // Data that arrives before a header also lands here and is dropped without counting as bad.
      if (tag == TagOf("SCEl")) s.ended = true;
      STRM_releasechunk(s.sink, c);
    }
  }
  return true;
}

// Averages the channels to mono, so 1000 and 3000 give 2000. There is no interpolation between
// frames.
int16_t Sample(const Stream& s) {
  int32_t sum = 0;
  for (int c = 0; c < s.data.channels; ++c) {
    const uint8_t* p = s.data.channel[c] + 2 * static_cast<size_t>(s.at);
    sum += static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
  }
  return static_cast<int16_t>(sum / (s.data.channels > 0 ? s.data.channels : 1));
}

// Mixes `count` output frames of every playing stream into `out` (under the
// lock).
void Mix(int16_t* out, int count) {
  State& st = S();
  std::memset(out, 0, sizeof(int16_t) * static_cast<size_t>(count));
  for (Stream& s : st.streams) {
    if (!s.used || !s.queued || s.hold != 0 || s.rate == 0) continue;
    for (int i = 0; i < count; ++i) {
      // On an underrun the rest of the buffer gets nothing from this stream, and the played count
      // stops too, so the reported position waits for data.
      if (!Fill(s, st.rate)) break;
      // Tested after Fill, because the first Fill reads the header that sets the step.
      if (s.step == 0) break;
      // Volume 127 is full level; the 32-bit sum can be clamped instead of wrapping.
      const int32_t v = out[i] + (Sample(s) * s.request.volume) / 127;
      out[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
      s.phase += s.step;
      // Advances by whole source frames: a step of 131072 skips every second frame, a step of
      // 32768 plays each one twice.
      while (s.phase >= 65536) {
        s.phase -= 65536;
        ++s.at;
        ++s.played;
        // Refills at once so that a step longer than the chunk's remainder carries on into the
        // next chunk.
        if (s.at >= s.data.frames && !Fill(s, st.rate)) break;
      }
    }
  }
}

// The clock-driven devices: everything owed up to now.
void Pump() {
  State& st = S();
  if (!st.running || st.device == SND_DEVICE_SDL) return;
  const uint32_t elapsed = os::CurrentClock().NowMs() - st.startMs;
  // Taken from the total elapsed time, so rounding does not build up over calls. 100 ms at 22050
  // Hz is 2205 frames, mixed as four blocks of 512 and one of 157.
  const uint64_t due = static_cast<uint64_t>(elapsed) * static_cast<uint64_t>(st.rate) / 1000;
  int16_t buffer[512];
  while (st.produced < due) {
    const int n = static_cast<int>(std::min<uint64_t>(due - st.produced, 512));
    Mix(buffer, n);
    if (st.device == SND_DEVICE_WAVCAPTURE) {
      // A full capture drops further samples, but mixing and the core's clocks go on.
      const size_t room = st.capture.size() - st.captured;
      const size_t take = std::min<size_t>(room, static_cast<size_t>(n));
      std::memcpy(st.capture.data() + st.captured, buffer, take * sizeof(int16_t));
      st.captured += take;
    }
    st.produced += static_cast<uint64_t>(n);
    SND_advanceClock(static_cast<uint32_t>(n));
  }
}

// Runs on SDL's audio thread. The length is in bytes and the output is 16-bit mono, so half of it
// is the frame count.
void SdlCallback(void*, Uint8* stream, int len) {
  Locked l;
  Mix(reinterpret_cast<int16_t*>(stream), len / 2);
  SND_advanceClock(static_cast<uint32_t>(len / 2));
}

Stream* StreamOf(int index) {
  if (index < 0 || index >= kStreams || !S().streams[index].used) return nullptr;
  return &S().streams[index];
}

// Finds the stream by the handle's low byte, then compares the whole handle, so one from an
// earlier item is refused: 257 and 513 both name stream 1 but different items.
Stream* ItemOf(int item) {
  Stream* s = StreamOf(item & 0xFF);
  return s && s->queued && s->handle == static_cast<uint32_t>(item) ? s : nullptr;
}

// Release runs first to hand back any chunk still held; the sink, request and pitch stay.
void ResetItem(Stream& s) {
  Release(s);
  s.queued = false;
  s.handle = 0;
  s.hold = 0;
  s.header = false;
  s.ended = false;
  s.format = SndPcmHeader{};
  s.played = 0;
  s.step = 0;
  s.phase = 0;
}

// One tagged-list value: big-endian, sign-extended from 1 to 3 bytes.
int32_t ListValue(const uint8_t* p, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  // Two bytes FF 38 give -200. A rate of 44100 needs three bytes, 00 AC 44, as AC 44 alone would
  // read as negative.
  if (n > 0 && n < 4 && (p[0] & 0x80)) v |= ~0u << (8 * n);
  return static_cast<int32_t>(v);
}

}  // namespace

// Walks the tag list and writes the result only on success. Fields missing from the list keep the
// SndPcmHeader defaults; as the default codec is 10, a list without a codec tag is refused.
bool SND_readPcmHeader(const uint8_t* chunk, size_t size, SndPcmHeader* header) {
  if (!chunk || size < 12 || Le32(chunk) != TagOf("SCHl")) return false;
  const uint32_t length = Le32(chunk + 4) & 0xFFFFFF;
  if (length < 12 || length > size) return false;
  const uint8_t* p = chunk + 8;
  const uint8_t* end = chunk + length;
  if (p[0] != 'P' || p[1] != 'T') return false;
  p += 4;
  SndPcmHeader h;
  while (p < end) {
    const uint8_t tag = *p++;
    if (tag == 0xFC || tag == 0xFD) continue;
    if (tag == 0xFF || tag == 0xFE) break;
    if (p >= end) return false;
    uint32_t n = *p++;
    // A length byte of 255 means that the real length follows in four big-endian bytes.
    if (n == 0xFF) {
      if (end - p < 4) return false;
      n = static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
      p += 4;
    }
    if (n > static_cast<uint32_t>(end - p)) return false;
    // Longer values are skipped, not refused, and so are tags other than these four.
    if (n <= 4) {
      const int32_t v = ListValue(p, n);
      if (tag == 130) h.channels = v;
      if (tag == 132) h.rate = v;
      if (tag == 133) h.frames = static_cast<uint32_t>(v);
      if (tag == 160) h.codec = v;
    }
    p += n;
  }
  if (h.codec != 8 || h.channels < 1 || h.channels > 6 || h.rate < 1 || h.rate > 96000) return false;
  *header = h;
  return true;
}

// Offsets count from the end of the offset table. For stereo with 100 frames the table ends at
// byte 20, and offsets 0 and 200 need 20 + 200 + 200 = 420 bytes. The resulting pointers refer to
// the caller's chunk, so they last only as long as it does.
bool SND_readPcmData(const uint8_t* chunk, size_t size, int channels, SndPcmData* data) {
  if (!chunk || channels < 1 || channels > 6 || size < 12 || Le32(chunk) != TagOf("SCDl")) return false;
  const uint32_t length = Le32(chunk + 4) & 0xFFFFFF;
  const uint32_t table = 12 + 4 * static_cast<uint32_t>(channels);
  if (length < table || length > size) return false;
  SndPcmData d;
  d.frames = Le32(chunk + 8) & 0x7FFFFFFF;
  d.channels = channels;
  const uint64_t bytes = 2ull * d.frames;
  for (int c = 0; c < channels; ++c) {
    const uint64_t offset = Le32(chunk + 12 + 4 * c);
    // The sum is 64-bit, so a large offset or frame count cannot wrap past the check.
    if (table + offset + bytes > length) return false;
    d.channel[c] = chunk + table + offset;
  }
  *data = d;
  return true;
}

int SND_getStreamExMemorySize(int streams, int buffers) { return 32 * buffers + 156 + 40 * streams + 348; }

// Takes the first free slot. The caller's memory is only checked for presence and size, as the
// stream's state lives in the table.
int SND_createStreamEx(StrmSink* sink, const SoundPlayRequest* request, int items, int buffers, void* memory,
                       int size) {
  Locked l;
  if (!S().running) return -10;
  if (!sink || !memory || size < SND_getStreamExMemorySize(items, buffers)) return -9;
  for (int i = 0; i < kStreams; ++i) {
    Stream& s = S().streams[i];
    if (s.used) continue;
    s = Stream{};
    s.used = true;
    s.sink = sink;
    if (request) {
      s.request = *request;
    } else {
      SND_initPlayRequest(&s.request);
    }
    s.rate = s.request.pitch > 0x4000 ? 0x4000 : s.request.pitch;
    return i;
  }
  return -9;
}

// The source replaces the sink given at creation. An item that has ended still counts as queued,
// so another play on the stream gives -13.
int SND_playStreamHandle(int stream, int holdMs, StrmSink* source) {
  Locked l;
  if (!S().running) return -10;
  Stream* s = StreamOf(stream);
  if (!s) return -8;
  if (!source) return -1;
  if (s->queued) return -13;
  ResetItem(*s);
  s->sink = source;
  s->queued = true;
  // Steps of 256 leave the low byte for the stream index, and the wrap keeps handles positive and
  // nonzero.
  S().serial += 256;
  if (S().serial >= 0x7FFFFF00u) S().serial = 256;
  s->handle = S().serial | static_cast<uint32_t>(stream);
  s->hold = holdMs;
  return static_cast<int>(s->handle);
}

int SND_setStreamHold(int item, int holdMs) {
  Locked l;
  if (!S().running) return -10;
  Stream* s = ItemOf(item);
  if (!s) return -8;
  Pump();  // what was owed while held stays unplayed
  s->hold = holdMs;
  return 0;
}

// The milliseconds cover only the rest of the current chunk at the item's own rate: 2205 frames at
// 22050 Hz give 100.
int SND_getStreamStatus(int stream, int32_t out[3]) {
  Locked l;
  out[0] = out[1] = out[2] = 0;
  if (!S().running) return -10;
  Stream* s = StreamOf(stream);
  if (!s) return -8;
  Pump();
  if (!s->queued) return 0;
  out[0] = 1;
  out[1] = static_cast<int32_t>(s->handle);
  if (s->header && s->format.rate > 0 && s->chunk) {
    out[2] = static_cast<int32_t>(static_cast<uint64_t>(s->data.frames - s->at) * 1000 / s->format.rate);
  }
  return 0;
}

// State 3 is set first, so it also stands on error returns. An old handle on a live stream returns
// 0 with state 3, while a free slot returns -8.
int SND_getStreamInfo(int item, int32_t out[4]) {
  Locked l;
  out[0] = 3;
  out[1] = out[2] = out[3] = 0;
  if (!S().running) return -10;
  Stream* s = StreamOf(item & 0xFF);
  if (!s) return -8;
  Pump();
  if (!s->queued || s->handle != static_cast<uint32_t>(item)) return 0;
  if (!s->header) {
    out[0] = 0;
  } else {
    // Cannot be 0 here, as SND_readPcmHeader refuses rates below 1. At 22050 Hz, 33075 played
    // frames give 1500 ms.
    const uint64_t rate = static_cast<uint64_t>(s->format.rate);
    out[0] = s->played > 0 ? 2 : 1;
    out[1] = static_cast<int32_t>(s->played * 1000 / rate);
    // Stays at 0 when more frames have played than the header announced, instead of wrapping.
    const uint64_t left = s->format.frames > s->played ? s->format.frames - s->played : 0;
    out[2] = static_cast<int32_t>(left * 1000 / rate);
    if (s->chunk) out[3] = static_cast<int32_t>(static_cast<uint64_t>(s->data.frames - s->at) * 1000 / rate);
  }
  if (S().fakePosition >= 0) out[1] = S().fakePosition;
  return 0;
}

int SND_setStreamPitch(int stream, int rate) {
  Locked l;
  if (!S().running) return -10;
  Stream* s = StreamOf(stream);
  if (!s) return -8;
  // Frames already due are consumed at the old pitch first.
  Pump();
  if (rate < 0) rate = 0;
  s->rate = rate > 0x4000 ? 0x4000 : rate;
  s->request.pitch = static_cast<uint16_t>(s->rate);
  SetStep(*s, S().rate);
  return 0;
}


int SND_destroyStream(int stream) {
  Locked l;
  if (!S().running) return -10;
  Stream* s = StreamOf(stream);
  if (!s) return -8;
  // Hands back a held chunk while the sink is still known; clearing the stream afterwards frees
  // the slot.
  ResetItem(*s);
  *s = Stream{};
  return 0;
}

namespace {

// What SND_standinInit asks of the device the core starts.
struct Pending {
  int device = SND_DEVICE_SILENT;
  int rate = 22050;
  int captureSeconds = 120;
} g_pending;

// The core's output while the stand-in plays: its start opens the device.
int OutputStart() {
  State& st = S();
  SDL_AudioDeviceID id = 0;
  if (g_pending.device == SND_DEVICE_SDL) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SND_ERR_DEVICE;
    SDL_AudioSpec want{}, have{};
    want.freq = g_pending.rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceBufferFrames;
    want.callback = SdlCallback;
    // With no changes allowed, SDL converts to the hardware's format itself, so the requested rate
    // is the mixing rate. The device opens paused, so the callback waits until the state below is
    // set.
    id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return SND_ERR_DEVICE;
    }
  }
  Locked l;
  st.sdl = id;
  st.device = g_pending.device;
  st.rate = g_pending.rate;
  // The start time and the produced count restart together, since Pump measures the frames due
  // from this pair.
  st.startMs = os::CurrentClock().NowMs();
  st.produced = 0;
  st.captured = 0;
  st.badChunks = 0;
  st.fakePosition = st.fakeDelay = -1;
  if (st.device == SND_DEVICE_WAVCAPTURE) {
    const int seconds = g_pending.captureSeconds > 0 ? g_pending.captureSeconds : 1;
    st.capture.assign(static_cast<size_t>(st.rate) * static_cast<size_t>(seconds), 0);
  }
  st.running = true;
  if (st.sdl) SDL_PauseAudioDevice(st.sdl, 0);
  return 0;
}

// Closes the device outside the lock: its callback takes the lock.
void OutputStop() {
  State& st = S();
  SDL_AudioDeviceID id;
  {
    Locked l;
    for (int i = 0; i < kStreams; ++i) {
      // Must come before the running flag is cleared, or the call would return -10 and keep its
      // chunk. Sinks with a held chunk must still exist here.
      if (st.streams[i].used) SND_destroyStream(i);
    }
    st.running = false;
    id = st.sdl;
    st.sdl = 0;
  }
  if (id) {
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

int OutputLatency() {
  Locked l;
  if (!S().running) return 0;
  if (S().fakeDelay >= 0) return S().fakeDelay;
  // For SDL at 22050 Hz this is 1024 * 1000 / 22050 = 46 ms.
  return S().device == SND_DEVICE_SDL ? kDeviceBufferFrames * 1000 / S().rate : 0;
}

const SndOutputDevice kOutput = {nullptr, OutputStart, OutputStop, OutputLatency};

// The library heap the stand-in starts the core on (the game's size).
alignas(16) uint8_t g_heap[0x40000];

}  // namespace

// Ends an earlier run first, even if the rate is then refused. The pending settings and the output
// must be in place before the core starts the device.
bool SND_standinInit(int device, int rate, int captureSeconds) {
  SND_standinShutdown();
  if (rate < 1000 || rate > 96000) return false;
  g_pending = Pending{device, rate, captureSeconds};
  SND_setOutputDevice(&kOutput);
  SoundConfig config;
  SND_getDefaultConfig(&config);
  config.rate = static_cast<uint16_t>(rate);
  SND_setConfig(&config);
  if (SND_init(g_heap, sizeof g_heap) != 0) {
    SND_setOutputDevice(nullptr);
    return false;
  }
  return true;
}

void SND_standinShutdown() {
  if (SND_isInitialized()) SND_shutdown();
  SND_setOutputDevice(nullptr);
}

void SND_standinService() {
  Locked l;
  Pump();
}

// Points into the capture buffer, which the next capture start refills; shutdown leaves it
// readable.
const int16_t* SND_standinCapture(size_t* count) {
  *count = S().captured;
  return S().capture.data();
}

int SND_standinRate() { return S().rate; }

bool SND_standinWriteWav(const char* path) {
  Locked l;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const State& st = S();
  const uint32_t bytes = static_cast<uint32_t>(st.captured * 2);
  uint8_t h[44];
  auto put = [&h](int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(h, "RIFF", 4);
  // The size leaves out the first 8 bytes: 22050 samples are 44100 bytes, which gives 44136.
  put(4, 36 + bytes, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 1, 2);
  put(24, static_cast<uint32_t>(st.rate), 4);
  put(28, static_cast<uint32_t>(st.rate) * 2, 4);
  put(32, 2, 2);
  put(34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  put(40, bytes, 4);
  bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
  for (size_t i = 0; ok && i < st.captured; ++i) {
    const uint16_t v = static_cast<uint16_t>(st.capture[i]);
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    ok = std::fwrite(b, 1, 2, f) == 2;
  }
  // The close comes first so that it happens even after a failed write; its result counts because
  // buffered data may fail only then.
  return std::fclose(f) == 0 && ok;
}

// Set this after SND_standinInit, since starting the device clears both overrides.
void SND_standinFakePosition(int32_t ms) {
  Locked l;
  S().fakePosition = ms;
}

void SND_standinFakeDelay(int32_t ms) {
  Locked l;
  S().fakeDelay = ms;
}

int SND_standinBadChunks() { return S().badChunks; }
