// The goalkeeper's collections: crosses, through balls and loose balls in
// his area that he comes off his line to claim.
//
// The decision walks the ball's predicted path through the penalty area and,
// for every tick he can still reach in time, tries the collection table in
// order (catches and dives on the ground, punches and catches of high balls,
// and a no-hands take for back-passes); the first row that fits the ball's
// height and the geometry, and that he reaches in time, is committed. He
// then runs to the row's start point (task 15) and starts its animation so
// that its contact frame meets the ball at the planned tick; the contact
// itself is the save module's (match/players/goaliesave.h).
//
// Keys (read at use): "KEEPER_INTERCEPTION_AMNESTY_FRAMES" (ticks),
// "CHARGE_STRIP_BOX_WIDTH", "CHARGE_STRIP_BOX_LENGTH" (feet: the box in
// front of his goal where he may use his hands).
// Main thread, inside the AI tick; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

// Row flags.
constexpr uint32_t COLLECT_HANDS = 0x1;      // taken with the hands
constexpr uint32_t COLLECT_CONTESTED = 0x4;  // only when an opponent could reach it too
constexpr uint32_t COLLECT_ALONE = 0x8;      // only when none could
constexpr uint32_t COLLECT_HIGH_OUT = 0x10;  // high ball met away from the line, facing the centre spot
constexpr uint32_t COLLECT_HIGH_GOAL = 0x20;  // high ball met only near the line with a goal predicted
constexpr uint32_t COLLECT_AERIAL = 0x30;
constexpr uint32_t COLLECT_ALONG = 0x40;  // facing along the ball's travel

struct CollectionRow {
  const char* animation;
  float contactHeading;  // turns from his facing
  float contactDistance;
  float landingHeading;
  float landingDistance;
  float contactHeight;
  uint32_t flags;
  int32_t frames;  // from the animation's start to its contact
  int32_t outcome;
};

constexpr int COLLECT_ROWS = 69;
extern const CollectionRow COLLECT_TABLE[COLLECT_ROWS];

// The decision (from the positioning task with skipTouchTest 1, the charge
// with 0); on a commit the plan is written into his GoalkeeperState
// (collectPlanned, the start point, the animation, the contact point and
// tick, the contact kind: 5 for high hand rows, 0 other hand rows, 4 the
// no-hands take). Rows whose animation the bank lacks are skipped.
void GOALIE_decideCollection(MatchPlayer* keeper, int32_t skipTouchTest);
// Task 15: runs to the start point, faster when late and slower when early,
// gives up when the ball was played again, taken, or beats him, and starts
// the animation when its frames to contact equal the ticks left.
void GOALIE_taskCollectRun(MatchPlayer* keeper);
// Shifts his body by (dx, dz) spread over the ticks.
void GOALIE_slideBody(MatchPlayer* keeper, float dx, float dz, int32_t ticks);
