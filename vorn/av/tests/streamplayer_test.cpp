// The stream player on clips in memory and a fake timer: the clock and its
// rates, audio sync against a fake audio position, catching up after a
// stall, malformed streams, allocation after the start, and the sound of
// the key frames heard when they are shown.
#include "vorn/av/streamplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/standin_sndstream.h"
#include "os/clock.h"
#include "platform/alloccount.h"
#include "vorn/av/tests/clip_fixture.h"

namespace {

using avtest::ClipOptions;
using avtest::MakeClip;

TEST(AvClock, AdvancesByTheTimerScaledByTheRate) {
  struct Case {
    int32_t rate;
    uint32_t last, now;
    int64_t grows;
  } cases[] = {
      {4096, 1000, 1100, 100},          // normal speed
      {2048, 1000, 1100, 50},           // half speed
      {0, 1000, 1100, 0},               // paused
      {16384, 1000, 1100, 400},         // the fastest
      {3, 1000, 2000, 0},               // (1000 x 3) >> 12
      {4096, 0xFFFFFFF0u, 0x10, 32},    // the timer wraps
      {2048, 0xFFFFFF00u, 0x100, 256},  // wraps at a rate other than normal
      {4096, 0, 0xFFFFFFFFu, 0xFFFFFFFFll},
  };
  for (const Case& c : cases) {
    AV::Clock clock;
    clock.rate = c.rate;
    clock.last = c.last;
    clock.time = 7;
    clock.Advance(c.now);
    EXPECT_EQ(clock.time, 7 + c.grows) << c.rate << " " << c.last;
    EXPECT_EQ(clock.last, c.now);
  }
}

class StreamPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = os::SetClock(&clock_); }
  void TearDown() override {
    SND_standinShutdown();
    os::SetClock(previous_);
  }

  // A player on the clip in memory (the block must outlive it).
  AV::StreamPlayer* Open(const std::vector<uint8_t>& clip, bool silent = false) {
    block_ = AV::MemoryBlock{clip.data(), static_cast<uint32_t>(clip.size())};
    auto* p = new AV::StreamPlayer(reinterpret_cast<const char*>(&block_), 0, 1u << 20, nullptr, 0, 0,
                                   AV::SOURCE_MEMORY, silent);
    EXPECT_TRUE(p->IsOpen());
    return p;
  }

  // Frames shown by the usual loop over `ms` milliseconds in steps of a
  // sixtieth of a second: (time since the start, frame index from 0).
  struct Shown {
    uint32_t at;
    int frame;
  };
  bool Play(AV::StreamPlayer* p, uint32_t ms, std::vector<Shown>* shown) {
    for (uint32_t t = 0; t < ms;) {
      const uint32_t step = step_++ % 3 == 2 ? 16 : 17;
      clock_.Advance(step);
      t += step;
      if (!p->IsAtEnd()) continue;
      MAD_FRAME* f = p->Seek(p->Position());
      if (!f) return false;
      shown->push_back({clock_.NowMs() - start_, p->FramesDecoded() - 1});
      p->Decoder()->codec->ReleaseFrame(f);
    }
    return true;
  }

  os::FakeClock clock_;
  os::Clock* previous_ = nullptr;
  AV::MemoryBlock block_;
  uint32_t start_ = 0;
  uint32_t step_ = 0;
};

TEST_F(StreamPlayerTest, RatesChangeTheClockAfterAdvancingWithTheOldRate) {
  const std::vector<uint8_t> clip = MakeClip({});
  AV::StreamPlayer* p = Open(clip, true);
  MAD_FRAME* first = p->Update(1, 0);
  ASSERT_NE(first, nullptr);
  p->Decoder()->codec->ReleaseFrame(first);
  EXPECT_EQ(p->GetClock().rate, 4096);
  clock_.Advance(100);
  p->SetRate(2048);  // the first 100 ms still at normal speed
  EXPECT_EQ(p->GetClock().time, 100);
  clock_.Advance(100);
  EXPECT_EQ(p->ReadClock(), 150);
  p->SetRate(20000);
  EXPECT_EQ(p->GetClock().rate, 16384);
  clock_.Advance(10);
  EXPECT_EQ(p->ReadClock(), 190);
  p->Pause();
  clock_.Advance(1000);
  EXPECT_EQ(p->ReadClock(), 190);
  p->Resume();
  clock_.Advance(10);
  EXPECT_EQ(p->ReadClock(), 200);
  delete p;
}

TEST_F(StreamPlayerTest, WithoutTheSoundLibraryThePlayerIsSilentAndFollowsTheTimer) {
  const std::vector<uint8_t> clip = MakeClip({});
  AV::StreamPlayer* p = Open(clip, false);
  EXPECT_TRUE(p->IsSilent());
  MAD_FRAME* first = p->Update(1, 0);
  ASSERT_NE(first, nullptr);
  p->Decoder()->codec->ReleaseFrame(first);
  EXPECT_FALSE(p->AudioRunning());
  start_ = clock_.NowMs();
  std::vector<Shown> shown;
  ASSERT_TRUE(Play(p, 500, &shown));
  EXPECT_EQ(p->ReadClock(), 500);
  EXPECT_EQ(p->Correction(), 0);
  // Frame k (from 0) comes when the position reaches k + 1.
  ASSERT_FALSE(shown.empty());
  for (const Shown& s : shown) EXPECT_GE(s.at * 30, static_cast<uint32_t>(s.frame + 1) * 1000) << s.frame;
  delete p;
}

TEST_F(StreamPlayerTest, AudioAheadPushesTheFilterPastTheLimitAndTheClockJumpsAnEighth) {
  ASSERT_TRUE(SND_standinInit(SND_DEVICE_SILENT));
  const std::vector<uint8_t> clip = MakeClip({});
  AV::StreamPlayer* p = Open(clip);
  MAD_FRAME* first = p->Update(1, 0);
  ASSERT_NE(first, nullptr);
  p->Decoder()->codec->ReleaseFrame(first);
  ASSERT_TRUE(p->AudioRunning());
  int64_t elapsed = 0;
  for (int step = 0; step < 100; ++step) {
    clock_.Advance(10);
    elapsed += 10;
    const int32_t audio = static_cast<int32_t>(elapsed + 40);  // 40 ms ahead
    SND_standinFakePosition(audio);
    const int32_t before = p->Filter();
    const int64_t video = elapsed - p->Correction();
    const int64_t expected = audio + before - before / 8 - video;
    const int64_t read = p->ReadClock();
    if (p->Correction() == 0) {
      ASSERT_LE(std::llabs(expected), 264) << step;
      EXPECT_EQ(p->Filter(), expected);
      EXPECT_EQ(read, elapsed);
      continue;
    }
    // The filter passed 264: the clock moved forward by an eighth of it.
    EXPECT_GT(expected, 264);
    EXPECT_EQ(p->Correction(), -(expected / 8));
    EXPECT_EQ(read, elapsed + expected / 8);
    EXPECT_EQ(p->Filter(), 0);
    EXPECT_GT(step, 3);  // it takes a while
    delete p;
    return;
  }
  FAIL() << "the filter never passed its limit";
}

TEST_F(StreamPlayerTest, AudioOnePercentFastStaysWithinFiftyMillisecondsForTenSeconds) {
  ASSERT_TRUE(SND_standinInit(SND_DEVICE_SILENT));
  const std::vector<uint8_t> clip = MakeClip({});
  AV::StreamPlayer* p = Open(clip);
  MAD_FRAME* first = p->Update(1, 0);
  ASSERT_NE(first, nullptr);
  p->Decoder()->codec->ReleaseFrame(first);
  int64_t elapsed = 0, worst = 0;
  while (elapsed < 10000) {
    const uint32_t step = step_++ % 3 == 2 ? 16 : 17;
    clock_.Advance(step);
    elapsed += step;
    const int32_t audio = static_cast<int32_t>(elapsed * 101 / 100);
    SND_standinFakePosition(audio);
    const int64_t video = p->ReadClock();
    worst = std::max<int64_t>(worst, std::llabs(video - audio));
  }
  EXPECT_LE(worst, 50);
  EXPECT_LT(p->Correction(), -60);  // the video was pulled along
  delete p;
}

TEST_F(StreamPlayerTest, AStallResumesAtTheClocksFrameOrTheNextKeyFrameThenOneFramePerDueFrame) {
  ClipOptions o;
  o.frames = 90;
  o.audio = false;
  const std::vector<uint8_t> clip = MakeClip(o);
  AV::StreamPlayer* p = Open(clip, true);
  MAD_FRAME* first = p->Update(1, 0);
  ASSERT_NE(first, nullptr);
  p->Decoder()->codec->ReleaseFrame(first);
  start_ = clock_.NowMs();
  std::vector<Shown> shown;
  ASSERT_TRUE(Play(p, 300, &shown));
  ASSERT_FALSE(shown.empty());
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i].frame, shown[i - 1].frame + 1);
  const int before = shown.back().frame;
  clock_.Advance(300);  // the loop was held up
  ASSERT_TRUE(p->IsAtEnd());
  const int due = static_cast<int>(p->Position()) - 1;  // the clock's frame, from 0
  MAD_FRAME* f = p->Seek(p->Position());
  ASSERT_NE(f, nullptr);
  p->Decoder()->codec->ReleaseFrame(f);
  const int resumed = p->FramesDecoded() - 1;
  EXPECT_GT(due, before + 3);
  // The codec skips to the first key frame after the last frame shown, or
  // takes the clock's frame when that comes first.
  const int nextKey = (before / 15 + 1) * 15;
  EXPECT_EQ(resumed, std::min(due, nextKey)) << "due " << due << ", the frame before " << before;
  // Then one decode per due frame: frames only move forward (droppable ones
  // are skipped while behind), and once caught up every frame is shown, each
  // when it is due.
  shown.clear();
  ASSERT_TRUE(Play(p, 1000, &shown));
  ASSERT_GT(shown.size(), 20u);
  EXPECT_GT(shown.front().frame, resumed);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i].frame, shown[i - 1].frame);
  for (size_t i = shown.size() - 15; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].frame, shown[i - 1].frame + 1);
    EXPECT_EQ(static_cast<int>(shown[i].at * 30 / 1000), shown[i].frame + 1) << i;
  }
  delete p;
}

TEST_F(StreamPlayerTest, NothingIsAllocatedPerFrameAfterUpdate) {
  ASSERT_TRUE(SND_standinInit(SND_DEVICE_WAVCAPTURE, 22050, 10));
  const std::vector<uint8_t> clip = MakeClip({});
  AV::StreamPlayer* p = Open(clip);
  MAD_FRAME* first = p->Update(1, 33);
  ASSERT_NE(first, nullptr);
  p->Decoder()->codec->ReleaseFrame(first);
  std::vector<Shown> shown;
  shown.reserve(100);
  const AllocCounts before = ALLOC_counts();
  ASSERT_TRUE(Play(p, 700, &shown));
  p->Pause();
  p->Resume();
  const AllocCounts after = ALLOC_counts();
  EXPECT_EQ(after, before);
  EXPECT_GT(shown.size(), 15u);
  size_t samples = 0;
  SND_standinCapture(&samples);
  EXPECT_GT(samples, 22050u * 6 / 10);
  delete p;
}

// The clip's clicks, heard through the capture device, come within a frame
// of the key frames shown, with the timer stepped a sixtieth of a second at
// a time.
TEST_F(StreamPlayerTest, KeyFrameClicksAreHeardWithinOneFrameOfTheKeyFramesShown) {
  ASSERT_TRUE(SND_standinInit(SND_DEVICE_WAVCAPTURE, 22050, 10));
  start_ = clock_.NowMs();
  ClipOptions o;
  o.frames = 90;
  const std::vector<uint8_t> clip = MakeClip(o);
  AV::StreamPlayer* p = Open(clip);
  MAD_FRAME* first = p->Update(1, 33);  // the renderer's start offset
  ASSERT_NE(first, nullptr);
  p->Decoder()->codec->ReleaseFrame(first);
  std::vector<Shown> shown = {{0, 0}};
  EXPECT_FALSE(Play(p, 4000, &shown));  // the clip ends
  std::vector<uint32_t> keys;
  for (const Shown& s : shown) {
    if (s.frame % 15 == 0) keys.push_back(s.at);
  }
  ASSERT_EQ(keys.size(), 6u);
  size_t count = 0;
  const int16_t* pcm = SND_standinCapture(&count);
  std::vector<uint32_t> clicks;
  size_t quiet = 1000;
  for (size_t i = 0; i < count; ++i) {
    if (std::abs(pcm[i]) > 20000 && quiet >= 100) clicks.push_back(static_cast<uint32_t>(i * 1000 / 22050));
    quiet = std::abs(pcm[i]) > 20000 ? 0 : quiet + 1;
  }
  ASSERT_EQ(clicks.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_LE(std::abs(static_cast<int>(keys[i]) - static_cast<int>(clicks[i])), 33)
        << "key frame " << i * 15 << " shown at " << keys[i] << " ms, click at " << clicks[i] << " ms";
  }
  EXPECT_EQ(p->Correction(), 0);  // audio and video ran together
  delete p;
}

// Malformed clips end cleanly: a null frame, nothing read outside the clip
// (the sanitizer build runs this), the audio refusing its bad chunks.
TEST_F(StreamPlayerTest, MalformedClipsEndCleanly) {
  ClipOptions o;
  o.frames = 20;
  const std::vector<uint8_t> good = MakeClip(o);
  const std::vector<size_t> all = avtest::ChunksTagged(good, nullptr);
  const std::vector<size_t> video = avtest::ChunksTagged(good, "MADm");
  const std::vector<size_t> data = avtest::ChunksTagged(good, "SCDl");
  ASSERT_GT(video.size(), 2u);
  ASSERT_GT(data.size(), 3u);
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& clip, const std::vector<size_t>& video, const std::vector<size_t>& data);
    bool audioRefused;
  } cases[] = {
      {"a video chunk longer than the clip",
       [](std::vector<uint8_t>& c, const std::vector<size_t>& v, const std::vector<size_t>&) {
         avtest::Put32(c.data() + v[1] + 4, 0xFFFFF0);
       },
       false},
      {"a video chunk shorter than its header",
       [](std::vector<uint8_t>& c, const std::vector<size_t>& v, const std::vector<size_t>&) {
         avtest::Put32(c.data() + v[1] + 4, 16);
       },
       false},
      {"a size word with its top byte set",
       [](std::vector<uint8_t>& c, const std::vector<size_t>& v, const std::vector<size_t>&) {
         c[v[2] + 7] = 0x40;
       },
       false},
      {"an unknown tag",
       [](std::vector<uint8_t>& c, const std::vector<size_t>& v, const std::vector<size_t>&) {
         std::memcpy(c.data() + v[1], "XYZW", 4);
       },
       false},
      {"a clip cut in the middle of a chunk",
       [](std::vector<uint8_t>& c, const std::vector<size_t>& v, const std::vector<size_t>&) {
         c.resize(v[2] + 30);
       },
       false},
      {"a sample count beyond the chunk",
       [](std::vector<uint8_t>& c, const std::vector<size_t>&, const std::vector<size_t>& d) {
         avtest::Put32(c.data() + d[2] + 8, 0x7FFFFFFF);
       },
       true},
      {"a channel offset beyond the chunk",
       [](std::vector<uint8_t>& c, const std::vector<size_t>&, const std::vector<size_t>& d) {
         avtest::Put32(c.data() + d[2] + 12, 0xFFFFFFF0u);
       },
       true},
      {"a bit stream running past its chunk",
       [](std::vector<uint8_t>& c, const std::vector<size_t>& v, const std::vector<size_t>&) {
         const uint32_t size = avtest::Le32(c.data() + v[1] + 4);
         std::memset(c.data() + v[1] + 24, 0xFF, size - 24);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SND_standinInit(SND_DEVICE_WAVCAPTURE, 22050, 10));
    std::vector<uint8_t> clip = good;
    c.spoil(clip, video, data);
    AV::StreamPlayer* p = Open(clip);
    MAD_FRAME* first = p->Update(1, 33);
    ASSERT_NE(first, nullptr);
    p->Decoder()->codec->ReleaseFrame(first);
    std::vector<Shown> shown;
    EXPECT_FALSE(Play(p, 3000, &shown)) << "the clip did not end";
    EXPECT_LT(shown.size(), 20u);
    if (c.audioRefused) {
      EXPECT_GE(SND_standinBadChunks(), 1);
    }
    delete p;
  }
}

TEST_F(StreamPlayerTest, AnUnreadableStreamGivesNoFrameAndAPlayerWithoutBuffersIsNotOpen) {
  AV::StreamPlayer missing("/nonexistent/clip.mad", 1u << 20, AV::SOURCE_LOADED, true);
  EXPECT_FALSE(missing.IsOpen());  // nothing loads without the file system
  EXPECT_EQ(missing.Update(1, 0), nullptr);
  const std::vector<uint8_t> clip = MakeClip({});
  block_ = AV::MemoryBlock{clip.data(), static_cast<uint32_t>(clip.size())};
  AV::StreamPlayer tiny(reinterpret_cast<const char*>(&block_), 64, AV::SOURCE_MEMORY, true);
  EXPECT_FALSE(tiny.IsOpen());
  EXPECT_EQ(tiny.Update(1, 0), nullptr);
  EXPECT_TRUE(tiny.IsAtEnd());
  EXPECT_EQ(tiny.Seek(3.0f), nullptr);
  std::vector<uint8_t> noVideo(64, 0);
  std::memcpy(noVideo.data(), "SCEl", 4);
  avtest::Put32(noVideo.data() + 4, 8);
  AV::StreamPlayer* p = Open(noVideo, true);
  EXPECT_EQ(p->Update(1, 0), nullptr);
  delete p;
}

}  // namespace
