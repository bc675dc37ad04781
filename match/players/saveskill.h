// The goalkeeper's save skill and the three random tests the shot-threat
// evaluation takes from here. The skill blends the difficulty rows, the
// teams' relative strength, the score, his reflexes (attribute 13) and
// attribute 3, and the shooter's accuracy (15); the tests add lucky
// reaches, unlucky misses and a save against a repeat of an earlier goal,
// two of them growing with the goals already scored, which keeps scorelines
// from running away. Draws come from the match generator, in the order
// written. No state of its own.
//
// The shooter and the close-shot mark are the shot record's
// (match/players/shot.h): the shot being launched names its shooter while
// the goalkeeper is alerted; set-play strikes name none.
#pragma once

struct MatchPlayer;

constexpr float GOALIE_REACH_THRESHOLD = 96.0f;

// 1..99 with a recorded shooter, else the unclamped base times his factors.
float GOALIE_getSaveSkill(const MatchPlayer* keeper);
// S: his planar distance to the ball; reach: the distance he must cover;
// t: the ticks there are; cost: the ticks he needs; bias: the caller's.
// True when a goalkeeper who has the time still fails.
bool GOALIE_rollMissInTime(float S, float reach, float skill, float t, float cost, float bias);
// True when a goalkeeper short of time still gets there.
bool GOALIE_rollLateReach(float S, float reach, float t, float cost);
// A save against a shot from the spot of an earlier goal (within 144
// across and 240 in depth): always when that goal is recent (less than the
// period's clock minutes ago, in clock seconds), else on an even draw.
bool GOALIE_rollRepeatGoalSave();
