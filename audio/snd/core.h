// The sound library's core: what the other parts of the library stand on.
//
// - The heap: SND_init's block, carved with no headers inside the data area.
//   24 bytes at the block's start stand for the descriptor; the data area
//   begins at the first 16-byte boundary after them; an allocation table of
//   {offset, size} entries (32 bits each, ascending offsets, entry 0 the
//   lowest) grows downward from the block's end. The usable end (the limit)
//   starts at size - 47 and drops by 8 for every entry; allocation is first
//   fit in 16-byte units, so mixing buffers stay aligned for SSE.
// - The lock: a two-entry {lock, unlock} table (the library's recursive
//   mutex, or the host's pair), with the nesting counted by SND_lock.
// - The clocks: the output writer hands over the frames it produced; a
//   service tick falls every 10 ms of output (kept exact: tick n is due at
//   rate x n / 100 frames rounded down to 16; both counts restart after tick
//   30000), and an event tick whenever the event clock, advanced by
//   10 / period per service tick, rounds to a new number.
// - The random generator: six words with an add-with-carry step.
// - The output device: an interface the output layer fills; until it is
//   built the silent device answers the probe (2 channels, 44100 Hz, no
//   hardware buffers) and starts at once.
//
// Main thread for configuration and life cycle; the clocks run on the mixer
// thread under the lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/snd/snd.h"

// ---- heap ------------------------------------------------------------------
// Carves `memory` as the heap (SND_init does; tests may on their own block).
void SND_heapSetUp(void* memory, size_t size);
// Null when nothing fits. The caller holds the lock.
void* SND_heapAlloc(uint32_t size);
// Frees the allocation at `address`; an address the table does not hold is
// ignored.
void SND_heapFree(void* address);
// (block size - lowest free space seen) x 100 / block size.
int SND_heapPeakPercent();
// Test views of the heap: live entries, the limit, the data area's base.
int SND_heapEntryCount();
uint32_t SND_heapLimit();
const uint8_t* SND_heapBase();

// ---- lock ------------------------------------------------------------------
// The nesting depth SND_lock counts (ours, for tests).
int SND_lockDepth();

// ---- service callbacks and event ticks ---------------------------------------
using SndServiceFn = void (*)();
constexpr int SND_MAX_SERVICES = 6;
// False when the list is full.
bool SND_addService(SndServiceFn fn);
void SND_removeService(SndServiceFn fn);
// Runs the service callbacks in the order added, while initialised (the
// sync task the library installs).
int SND_serviceTask(int arg, int late);

struct SndTickListener {
  SndTickListener* next = nullptr;
  SndTickListener* previous = nullptr;
  void (*callback)(void* argument) = nullptr;
  void* argument = nullptr;
};
void SND_addTickListener(SndTickListener* listener);
void SND_removeTickListener(SndTickListener* listener);

// The voices' 10 ms service (envelopes, LFOs, ramps), run on every service
// tick; null until the voices are built.
void SND_setVoiceServiceHook(void (*hook)());

// Hooks the library's later parts install for start-up and shutdown: the
// panning table built at the end of SND_init, and at SND_shutdown, in this
// order, the event banks unloaded, the event stream players shut down, the
// streams destroyed, the panning table freed, every voice stopped and every
// bank unregistered. Null: nothing to do.
enum SndHook : int {
  SND_HOOK_BUILDPANNING = 0,
  SND_HOOK_UNLOADEVENTBANKS,
  SND_HOOK_SHUTDOWNEVENTSTREAMS,
  SND_HOOK_DESTROYSTREAMS,
  SND_HOOK_FREEPANNING,
  SND_HOOK_STOPVOICES,
  SND_HOOK_UNREGISTERBANKS,
  SND_HOOKS,
};
void SND_setHook(int hook, void (*fn)());

// Advances the clocks by `frames` of output produced at the configured rate
// (the output writer, under the lock).
void SND_advanceClock(uint32_t frames);
// Counters for tests and the output layer.
uint32_t SND_serviceTicks();
uint64_t SND_serviceTicksTotal();
uint64_t SND_eventTicksTotal();

// ---- random --------------------------------------------------------------------
void SND_randomSeed(uint32_t seed);
uint32_t SND_randomNext();
// A deviation of range r: (min(max(r, 0), 0x10000) x ((next & 0x7FFF) -
// 0x4000)) >> 14.
int32_t SND_randomDeviation(int32_t range);

// ---- processor features ------------------------------------------------------
// Bit 0 identified, bit 1 SSE (leaf 1 EDX bit 25), bit 2 3DNow! (leaf
// 0x80000001 EDX bit 31); 1 without the identification instruction or with
// highest leaf 0.
uint8_t SND_featureFlags(int (*hascpuid)(), void (*cpuid)(uint32_t out[4], uint32_t leaf));
uint8_t SND_features();

// ---- zero fill -----------------------------------------------------------------
void SND_zeroFill(void* start, size_t bytes);

// ---- the output device -----------------------------------------------------------
struct SndProbe {
  int channels = 2;        // 1, 2, 4, or 5 for six-channel output
  int lowFrequency = 0;
  int rate = 44100;
  int hardwareBuffers = 0;  // hardware 3-D buffers
  int effects = 0;          // effects extension
};
struct SndOutputDevice {
  int (*probe)(SndProbe* out);  // 0 or a device error
  int (*start)();               // 0 or a device error
  void (*stop)();
  int (*latencyMs)();
};
// The device SND_init starts (null: the silent device).
void SND_setOutputDevice(const SndOutputDevice* device);

// ---- the channel directions of multichannel sounds ----------------------------
// Azimuth offset of channel `channel` of a sound of `channels` channels.
uint16_t SND_channelDirection(int channels, int channel);

// ---- tests ------------------------------------------------------------------------
// The live configuration record (for tests that raise the device's limits)
// and a forgotten probe and configuration, as at process start.
SoundConfig& SND_liveConfig();
void SND_resetForTests();
// Feature flags as if the processor reported them.
void SND_setFeaturesForTests(uint8_t flags);
// The generator's six words.
uint32_t* SND_randomWords();
// The live event step (ms) and the event clock increment.
float SND_eventIncrement();
