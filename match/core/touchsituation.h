// What a player about to touch the ball knows of his situation: where he
// stands toward the goal he attacks, the class of the shot last judged
// (match/core/shotthreat.h), which his reading clears, and whether an
// opponent will be at the ball first. Read by the first touch and the
// reception. No state of its own; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

// Touch situation flags.
constexpr int32_t TOUCHF_NEAR_GOAL = 2;      // position class 1
constexpr int32_t TOUCHF_FAR_OR_WIDE = 8;    // position class 2
constexpr int32_t TOUCHF_OPEN = 32;          // position class 3
constexpr int32_t TOUCHF_SHOT_ON = 128;      // shot class 1
constexpr int32_t TOUCHF_SHOT_EVENT = 256;   // shot class 2
constexpr int32_t TOUCHF_SHOT_WIDE = 512;    // shot class 3

// To the centre of the goal he attacks, with b the distance, x across and z
// from the goal line: 2 far (b > 2000) or wide (b > 800 and x > 3z); 1 near
// and central (b < 1000 and x < z); 3 open toward the goal (openness above
// 0.5); else 0.
int CPU_classifyPositionToGoal(const MatchPlayer* player);
// Adds the position class's and the pending shot class's flags to *flags,
// then clears the shot class.
void CPU_getTouchSituationFlags(int32_t* flags, const MatchPlayer* player);
// True when the ball moves no faster than limit (horizontally), or when the
// reserved next touch is an opponent's and his touch point lies nearer the
// ball than the player.
bool CPU_isOpponentTouchFirst(const MatchPlayer* player, float limit);
