// The render-call seam and the replay screen's hand-over, as presentation
// code meets them.
#include <gtest/gtest.h>

#include <string>

#include "frontend/standin_replayscreen.h"
#include "match/core/matchstate.h"
#include "presentation/ports/render.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_transitioncues.h"
#include "presentation/testing/rendercalls.h"
#include "shell/standin_log.h"

namespace {

TEST(RenderSeamTest, TheDirectorsTransitionsAreRecordedNotDrawn) {
  {
    // The recorder lives in its own scope because it replaces the render calls for just as long as
    // it exists; the closing brace ends it, and the check after the scope relies on that.
    RenderCallRecorder recorder;
    EXPECT_NE(&port::Render(), &port::RealRenderCalls());
    // The match state and the director's cue memory are both cleared first, so the period start
    // set below counts as a new one whatever ran before.
    AI_state = MatchState{};
    DIRECTOR_resetTransitionCues();
    AI_state.gameState = GAMESTATE_PERIODSTART;
    DIRECTOR_cueTransitions();  // the first period start fades in
    DIRECTOR_cueTransitions();  // nothing new: no second call
    ASSERT_EQ(recorder.Calls().size(), 1u);
    EXPECT_EQ(recorder.Calls()[0], "playTransition 1 0.5 0");

    // A null text is recorded as (null), which keeps it apart from an empty one.
    port::Render().setCaption(120, 10, 20, "A", nullptr, "C", "T");
    // The index into the table of shot parameters becomes part of the recorded name, so entry 2
    // reads setCameraShotParam2.
    port::Render().setCameraShotParam[2](100.0f);
    ASSERT_EQ(recorder.Calls().size(), 3u);
    EXPECT_EQ(recorder.Calls()[1], "setCaption 120 10 20 A|(null)|C|T");
    EXPECT_EQ(recorder.Calls()[2], "setCameraShotParam2 100");
  }
  EXPECT_EQ(&port::Render(), &port::RealRenderCalls()) << "the real calls come back with the recorder gone";
  AI_state = MatchState{};
  DIRECTOR_resetTransitionCues();
}

TEST(ReplayScreenTest, SavedHighlightsAreHandedToTheReplayManager) {
  PRESENTATION_standinReset();
  STANDIN_reset();
  EXPECT_FALSE(GUI_replayScreenPlaySaved(nullptr));
  EXPECT_EQ(PRESENTATION_standin().bufferLoads, 0) << "nothing handed over without a record";
  alignas(16) unsigned char record[64] = {};
  // The stand-in replay manager keeps no saved highlights: it refuses.
  EXPECT_FALSE(GUI_replayScreenPlaySaved(reinterpret_cast<const ReplayBufferRecord*>(record)));
  // The hand-over is counted even though it was refused: the count follows the attempt, not the
  // result.
  EXPECT_EQ(PRESENTATION_standin().bufferLoads, 1);

  ReplayScreenStatus s = GUI_replayScreenStatus();
  EXPECT_FALSE(s.playing);
  EXPECT_EQ(s.frameCount, 0);
  PRESENTATION_standin().replayFrames = 240;
  REPLAY_startPlayback(-1);
  s = GUI_replayScreenStatus();
  EXPECT_TRUE(s.playing);
  EXPECT_EQ(s.frameCount, 240);
  REPLAY_stopPlayback(-1);
  // The call with a null record is logged too, hence two.
  EXPECT_EQ(STANDIN_log().Count("GUI_replayScreenPlaySaved"), 2);
  EXPECT_EQ(STANDIN_log().Count("GUI_replayScreenStatus"), 2);
  PRESENTATION_standinReset();
}

}  // namespace
