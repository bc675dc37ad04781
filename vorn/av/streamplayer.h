// The audio and video stream player: plays a MAD video stream, with its
// interleaved audio or with a separate audio file, against a presentation
// clock.
//
// A stream reader (platform/strm.h) brings the file's chunks in on the file
// device's thread and routes them by tag: video chunks ("MADk", "MADm",
// "MADe") to the video sink, chunks whose tag starts "SC" to the audio sink
// (dropped when silent), all others are dropped. The codec
// (vorn/av/madcodec.h) pulls video chunks through the decoder holder; the
// audio sink feeds a stream of the sound library.
//
// The clock counts milliseconds of the platform timer (os::CurrentClock)
// scaled by the rate (4096 = normal speed, 0 = paused, at most 0x4000).
// Reading it with audio sync nudges it toward the audio position: when the
// audio stream reports a new highest position d (less the output delay),
// filter = d + filter - filter / 8 - video time; once |filter| passes 264
// the correction takes filter / 8 and the filter starts again, so a steady
// lead of the audio pulls the video forward by about that lead.
//
// Use: open (a constructor), Update for the first frame, then per drawn
// frame: when IsAtEnd says the next frame is due, Seek(Position()) and show
// the result, else redraw; a null frame ends the clip. Close (or the
// destructor) at the end. Main thread only; the audio position is read
// under the sound library's lock.
//
// Failure: a player whose memory or readers cannot be had is not open
// (IsOpen false, a message on the alert channel) and gives no frames; a
// stream that cannot be read, ends, or holds a bad video chunk gives a null
// frame. Without the sound library running the player is silent and the
// timer is its only time base.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/av/madcodec.h"

struct StrmSink;

namespace AV {

// Where the player's chunks come from.
constexpr int SOURCE_FILE = 0;    // stream from the files
constexpr int SOURCE_LOADED = 1;  // load the files whole in the background, then stream from memory
constexpr int SOURCE_MEMORY = 2;  // stream from the caller's memory (a MemoryBlock as the "path")

// A caller's memory block for SOURCE_MEMORY: `size` bytes of chunks (0: up
// to the first chunk with the block's tag, which must then be there).
struct MemoryBlock {
  const void* bytes = nullptr;
  uint32_t size = 0;
};

constexpr int CLOCK_NORMAL = 4096;
constexpr int CLOCK_MAXRATE = 0x4000;
constexpr int SYNC_LIMIT = 264;
constexpr int AUDIO_BUFFERS = 30;
constexpr int READ_HIGH = 150;
constexpr int READ_LOW = 50;

// The presentation clock.
struct Clock {
  uint32_t last = 0;  // timer time of the last advance (ms)
  int64_t time = 0;   // presentation time (ms)
  int32_t rate = CLOCK_NORMAL;
  // Moves the time by the timer's milliseconds since the last advance
  // (wrapping at 2^32), scaled by the rate.
  void Advance(uint32_t now);
};

class StreamPlayer;

// The codec and where it takes its chunks from.
struct DecoderHolder {
  CODEC* codec = nullptr;
  Chunk pending;  // the first chunk, handed out again as the codec's first
  bool hasPending = false;
  ChunkSource source;
};

class StreamPlayer {
 public:
  // The short open: interleaved audio (or none) in one file.
  StreamPlayer(const char* videoPath, uint32_t videoBufferSize, int sourceKind, bool silent);
  // The full open. The tags end their sources (a chunk with the tag is the
  // last one read); a null or empty audio path means no separate audio.
  StreamPlayer(const char* videoPath, uint32_t videoTag, uint32_t videoBufferSize, const char* audioPath,
               uint32_t audioTag, uint32_t audioBufferSize, int sourceKind, bool silent);
  ~StreamPlayer();
  StreamPlayer(const StreamPlayer&) = delete;
  StreamPlayer& operator=(const StreamPlayer&) = delete;

  // Through the player's memory hooks (avmemory.h); null when refused.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block);

  bool IsOpen() const { return open_; }

  // Prepares playback and decodes frame 0 (null: no frame). `poolSize` goes
  // to the codec; the start offset is added to the clock for the position.
  MAD_FRAME* Update(int poolSize, int startOffsetMs);
  // The rate, limited to CLOCK_MAXRATE; the audio voice follows it.
  void SetRate(int rate);
  void Pause() { SetRate(0); }
  void Resume() { SetRate(CLOCK_NORMAL); }
  // True when the clock has reached the next frame: position =
  // (time + start offset) x 0.001 x frames per second, stored; true when it
  // is at least the frames decoded + 1.
  bool IsAtEnd();
  // Decodes frame truncate(position) and keeps the codec's count of
  // delivered frames; null at the end of the stream.
  MAD_FRAME* Seek(float position);
  void Close();

  // The clock read with audio sync (advances the clock).
  int64_t ReadClock();
  float Position() const { return position_; }
  int FramesDecoded() const { return framesDecoded_; }
  bool IsSilent() const { return silent_; }
  bool AudioRunning() const { return audioRunning_; }
  const Clock& GetClock() const { return clock_; }
  int32_t Correction() const { return static_cast<int32_t>(correction_); }
  int32_t Filter() const { return filter_; }
  DecoderHolder* Decoder() { return &holder_; }
  StrmSink* VideoSink() const { return videoReader_; }
  StrmSink* AudioSink() const { return audioSink_; }

 private:
  void Open(const char* videoPath, uint32_t videoTag, uint32_t videoBufferSize, const char* audioPath,
            uint32_t audioTag, uint32_t audioBufferSize, int sourceKind, bool silent);
  bool Start(StrmSink* reader, const char* path, uint32_t tag, uint32_t* request);
  bool OpenLoaded(StrmSink* reader, uint32_t request, void** memory, uint32_t tag);
  void MakeAudioVoice();
  MAD_FRAME* FirstFrame(int poolSize);
  static bool NextChunk(void* player, Chunk* chunk);
  static void ReleaseChunk(void* player, const Chunk& chunk);

  // Fields in the order of the design.
  int audioStream_ = -1;  // the audio voice (a stream of the sound library)
  int audioItem_ = 0;
  void* audioMemory_ = nullptr;  // "AV::audiobuff"
  void* videoBuffer_ = nullptr;
  void* audioBuffer_ = nullptr;
  size_t videoBufferSize_ = 0, audioBufferSize_ = 0;
  const char* videoPath_ = nullptr;
  const char* audioPath_ = nullptr;
  int sourceKind_ = SOURCE_FILE;
  bool silent_ = false;
  void* videoLoaded_ = nullptr;
  void* audioLoaded_ = nullptr;
  uint32_t videoRequest_ = 0, audioRequest_ = 0;
  uint32_t videoTag_ = 0, audioTag_ = 0;
  StrmSink* videoReader_ = nullptr;
  StrmSink* audioReader_ = nullptr;  // the video reader when the audio is interleaved
  StrmSink* audioSink_ = nullptr;
  int32_t startOffset_ = 0;
  int framesDecoded_ = 0;
  float position_ = 0.0f;
  int64_t correction_ = 0;
  int32_t filter_ = 0;
  int32_t highest_ = 0;
  bool audioRunning_ = false;
  Clock clock_;
  bool clockMade_ = false;
  DecoderHolder holder_;
  bool separateAudio_ = false;
  bool open_ = false;
};

// True for the three video chunk tags (the tag's bytes read big-endian).
bool IsVideoTag(uint32_t bigEndianTag);

}  // namespace AV
