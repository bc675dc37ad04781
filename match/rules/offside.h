// Offside, judged in two moments. When a pass leaves a player (event 52)
// RULES_markOffsidePositions marks every player of the passing team who
// stands beyond the opponents' line (margin above -16) and does not own the
// ball, a close call (|margin| < 32) flagged as such, and sets the team's
// offside-pending flag (MatchTeam::advantageFlag, which the ball and AI
// ticks test before calling RULES_checkAdvantage). When a marked team's
// player takes or is about to take the ball (event 53) RULES_callOffside
// judges him: offside when his own mark is no close call and he has not
// come more than 80 back onside since. Defenders appeal either way; an
// offside is awarded as a free kick at his position at the pass (state 5).
//
// Settings are read at each use. Draws are the match generator's. Main
// thread only; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int OFFSIDE_MARKS = 10;

struct OffsideMark {
  uint8_t closeCall;
  float position[3];  // where he stood at the pass
  MatchPlayer* player;  // null: the mark is free
};
extern OffsideMark RULES_offsideMarks[OFFSIDE_MARKS];
// The z of the opposing line player at the last marking pass.
extern float RULES_offsideLineZ;

// All marks and both teams' offside-pending flags cleared.
void RULES_clearOffsideMarks();
// True when the player holds a mark.
bool RULES_isOffsideMarked(const MatchPlayer* player);
// Event 52 with the passer.
void RULES_markOffsidePositions(MatchPlayer* passer);
// Event 53 with the player who took the ball.
void RULES_callOffside(MatchPlayer* player);
// One or two of the team's players near its line raise an arm at the
// player; at most as many as there are candidates.
void RULES_triggerOffsideAppeals(int team, MatchPlayer* player);
// The free kick against the player at his position at the pass (clamped
// inside the pitch); the record saved; referee state 5.
void RULES_awardOffside(MatchPlayer* player, const float* position);
// Referee state 5: the offside stoppage.
void RULES_offsideStoppageHandler();
// The delayed arm actions of an appeal are the stoppage module's
// (RULES_appealArmUp, match/rules/stoppage.h).

// Offsides marked, called and given, and appeals raised, for the tools.
struct OffsideCounts {
  int32_t marked, called, given, appeals;
};
extern OffsideCounts RULES_offsideCounts;
