// The player's other sources: a separate audio stream beside a video-only
// clip, and clips read from files, streamed (source kind 0) or loaded whole
// in the background first (source kind 1).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/standin_sndstream.h"
#include "os/clock.h"
#include "platform/asyncfile.h"
#include "platform/exit.h"
#include "platform/filedevice.h"
#include "vorn/av/streamplayer.h"
#include "vorn/av/tests/clip_fixture.h"
#include "vorn/gfx/memory.h"

namespace {

// Frames shown over `ms` of the timer in steps of a sixtieth of a second,
// each with the time it was shown; false once the clip has ended.
bool PlayFor(os::FakeClock* clock, AV::StreamPlayer* p, uint32_t ms, uint32_t start, std::vector<uint32_t>* keys,
             int* shown) {
  // Steps of 17, 17 and 16 ms add up to 50 ms, so whole milliseconds keep to sixty steps a second
  // without drift.
  for (uint32_t t = 0, step = 0; t < ms; ++step) {
    const uint32_t d = step % 3 == 2 ? 16 : 17;
    clock->Advance(d);
    t += d;
    // True here means that a frame is due or that none is left; the null from Seek is what tells
    // the end.
    if (!p->IsAtEnd()) continue;
    MAD_FRAME* f = p->Seek(p->Position());
    if (!f) return false;
    ++*shown;
    // FramesDecoded already counts the frame just fetched, hence the minus one: counts 16, 31 and
    // 46 are the key frames 15, 30 and 45.
    if ((p->FramesDecoded() - 1) % 15 == 0 && keys) keys->push_back(clock->NowMs() - start);
    p->Decoder()->codec->ReleaseFrame(f);
  }
  return true;
}

// Gives the start of each loud burst in the captured sound in milliseconds: sample 11025 becomes
// 500. The 22050 must match the rate passed to SND_standinInit.
std::vector<uint32_t> Clicks() {
  size_t count = 0;
  const int16_t* pcm = SND_standinCapture(&count);
  std::vector<uint32_t> clicks;
  // Starts above the gap of 100 so that a click on the very first sample counts.
  size_t quiet = 1000;
  for (size_t i = 0; i < count; ++i) {
    if (std::abs(pcm[i]) > 20000 && quiet >= 100) clicks.push_back(static_cast<uint32_t>(i * 1000 / 22050));
    // Each loud sample restarts the count, so the swings of one click count once, until 100
    // quieter samples (about 4.5 ms) have passed.
    quiet = std::abs(pcm[i]) > 20000 ? 0 : quiet + 1;
  }
  return clicks;
}

TEST(StreamPlayerSources, ASeparateAudioStreamPlaysBesideTheVideo) {
  os::FakeClock clock;
  os::Clock* previous = os::SetClock(&clock);
  ASSERT_TRUE(SND_standinInit(SND_DEVICE_WAVCAPTURE, 22050, 10));
  const uint32_t start = clock.NowMs();
  avtest::ClipOptions o;
  o.frames = 60;
  o.audio = false;
  const std::vector<uint8_t> video = avtest::MakeClip(o);
  // Built from the clip's own frame count, rate and key interval, so that the clicks can be
  // matched to the key frames.
  const madenc::Audio sound = madenc::SynthAudio(22050, 1, o.frames, madenc::PeriodOfRate(30.0), o.key);
  const std::vector<uint8_t> audio = madenc::Mux({}, madenc::PeriodOfRate(30.0), &sound);
  ASSERT_TRUE(avtest::ChunksTagged(audio, "MADk").empty());
  // The blocks only point into the vectors, and the player is given a block's address in place of
  // a file name.
  AV::MemoryBlock v{video.data(), static_cast<uint32_t>(video.size())};
  AV::MemoryBlock a{audio.data(), static_cast<uint32_t>(audio.size())};
  {
    AV::StreamPlayer p(reinterpret_cast<const char*>(&v), 0, 1u << 20, reinterpret_cast<const char*>(&a), 0,
                       1u << 18, AV::SOURCE_MEMORY, false);
    ASSERT_TRUE(p.IsOpen());
    EXPECT_NE(p.AudioSink(), p.VideoSink());
    MAD_FRAME* first = p.Update(1, 33);
    ASSERT_NE(first, nullptr);
    p.Decoder()->codec->ReleaseFrame(first);
    EXPECT_TRUE(p.AudioRunning());
    // Update delivered frame 0 before PlayFor starts, so its time and count are entered by hand.
    std::vector<uint32_t> keys = {0};
    int shown = 1;
    EXPECT_FALSE(PlayFor(&clock, &p, 3000, start, &keys, &shown));
    EXPECT_EQ(shown, 60);
    const std::vector<uint32_t> clicks = Clicks();
    ASSERT_EQ(clicks.size(), 4u);
    ASSERT_EQ(keys.size(), 4u);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_NEAR(keys[i], clicks[i], 33) << i;
  }
  SND_standinShutdown();
  os::SetClock(previous);
}

class StreamPlayerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char folder[] = "/tmp/kivo_av_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    // The file system's blocks come from the game heap.
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    ASSERT_TRUE(FILESYS_init(0, 0, 0));
    ASYNCFILE_init(8, 0);
    avtest::ClipOptions o;
    o.frames = 45;
    const std::vector<uint8_t> clip = avtest::MakeClip(o);
    path_ = folder_ + "/clip.mad";
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(clip.data(), 1, clip.size(), f), clip.size());
    // Closing flushes the buffered bytes, which must be in the file before a player opens it.
    std::fclose(f);
  }
  void TearDown() override {
    ASYNCFILE_shutdown();
    FILESYS_shutdown();
    removeexithandler(FILESYS_shutdown);
    std::filesystem::remove_all(folder_);
  }
  std::string folder_, path_;
};

TEST_F(StreamPlayerFiles, AClipStreamsFromItsFileOrLoadsWholeFirstAndPlaysToItsEnd) {
  for (int kind : {AV::SOURCE_FILE, AV::SOURCE_LOADED}) {
    SCOPED_TRACE(kind);
    os::FakeClock clock;
    os::Clock* previous = os::SetClock(&clock);
    {
      AV::StreamPlayer p(path_.c_str(), 1u << 20, kind, true);
      ASSERT_TRUE(p.IsOpen());
      MAD_FRAME* first = p.Update(1, 33);
      ASSERT_NE(first, nullptr);
      p.Decoder()->codec->ReleaseFrame(first);
      int shown = 1;
      // No key times are gathered, so the start of 0 goes unused; 45 frames at 30 a second end
      // after 1.5 s, well within the 3000 ms.
      EXPECT_FALSE(PlayFor(&clock, &p, 3000, 0, nullptr, &shown));
      EXPECT_EQ(shown, 45);
    }
    os::SetClock(previous);
  }
  // A file that is not there: nothing to stream, or nothing loaded.
  for (int kind : {AV::SOURCE_FILE, AV::SOURCE_LOADED}) {
    AV::StreamPlayer p((folder_ + "/missing.mad").c_str(), 1u << 20, kind, true);
    EXPECT_EQ(p.Update(1, 33), nullptr) << kind;
  }
}

}  // namespace
