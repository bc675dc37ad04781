// Who can reach a loose ball first. The evaluation walks the ball's predicted
// path twice: a coarse pass every 9 ticks finds the players who could be
// there at all and bounds their windows, then a fine pass every 3 ticks,
// with a turn penalty from each player's heading, settles their ticks. The
// result lists, soonest first, the players who could arrive before anybody
// is sure to; the loose-ball step sends the first free runner of it.
//
// Ticks in the result count from the evaluation. Main thread only; nothing
// here allocates.
#pragma once

#include <cstdint>

#include "match/core/matchteam.h"

constexpr uint32_t BALLRACE_BEST_OPEN = 0x1;   // best case not found yet
constexpr uint32_t BALLRACE_WORST_OPEN = 0x2;  // worst case not found yet
constexpr int32_t BALLRACE_NO_BEST = 2147483647;
constexpr int32_t BALLRACE_NO_WORST = 999;

struct BallRaceEntry {
  uint32_t flags;  // BALLRACE_*_OPEN; 0 drops the entry
  float x, z;      // body position at the evaluation
  int32_t bestTick;   // the player can first reach the ball
  int32_t worstTick;  // he surely reaches it
  float heading;      // body heading (turns), taken for the candidates
  MatchPlayer* player;
};

struct BallRace {
  BallRaceEntry entries[MATCH_PLAYERS];
  int32_t order[MATCH_PLAYERS];  // entry numbers of the result, in race order
  int32_t count;
  int32_t tick;  // of the last evaluation
};

extern BallRace BALL_race;

// The five "EVALBALL_*" settings; a missing key reads 0.
struct BallRaceTuning {
  float playableHeight;  // in match units (the setting is in feet of 16)
  int32_t worstDelay;
  float worstSpeed;
  int32_t bestDelay;
  float bestSpeed;
};
BallRaceTuning BALLRACE_readTuning();

// The ball n ticks ahead and its step flags; false when there is no such
// sample.
using BallRacePath = bool (*)(int n, float* position, uint32_t* flags, void* context);

// The evaluation over any path and player set (players may be null; the
// first `count` are entered in order), for the tests and the benchmark.
void BALLRACE_evaluate(BallRace* race, const BallRaceTuning& tuning, BallRacePath path, void* context,
                       MatchPlayer* const* players, int count, int32_t now);

// Every outfield player of both line-ups (of a team of two or more) who is
// not hurt (tasks 6, 7) or tackling (36), into players (room for
// MATCH_PLAYERS); answers the count.
int BALLRACE_collectPlayers(MatchPlayer** players);
// Those players against the ball's prediction, into BALL_race.
void PLAYER_evaluateBallRace();
int BALL_evalRaceCount();
// The n-th entry in race order; null when n is not below the count.
const BallRaceEntry* BALL_evalRaceEntry(int n);

// How the loose-ball chasers fared: runners sent, and those of them who
// had the ball before anybody else did (the match tools print it).
struct BallRaceStats {
  int32_t sent, won;
  const MatchPlayer* runner;  // the last one sent, until somebody owns the ball
};
BallRaceStats& BALLRACE_stats();
// The loose-ball step's bookkeeping: the runner it sends, and each tick the
// ball's owner (null while loose).
void BALLRACE_noteRunner(const MatchPlayer* runner);
void BALLRACE_noteOwner(const MatchPlayer* owner);
