// The transitions' table, start, update and stop on the recording device,
// with the timer's ticks and frequency set by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "match/core/eventbus.h"
#include "match/core/hashstate.h"
#include "platform/asynchloader.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/ticks.h"
#include "presentation/standin_presentation.h"
#include "render/sgr/tests/recording_renderer.h"
#include "render/transition/transitions.h"
#include "shell/loop.h"
#include "shell/matchsetup.h"
#include "tools/tvbmake/tvbmake.h"

namespace {

std::vector<RMTransitionEvent>& Events() {
  static std::vector<RMTransitionEvent> events;
  return events;
}
void OnTransitionEvent(int, const void* payload) {
  RMTransitionEvent e;
  std::memcpy(&e, payload, sizeof e);
  Events().push_back(e);
}

std::string FileText(int frames) {
  return "frames " + std::to_string(frames) +
         "\nobject\n mesh rect -1 -1 1 1 -1\n  colour ff000000\n  alpha 0:0 " + std::to_string(frames) +
         ":1\n end\nend\n";
}

class TransitionsTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    // Loose files in a folder of the test's own.
    char tmpl[] = "/tmp/kivo_tvb_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(oldcwd_, sizeof oldcwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 64);
    ASSERT_NE(loader, nullptr);
    loader->InitFat(nullptr, 64);
    S()->Shutdown();
    S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    EVENT_clearAll();
    EVENT_subscribe(RMTRANSITION_EVENT, sizeof(RMTransitionEvent), OnTransitionEvent);
    Events().clear();
    PRESENTATION_standinReset();
    TICKS_setfrequency(60);
    TICKS_setcounts(1000, 1000);
    MatchSetup::Instance()->teams[0].leagueId = 11;
    MatchSetup::Instance()->teams[1].leagueId = 12;
    RMTransitions_load();
  }
  void TearDown() override {
    RMTransitions_leave();
    for (void* b : blocks_) MEM_free(b);
    AsynchLoader::DestroyInstance();
    EXPECT_EQ(chdir(oldcwd_), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    EVENT_clearAll();
    TICKS_setfrequency(0);
    S()->Shutdown();
    RecordingRendererTest::TearDown();
  }
  static SettingsStore* S() { return SettingsStore::Instance(); }

  // A file of `frames` frames compiled into the cell, in a game heap block
  // (the fix-up works in place, below 2 GiB).
  void Give(int type, int variant, int frames, bool packed = false) {
    std::vector<uint8_t> bytes;
    std::string error;
    tvbmake::Options options;
    options.lz = packed;
    ASSERT_TRUE(tvbmake::Compile(FileText(frames), ".", options, &bytes, &error)) << error;
    void* block = MEM_alloc("test transition", bytes.size(), 0);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, bytes.data(), bytes.size());
    blocks_.push_back(block);
    RMTransitions_setCellData(type, variant, block, static_cast<uint32_t>(bytes.size()));
  }
  // One update at the timer tick `tick` after the start: the frame drawn.
  static int UpdateAt(int32_t startTick, int32_t tick) {
    TICKS_setcounts(startTick + tick, startTick + tick);
    SGR_beginFrame(false);
    RMTransitions_update();
    SGR_endFrame();
    return RMTransitions_lastFrameDrawn();
  }

  static void WriteFile(const char* name, const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(tvbmake::Compile(text, ".", {}, &bytes, &error)) << error;
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

  std::vector<void*> blocks_;
  std::string dir_;
  char oldcwd_[4096] = {};
};

TEST_F(TransitionsTest, TheTableOfFilesAndSoundParameters) {
  const struct {
    int type, variant;
    const char* file;
    int sound;
  } cells[] = {
      {0, 0, nullptr, 6},           {1, 0, "Fade_From_Black.tvb", 6}, {1, 1, nullptr, 6},
      {2, 0, "Fade_To_Black.tvb", 6}, {3, 0, "Fade_To_Black.tvb", 6},   {4, 0, "CrossFade.tvb", 6},
      {5, 0, nullptr, 6},           {6, 0, "Fade_To_Black.tvb", 6},   {7, 0, "kivo_logo.tvb", 4},
      {7, 1, "kivo_logo.tvb", 5},   {8, 0, "GBW_KIVOlogo.tvb", 6},    {10, 0, "GBW_KIVOlogo.tvb", 6},
      {11, 0, "kivo_logo.tvb", 0},  {11, 1, nullptr, 6},              {12, 0, "Fade_To_Black.tvb", 6},
      {13, 0, "kivo_logo.tvb", 4},  {13, 1, "kivo_logo.tvb", 5},      {14, 0, "Fade_From_Black.tvb", 6},
      {15, 0, "kivo_logo.tvb", 4},  {16, 0, "kivo_logo.tvb", 5},      {16, 1, nullptr, 6},
  };
  for (const auto& c : cells) {
    const char* file = RMTransitions_cellFile(c.type, c.variant);
    if (c.file)
      EXPECT_STREQ(file, c.file) << c.type << "/" << c.variant;
    else
      EXPECT_EQ(file, nullptr) << c.type << "/" << c.variant;
    EXPECT_EQ(RMTransitions_soundParameter(c.type, c.variant), c.sound) << c.type << "/" << c.variant;
  }
}

// The league's logo when both teams play in that league, it is not 78 and
// its file exists; the game's logo otherwise.
TEST_F(TransitionsTest, TheLogoFile) {
  WriteFile("league_logo_011.tvb", FileText(5));
  const struct {
    int home, away;
    const char* file;
    int sound;
  } cases[] = {{11, 11, "league_logo_011.tvb", 1}, {11, 12, "kivo_logo.tvb", 0}, {21, 21, "kivo_logo.tvb", 0},
               {78, 78, "kivo_logo.tvb", 0}};
  for (const auto& c : cases) {
    MatchSetup::Instance()->teams[0].leagueId = c.home;
    MatchSetup::Instance()->teams[1].leagueId = c.away;
    RMTransitions_load();
    EXPECT_STREQ(RMTransitions_cellFile(11, 0), c.file) << c.home << " " << c.away;
    EXPECT_STREQ(RMTransitions_cellFile(7, 1), c.file) << c.home << " " << c.away;
    EXPECT_EQ(RMTransitions_soundParameter(11, 0), c.sound) << c.home << " " << c.away;
  }
}

// The files arrive through the loader into every cell that names them, and
// the leave gives them back.
TEST_F(TransitionsTest, FilesArriveThroughTheLoader) {
  WriteFile("Fade_To_Black.tvb", FileText(31));
  WriteFile("CrossFade.tvb", FileText(7));
  AsynchLoader* loader = AsynchLoader::Instance();
  ASSERT_TRUE(loader->InitRequests(64));
  RMTransitions_load();
  loader->Flush(nullptr, true);
  loader->FreeRequests();
  for (int t : {2, 3, 6, 12}) EXPECT_TRUE(RMTransitions_cellLoaded(t, 0)) << t;
  EXPECT_TRUE(RMTransitions_cellLoaded(4, 0));
  EXPECT_FALSE(RMTransitions_cellLoaded(1, 0));
  RMTransitions_play(3, 0.0f, 0);
  EXPECT_EQ(RMTransitions_getState(), 31);
  RMTransitions_play(12, 0.0f, 0);  // the same file, fixed up once already
  EXPECT_EQ(RMTransitions_getState(), 31);
  RMTransitions_leave();
  EXPECT_EQ(RMTransitions_getState(), -1);
  for (int t : {2, 4}) EXPECT_FALSE(RMTransitions_cellLoaded(t, 0)) << t;
}

TEST_F(TransitionsTest, StartPostsItsSoundAndDurationThenRunsTheFile) {
  EXPECT_EQ(RMTransitions_getState(), -1);
  Give(4, 0, 30);
  Give(7, 1, 12, true);
  Give(11, 0, 20);
  const struct {
    int type, variant;
    float duration;
    int sound, frames;
  } starts[] = {{4, 0, 2.9f, 6, 30}, {7, 1, 1.0f, 5, 12}, {11, 0, 0.5f, 0, 20}};
  for (const auto& s : starts) {
    Events().clear();
    RMTransitions_start(s.type, s.variant, s.duration, 0);
    ASSERT_EQ(Events().size(), 1u) << s.type;
    EXPECT_EQ(Events()[0].soundParameter, s.sound) << s.type;
    EXPECT_EQ(Events()[0].duration, static_cast<int32_t>(s.duration)) << s.type;
    EXPECT_EQ(RMTransitions_getState(), s.frames) << s.type;
  }
}

// A cell without a file stops what runs and posts nothing; with
// "DISABLE_TRANSITIONS" a start does nothing at all.
TEST_F(TransitionsTest, AnEmptyCellStopsAndDisabledDoesNothing) {
  Give(1, 0, 10);
  RMTransitions_play(1, 0.0f, 0);
  ASSERT_EQ(RMTransitions_getState(), 10);
  Events().clear();
  S()->SetInt("DISABLE_TRANSITIONS", 1);
  RMTransitions_play(0, 0.0f, 0);
  EXPECT_EQ(RMTransitions_getState(), 10);
  EXPECT_TRUE(Events().empty());
  S()->SetInt("DISABLE_TRANSITIONS", 0);
  RMTransitions_start(1, 1, 0.0f, 0);
  EXPECT_EQ(RMTransitions_getState(), -1);
  EXPECT_TRUE(Events().empty());
  RMTransitions_play(1, 0.0f, 0);
  RMTransitions_play(5, 0.0f, 0);
  EXPECT_EQ(RMTransitions_getState(), -1);
  EXPECT_EQ(Events().size(), 1u);
}

// The frame is k x ticks with k = 60 / the timer's frequency; the
// transition has reached its end once a drawn frame is within the integer
// part of k + 0.9999 of the count, and without hold it stops on the update
// after the one that asked for a frame at or past the count.
TEST_F(TransitionsTest, FramesFollowTheTimerAndTheTransitionEndsByItself) {
  const struct {
    int hz;
    std::vector<std::pair<int32_t, int>> updates;  // tick after the start, frame drawn (-1: stopped)
  } cases[] = {
      {60, {{0, 0}, {5, 5}, {9, 9}, {10, 10}, {11, -1}}},
      {100, {{0, 0}, {10, 6}, {16, 9}, {17, 10}, {18, -1}}},
      {30, {{0, 0}, {2, 4}, {4, 8}, {5, 10}, {6, -1}}},
  };
  Give(2, 0, 10);
  for (const auto& c : cases) {
    TICKS_setfrequency(c.hz);
    TICKS_setcounts(5000, 5000);
    RMTransitions_play(2, 0.0f, 0);
    for (const auto& [tick, frame] : c.updates) {
      EXPECT_EQ(UpdateAt(5000, tick), frame) << c.hz << " Hz, tick " << tick;
      EXPECT_EQ(RMTransitions_getState(), frame < 0 ? -1 : 10) << c.hz << " Hz, tick " << tick;
    }
  }
}

// On the loop's virtual clock the frames follow that clock, one a loop
// frame (from a start on a whole tick), however the platform's timer runs
// or whether one runs at all.
TEST_F(TransitionsTest, OnTheVirtualClockOneFrameALoopFrame) {
  Give(1, 0, 31);
  const struct {
    int32_t hz;
  } timers[] = {{0}, {100}, {60}};
  GameClock::SetVirtual(true);
  for (const auto& t : timers) {
    TICKS_setfrequency(t.hz);
    while (GameClock::ReadSource() % 100000 != 0) GameClock::StepVirtual();
    RMTransitions_play(1, 0.5f, 0);
    int stepped = 0;
    for (int loopFrame : {0, 15, 30}) {
      for (; stepped < loopFrame; ++stepped) GameClock::StepVirtual();
      // The platform's ticks run on (or stand still): no matter.
      EXPECT_EQ(UpdateAt(1000, 7 * loopFrame), loopFrame) << t.hz << " Hz, loop frame " << loopFrame;
    }
  }
  GameClock::SetVirtual(false);
}

// Held, the transition keeps its last frame; a one-frame file draws frame
// 0 on every update.
TEST_F(TransitionsTest, AHeldTransitionKeepsItsLastFrame) {
  Give(2, 0, 10);
  Give(3, 0, 1);
  RMTransitions_play(2, 0.0f, 1);
  EXPECT_EQ(UpdateAt(1000, 12), 12);  // past the end: nothing drawn, the end is reached
  EXPECT_EQ(UpdateAt(1000, 13), 9);
  EXPECT_EQ(UpdateAt(1000, 400), 9);
  EXPECT_EQ(RMTransitions_getState(), 10);
  RMTransitions_play(3, 0.0f, 1);
  for (int32_t t : {0, 1, 2, 50}) {
    EXPECT_EQ(UpdateAt(1000, t), 0) << t;
    EXPECT_EQ(RMTransitions_meshesDrawn(), 1) << t;
  }
}

// A file whose tree the reader refuses is not started and posts nothing.
TEST_F(TransitionsTest, AFileWithoutItsCameraIsNotStarted) {
  std::vector<uint8_t> bytes(64, 0);
  void* block = MEM_alloc("test transition", bytes.size(), 0);
  std::memcpy(block, bytes.data(), bytes.size());
  blocks_.push_back(block);
  RMTransitions_setCellData(1, 0, block, 64);
  RMTransitions_play(1, 0.0f, 0);
  EXPECT_EQ(RMTransitions_getState(), -1);
  EXPECT_TRUE(Events().empty());
}

// Event 145 has no listener among the match's modules, and a transition
// leaves the match hash as it was.
TEST_F(TransitionsTest, TransitionsLeaveTheMatchAlone) {
  EVENT_clearAll();
  EVENT_registerMatchHandlers();
  EXPECT_EQ(EVENT_entry(RMTRANSITION_EVENT).handlers, 0);
  Give(8, 0, 10);
  const uint64_t before = AI_hashState();
  RMTransitions_play(8, 1.0f, 0);
  for (int32_t t = 0; t < 14; ++t) UpdateAt(1000, t);
  EXPECT_EQ(AI_hashState(), before);
}

}  // namespace
