// The sound library's stream calls that the video player makes, standing in
// until the sound library's streams are built.
//
// A stream here plays one item at a time from a sink of the caller's stream
// reader (platform/strm.h): "SCHl" starts the item (a "PT" header, codec 8:
// 16-bit little-endian PCM), "SCDl" chunks carry its samples (a frame
// count, one offset per channel, the channels' samples), "SCEl" ends it;
// every other chunk goes back to the reader unread. The output is one of
// three devices, mono at the stand-in's rate:
//   - SND_DEVICE_SDL: SDL2's audio output; its callback thread pulls the
//     samples, and the output delay is the device buffer's length;
//   - SND_DEVICE_SILENT: nothing is heard; the samples are consumed as the
//     platform clock (os::CurrentClock) moves;
//   - SND_DEVICE_WAVCAPTURE: the same, and every output sample is kept (up
//     to a capacity reserved at start) for a WAV file or a test.
// The clock-driven devices consume on the calling thread whenever the
// position is asked for (SND_getStreamInfo, SND_getStreamStatus) or
// SND_standinService runs, so that a virtual clock gives the same samples
// in every run. The position of an item is the source frames the output has
// consumed, in milliseconds.
//
// Every call runs under the library lock (SND_lock, audio/snd/snd.h).
// Results: 0 or a handle, -8 for an unknown stream or item, -9 when no
// stream can be made, -10 when the library is not running.
//
// The library itself (SND_init, SND_isInitialized, the lock, the play
// request, SND_getOutputLatency) is the sound library's core: the stand-in
// starts it on a block of its own with its device as the core's output, and
// advances the core's service and event clocks by the frames it mixes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/snd/snd.h"

struct StrmSink;

constexpr int SND_DEVICE_SILENT = 0;
constexpr int SND_DEVICE_WAVCAPTURE = 1;
constexpr int SND_DEVICE_SDL = 2;

// Bytes of caller memory a stream on caller buffers needs.
int SND_getStreamExMemorySize(int items, int ringEntries);
// A stream fed from the reader's sink; the stream's index, -9 when the
// memory is smaller than SND_getStreamExMemorySize(items, ringEntries) or no
// slot is free, -10 when not running.
int SND_createStreamEx(StrmSink* sink, const SoundPlayRequest* request, int items, int ringEntries, void* memory,
                       int size);
// Queues the reader sink as the stream's item with a hold (-1: held until
// SND_setStreamHold gives 0); the item's handle.
int SND_playStreamHandle(int stream, int holdMs, StrmSink* source);
int SND_setStreamHold(int item, int holdMs);
// Three words: queued items, the first item's handle, ms buffered ahead.
int SND_getStreamStatus(int stream, int32_t out[3]);
// Four words: state (0 queued, 1 header read, 2 playing, 3 no such item),
// position, remaining and in-flight milliseconds.
int SND_getStreamInfo(int item, int32_t out[4]);
// The stream's pitch, 4096 = normal speed, at most 0x4000.
int SND_setStreamPitch(int stream, int pitch);
int SND_destroyStream(int stream);

// The stand-in's own controls (tests and tools).
// Starts the library on a device at `rate` Hz; false when the device cannot
// be opened (SDL2 without audio). `captureSeconds` is the capture's
// capacity.
bool SND_standinInit(int device, int rate = 22050, int captureSeconds = 120);
void SND_standinShutdown();
// Consumes what the clock-driven devices owe up to now.
void SND_standinService();
// The captured samples (mono, the stand-in's rate) and their count.
const int16_t* SND_standinCapture(size_t* count);
int SND_standinRate();
// Writes the capture as a 16-bit mono WAV file; false when it cannot.
bool SND_standinWriteWav(const char* path);
// Tests: SND_getStreamInfo reports this position instead of the consumed
// one (a negative value restores it), and this output delay.
void SND_standinFakePosition(int32_t ms);
void SND_standinFakeDelay(int32_t ms);
// Chunks the streams refused as malformed.
int SND_standinBadChunks();

// The PCM item reader (bounded; the fuzz target drives it).
struct SndPcmHeader {
  int channels = 1;
  int rate = 22050;
  int codec = 10;
  uint32_t frames = 0;
};
struct SndPcmData {
  uint32_t frames = 0;
  int channels = 0;
  const uint8_t* channel[6] = {};  // 16-bit little-endian samples
};
// A "SCHl" chunk (the whole chunk, `size` readable bytes): false unless it
// is a "PT" header of codec 8 with 1..6 channels and a rate of 1..96000.
bool SND_readPcmHeader(const uint8_t* chunk, size_t size, SndPcmHeader* header);
// A "SCDl" chunk for `channels` channels: false unless every channel's
// frames lie inside the chunk.
bool SND_readPcmData(const uint8_t* chunk, size_t size, int channels, SndPcmData* data);
