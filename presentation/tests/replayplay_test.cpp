// The replay after a goal: two seconds of ticks after the goal the play
// control is asked for its replay mode, the ring's last five seconds play
// once at the match's pace with the playback state taken from the frames
// (a person's button ends it early), and the live match, paused meanwhile,
// is handed back with its camera as it was. The figures posed from the frames' records are checked against
// their live poses over whole matches by matchrun --records.
#include <gtest/gtest.h>

#include <cmath>

#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "presentation/standin_camera.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replaymarks.h"
#include "presentation/standin_replayplay.h"
#include "presentation/standin_replayring.h"
#include "presentation/standin_transitioncues.h"
#include "presentation/standin_replaystate.h"
#include "render/sgr/state.h"
#include "render/sketch/sketchpad.h"
#include "shell/matchstep.h"

namespace {

class ReplayAfterGoalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedClock_ = AI_clock;
    savedStats_ = STATS_block;
    savedBall_ = BALL_state;
    AI_clock.matchTick = 0;
    STATS_block.scores[0] = STATS_block.scores[1] = 0;
    EVENT_clearAll();
    BE_resetPlayControl();
    CAMERA_viewStandinReset();
    CAMERA_createSystem();
    BE_resetReplayPlayback(0);  // the shell's replay handlers and the ring
    DIRECTOR_init();
  }
  void TearDown() override {
    BE_shutdownReplayPlayback();
    CAMERA_destroySystem();
    CAMERA_viewStandinReset();
    EVENT_clearAll();
    BE_resetPlayControl();
    PRESENTATION_standinReset();
    AI_clock = savedClock_;
    STATS_block = savedStats_;
    BALL_state = savedBall_;
  }
  // One loop step as the shell runs it: the flow commands (a switch takes
  // the whole step), the director, then in live play one match tick, the
  // ball at x = the tick, recorded; the camera steps either way.
  static void Step() {
    if (BE_applyFlowCommands()) return;
    DIRECTOR_update();
    if (BE_isLiveMatch()) {
      ++AI_clock.matchTick;
      BALL_state.position[0] = static_cast<float>(AI_clock.matchTick);
      BALL_state.position[1] = 0.0f;
      BALL_state.position[2] = 0.0f;
      CAMERA_update(1.0f / 50.0f);
      REPLAY_update();
    } else {
      CAMERA_update(1.0f / 60.0f);
    }
  }
  static void Goal() { ++STATS_block.scores[0]; }
  MatchClockState savedClock_;
  MatchStatisticsBlock savedStats_;
  BallState savedBall_;
};

TEST_F(ReplayAfterGoalTest, ItPlaysTheLastFiveSecondsOnceAndHandsTheMatchBack) {
  for (int i = 0; i < 400; ++i) Step();
  Goal();
  const int32_t goalTick = AI_clock.matchTick;
  // Goals the watch saw before do not replay; this one does, two seconds on.
  // Its logo sweep waits for the cut to the replay: at the goal it covered
  // the ball in the net.
  int32_t sweepTick = -1;
  while (!REPLAY_isPlaying()) {
    ASSERT_LT(AI_clock.matchTick, goalTick + 200);
    Step();
    if (REPLAY_isPlaying()) break;
    EXPECT_EQ(DIRECTOR_goalSweepsCued(&sweepTick), 0) << AI_clock.matchTick;
    EXPECT_FLOAT_EQ(CAMERA_getView()->fov, 0.45f);
  }
  // The director saw the goal and starts its replay before the step's tick.
  EXPECT_EQ(AI_clock.matchTick, goalTick + REPLAY_GOALDELAYTICKS + 1);
  EXPECT_EQ(DIRECTOR_goalSweepsCued(&sweepTick), 1);
  EXPECT_EQ(sweepTick, goalTick + REPLAY_GOALDELAYTICKS);
  const int32_t last = goalTick + REPLAY_GOALDELAYTICKS;
  const int rate = AI_getTickRate();
  EXPECT_TRUE(BE_isLiveMatch());  // the shell switches at its next step
  Step();
  float liveAim[2];
  CAMERA_getAim(liveAim);
  Step();
  ASSERT_TRUE(BE_isReplayMode());
  EXPECT_TRUE(BE_isMatchPaused());
  const int32_t paused = AI_clock.matchTick;

  // Five seconds of ticks at the match's pace (its tick rate in 60 steps),
  // from the oldest frame the ring still holds.
  int steps = 0;
  float previous = REPLAY_getPlaybackTime();
  EXPECT_NEAR(previous, static_cast<float>(last + 2 - 5 * rate), 1.0f);
  while (REPLAY_isPlaying()) {
    const ReplayState* state = REPLAY_getState();
    const float t = REPLAY_getPlaybackTime();
    ASSERT_GE(t, previous);
    ASSERT_LE(t, static_cast<float>(last));
    // The frame of tick n holds the ball at x = n: between frames it is lerped.
    EXPECT_NEAR(state->ballPosition[0], t, 1e-3f) << steps;
    if (steps > 0) EXPECT_FLOAT_EQ(CAMERA_getView()->fov, 0.2f) << "the replay frames the ball closer";
    EXPECT_EQ(AI_clock.matchTick, paused);  // nothing of the match moves
    previous = t;
    Step();
    ASSERT_LT(++steps, 400);
  }
  EXPECT_NEAR(steps, 5 * 60 - 60 / rate, 2);
  EXPECT_EQ(REPLAY_getPlaybackTime(), 0.0f);
  // The live state again, the match resumed at the next step, and the
  // camera aimed as it was before the first live tick.
  EXPECT_EQ(REPLAY_getState()->ballPosition[0], static_cast<float>(paused));
  EXPECT_TRUE(BE_applyFlowCommands());
  EXPECT_TRUE(BE_isLiveMatch());
  EXPECT_FALSE(BE_isMatchPaused());
  DIRECTOR_update();
  float aim[2];
  CAMERA_getAim(aim);
  EXPECT_EQ(aim[0], liveAim[0]);
  EXPECT_EQ(aim[1], liveAim[1]);
  for (int i = 0; i < 600; ++i) {
    Step();
    ASSERT_FALSE(REPLAY_isPlaying()) << "one replay a goal";
  }
  EXPECT_FLOAT_EQ(CAMERA_getView()->fov, 0.45f);
  EXPECT_EQ(DIRECTOR_goalSweepsCued(nullptr), 1) << "one sweep a goal";
}

TEST_F(ReplayAfterGoalTest, NoReplayOutsideLivePlayOrForAScoreThatWasReset) {
  struct Case {
    const char* what;
    int32_t mode;     // the play mode when the replay would start
    bool reset;       // the score goes back to 0 (a new match) before the delay ends
    bool playsAfter;  // a replay plays
  };
  for (const Case& c : {Case{"live", PLAYMODE_LIVE, false, true},
                        Case{"highlights", PLAYMODE_HIGHLIGHTS, false, false},
                        Case{"new match", PLAYMODE_LIVE, true, false}}) {
    SCOPED_TRACE(c.what);
    DIRECTOR_reset();
    BE_setPlayMode(PLAYMODE_LIVE);
    STATS_block.scores[0] = STATS_block.scores[1] = 0;
    for (int i = 0; i < 300; ++i) Step();
    Goal();
    for (int i = 0; i < 50; ++i) Step();
    if (c.reset) STATS_block.scores[0] = 0;
    BE_setPlayMode(c.mode);
    // Ticks go on by hand outside live play.
    bool played = false;
    for (int i = 0; i < 100; ++i) {
      ++AI_clock.matchTick;
      DIRECTOR_update();
      played = played || REPLAY_isPlaying();
    }
    EXPECT_EQ(played, c.playsAfter);
    BE_setPlayMode(PLAYMODE_LIVE);
    // A replay ended before the shell took its switch (a restart) still
    // hands the match back once the switch comes.
    DIRECTOR_reset();
    EXPECT_FALSE(REPLAY_isPlaying());
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_TRUE(BE_isLiveMatch());
    EXPECT_FALSE(BE_isMatchPaused());
    EXPECT_FALSE(REPLAY_isPlaying());
  }
}

TEST_F(ReplayAfterGoalTest, APersonsButtonEndsTheReplayAndHandsBack) {
  for (int i = 0; i < 300; ++i) Step();
  Goal();
  while (!REPLAY_isPlaying()) Step();
  for (int i = 0; i < 40; ++i) Step();
  ASSERT_TRUE(BE_isReplayMode());
  const int32_t paused = AI_clock.matchTick;
  EVENT_post(15);
  EXPECT_FALSE(REPLAY_isPlaying());
  Step();
  EXPECT_TRUE(BE_isLiveMatch());
  EXPECT_FALSE(BE_isMatchPaused());
  Step();
  EXPECT_EQ(AI_clock.matchTick, paused + 1);
}

TEST_F(ReplayAfterGoalTest, TheRingClosingEndsAReplayAndHandsBack) {
  for (int i = 0; i < 300; ++i) Step();
  Goal();
  while (!REPLAY_isPlaying()) Step();
  Step();
  Step();
  ASSERT_TRUE(BE_isReplayMode());
  for (int i = 0; i < 30; ++i) Step();
  REPLAY_shutdown();
  EXPECT_FALSE(REPLAY_isPlaying());
  const ReplayRingFrame* a;
  const ReplayRingFrame* b;
  float f;
  EXPECT_FALSE(REPLAY_playbackFrames(&a, &b, &f));
  BE_applyFlowCommands();
  EXPECT_TRUE(BE_isLiveMatch());
}

TEST_F(ReplayAfterGoalTest, MarksAreAddedAtTheReplaysFirstFrameAdvancedEachStepAndClearedAtItsEnd) {
  // A camera 100 above the marks' plane, 1000 behind the goal line's
  // x = 400: pitch point (x, 50, 0) shows at screen x (x - 400) / 1000.
  const SGRState savedSgr = SGR_state();
  SGRState& sgr = SGR_state();
  sgr.view.SetIdentity();
  sgr.view.m[3][0] = -400.0f;
  sgr.view.m[3][1] = -150.0f;
  sgr.view.m[3][2] = -1000.0f;
  sgr.projection = VORN::Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}}};
  SketchPad::Create();
  SketchPad* pad = SketchPad::Instance();

  for (int i = 0; i < 300; ++i) Step();
  Goal();
  STATS_block.goalCount = 1;
  STATS_block.goalList[0] = GoalRecord{};
  STATS_block.goalList[0].position[0] = 390.0f;  // the shot
  while (!REPLAY_isPlaying()) Step();
  Step();  // the shell takes the switch
  Step();  // the replay's first frame
  ASSERT_TRUE(BE_isReplayMode());
  const float start = REPLAY_getState()->ballPosition[0];
  // The marks wait until the view is the replay's camera's.
  Step();
  EXPECT_EQ(pad->PensInUse(), 0);
  Step();
  // No figure stands in this match: the circle goes round the ball where
  // the replay starts, and the dashed line runs from there to the shot.
  ASSERT_EQ(pad->PensInUse(), 2);
  EXPECT_EQ(pad->Pen(0).curve->kind, SketchCurveKind::kLoop);
  EXPECT_NEAR(pad->Pen(0).curve->loop.x, (start - 400.0f) / 1000.0f, 1e-3f);
  EXPECT_EQ(pad->Pen(1).curve->kind, SketchCurveKind::kLine);
  EXPECT_NEAR(pad->Pen(1).curve->line.end.x, -0.01f, 1e-5f);
  for (int i = 1; i < 50; ++i) Step();
  EXPECT_NEAR(pad->Pen(0).elapsed, 50.0f / 60.0f, 1e-4f);  // one frame a step
  EXPECT_TRUE(pad->Pen(0).Finished());
  EXPECT_EQ(pad->PensInUse(), 3);  // the finished line's head
  while (REPLAY_isPlaying()) Step();
  EXPECT_EQ(pad->PensInUse(), 0);
  EXPECT_EQ(pad->Batch().Entries(), 0);

  SketchPad::Destroy();
  SGR_state() = savedSgr;
}

TEST(ReplayMarks, TheScorerIsTheFigureNearestTheShot) {
  static ReplayRingFrame frames[3];
  const ReplayRingFrame* list[3] = {&frames[0], &frames[1], &frames[2]};
  for (ReplayRingFrame& f : frames) f = ReplayRingFrame{};
  auto place = [](ReplayRingFrame& f, int e, float x, float z) {
    f.present[e] = 1;
    f.entities[e][0] = x;
    f.entities[e][2] = z;
  };
  place(frames[0], 3, 0, 0);
  place(frames[1], 3, 95, 10);
  place(frames[2], 3, 200, 0);
  place(frames[1], 14, 101, 0);  // the other side's man, nearer
  place(frames[2], 20, 100, 2);
  const float shot[3] = {100, 0, 0};
  const struct {
    int first, last, entity, frame;
  } rows[] = {
      {0, 10, 3, 1},    // home side: his nearest frame
      {11, 21, 14, 1},  // away side
      {0, 21, 14, 1},   // an own goal: anyone
      {4, 10, -1, -1},  // nobody of these stands
  };
  for (const auto& r : rows) {
    int frame = -1;
    EXPECT_EQ(REPLAY_nearestEntity(list, 3, shot, r.first, r.last, &frame), r.entity) << r.first;
    EXPECT_EQ(frame, r.frame) << r.first;
  }
}

}  // namespace
