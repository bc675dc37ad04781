/*
 * Draws the sketch marks for a goal replay: a circle, a run and the ball's path. It collects the
 * recorded frames of the replayed span, takes the shot's place from the latest goal record, and
 * picks as scorer the figure that came nearest to that place. The marks are added once at the
 * beginning, then stepped one frame at a time and cleared at the end.
 */
#include "presentation/standin_replaymarks.h"

#include "match/core/matchstats.h"
#include "presentation/standin_replayring.h"
#include "render/sketch/sketchpad.h"

namespace {

constexpr uint8_t kGoalSide = 0x01, kGoalOwn = 0x02;
constexpr int kSideFigures = 11;  // entities 0-10 home, 11-21 away

// The replay's frames, oldest first (filled at the marks' start).
const ReplayRingFrame* g_frames[REPLAY_RINGTICKS];

// Squared distance on the ground plane; height is left out, and the square root is not needed to
// compare.
float Distance2(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dz = a[2] - b[2];
  return dx * dx + dz * dz;
}

}  // namespace

int REPLAY_nearestEntity(const ReplayRingFrame* const* frames, int count, const float at[3], int first, int last,
                         int* frame) {
  int best = -1;
  float bestDistance = 0.0f;
  if (first < 0) first = 0;
  if (last >= REPLAY_ENTITIES) last = REPLAY_ENTITIES - 1;
  for (int i = 0; i < count; ++i) {
    const ReplayRingFrame* f = frames[i];
    if (!f) continue;
    for (int e = first; e <= last; ++e) {
      if (!f->present[e]) continue;
      const float d = Distance2(f->entities[e], at);
      // The strict comparison keeps the earliest frame, and within it the lowest entity, on a tie.
      // If no figure is present in the range, the result is -1 and the caller's frame index stays
      // unwritten.
      if (best < 0 || d < bestDistance) {
        best = e;
        bestDistance = d;
        if (frame) *frame = i;
      }
    }
  }
  return best;
}

void REPLAY_marksBegin(int32_t fromTick, int32_t toTick) {
  SketchPad* pad = SketchPad::Instance();
  if (!pad) return;
  pad->Clear();
  int count = 0;
  // Age 0 is the newest frame, so counting down fills the list oldest first, which makes entry 0
  // the replay's start.
  for (int age = REPLAY_ringFrames() - 1; age >= 0 && count < REPLAY_RINGTICKS; --age) {
    const ReplayRingFrame* f = REPLAY_ringFrame(age);
    if (f && f->tick >= fromTick && f->tick <= toTick) g_frames[count++] = f;
  }
  if (count == 0) return;
  const ReplayRingFrame* start = g_frames[0];

  // Where the goal came from: the goal record's shot, or where the ball
  // ended without one.
  float shot[3];
  int first = 0, last = 2 * kSideFigures - 1;
  const MatchStatisticsBlock& stats = STATS_block;
  if (stats.goalCount > 0 && stats.goalCount <= STATS_GOALS) {
    const GoalRecord& g = stats.goalList[stats.goalCount - 1];
    for (int k = 0; k < 3; ++k) shot[k] = g.position[k];
    // The side bit narrows the search to one team: 0 gives entities 0-10, 1 gives 11-21. An own
    // goal keeps all 22 as candidates.
    if (!(g.flags & kGoalOwn)) {
      first = (g.flags & kGoalSide) * kSideFigures;
      last = first + kSideFigures - 1;
    }
  } else {
    for (int k = 0; k < 3; ++k) shot[k] = g_frames[count - 1]->ballPosition[k];
  }

  int shotFrame = 0;
  const int scorer = REPLAY_nearestEntity(g_frames, count, shot, first, last, &shotFrame);
  if (scorer >= 0) {
    // A figure absent from the first frame has no usable position there, so its run starts and
    // ends at the shot's frame.
    const float* from = start->present[scorer] ? start->entities[scorer] : g_frames[shotFrame]->entities[scorer];
    const float* to = g_frames[shotFrame]->entities[scorer];
    pad->AddShape({1, REPLAY_MARKCIRCLEFRAMES, 0, from[0], from[2], 0.0f, 0.0f});
    pad->AddShape({0, REPLAY_MARKRUNFRAMES, 0, from[0], from[2], to[0], to[2]});
  } else {
    pad->AddShape({1, REPLAY_MARKCIRCLEFRAMES, 0, start->ballPosition[0], start->ballPosition[2], 0.0f, 0.0f});
  }
  pad->AddShape({3, REPLAY_MARKPASSFRAMES, 0, start->ballPosition[0], start->ballPosition[2], shot[0], shot[2]});
}

void REPLAY_marksStep() {
  if (SketchPad* pad = SketchPad::Instance()) pad->Update(1);
}

void REPLAY_marksEnd() {
  if (SketchPad* pad = SketchPad::Instance()) pad->Clear();
}
