#include "presentation/standin_replayplay.h"

#include <cmath>

#include "anim/figure.h"
#include "match/core/aiframe.h"
#include "match/core/eventbus.h"
#include "match/core/matchstats.h"
#include "match/core/matchstate.h"
#include "match/core/servicelog.h"
#include "net/online.h"
#include "platform/settings.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_replaymarks.h"
#include "presentation/standin_replayring.h"
#include "shell/diag.h"
#include "shell/loop.h"
#include "shell/matchstep.h"

namespace {

constexpr int kReplayStartEvent = 139;
constexpr int kReplayEndEvent = 133;
constexpr int kUserSkipEvent = 15;
// The loop steps a second: the replay moves the tick rate's share of a
// tick at each.
constexpr float kStepsPerSecond = 60.0f;

int32_t g_replayGoalsSeen = -1;  // -1: take the score at the next update
int32_t g_goalTick = -1;   // the tick of a goal waiting for its replay
bool g_replayPlaying = false;
bool g_switched = false;  // the shell has switched to its replay play mode
// A replay ended before the shell took the switch it asked for: the switch
// still comes, and the match is handed back when it does.
bool g_handBackOwed = false;
// The camera's live aim goes back once the shell is out of its replay mode
// (it steps the camera in that mode): the first live tick then starts from
// the very aim it would have without the replay.
bool g_aimOwed = false;
// Steps until the marks are added. The renderer's view at a step is the
// one the previous frame built from the camera block that the frame before
// it left: the replay's camera, aimed at the switch, is the view two steps
// on, and the marks are laid out in it.
constexpr int kMarksDelaySteps = 2;
int g_marksOwed = 0;
int32_t g_marksFrom = 0;  // the replay's first tick
float g_replayTime = 0.0f;      // match ticks
float g_replayEnd = 0.0f;
float g_liveAim[2] = {0.0f, 0.0f};
Animation::Bank::PartCache g_replayCaches[Animation::Bank::kPartCaches];
bool g_cachesOpen = false;

int32_t ReplayGoalsScored() { return STATS_block.scores[0] + STATS_block.scores[1]; }

const ReplayRingFrame* FrameOfTick(int32_t tick) {
  const ReplayRingFrame* newest = REPLAY_ringFrame(0);
  if (!newest) return nullptr;
  const ReplayRingFrame* f = REPLAY_ringFrame(newest->tick - tick);
  return f && f->tick == tick ? f : nullptr;
}

void StartReplay() {
  const int held = REPLAY_ringFrames();
  int span = REPLAY_GOALREPLAYSECONDS * AI_getTickRate();
  if (span > held) span = held;
  if (span < 2) return;
  g_replayEnd = static_cast<float>(REPLAY_ringFrame(0)->tick);
  g_replayTime = static_cast<float>(REPLAY_ringFrame(span - 1)->tick);
  g_replayPlaying = true;
  g_switched = false;
  g_handBackOwed = false;
  g_aimOwed = false;
  STANDINCALLS_note("REPLAY_startPlayback");
  DIAG_trace("REPLAY_START tick=%d from=%d to=%d sub-step=%lld", static_cast<int>(AI_clock.matchTick),
             static_cast<int>(g_replayTime), static_cast<int>(g_replayEnd),
             static_cast<long long>(LOOPSTAT_total(LOOPSTAT_SIM)));
  const EventPresentationScope presentation;
  EVENT_post(kReplayStartEvent);
}

void FinishReplay() {
  const bool switched = g_switched;
  DIAG_trace("REPLAY_END tick=%d sub-step=%lld", static_cast<int>(AI_clock.matchTick),
             static_cast<long long>(LOOPSTAT_total(LOOPSTAT_SIM)));
  g_aimOwed = g_switched;
  g_marksOwed = 0;
  REPLAY_marksEnd();
  g_replayPlaying = false;
  g_switched = false;
  g_replayTime = g_replayEnd = 0.0f;
  const EventPresentationScope presentation;
  if (BE_isReplayMode())
    EVENT_post(kReplayEndEvent);
  else if (!switched)
    g_handBackOwed = true;
}

// A person's button during the replay (the play control posts 15 when it
// takes the interrupt): the replay ends there and hands back.
void OnUserSkip(int, const void*) {
  if (!g_replayPlaying) return;
  DIAG_trace("REPLAY_SKIP tick=%d", static_cast<int>(AI_clock.matchTick));
  FinishReplay();
}

void SettleAim() {
  if (g_aimOwed && !g_replayPlaying && !BE_isReplayMode()) {
    g_aimOwed = false;
    CAMERA_setAim(g_liveAim);
  }
}

}  // namespace

void REPLAY_watchGoals() {
  SettleAim();
  if (g_handBackOwed && !g_replayPlaying) {
    g_handBackOwed = false;
    const EventPresentationScope presentation;
    if (BE_isReplayMode()) EVENT_post(kReplayEndEvent);
  }
  if (g_replayPlaying) {
    // The shell switches at its next step; until then the match may still
    // take a tick into the ring (the frames are found by tick).
    if (!BE_isReplayMode()) {
      if (g_switched) {  // handed back by someone else
        FinishReplay();
        SettleAim();
      }
      return;
    }
    if (!g_switched) {
      // A tick the match took before the switch may have pushed the
      // oldest frame out.
      g_switched = true;
      g_marksOwed = kMarksDelaySteps + 1;
      const int held = REPLAY_ringFrames();
      const ReplayRingFrame* oldest = held > 0 ? REPLAY_ringFrame(held - 1) : nullptr;
      if (oldest && g_replayTime < static_cast<float>(oldest->tick)) g_replayTime = static_cast<float>(oldest->tick);
      g_marksFrom = static_cast<int32_t>(g_replayTime);
      // The camera follows the replayed ball from where it looked then,
      // and gets its live aim back at the end: the live ticks after the
      // replay see the camera (and the input its headings) as without it.
      CAMERA_getAim(g_liveAim);
      if (const ReplayRingFrame* first = FrameOfTick(static_cast<int32_t>(g_replayTime))) {
        const float aim[2] = {first->view.target[0], first->view.target[2]};
        CAMERA_setAim(aim);
      }
    }
    if (!FrameOfTick(static_cast<int32_t>(g_replayTime))) {
      FinishReplay();
      return;
    }
    if (g_marksOwed > 0 && --g_marksOwed == 0)
      REPLAY_marksBegin(g_marksFrom, static_cast<int32_t>(g_replayEnd));
    REPLAY_marksStep();
    g_replayTime += static_cast<float>(AI_getTickRate()) / kStepsPerSecond;
    if (g_replayTime >= g_replayEnd) FinishReplay();
    return;
  }
  const int32_t goals = ReplayGoalsScored();
  if (g_replayGoalsSeen < 0 || goals < g_replayGoalsSeen) {
    // A match (re)started or the score was reset: its goals are not news.
    g_replayGoalsSeen = goals;
    g_goalTick = -1;
    return;
  }
  const int32_t now = AI_clock.matchTick;
  if (goals > g_replayGoalsSeen) {
    g_replayGoalsSeen = goals;
    g_goalTick = now;
  }
  if (g_goalTick < 0 || now - g_goalTick < REPLAY_GOALDELAYTICKS) return;
  g_goalTick = -1;
  if (!BE_isLiveMatch() || ONLINE_isConnected()) return;
  // Ours, for checks: "REPLAY_AFTER_GOAL" 0 plays none.
  if (Settings_HasKey("REPLAY_AFTER_GOAL") && Settings_GetInt("REPLAY_AFTER_GOAL") == 0) return;
  StartReplay();
}

void REPLAY_resetGoalWatch() {
  if (g_replayPlaying) FinishReplay();
  g_replayGoalsSeen = -1;
  g_goalTick = -1;
}

bool REPLAY_standinPlaying() { return g_replayPlaying; }
float REPLAY_standinPlaybackTime() { return g_replayPlaying ? g_replayTime : 0.0f; }

bool REPLAY_playbackFrames(const ReplayRingFrame** a, const ReplayRingFrame** b, float* f) {
  if (!g_replayPlaying) return false;
  const float whole = std::floor(g_replayTime);
  const ReplayRingFrame* first = FrameOfTick(static_cast<int32_t>(whole));
  if (!first) return false;
  const ReplayRingFrame* second = whole < g_replayEnd ? FrameOfTick(static_cast<int32_t>(whole) + 1) : nullptr;
  *a = first;
  *b = second;
  *f = second ? g_replayTime - whole : 0.0f;
  return true;
}

bool REPLAY_playbackBall(float out[3]) {
  const ReplayRingFrame *a, *b;
  float f;
  if (!REPLAY_playbackFrames(&a, &b, &f)) return false;
  for (int k = 0; k < 3; ++k)
    out[k] = b ? a->ballPosition[k] + f * (b->ballPosition[k] - a->ballPosition[k]) : a->ballPosition[k];
  return true;
}

Animation::Bank::PartCache* REPLAY_playbackCaches() { return g_cachesOpen ? g_replayCaches : nullptr; }

void REPLAY_playbackOpen() {
  REPLAY_playbackClose();
  constexpr int32_t kMasks[Animation::Bank::kPartCaches] = {1, 2, 4, 8};
  for (int i = 0; i < Animation::Bank::kPartCaches; ++i) g_replayCaches[i].Init(kMasks[i]);
  g_cachesOpen = true;
  EVENT_subscribe(kUserSkipEvent, 0, OnUserSkip);
}

void REPLAY_playbackClose() {
  // The ring's frames go: a replay that plays has nothing left to show,
  // and no later step gives the camera its aim back.
  if (g_replayPlaying) FinishReplay();
  if (g_aimOwed) {
    g_aimOwed = false;
    CAMERA_setAim(g_liveAim);
  }
  if (g_cachesOpen)
    for (Animation::Bank::PartCache& c : g_replayCaches) c.Clear();
  g_cachesOpen = false;
}

void REPLAY_standinShowTick(float tick) {
  if (!(tick >= 0.0f)) {
    g_replayPlaying = false;
    g_replayTime = g_replayEnd = 0.0f;
    return;
  }
  g_replayPlaying = true;
  g_switched = true;
  g_replayTime = g_replayEnd = tick;
}
