// The lay-off (task 42): a second ball player of a library play's taker
// record rolls the ball a short way to the point the taker strikes it from.
// He stands back from the restart spot so that his contact meets the ball
// there, waits for the taker's go, and starts his animation so that its
// ball-path event (type 28) brings the ball to that point exactly at the
// taker's strike. An animation without a ball-path event never kicks; the
// task plays it out all the same.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/rules/setplaytask.h"

struct MatchPlayer;

constexpr int TASK_SETPLAY_LAYOFF = 42;
constexpr int LAYOFF_KICK_KIND = 2;

struct LayOffScratch {
  SetPlayTaskHead head;
  int32_t animation;  // bank index of the role animation, -1 none
  float heading;      // turns
  float start[3];
  int32_t startDelay;
  uint8_t hasPath;  // the animation has a ball-path event
  uint8_t mirrored;
  uint8_t pad[2];
};
static_assert(sizeof(LayOffScratch) <= 756);

LayOffScratch* SETPLAY_layOffScratch(MatchPlayer* player);

// The sequence's first ball-path event (type 28): the touch frame, the
// arrival frame, its turn offset and distance; false without one.
struct BallPathEvent {
  int32_t touchFrame, arrivalFrame;
  float turn, distance;
};
bool SEQUENCE_findBallPathEvent(const Animation::Bank::Sequence* sequence, BallPathEvent* out);
// Where the ball path ends: from the start, the distance along the heading
// plus the turn offset (minus it mirrored).
void SETPLAY_ballPathPoint(const float* start, float heading, bool mirrored, const BallPathEvent& path,
                           float* out);

void SETPLAY_startLayOffTask(MatchPlayer* player);
void SETPLAY_layOffTask(MatchPlayer* player);
// Starts the lay-off for a taker strike that many ticks from now.
void SETPLAY_releaseLayOff(int strikeIn);
// The first waiting lay-off player's ball-path point; false: none.
bool SETPLAY_getReceiverContact(float* out);

// Since match start: lay-offs started and balls laid off.
struct LayOffCounts {
  int32_t started, kicked;
};
LayOffCounts& SETPLAY_layOffCounts();
void SETPLAY_resetLayOff();
