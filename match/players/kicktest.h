// Player task 30, the kick tuning test: a tuning aid, not match play. A
// player put into the task runs one of three measurements, the first whose
// key is nonzero:
// - "ANIM_TEST": walks the sequence bank from "CROSS_M_HD_1" to its end,
//   one play-through a sequence with the body at the origin holding the
//   ball, and appends one line per sequence to "animtest_results.txt" in
//   the working folder: "%s, %f, %f\n" (C locale), the name and the x and z
//   offset of the sequence's ball-contact point (its last code-27 event)
//   from the body where the sequence ended. A sequence without contact
//   events repeats the point measured before it. Step 0 empties the file;
//   a file that cannot be opened gives one alert line a run and the test
//   goes on.
// - "MOVE_TEST": plays "G_STAND" once, then keeps the ball free and runs
//   the body at its top speed (at most 6).
// - "BALL_TRAJECTORY_SCALING": once, kicks the ball from the origin with
//   (0, 15, 30) a tick, simulates 180 ticks and runs the height scan.
// The task's step is the stage; the sequence index is the task's first
// parameter; the contact point lives in the task scratch.
#pragma once

#include "anim/seqfwd.h"

struct MatchPlayer;

constexpr const char* KICKTEST_RESULTS = "animtest_results.txt";
constexpr const char* KICKTEST_FIRST = "CROSS_M_HD_1";

extern const char* const KICKTEST_KEYS[];
extern const int KICKTEST_KEY_COUNT;

void PLAYER_runKickTestTask(MatchPlayer* player);
// The end callback of a measured sequence (context: the player).
void PLAYER_onAnimTestSequenceEnd(void* player);

// The n-th (from 0) event of code 27 at or after the time through out;
// false (out untouched) without.
bool SEQUENCE_findBallContactEvent(const Animation::Bank::Sequence* sequence, const Animation::SequenceEvent** out,
                                   float from, int n);
// The bank's sequence at the index when it exists and is a plain node.
const Animation::Bank::Sequence* SEQUENCE_getPlayableByIndex(int index);
