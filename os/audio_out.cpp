/*
 * Plays 16-bit sound from a ring of frames that the caller fills through Lock while a play cursor
 * moves round it. SilentOutput moves the cursor by clock time, when it is asked for or playback
 * stops; CaptureOutput builds on that and writes the passed frames to a WAV file; SdlOutput lets
 * SDL's callback read the ring and move the cursor. Open must succeed before Lock and PlayLooping,
 * since both fail without it.
 */
#include "os/audio_out.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/clock.h"

namespace os {

namespace {

// The ring every backend keeps in system memory: frames of `channels`
// 16-bit samples.
class Ring {
 public:
  void Make(int channels, uint32_t frames) {
    channels_ = channels;
    frames_ = frames;
    // The channel count is stored first because BlockBytes uses it. Zero bytes are silence in
    // signed 16-bit samples.
    bytes_.assign(static_cast<size_t>(frames) * BlockBytes(), 0);
  }
  void Free() {
    // Swapping with an empty vector gives the memory back, which clear() would not; a frame count
    // of 0 then marks the ring as closed.
    std::vector<uint8_t>().swap(bytes_);
    frames_ = 0;
  }
  // Gives the asked stretch as one span, or two when it runs past the end. In a ring of 1000
  // frames, 300 from 900 give 100 at frame 900 and 200 at frame 0. More frames than the ring holds
  // are refused with a count of 0.
  bool Lock(uint32_t start, uint32_t frames, AudioSpan spans[2], int* count) const {
    *count = 0;
    if (frames_ == 0 || frames > frames_) return false;
    start %= frames_;
    const uint32_t first = std::min(frames, frames_ - start);
    spans[0] = {const_cast<uint8_t*>(bytes_.data()) + static_cast<size_t>(start) * BlockBytes(), first};
    *count = 1;
    if (first < frames) {
      spans[1] = {const_cast<uint8_t*>(bytes_.data()), frames - first};
      *count = 2;
    }
    return true;
  }
  uint32_t BlockBytes() const { return static_cast<uint32_t>(channels_) * 2u; }
  uint32_t Frames() const { return frames_; }
  const uint8_t* Data() const { return bytes_.data(); }
  int Channels() const { return channels_; }

 private:
  int channels_ = 2;
  uint32_t frames_ = 0;
  std::vector<uint8_t> bytes_;
};

bool ValidChannels(int channels) { return channels == 1 || channels == 2 || channels == 4 || channels == 6; }

// ---- silent and capture ------------------------------------------------------

class SilentOutput : public AudioOutputDevice {
 public:
  // The clock is not owned and must outlive the device; with null, the current clock is looked up
  // at each reading.
  explicit SilentOutput(Clock* clock) : clock_(clock) {}
  ~SilentOutput() override { Close(); }

  int Probe(AudioOutputProbe* out) override {
    *out = AudioOutputProbe{};
    return AUDIOOUT_OK;
  }
  int Open(int rate, int channels, uint32_t ringFrames) override {
    Close();
    if (rate <= 0 || !ValidChannels(channels) || ringFrames == 0) return AUDIOOUT_ERR_FAILED;
    rate_ = rate;
    ring_.Make(channels, ringFrames);
    playing_ = false;
    played_ = 0;
    return AUDIOOUT_OK;
  }
  bool Lock(uint32_t start, uint32_t frames, AudioSpan spans[2], int* count) override {
    return ring_.Lock(start, frames, spans, count);
  }
  void Unlock() override {}
  uint32_t PlayCursorFrames() override {
    Advance();
    return ring_.Frames() ? static_cast<uint32_t>(played_ % ring_.Frames()) : 0;
  }
  AudioOutputStatus Status() override { return {playing_, false}; }
  int Restore() override { return AUDIOOUT_OK; }
  int PlayLooping() override {
    if (ring_.Frames() == 0) return AUDIOOUT_ERR_FAILED;
    // A repeated call must not move the start point, or the time since the last cursor reading
    // would be dropped.
    if (!playing_) {
      playing_ = true;
      startMs_ = Now();
      startPlayed_ = played_;
    }
    return AUDIOOUT_OK;
  }
  void Stop() override {
    // Brings the cursor up to now while playing_ is still true, since Advance does nothing once it
    // is false.
    Advance();
    playing_ = false;
  }
  void Close() override {
    if (ring_.Frames()) Stop();
    ring_.Free();
  }

 protected:
  // Frames the cursor passes: the ring from `from` for `frames` frames.
  virtual void Passed(uint64_t, uint64_t) {}
  const Ring& ring() const { return ring_; }
  int rate() const { return rate_; }

 private:
  uint32_t Now() { return (clock_ ? *clock_ : CurrentClock()).NowMs(); }
  void Advance() {
    if (!playing_ || ring_.Frames() == 0) return;
    // Unsigned subtraction stays right when the millisecond count wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    const uint32_t elapsed = Now() - startMs_;
    // Counted from the start of playback, not from the last reading, so rounding does not add up:
    // at 44100 Hz ten readings 1 ms apart reach 441 frames, where ten steps of 44 would give 440.
    const uint64_t due = startPlayed_ + uint64_t{elapsed} * static_cast<uint64_t>(rate_) / 1000u;
    if (due > played_) {
      Passed(played_, due - played_);
      played_ = due;
    }
  }

  Clock* clock_;
  Ring ring_;
  int rate_ = 44100;
  bool playing_ = false;
  uint32_t startMs_ = 0;
  uint64_t startPlayed_ = 0;
  uint64_t played_ = 0;  // frames the cursor has passed since Open
};

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

class CaptureOutput : public SilentOutput {
 public:
  CaptureOutput(std::string path, Clock* clock) : SilentOutput(clock), path_(std::move(path)) {}
  // Closed here because the base destructor would no longer reach this class's Passed and Close,
  // and the header would stay unfinished.
  ~CaptureOutput() override { Close(); }

  int Open(int rate, int channels, uint32_t ringFrames) override {
    Close();
    const int r = SilentOutput::Open(rate, channels, ringFrames);
    if (r != AUDIOOUT_OK) return r;
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
      SilentOutput::Close();
      return AUDIOOUT_ERR_FAILED;
    }
    uint8_t header[44] = {};
    std::fwrite(header, 1, sizeof header, file_);  // completed at Close
    dataBytes_ = 0;
    return AUDIOOUT_OK;
  }
  void Close() override {
    SilentOutput::Close();  // the cursor's last frames are written first
    if (!file_) return;
    uint8_t h[44];
    const uint32_t block = static_cast<uint32_t>(channels_) * 2u;
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 44 of header less 8 is 36, plus the samples.
    PutLe32(h + 4, 36u + dataBytes_);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe32(h + 16, 16);
    PutLe16(h + 20, 1);
    PutLe16(h + 22, static_cast<uint16_t>(channels_));
    PutLe32(h + 24, static_cast<uint32_t>(rate_));
    PutLe32(h + 28, static_cast<uint32_t>(rate_) * block);
    PutLe16(h + 32, static_cast<uint16_t>(block));
    PutLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, dataBytes_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    std::fclose(file_);
    file_ = nullptr;
  }

 protected:
  void Passed(uint64_t from, uint64_t frames) override {
    if (!file_) return;
    channels_ = ring().Channels();
    rate_ = rate();
    const uint32_t ringFrames = ring().Frames();
    const uint32_t block = ring().BlockBytes();
    // More than a ring at once (a long stall): the ring's whole content once,
    // then silence for the rest, so the file keeps the time that passed.
    uint64_t silent = frames > ringFrames ? frames - ringFrames : 0;
    uint64_t take = frames - silent;
    // The silence goes into the file first and stands for the oldest frames. With a ring of 1000,
    // 2500 frames from 500 become 1500 silent ones, then the whole ring from frame 0.
    uint32_t at = static_cast<uint32_t>((from + silent) % ringFrames);
    while (silent > 0) {
      static const uint8_t zeros[4096] = {};
      const size_t n = static_cast<size_t>(std::min<uint64_t>(silent, sizeof zeros / block));
      std::fwrite(zeros, block, n, file_);
      dataBytes_ += static_cast<uint32_t>(n * block);
      silent -= n;
    }
    while (take > 0) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(take, ringFrames - at));
      std::fwrite(ring().Data() + static_cast<size_t>(at) * block, block, n, file_);
      dataBytes_ += n * block;
      take -= n;
      at = (at + n) % ringFrames;
    }
  }

 private:
  std::string path_;
  FILE* file_ = nullptr;
  uint32_t dataBytes_ = 0;
  int channels_ = 2;
  int rate_ = 44100;
};

// ---- SDL2 ----------------------------------------------------------------------

int SdlError() {
  const char* e = SDL_GetError();
  if (e && (std::strstr(e, "busy") || std::strstr(e, "Busy"))) return AUDIOOUT_ERR_BUSY;
  return AUDIOOUT_ERR_FAILED;
}

class SdlOutput : public AudioOutputDevice {
 public:
  ~SdlOutput() override { Close(); }

  int Probe(AudioOutputProbe* out) override {
    *out = AudioOutputProbe{};
    // SDL counts these starts, so the matching quit below leaves a device that is already open
    // running.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return AUDIOOUT_ERR_NODRIVER;
    int result = AUDIOOUT_OK;
    if (SDL_GetNumAudioDevices(0) <= 0) {
      result = AUDIOOUT_ERR_NODRIVER;
    } else {
      SDL_AudioSpec format{};
      char* name = nullptr;
      if (SDL_GetDefaultAudioInfo(&name, &format, 0) == 0) {
        const int channels = format.channels;
        // Six or more channels are given as 5 plus a low-frequency one; in-between counts round
        // down, so 3 becomes 2.
        out->mostChannels = channels >= 6 ? 5 : channels >= 4 ? 4 : channels >= 2 ? 2 : 1;
        out->lowFrequency = channels >= 6 ? 1 : 0;
        out->rate = format.freq <= 0 ? 11025 : std::min(format.freq, 44100);
        SDL_free(name);
      }
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return result;
  }
  int Open(int rate, int channels, uint32_t ringFrames) override {
    Close();
    if (rate <= 0 || !ValidChannels(channels) || ringFrames == 0) return AUDIOOUT_ERR_FAILED;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return AUDIOOUT_ERR_NODRIVER;
    ring_.Make(channels, ringFrames);
    cursor_ = 0;
    rate_ = rate;
    const int r = OpenDevice();
    // Undone here, because with no device and an empty ring Close returns early and would not quit
    // the subsystem.
    if (r != AUDIOOUT_OK) {
      ring_.Free();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return r;
  }
  bool Lock(uint32_t start, uint32_t frames, AudioSpan spans[2], int* count) override {
    return ring_.Lock(start, frames, spans, count);
  }
  void Unlock() override {}
  uint32_t PlayCursorFrames() override { return cursor_.load(std::memory_order_acquire); }
  AudioOutputStatus Status() override {
    AudioOutputStatus s;
    if (!device_) return s;
    // A paused device reports SDL_AUDIO_PAUSED, so a stopped one that was not closed here has been
    // lost.
    s.lost = SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
    s.playing = !s.lost && playing_;
    return s;
  }
  // Opens a new device on the same ring and cursor, so the sound resumes where it was. SDL opens
  // devices paused, hence the new PlayLooping.
  int Restore() override {
    if (!device_) return AUDIOOUT_ERR_FAILED;
    if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) return AUDIOOUT_OK;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    const bool wasPlaying = playing_;
    const int r = OpenDevice();
    if (r == AUDIOOUT_OK && wasPlaying) PlayLooping();
    return r;
  }
  int PlayLooping() override {
    if (!device_) return AUDIOOUT_ERR_FAILED;
    SDL_PauseAudioDevice(device_, 0);
    playing_ = true;
    return AUDIOOUT_OK;
  }
  void Stop() override {
    if (device_) SDL_PauseAudioDevice(device_, 1);
    playing_ = false;
  }
  void Close() override {
    // After a failed Restore there is no device but the ring is still held, so both are tested.
    if (!device_ && ring_.Frames() == 0) return;
    if (device_) SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    playing_ = false;
    ring_.Free();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  // With 0 allowed changes SDL converts to the hardware's format itself, so Fill can rely on the
  // ring's own layout.
  int OpenDevice() {
    SDL_AudioSpec want{}, have{};
    want.freq = rate_;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(ring_.Channels());
    want.samples = 512;
    want.callback = Callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return device_ ? AUDIOOUT_OK : SdlError();
  }
  static void SDLCALL Callback(void* self, Uint8* stream, int len) {
    static_cast<SdlOutput*>(self)->Fill(stream, static_cast<uint32_t>(len));
  }
  void Fill(uint8_t* out, uint32_t bytes) {
    const uint32_t block = ring_.BlockBytes();
    const uint32_t frames = ring_.Frames();
    uint32_t at = cursor_.load(std::memory_order_relaxed);
    uint32_t want = bytes / block;
    // Wraps as often as needed: 512 frames from 900 in a ring of 1000 copy 100, then 412, and
    // leave the cursor at 412.
    while (want > 0) {
      const uint32_t n = std::min(want, frames - at);
      std::memcpy(out, ring_.Data() + static_cast<size_t>(at) * block, static_cast<size_t>(n) * block);
      out += static_cast<size_t>(n) * block;
      want -= n;
      at = (at + n) % frames;
    }
    // Stored once, after the copying; the release pairs with the acquire in PlayCursorFrames, so a
    // reader that sees the new position knows the frames before it have been copied.
    cursor_.store(at, std::memory_order_release);
  }

  Ring ring_;
  int rate_ = 44100;
  SDL_AudioDeviceID device_ = 0;
  bool playing_ = false;
  std::atomic<uint32_t> cursor_{0};
};

}  // namespace

std::unique_ptr<AudioOutputDevice> CreateSdlAudioOutput() { return std::make_unique<SdlOutput>(); }
std::unique_ptr<AudioOutputDevice> CreateSilentAudioOutput(Clock* clock) {
  return std::make_unique<SilentOutput>(clock);
}
std::unique_ptr<AudioOutputDevice> CreateCaptureAudioOutput(const std::string& path, Clock* clock) {
  return std::make_unique<CaptureOutput>(path, clock);
}

}  // namespace os
