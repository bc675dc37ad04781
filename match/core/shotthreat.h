// How a goalkeeper judges a shot: how threatening it is and whether he gets
// to it. The ball's predicted path is walked tick by tick for the point of
// closest approach to him; the time he has against the time his skill needs
// (a turn, a run, a dive up or down) decides, with the save skill's random
// tests for the close calls. The judgement leaves a shot class behind
// (none, on target, an event pending, wide) that the next first touch reads
// as its situation flags and clears (match/core/touchsituation.h).
//
// The walk ends where the prediction ring ends (480 ticks). Draws come from
// the match generator in the order written. Nothing allocates; main thread
// only.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct StateHasher;

// Shot classes.
constexpr int SHOTCLASS_NONE = 0;
constexpr int SHOTCLASS_ON_TARGET = 1;
constexpr int SHOTCLASS_EVENT_PENDING = 2;
constexpr int SHOTCLASS_WIDE = 3;

// Whether goalkeeper K can save the ball as predicted. p: where across the
// goal line the shot is aimed (x of its target, 0 the goal's centre);
// threat (out, 0..100): how far the ball passes from him for the time it
// takes; reachLimit >= 1 answers true without the skill tests; skillFactor
// scales his save skill. Sets the shot class from p. A goalkeeper in his
// charge (task 21) may win it on the rush-save roll at once.
bool CPU_evaluateShotThreat(MatchPlayer* keeper, float p, int32_t* threat, float reachLimit, float skillFactor);
// Wide (|p| more than 200 outside the goal's half-width), else a predicted
// ball event still in the ring, else (only with check false and threat
// above 40) on target within 16 of the posts or none; otherwise unchanged.
void CPU_setShotClass(float p, int32_t threat, bool check);
// One draw against trunc(skill) / 4 + (max(L, 2) x 5 - 10) x 4, clamped to
// 10..80, L the attackers' lead; false at difficulty level 0 (no draw).
bool CPU_rollRushSave(const MatchPlayer* keeper, float skill);

int CPU_getShotClass();
// Evaluations since the match started (a diagnostic; not match state).
int32_t CPU_getShotThreatEvaluations();
void CPU_clearShotClass();
// Match start: no shot class.
void CPU_resetShotThreat();
void CPU_hashShotThreat(StateHasher& h);
