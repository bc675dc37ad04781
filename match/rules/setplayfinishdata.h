// The delivery meeting's record in a task-47 player's scratch: bank
// indices and ticks only, no pointers (the state hash reads the scratch).
#pragma once

#include <cstdint>

// Where and when an approach ends: the blend carries the body to the point,
// arriving facing the heading at the end speed after ticks; lean: the blend
// cannot bring him there (the plan leans wholly on one of its channels).
struct ApproachPlan {
  float point[3];
  float heading;
  float endSpeed;
  int32_t ticks;
  int32_t lean;
};

// The body as the approach starts from it.
struct MeetingSnapshot {
  float position[3];
  float heading;
  float speed;
  int32_t tick;
};

struct MeetingRecord {
  int32_t chosenAnimation;  // finish or interception played after the approach, -1 none
  int32_t side;             // the ball lies to the right of his line
  int32_t kickTick, flightTicks, endTick, strikeTick;
  int32_t awaitingEnd;    // state 12: the approach starts when his animation ends
  int32_t approachEnded;  // the finish or interception has started
  float start[3];         // where the approach was prepared
  MeetingSnapshot snapshot;
  ApproachPlan plan;
};
