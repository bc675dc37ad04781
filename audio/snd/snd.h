// The sound library: the game's audio engine ("V8.03.04"). It owns the
// output device, a fixed pool of voices, the registered sound banks, the
// streams, the event-bank runtime and the mixer thread; everything else in
// the game reaches sound through these free functions.
//
// Results: every operation that can fail returns one of the negative codes
// below; 0, a non-negative index or a handle is success.
//
// Handles: a voice handle is the voice's slot (0..255) in its low 8 bits
// with a serial above it; the serial grows by 256 for every allocation and
// restarts at 0 when it would turn negative, so a handle kept after its
// sound ended no longer matches (-8). A stream item handle is the stream's
// slot with the stream's own serial above it.
//
// Locking: one lock guards the library. The library's own is a recursive
// mutex; after SND_useHostLock it is the host's lock pair, so the game's
// audio messaging, the library and the mixer thread share one lock.
// Operations that change lists take the lock themselves (bank
// unregistering, event bank load and unload, stream start and stop, the
// service callbacks, init and shutdown). The voice operations,
// SND_playPatch, the stream parameter setters and the stream status queries
// do not: the caller holds SND_lock around them.
//
// What is built: the contract, the core (audio/snd/core.h: configuration,
// start-up and shutdown, the heap, the lock, the service and event ticks,
// the random generator). Banks, voices, effects and event banks are
// declared here and answer as stand-ins until they are built (-10 before
// SND_init, -9 after; docs/porting/audio.md); the streams the video player
// uses are served by audio/standin_sndstream.h.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- status codes ----------------------------------------------------------
enum : int {
  SND_ERR_DEVICE = -1,        // no output device or hardware buffer; a source that cannot be opened
  SND_ERR_NOTHING = -4,       // nothing to release
  SND_ERR_ALLOCATOR = -6,     // the caller's allocator refused an event bank
  SND_ERR_HWCHANNELS = -7,    // a hardware kind asked to play more than one channel
  SND_ERR_HANDLE = -8,        // bad index or stale handle
  SND_ERR_NOSLOT = -9,        // no free voice, bank, stream or sample slot
  SND_ERR_NOTINIT = -10,      // not initialised; also the device's "no driver"
  SND_ERR_NOITEM = -13,       // no free stream item, or a stream player's ring is full
  SND_ERR_NOTRUNNING = -14,   // shutdown while not initialised
  SND_ERR_HWSTREAM = -15,     // a stream offered a pre-loaded hardware kind
  SND_ERR_BUSY = -18,         // the bank is being registered; also the device is taken
};

// ---- handles ---------------------------------------------------------------
constexpr int32_t SND_SERIAL_STEP = 256;
// The serial after `serial`: one step up, 0 where it would turn negative.
constexpr int32_t SND_nextSerial(int32_t serial) {
  return serial > INT32_MAX - SND_SERIAL_STEP ? 0 : serial + SND_SERIAL_STEP;
}
constexpr int32_t SND_makeHandle(int slot, int32_t serial) { return serial | (slot & 0xFF); }
constexpr int SND_handleSlot(int32_t handle) { return handle & 0xFF; }

// ---- the play request --------------------------------------------------------
struct SoundPlayRequest {
  uint8_t volume;      // 0..127
  uint8_t bend;        // 0..127, 64 no bend
  uint8_t note;        // selects layers; 100 cents a step from the layer's root
  uint8_t velocity;    // 0..127: selects layers, scales the layer volume
  uint8_t dry;         // 0..127: direct signal of software voices
  uint8_t send;        // 0..127: effect send
  uint16_t azimuth;    // 65536 the full circle, 0 ahead
  int16_t elevation;   // -0x4000..0x3FFF: -90..+90 degrees
  uint16_t pitch;      // 4096 = 1.0
  uint16_t speed;      // 4096 = 1.0 (time-stretched layers)
  uint16_t lowpass;    // Hz; 65535 no filter
  uint16_t highpass;   // Hz; 0 no filter
};
// Fills the defaults (volume 127, bend 64, note 60, velocity 127, dry 127,
// send 127, azimuth 0, elevation 0, pitch 4096, speed 4096, low-pass 65535,
// high-pass 0); returns 0.
int SND_initPlayRequest(SoundPlayRequest* request);

// The parameters the voice, play-request and stream setters share.
enum SoundParamId : int {
  SND_PARAM_PITCH = 0,
  SND_PARAM_SPEED = 1,
  SND_PARAM_VOLUME = 2,
  SND_PARAM_AZIMUTH = 3,
  SND_PARAM_ELEVATION = 4,
  SND_PARAM_SEND = 5,
  SND_PARAM_LOWPASS = 6,
  SND_PARAM_HIGHPASS = 7,
  SND_PARAM_DRY = 8,
};
// A setter's value on the common scale as the parameter keeps it: pitch,
// speed and the cut-offs clamp to 0..65535; volume, send and dry level take
// 0..32767 and keep the top 7 bits; azimuth as it is; elevation clamps to
// -0x4000..0x3FFF. An unknown id gives 0.
int32_t SND_scaleParam(int id, int32_t value);

// ---- the configuration -------------------------------------------------------
// Voice kinds (flag words).
enum : uint16_t {
  SND_KIND_PRELOADED = 0x01,  // hardware voice on a pre-loaded device buffer
  SND_KIND_STREAMED = 0x02,   // hardware voice the library feeds
  SND_KIND_SOFTWARE = 0x04,   // mixed by the library
  SND_KIND_HARDWARE = 0x10,
  SND_KIND_POSITIONAL = 0x80,  // 3-D hardware voice, mono only
  SND_KIND_DEFAULT = 0x24,
};

constexpr int SND_MAX_KINDS = 8;
constexpr int SND_MAX_VOICES = 256;
constexpr int SND_MAX_STREAMS = 32;

// Filled by SND_getDefaultConfig, edited by the caller, handed to
// SND_setConfig. Fields in the library's order. The part from `seed` to the
// end of `speakerAngles` is the settings part the library keeps a copy of.
struct SoundConfig {
  uint16_t lowestRate;             // 11025
  uint16_t highestRate;            // 48000
  uint8_t fewestChannels;          // 1
  uint8_t mostChannels;            // from the probe: 1, 2, 4, or 5 for six channels
  uint8_t mostSoftwareVoices;      // 128
  uint8_t mostHardwareVoices;      // from the probe
  uint8_t effectsAvailable;        // from the probe
  uint8_t availableKindCount;      // 1, or 3 with hardware 3-D buffers
  uint16_t availableKinds[3];      // 0x24 (, 0x91, 0x92)
  uint32_t seed;                   // the random generator's seed
  uint16_t bankSlots;              // 16
  uint16_t rate;                   // 44100
  uint16_t secondRate;             // not read by the library
  uint8_t softwareVoices;          // 32
  uint8_t hardwareVoices;          // 0
  float eventPeriod;               // ms; -1 the default 20; kept within 10..100
  uint8_t stealEqual;              // 1: a new voice may take one of equal priority
  uint8_t useSse;                  // 1; kept only with SSE
  uint8_t useEffects;              // the probe's value
  uint8_t quality;                 // 25; 50 or more the higher-quality resampler
  uint8_t streamSlots;             // 16, at most 32
  uint8_t channels;                // 2
  uint8_t lowFrequency;            // 0; set for six channels
  uint8_t unusedByte;              // 90; not read by the library
  uint8_t kindCount;               // 1
  uint16_t kinds[SND_MAX_KINDS];   // 0x24: the kinds to use, in order of preference
  uint16_t speakerAngles[6][6];    // row n-1: the angles of n speakers
  uint8_t unusedTail[20];          // copied, never read
};

// ---- life cycle ------------------------------------------------------------
// Fills `config` with the defaults; the first call probes the output device
// and remembers its answer, which every call returns (0 or a device error).
int SND_getDefaultConfig(SoundConfig* config);
// Takes and normalises the record; after SND_init only the resampling
// quality changes. Returns 0.
int SND_setConfig(const SoundConfig* config);
// Starts the library on the caller's block (its heap; the game gives
// 0x40000 bytes). 0, also when running; a device error (-1, -10, -18) leaves
// nothing started.
int SND_init(void* memory, size_t size, int reserved = 0);
int SND_isInitialized();
// Stops and frees everything; the heap's peak use in percent, -14 when not
// running.
int SND_shutdown();
// Registers the main-thread service as a sync task (period 1, once) and
// SND_shutdown as an exit handler; returns 0.
int SND_installServiceTask();
// The library lock becomes the host's pair (call before SND_init); 0. The
// pair is the one the host's audio runtime handed over with
// SND_setHostLockPair (ours: the runtime owns the mutex); without one the
// library keeps its own lock.
int SND_useHostLock();
void SND_setHostLockPair(void (*lock)(), void (*unlock)());
void SND_lock();
void SND_unlock();
// Milliseconds of mixed output ahead of the play cursor; 0 when not running.
int SND_getOutputLatency();

// ---- banks and patches (stand-ins until built) ---------------------------------
int SND_registerBank(int* indexOut, const void* image);
int SND_unregisterBank(int index);
int SND_getBankSize(int index);
int SND_relocateBank(void* newAddress, int index);
int SND_playPatch(int bank, int patch, const SoundPlayRequest* request);

// ---- voices (stand-ins until built) ------------------------------------------
int SND_stopVoice(int handle);
int SND_isVoiceFinished(int handle);
int SND_getVoiceVolume(int handle);
int SND_setVoiceVolume(int handle, int volume);
int SND_rampVoiceVolume(int handle, int ticks, int volume);
int SND_setVoicePitch(int handle, int pitch);
int SND_setVoiceSpeed(int handle, int speed);
int SND_setVoiceDirection(int handle, int azimuth, int elevation);
int SND_setVoiceSend(int handle, int slot, int level);
int SND_setVoiceDryLevel(int handle, int level);
int SND_setVoiceLowpass(int handle, int hertz);
int SND_setVoiceHighpass(int handle, int hertz);
int SND_setVoiceSpeakerLevels(int handle, const uint8_t levels[6]);
int SND_addVoiceProcessor(int handle, const void* descriptor);

// ---- effects (stand-ins until built) -----------------------------------------
int SND_setEffect(int selector, int sendLevel, int preset, intptr_t parameter1, intptr_t parameter2);
int SND_setEffectSend(int selector, int level);

// ---- streams -------------------------------------------------------------------
// Those the video player uses (SND_getStreamExMemorySize, SND_createStreamEx,
// SND_playStreamHandle, SND_setStreamHold, SND_getStreamStatus,
// SND_getStreamInfo, SND_setStreamPitch, SND_destroyStream) are served by
// audio/standin_sndstream.h; the rest are stand-ins until the streams are
// built.
int SND_getStreamMemorySize(int items, int ringEntries);
int SND_createStream(const SoundPlayRequest* request, int items, int ringEntries, void* memory, int size);
int SND_startStream(int index, int holdMs, const void* source, intptr_t offsetOrObject, int mode);
int SND_playStreamFile(int index, int holdMs, const char* path, int offset);
int SND_stopStream(int index);
int SND_setStreamVolume(int index, int rampMs, int volume);
int SND_setStreamVolumeImmediate(int index, int volume);
int SND_getStreamVolume(int index);
int SND_setStreamSpeed(int index, int speed);
int SND_setStreamDirection(int index, int azimuth, int elevation);
int SND_setStreamSend(int index, int slot, int level);
int SND_setStreamLowpass(int index, int hertz);
int SND_setStreamHighpass(int index, int hertz);
int SND_setStreamDryLevel(int index, int level);

// ---- event banks (stand-ins until built) -------------------------------------
using SndAllocateFn = void* (*)(size_t size);
int SND_loadEventBank(const void* image, const char* name, int value, SndAllocateFn allocate);
int SND_unloadEventBank(int key);
int SND_initEventStreams(void* memory, size_t size, int count);
int SND_shutdownEventStreams();
