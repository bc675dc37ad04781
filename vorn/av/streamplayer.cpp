// The audio and video stream player (streamplayer.h).
#include "vorn/av/streamplayer.h"

#include <cstring>
#include <new>
#include <thread>

#include "audio/standin_sndstream.h"
#include "os/clock.h"
#include "platform/asyncfile.h"
#include "platform/filedevice.h"
#include "platform/print.h"
#include "platform/strm.h"
#include "platform/ticks.h"
#include "vorn/av/avmemory.h"

namespace AV {

namespace {

// The top byte is cast before its shift because a byte of 0x80 or more, promoted to int, would
// move into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
// The routing value of a tag: its bytes as the reader reads them.
uint32_t Routed(uint32_t bigEndianTag) {
  // Swaps the four bytes: "MADk", 0x4D41446B, becomes 0x6B44414D, with the first character lowest.
  // That is why the audio mask 0xFFFF tests a tag's first two characters.
  return (bigEndianTag >> 24) | ((bigEndianTag >> 8) & 0xFF00) | ((bigEndianTag << 8) & 0xFF0000) |
         (bigEndianTag << 24);
}
constexpr uint32_t kAudioMask = 0xFFFF;
constexpr uint32_t kAudioValue = 0x4353;  // "SC"

uint32_t NowMs() { return os::CurrentClock().NowMs(); }

}  // namespace

bool IsVideoTag(uint32_t tag) {
  return tag == MAD_TAG_KEY || tag == MAD_TAG_REFERENCE || tag == MAD_TAG_DROPPABLE;
}

void Clock::Advance(uint32_t now) {
  // Unsigned subtraction gives the right span across the wrap: last 0xFFFFFFF0 and now 0x10 give
  // 32 ms.
  const uint32_t elapsed = now - last;  // wraps with the timer
  if (rate == CLOCK_NORMAL) {
    time += elapsed;
  } else {
    // The product is taken in 64 bits so that a long span cannot overflow. At rate 2048, 20 ms add
    // 20 x 2048 >> 12 = 10.
    time += (static_cast<int64_t>(elapsed) * rate) >> 12;
  }
  // Moves on even at rate 0, so time spent paused is not added when the rate rises again.
  last = now;
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
void* StreamPlayer::operator new(size_t size) noexcept { return AV_alloc("AV::StreamPlayer", size, 16); }
void StreamPlayer::operator delete(void* block) { AV_free(block); }

StreamPlayer::StreamPlayer(const char* videoPath, uint32_t videoBufferSize, int sourceKind, bool silent) {
  Open(videoPath, 0, videoBufferSize, nullptr, 0, 0, sourceKind, silent);
}

StreamPlayer::StreamPlayer(const char* videoPath, uint32_t videoTag, uint32_t videoBufferSize, const char* audioPath,
                           uint32_t audioTag, uint32_t audioBufferSize, int sourceKind, bool silent) {
  Open(videoPath, videoTag, videoBufferSize, audioPath, audioTag, audioBufferSize, sourceKind, silent);
}

StreamPlayer::~StreamPlayer() { Close(); }

// Each early return leaves open_ false, and what was made so far stays in the members for Close to
// release.
void StreamPlayer::Open(const char* videoPath, uint32_t videoTag, uint32_t videoBufferSize, const char* audioPath,
                        uint32_t audioTag, uint32_t audioBufferSize, int sourceKind, bool silent) {
  sourceKind_ = sourceKind;
  silent_ = silent || !SND_isInitialized();
  videoPath_ = videoPath;
  audioPath_ = audioPath;
  videoTag_ = videoTag;
  audioTag_ = audioTag;
  // For SOURCE_MEMORY the path is really a MemoryBlock pointer, so its first byte is not a
  // character and must not be tested for an empty string.
  separateAudio_ = audioPath != nullptr && (sourceKind == SOURCE_MEMORY || audioPath[0] != 0);
  if (videoPath == nullptr || sourceKind < SOURCE_FILE || sourceKind > SOURCE_MEMORY) {
    PRINT_alert("AV::StreamPlayer - no video source\n");
    return;
  }
  const int audioTarget = silent_ ? -1 : 0;  // the sink number is filled in below
  if (separateAudio_) {
    videoBuffer_ = AV_alloc("AV::VideoStreamBuffer", videoBufferSize, 64);
    audioBuffer_ = AV_alloc("AV::AudioStreamBuffer", audioBufferSize, 64);
    videoBufferSize_ = videoBufferSize;
    audioBufferSize_ = audioBufferSize;
    if (!videoBuffer_ || !audioBuffer_) {
      PRINT_alert("AV::StreamPlayer - no memory for the stream buffers\n");
      return;
    }
    videoReader_ = STRM_create(2, 4, 2, videoBuffer_, videoBufferSize);
    audioReader_ = STRM_create(2, 2, 1, audioBuffer_, audioBufferSize);
    if (!videoReader_ || !audioReader_) {
      PRINT_alert("AV::StreamPlayer - the stream buffers are too small\n");
      return;
    }
    // All three video tags go to one target, which keeps key and predicted frames in stream order
    // for the codec. The last channel's zero mask matches whatever tag is left and drops it.
    STRM_setchannel(videoReader_, 1, 0xFFFFFFFFu, Routed(MAD_TAG_KEY), 1);
    STRM_setchannel(videoReader_, 2, 0xFFFFFFFFu, Routed(MAD_TAG_REFERENCE), 1);
    STRM_setchannel(videoReader_, 3, 0xFFFFFFFFu, Routed(MAD_TAG_DROPPABLE), 1);
    STRM_setchannel(videoReader_, 4, 0, 0, -1);
    STRM_setchannel(audioReader_, 1, kAudioMask, kAudioValue, audioTarget == 0 ? 1 : -1);
    STRM_setchannel(audioReader_, 2, 0, 0, -1);
    audioSink_ = STRM_getsink(audioReader_, 1);
  } else {
    videoBuffer_ = AV_alloc("AV::VideoStreamBuffer", videoBufferSize, 64);
    videoBufferSize_ = videoBufferSize;
    if (!videoBuffer_) {
      PRINT_alert("AV::StreamPlayer - no memory for the stream buffer\n");
      return;
    }
    videoReader_ = STRM_create(2, 5, 3, videoBuffer_, videoBufferSize);
    if (!videoReader_) {
      PRINT_alert("AV::StreamPlayer - the stream buffer is too small\n");
      return;
    }
    // Interleaved audio goes to target 2 of the same reader, as 1 is taken by the video here; with
    // a separate file it is target 1 of the audio reader.
    STRM_setchannel(videoReader_, 1, kAudioMask, kAudioValue, audioTarget == 0 ? 2 : -1);
    STRM_setchannel(videoReader_, 2, 0xFFFFFFFFu, Routed(MAD_TAG_KEY), 1);
    STRM_setchannel(videoReader_, 3, 0xFFFFFFFFu, Routed(MAD_TAG_REFERENCE), 1);
    STRM_setchannel(videoReader_, 4, 0xFFFFFFFFu, Routed(MAD_TAG_DROPPABLE), 1);
    STRM_setchannel(videoReader_, 5, 0, 0, -1);
    audioSink_ = STRM_getsink(videoReader_, 2);
  }
  bool started = Start(videoReader_, videoPath, videoTag, &videoRequest_);
  // Start stands left of && so that the audio source is started even when the video one failed.
  if (separateAudio_) started = Start(audioReader_, audioPath, audioTag, &audioRequest_) && started;
  if (!started) {
    PRINT_alert("AV::StreamPlayer - the stream cannot be opened\n");
    return;
  }
  open_ = true;
}

// File and memory sources are opened on the reader at once. SOURCE_LOADED only gets a load request
// here, with 0 meaning failure; Update turns it into an open stream through OpenLoaded.
bool StreamPlayer::Start(StrmSink* reader, const char* path, uint32_t tag, uint32_t* request) {
  switch (sourceKind_) {
    case SOURCE_FILE:
      return STRM_open(reader, path, 0, tag) != 0;
    case SOURCE_LOADED:
      *request = ASYNCFILE_isinitialized() ? ASYNCFILE_load(path, 0) : 0;
      return *request != 0;
    default: {
      const auto* block = reinterpret_cast<const MemoryBlock*>(path);
      return block->bytes != nullptr && STRM_openchunks(reader, block->bytes, block->size, tag) != 0;
    }
  }
}

// The loaded block goes into the caller's member even when a later check fails, so Close can free
// it. It must outlive the reader that streams from it.
bool StreamPlayer::OpenLoaded(StrmSink* reader, uint32_t request, void** memory, uint32_t tag) {
  uint32_t size = 0;
  if (ASYNCFILE_release(request, memory, &size) != ASYNCFILE_OK || *memory == nullptr || size == 0) return false;
  return STRM_openchunks(reader, *memory, size, tag) != 0;
}

void StreamPlayer::MakeAudioVoice() {
  if (!SND_isInitialized()) {
    PRINT_alert("AV::StreamPlayer - the sound library is off: no audio\n");
    return;
  }
  const int size = SND_getStreamExMemorySize(1, AUDIO_BUFFERS);
  audioMemory_ = AV_alloc("AV::audiobuff", static_cast<size_t>(size), 16);
  if (!audioMemory_) return;
  SoundPlayRequest request;
  SND_initPlayRequest(&request);
  SND_lock();
  audioStream_ = SND_createStreamEx(audioSink_, &request, 1, AUDIO_BUFFERS, audioMemory_, size);
  // A stream that cannot be played is destroyed at once and its handle reset to -1. audioRunning_
  // then stays false, and the clock runs on the timer alone.
  if (audioStream_ >= 0) {
    audioItem_ = SND_playStreamHandle(audioStream_, -1, audioSink_);
    if (audioItem_ <= 0) {
      SND_destroyStream(audioStream_);
      audioStream_ = -1;
    }
  }
  SND_unlock();
  audioRunning_ = audioStream_ >= 0;
}

// The order matters: loaded sources are opened before the first chunk is pulled, and the clock
// starts only after frame 0 is decoded, so the time spent waiting and decoding does not count as
// playback.
MAD_FRAME* StreamPlayer::Update(int poolSize, int startOffsetMs) {
  if (!open_) return nullptr;
  STRM_setthresholds(videoReader_, READ_HIGH, READ_LOW);
  if (audioReader_) STRM_setthresholds(audioReader_, READ_HIGH, READ_LOW);
  if (sourceKind_ == SOURCE_LOADED) {
    bool ok = OpenLoaded(videoReader_, videoRequest_, &videoLoaded_, videoTag_);
    // The request was given up in OpenLoaded; a value left here would make Close release it a
    // second time.
    videoRequest_ = 0;
    if (separateAudio_) {
      ok = OpenLoaded(audioReader_, audioRequest_, &audioLoaded_, audioTag_) && ok;
      audioRequest_ = 0;
    }
    if (!ok) PRINT_alert("AV::StreamPlayer - the stream could not be loaded\n");
  }
  // From here both names may mean one reader, which Close checks so as not to destroy it twice.
  if (!audioReader_) audioReader_ = videoReader_;
  if (!silent_) MakeAudioVoice();
  MAD_FRAME* frame = FirstFrame(poolSize);
  clock_ = Clock{};
  clock_.last = NowMs();
  clockMade_ = true;
  clock_.Advance(NowMs());
  startOffset_ = startOffsetMs;
  correction_ = 0;
  filter_ = 0;
  highest_ = 0;
  // The hold is cleared only once the clock and the sync state are reset, so audio and clock set
  // off together.
  if (audioRunning_) {
    SND_lock();
    SND_setStreamHold(audioItem_, 0);
    SND_unlock();
  }
  SetRate(CLOCK_NORMAL);
  return frame;
}

MAD_FRAME* StreamPlayer::FirstFrame(int poolSize) {
  holder_ = DecoderHolder{};
  holder_.source.player = this;
  holder_.source.next = NextChunk;
  holder_.source.release = ReleaseChunk;
  holder_.source.framepoolsize = poolSize;
  Chunk first;
  // The chunk is taken before the codec is made, so a stream without video makes no codec; IsAtEnd
  // then returns true and Seek null.
  if (!NextChunk(this, &first)) return nullptr;
  void* memory = AV_alloc("MAD_CODEC_INTERNAL", sizeof(MAD_CODEC_INTERNAL), 16);
  if (!memory) {
    ReleaseChunk(this, first);
    return nullptr;
  }
  holder_.codec = new (memory) MAD_CODEC_INTERNAL();
  // Must be set before GetFrame, which pulls through NextChunk and has to receive this chunk
  // first.
  holder_.pending = first;
  holder_.hasPending = true;
  holder_.codec->Reset(&holder_.source, first);
  MAD_FRAME* frame = holder_.codec->GetFrame(0);
  framesDecoded_ = holder_.codec->FramesDelivered();
  return frame;
}

// Blocks until a video chunk arrives or the reader can bring no more. It is static, taking the
// player as a void pointer, to fit the plain function pointers of ChunkSource.
bool StreamPlayer::NextChunk(void* p, Chunk* chunk) {
  auto* self = static_cast<StreamPlayer*>(p);
  DecoderHolder& h = self->holder_;
  if (h.hasPending) {
    *chunk = h.pending;
    h.hasPending = false;
    return true;
  }
  StrmSink* sink = self->videoReader_;
  if (!sink) return false;
  for (;;) {
    const uint8_t* c = STRM_nextchunk(sink);
    if (c) {
      if (!IsVideoTag(Be32(c))) {
        STRM_releasechunk(sink, c);
        continue;
      }
      chunk->bytes = c;
      // Only the low 24 bits of the size word count: 0x010000F0 gives 0xF0.
      chunk->size = Le32(c + 4) & 0xFFFFFF;
      return true;
    }
    // Nothing more will come when the reader is idle, or when it has
    // stalled with its ring full of chunks that are not ours.
    if (STRM_isidle(sink) || STRM_getstate(sink) == STRM_STALLED) return false;
    // The reader is still working but has nothing ready, so the loop polls again and yields to the
    // thread that fills it.
    SYNCTASK_run(0);
    std::this_thread::yield();
  }
}

void StreamPlayer::ReleaseChunk(void* p, const Chunk& chunk) {
  auto* self = static_cast<StreamPlayer*>(p);
  if (self->videoReader_ && chunk.bytes) STRM_releasechunk(self->videoReader_, chunk.bytes);
}

void StreamPlayer::SetRate(int rate) {
  if (rate > CLOCK_MAXRATE) rate = CLOCK_MAXRATE;
  if (rate < 0) rate = 0;
  if (audioRunning_) {
    SND_lock();
    SND_setStreamPitch(audioStream_, rate);
    SND_unlock();
  }
  // Books the time so far at the old rate before the new one applies; otherwise a pause would lose
  // the milliseconds since the last reading. Before Update the clock has no start time, and
  // advancing it would add the whole timer value.
  if (clockMade_) clock_.Advance(NowMs());
  clock_.rate = rate;
}

int64_t StreamPlayer::ReadClock() {
  clock_.Advance(NowMs());
  int64_t video = clock_.time - correction_;
  if (audioRunning_) {
    int32_t info[4] = {};
    SND_lock();
    SND_getStreamInfo(audioItem_, info);
    const int32_t d = info[1] - SND_getOutputLatency();
    SND_unlock();
    // Only a new highest position feeds the filter, so repeated reads between audio updates do not
    // count the same lead again.
    if (d > highest_) {
      highest_ = d;
      // With a steady lead of 40 the filter goes 40, 75, 106, 133 and passes 264 at the 13th new
      // position with 266. A steady lead of 33 settles at 264, since 264 / 8 takes off just what
      // is added, and so causes no correction.
      filter_ = static_cast<int32_t>(d + filter_ - filter_ / 8 - video);
      if (filter_ > SYNC_LIMIT || filter_ < -SYNC_LIMIT) {
        // The correction is subtracted from the time, so lowering it by 266 / 8 = 33 moves the
        // video 33 ms forward. The time is then worked out again so that this call already returns
        // the new value.
        correction_ -= filter_ / 8;
        filter_ = 0;
        video = clock_.time - correction_;
      }
    }
  }
  return video;
}

bool StreamPlayer::IsAtEnd() {
  // Without a codec the caller is sent on to Seek, whose null frame ends the clip.
  if (!holder_.codec) return true;
  const int64_t time = ReadClock();
  position_ = static_cast<float>(time + startOffset_) * 0.001f * holder_.codec->FramesPerSecond();
  // At 15 frames per second with one chunk delivered, the next frame is due at position 2, about
  // 134 ms into the clip.
  return position_ >= static_cast<float>(framesDecoded_ + 1);
}

MAD_FRAME* StreamPlayer::Seek(float position) {
  if (!holder_.codec) return nullptr;
  // The codec uses the number to catch up: position 5.7 asks for frame 5, and with 1 delivered the
  // lag of 4 makes it drop chunks up to the next key frame.
  MAD_FRAME* frame = holder_.codec->GetFrame(static_cast<int>(position));
  // Dropped chunks are included, so IsAtEnd compares the clock with the place in the stream, not
  // with the number of frames shown.
  framesDecoded_ = holder_.codec->FramesDelivered();
  return frame;
}

void StreamPlayer::Close() {
  if (holder_.codec) {
    // The codec was built by placement new in hook memory, so its destructor is called by hand
    // before the block is freed. Its frames go with it, so none may be used after Close.
    holder_.codec->~CODEC();
    AV_free(holder_.codec);
  }
  holder_ = DecoderHolder{};
  // The voice goes before its memory and before the reader whose sink feeds it.
  if (audioStream_ >= 0) {
    SND_lock();
    SND_destroyStream(audioStream_);
    SND_unlock();
    audioStream_ = -1;
  }
  audioRunning_ = false;
  AV_free(audioMemory_);
  audioMemory_ = nullptr;
  clockMade_ = false;
  if (audioReader_ && audioReader_ != videoReader_) STRM_destroy(audioReader_);
  if (videoReader_) STRM_destroy(videoReader_);
  audioReader_ = videoReader_ = audioSink_ = nullptr;
  // Loads still running are waited for and their buffers freed with the rest.
  for (uint32_t* request : {&videoRequest_, &audioRequest_}) {
    if (*request == 0) continue;
    void* buffer = nullptr;
    uint32_t size = 0;
    ASYNCFILE_release(*request, &buffer, &size);
    if (buffer) FILESYS_free(buffer);
    *request = 0;
  }
  // Freed only after the readers that stream from these blocks are destroyed.
  if (videoLoaded_) FILESYS_free(videoLoaded_);
  if (audioLoaded_) FILESYS_free(audioLoaded_);
  videoLoaded_ = audioLoaded_ = nullptr;
  AV_free(videoBuffer_);
  AV_free(audioBuffer_);
  videoBuffer_ = audioBuffer_ = nullptr;
  open_ = false;
}

}  // namespace AV
