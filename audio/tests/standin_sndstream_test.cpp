// The sound-stream stand-in: its PCM item reader on malformed chunks, and a
// stream's hold, rate and position on the silent device and a fake timer.
#include "audio/standin_sndstream.h"
#include "audio/snd/core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "os/clock.h"
#include "platform/strm.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v low byte first, the byte order of the chunk's size word, frame count and offsets.
void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk around `payload` (padded to 4 bytes).
Bytes Chunk(const char* tag, Bytes payload) {
  while (payload.size() % 4) payload.push_back(0);
  Bytes c(tag, tag + 4);
  // The size word counts its own 8 bytes of tag and size as well as the padded payload, so a
  // 4-byte payload gives 12.
  Put32(&c, static_cast<uint32_t>(8 + payload.size()));
  c.insert(c.end(), payload.begin(), payload.end());
  return c;
}

// A "PT" header: records {tag, length, value bytes...}.
Bytes Header(std::initializer_list<uint8_t> list) {
  // The two zeros after "PT" fill the tag out to four bytes; the records start right after them.
  Bytes p = {'P', 'T', 0, 0};
  p.insert(p.end(), list);
  return Chunk("SCHl", p);
}

// Values are high byte first: 0x1F, 0x40 under tag 132 is the rate 8000. Tag 130 carries the
// channel count, 160 the codec, and 0xFF ends the list.
const std::initializer_list<uint8_t> kMono8k = {130, 1, 1, 132, 2, 0x1F, 0x40, 133, 2, 0x1F, 0x40, 160, 1, 8, 0xFF};

// `frames` frames of one channel, sample i = i.
Bytes Data(uint32_t frames, uint32_t offset = 0) {
  // The payload is the frame count, a table with one offset, then 16-bit samples low byte first.
  // Offsets count from the end of the table, so 0 means the first sample.
  Bytes p;
  Put32(&p, frames);
  Put32(&p, offset);
  for (uint32_t i = 0; i < frames; ++i) {
    p.push_back(static_cast<uint8_t>(i));
    p.push_back(static_cast<uint8_t>(i >> 8));
  }
  return Chunk("SCDl", p);
}

TEST(SndPcmReader, HeadersAreReadOrRefused) {
  // Accepted rows without a 132 record expect the default rate, 22050. 0xFC and 0xFD stand alone
  // with no length byte, and a length byte of 0xFF means that a four-byte length follows. One-byte
  // values are signed, so 0x80 is a negative rate.
  struct Case {
    const char* what;
    Bytes chunk;
    bool ok;
    int channels, rate;
  } cases[] = {
      {"mono 8 kHz", Header(kMono8k), true, 1, 8000},
      {"padding and an ignored record", Header({0xFC, 0xFD, 6, 1, 5, 130, 1, 2, 160, 1, 8, 0xFF}), true, 2, 22050},
      {"a four-byte length", Header({130, 0xFF, 0, 0, 0, 1, 3, 160, 1, 8, 0xFF}), true, 3, 22050},
      {"another codec", Header({160, 1, 10, 0xFF}), false, 0, 0},
      {"no channels", Header({130, 1, 0, 160, 1, 8, 0xFF}), false, 0, 0},
      {"seven channels", Header({130, 1, 7, 160, 1, 8, 0xFF}), false, 0, 0},
      {"a negative rate", Header({132, 1, 0x80, 160, 1, 8, 0xFF}), false, 0, 0},
      {"a value past the chunk", Header({160, 1, 8, 133, 0xFF, 0x7F, 0, 0, 0}), false, 0, 0},
      {"a length byte past the chunk", Chunk("SCHl", {'P', 'T', 0, 0, 160, 1, 8, 133}), false, 0, 0},
      {"not a PT header", Chunk("SCHl", {'G', 'S', 'T', 'R', 160, 1, 8, 0xFF}), false, 0, 0},
      {"not a header chunk", Chunk("SCDl", {'P', 'T', 0, 0, 160, 1, 8, 0xFF}), false, 0, 0},
  };
  for (const Case& c : cases) {
    SndPcmHeader h;
    EXPECT_EQ(SND_readPcmHeader(c.chunk.data(), c.chunk.size(), &h), c.ok) << c.what;
    // Refused rows carry zeros that are not compared; the output is checked just where the reader
    // succeeds.
    if (c.ok) {
      EXPECT_EQ(h.channels, c.channels) << c.what;
      EXPECT_EQ(h.rate, c.rate) << c.what;
    }
  }
  // A size word beyond the bytes held.
  Bytes h = Header(kMono8k);
  SndPcmHeader out;
  // The chunk itself is well formed, but its size word now claims 4 bytes more than the caller
  // says it holds.
  EXPECT_FALSE(SND_readPcmHeader(h.data(), h.size() - 4, &out));
}

TEST(SndPcmReader, DataChannelsMustLieInsideTheChunk) {
  SndPcmData d;
  Bytes good = Data(10);
  ASSERT_TRUE(SND_readPcmData(good.data(), good.size(), 1, &d));
  EXPECT_EQ(d.frames, 10u);
  // 8 bytes of tag and size, 4 of count and 4 for the one offset put the samples at byte 16.
  EXPECT_EQ(d.channel[0], good.data() + 16);
  Bytes top = good;
  top[11] |= 0x80;  // the top bit of the count is not part of it
  ASSERT_TRUE(SND_readPcmData(top.data(), top.size(), 1, &d));
  EXPECT_EQ(d.frames, 10u);
  // Ten mono frames are 20 bytes. Read as two channels, the second offset is samples 0 and 1,
  // which make 65536. An offset of 4 leaves 16 bytes for 20. 0xFFFFFFF0 added to 16 would wrap to
  // 0 in 32 bits, so it also guards the bounds arithmetic.
  struct Case {
    const char* what;
    Bytes chunk;
    int channels;
  } bad[] = {
      {"a count past the chunk", Data(10), 2},  // the second channel's offset table entry is sample data
      {"an offset past the chunk", Data(10, 4), 1},
      {"a huge offset", Data(10, 0xFFFFFFF0u), 1},
      {"no room for the offsets", Chunk("SCDl", {1, 0, 0, 0}), 1},
  };
  Bytes counted = Data(10);
  // Bytes 8 and 9 are the low half of the count: 65535 frames are claimed over 20 bytes of
  // samples.
  counted[8] = 0xFF;
  counted[9] = 0xFF;
  EXPECT_FALSE(SND_readPcmData(counted.data(), counted.size(), 1, &d)) << "a count past the chunk";
  for (const Case& c : bad) EXPECT_FALSE(SND_readPcmData(c.chunk.data(), c.chunk.size(), c.channels, &d)) << c.what;
  EXPECT_FALSE(SND_readPcmData(good.data(), good.size(), 0, &d));
  EXPECT_FALSE(SND_readPcmData(good.data(), good.size(), 7, &d));
}

class SndStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = os::SetClock(&clock_); }
  void TearDown() override {
    // The library is shut down while the fake clock is still installed and the fixture's stream
    // memory still exists.
    SND_standinShutdown();
    os::SetClock(previous_);
  }
  // A reader over an item of `frames` 8 kHz mono frames in chunks of 800.
  StrmSink* Reader(uint32_t frames) {
    // Call this once a test: a second call would append to list_ and overwrite block_ under the
    // first reader.
    Bytes h = Header(kMono8k);
    list_.insert(list_.end(), h.begin(), h.end());
    // Each chunk numbers its samples from 0 again, and the last one is shorter when frames is not
    // a multiple of 800.
    for (uint32_t at = 0; at < frames; at += 800) {
      Bytes d = Data(std::min<uint32_t>(800, frames - at));
      list_.insert(list_.end(), d.begin(), d.end());
    }
    Bytes e = Chunk("SCEl", {});
    list_.insert(list_.end(), e.begin(), e.end());
    // 64-bit words keep the block aligned to 8 bytes; the extra 8 words cover the remainder the
    // division drops.
    block_.assign((STRM_memsize(2, 1, 1) + 65536) / 8 + 8, 0);
    StrmSink* sink = STRM_create(2, 1, 1, block_.data(), block_.size() * 8);
    // An ASSERT macro returns void and would not compile in a function that returns a value, hence
    // EXPECT.
    EXPECT_NE(STRM_openchunks(sink, list_.data(), static_cast<uint32_t>(list_.size()), 0), 0u);
    return sink;
  }
  int32_t Position(int item) {
    int32_t info[4];
    EXPECT_EQ(SND_getStreamInfo(item, info), 0);
    return info[1];
  }

  os::FakeClock clock_;
  os::Clock* previous_ = nullptr;
  Bytes list_;
  std::vector<uint64_t> block_;
  uint8_t memory_[2048] = {};
};

TEST_F(SndStreamTest, CallsFailWhileTheLibraryIsOffOrTheMemoryIsShort) {
  EXPECT_FALSE(SND_isInitialized());
  int32_t info[4];
  EXPECT_EQ(SND_getStreamInfo(0x100, info), -10);
  EXPECT_EQ(info[0], 3);
  EXPECT_EQ(SND_getOutputLatency(), 0);
  StrmSink* sink = Reader(800);
  // The memory is big enough here, so -10 comes from the library being off; once it is on, one
  // byte too few gives -9.
  EXPECT_EQ(SND_createStreamEx(sink, nullptr, 1, 30, memory_, 1504), -10);
  ASSERT_TRUE(SND_standinInit(SND_DEVICE_SILENT, 8000));
  EXPECT_EQ(SND_getStreamExMemorySize(1, 30), 1504);
  EXPECT_EQ(SND_createStreamEx(sink, nullptr, 1, 30, memory_, 1503), -9);
  const int stream = SND_createStreamEx(sink, nullptr, 1, 30, memory_, 1504);
  ASSERT_GE(stream, 0);
  // The low bits still name the live stream, but the altered high bits must make the handle
  // invalid.
  EXPECT_EQ(SND_setStreamHold(0x7700 | stream, 0), -8);
  EXPECT_EQ(SND_destroyStream(stream), 0);
  EXPECT_EQ(SND_destroyStream(stream), -8);
  SND_lock();
  SND_lock();
  EXPECT_EQ(SND_lockDepth(), 2);
  SND_unlock();
  SND_unlock();
  EXPECT_EQ(SND_lockDepth(), 0);
  STRM_destroy(sink);
}

TEST_F(SndStreamTest, AHeldItemStandsStillAndARunningOneFollowsTheClockAtItsRate) {
  ASSERT_TRUE(SND_standinInit(SND_DEVICE_WAVCAPTURE, 8000, 5));
  StrmSink* sink = Reader(8000);
  SoundPlayRequest request;
  SND_initPlayRequest(&request);
  EXPECT_EQ(request.volume, 127);
  EXPECT_EQ(request.pitch, 4096);
  const int stream = SND_createStreamEx(sink, &request, 1, 30, memory_, sizeof memory_);
  ASSERT_GE(stream, 0);
  const int item = SND_playStreamHandle(stream, -1, sink);
  ASSERT_GT(item, 0);
  // A new item starts held, so these 300 ms pass without moving it until the hold is cleared.
  clock_.Advance(300);
  EXPECT_EQ(Position(item), 0);  // held
  EXPECT_EQ(SND_setStreamHold(item, 0), 0);
  clock_.Advance(250);
  EXPECT_EQ(Position(item), 250);
  // 4096 is normal speed, so 2048 adds 100 ms of item time in 200 ms of clock: 250 becomes 350.
  EXPECT_EQ(SND_setStreamPitch(stream, 2048), 0);
  clock_.Advance(200);
  EXPECT_EQ(Position(item), 350);  // half speed
  // 20000 is cut to 16384, four times normal speed, so 100 ms adds 400 and the position is 750.
  EXPECT_EQ(SND_setStreamPitch(stream, 20000), 0);  // held to 0x4000
  clock_.Advance(100);
  EXPECT_EQ(Position(item), 750);
  int32_t status[3];
  EXPECT_EQ(SND_getStreamStatus(stream, status), 0);
  EXPECT_EQ(status[0], 1);
  EXPECT_EQ(status[1], item);
  // The capture holds the samples played, in order, after the held time's
  // silence: sample i of the item is i (chunks of 800).
  size_t count = 0;
  const int16_t* pcm = SND_standinCapture(&count);
  // The clock has moved 300 + 250 + 200 + 100 = 850 ms, at 8 samples a millisecond.
  ASSERT_EQ(count, 850u * 8);
  EXPECT_EQ(pcm[300 * 8 - 1], 0);
  // Sample 0 is itself 0 and looks like silence, so the start is pinned by sample 1. All the
  // indices checked fall in the 250 ms played at normal speed, where captured and item samples
  // match one to one.
  EXPECT_EQ(pcm[300 * 8 + 1], 1);
  EXPECT_EQ(pcm[300 * 8 + 799], 799);
  EXPECT_EQ(pcm[300 * 8 + 800], 0);  // the next chunk starts again at 0
  // At four times speed the 250 ms left need under 63 ms, so the item ends well inside this step.
  clock_.Advance(1000);
  int32_t info[4];
  SND_getStreamInfo(item, info);
  EXPECT_EQ(info[1], 1000);  // the item ended with its 8000 frames
  EXPECT_EQ(info[2], 0);
  SND_destroyStream(stream);
  SND_getStreamInfo(item, info);
  EXPECT_EQ(info[0], 3);
  STRM_destroy(sink);
}

}  // namespace
