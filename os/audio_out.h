// Audio output: one looping ring of 16-bit signed frames that a writer keeps
// ahead of the device's play cursor. Three backends stand behind one
// interface:
//   - SDL2: SDL's audio device; its callback thread copies from the ring at
//     the play cursor and moves the cursor on. SDL converts rate and channel
//     layout when the device differs. A removed device reads as lost, and
//     Restore opens it again.
//   - silent: nothing is heard; the cursor moves with a clock (the platform
//     clock, or one a test moves), so CI needs no sound card.
//   - capture: the silent device that also appends every frame its cursor
//     passes to a WAV file, whose header is completed at Close.
// Errors: a device that is taken -18, no audio driver -10, anything else -1.
// Lock, Unlock and the cursor may be called from one writer thread while the
// SDL callback runs; nothing allocates after Open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace os {

class Clock;

enum : int {
  AUDIOOUT_OK = 0,
  AUDIOOUT_ERR_FAILED = -1,
  AUDIOOUT_ERR_NODRIVER = -10,
  AUDIOOUT_ERR_BUSY = -18,
};

struct AudioOutputProbe {
  int mostChannels = 2;     // 1, 2, 4, or 5 for six-channel output (5 plus low frequency)
  int lowFrequency = 0;     // 1 with six-channel output
  int rate = 44100;         // the highest rate, cut to 44100 (0 gives 11025)
  int hardwareBuffers = 0;  // hardware 3-D buffers: none here
  int effects = 0;          // effects extension: none here
};

struct AudioOutputStatus {
  bool playing = false;
  bool lost = false;
};

// A writable stretch of the ring.
struct AudioSpan {
  uint8_t* data = nullptr;
  uint32_t frames = 0;
};

class AudioOutputDevice {
 public:
  virtual ~AudioOutputDevice() = default;
  // What the device offers; 0 or an error. Leaves nothing open.
  virtual int Probe(AudioOutputProbe* out) = 0;
  // Opens the device with a ring of `ringFrames` frames of `channels`
  // 16-bit channels (1, 2, 4 or 6); the ring starts silent and stopped.
  virtual int Open(int rate, int channels, uint32_t ringFrames) = 0;
  // The ring from `startFrame` for `frames` frames (wrapping): one or two
  // spans; false when nothing is open or the range is larger than the ring.
  virtual bool Lock(uint32_t startFrame, uint32_t frames, AudioSpan spans[2], int* count) = 0;
  virtual void Unlock() = 0;
  // The frame of the ring that plays now.
  virtual uint32_t PlayCursorFrames() = 0;
  virtual AudioOutputStatus Status() = 0;
  virtual int Restore() = 0;
  virtual int PlayLooping() = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
};

// The SDL2 device (SDL's default output).
std::unique_ptr<AudioOutputDevice> CreateSdlAudioOutput();
// The silent device on `clock` (null: the platform's current clock).
std::unique_ptr<AudioOutputDevice> CreateSilentAudioOutput(Clock* clock = nullptr);
// The capture device writing to `path`.
std::unique_ptr<AudioOutputDevice> CreateCaptureAudioOutput(const std::string& path, Clock* clock = nullptr);

}  // namespace os
