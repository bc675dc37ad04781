// The analysis marks over the replay after a goal: a circle round the
// scorer where the replay starts, his run from there to where he shot,
// and a dashed line for the ball's way from the replay's start to the shot
// (the render's sketch pad, render/sketch/sketchpad.h, draws them).
//
// Stand-in until match presentation is built: the replay after a goal
// (presentation/standin_replayplay.h) adds the marks once the replay shows
// its first frame, advances the pad once a loop step while it plays, and
// clears the pad when it ends. Everything comes from the goal (the last
// goal record) and the replay ring's frames, so a drawn and a headless
// run of a match make the same marks; the marks only read the match, and
// without a pad (tools, tests) nothing happens. Nothing allocates.
#pragma once

#include <cstdint>

struct ReplayRingFrame;

// Drawing times of the marks, in 60 Hz frames.
constexpr uint32_t REPLAY_MARKCIRCLEFRAMES = 30;
constexpr uint32_t REPLAY_MARKRUNFRAMES = 60;
constexpr uint32_t REPLAY_MARKPASSFRAMES = 45;

// The entity from first to last (inclusive) that some frame shows nearest
// to the point `at` (x, z on the pitch), with the index of that frame in
// *frame; -1 when no frame shows any of them.
int REPLAY_nearestEntity(const ReplayRingFrame* const* frames, int count, const float at[3], int first, int last,
                         int* frame);

// The replay's first frame is on the screen: clears the pad and adds the
// marks of the replay from tick `fromTick` to tick `toTick`.
void REPLAY_marksBegin(int32_t fromTick, int32_t toTick);
// Once a loop step while the replay plays: the pad's pens one frame on.
void REPLAY_marksStep();
// The replay has ended: the pad is cleared.
void REPLAY_marksEnd();
