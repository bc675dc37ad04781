// How soon a player can be somewhere: the one running model that every
// reach question shares, and the two searches built on it.
//
// The model: a player changes speed at 0.4 units a tick a tick toward his
// top speed and then holds it; turning first costs time that grows with
// the angle (the main estimate) or a fixed penalty (the penalty estimate).
// The player intercept walks a meeting tick t toward the reach time of the
// ball's predicted position at t (a quarter of the gap a step, at most 8
// ticks, 24 steps, done when he arrives between 0.1 tick late and 2 ticks
// early), keeps the best tick he beats, then scans the ring forward for
// the first playable point of a ball in the air. The path intercept does
// the same against a straight run, followed for at most 45 ticks.
//
// Units: pitch units, AI ticks, speeds in units a tick, headings in turns.
// A player's speed is his body's, his target heading the one his body
// turns toward, his facing the body's heading. No time is ever NaN: no
// distance takes 0 ticks and a top speed of 0 takes +infinity (callers
// read it as unreachable). Pure queries on the match state except
// BALL_markHeldByOwner (match/core/ballstate.h); nothing allocates.
#pragma once

struct MatchPlayer;

constexpr float PLAYER_RUN_ACCELERATION = 0.4f;
// The distance a player's reach of the ball is shortened by.
constexpr float PASS_REACH_ALLOWANCE = 16.0f;
// The straight path of PASS_findPathIntercept is followed this far.
constexpr int PASS_PATH_TICKS = 45;

// Ticks to cover distance d from speed u, changing speed toward vmax.
// d <= 0 gives 0; vmax <= 0 from standing still gives +infinity.
float PLAYER_ticksToCover(float u, float d, float vmax);
// Turning time (above 1/12 turn off his target heading: the angle itself
// below speed 1.6, 100 x the angle at a run), then the run from the speed
// he reaches while turning. The distance covered while turning is not
// counted.
float PLAYER_estimateReachTicks(const MatchPlayer* player, float distance, float heading, float vmax);
// Fixed penalties: more than 1/8 turn off his target heading costs 2.5 x
// his speed above speed 1, plus 15 beyond 96 units, and a restart from
// speed 4; a player under speed 1 facing more than 1/8 turn away costs 15
// and speed 4 beyond 96 units.
float PLAYER_estimateReachTicksByPenalty(const MatchPlayer* player, float distance, float heading, float vmax);

// The ball's predicted position at the (truncated) tick, and the planar
// distance (less the allowance, never negative) and heading to it from the
// position. Each out may be null.
void PASS_ballOffsetAtTick(const float* position, float tick, float* outDistance, float* outHeading,
                           float* outBall);
// The earliest point of the ball's predicted path the player can reach at
// top speed vmax; the ball counts when it is at most playableHeight high.
// Out: the ball's position there, the intercept tick and his reach ticks
// (never above the intercept tick after a refinement); each may be null.
void PASS_findPlayerIntercept(const MatchPlayer* player, float vmax, float playableHeight, float* outPosition,
                              float* outTick, float* outReach, bool usePenalty);
// The forward scan of the ring from the truncated reach ticks: step 1 until
// the first playable tick, then 5, until he beats the ball; stops where the
// prediction ends or the ball rolls. False (nothing changed) while the ball
// is held or lower than 16 units.
bool PASS_refineInterceptTick(const MatchPlayer* player, float vmax, float playableHeight, float* reach,
                              float* tick, float* ballPosition);
// start + velocity x min(tick, 45) in x and z (y from start), and the plain
// planar distance and heading to it from the position.
void PASS_pathOffsetAtTick(const float* start, const float* velocity, const float* position, float tick,
                           float* outDistance, float* outHeading, float* outPoint);
// The earliest point of a straight run the player can reach (main
// estimate, no refinement). Each out may be null.
void PASS_findPathIntercept(const MatchPlayer* player, const float* start, const float* velocity, float vmax,
                            float* outPoint, float* outTick);
