// One 64-bit hash over the state of a match, for determinism checks.
//
// The same seed and command stream must give the same hash after every tick,
// in every build and process. The hash walks a fixed list of records field
// by field (FNV-1a over little-endian words; floats by their bit patterns;
// a player reference by the player's record index, -1 for none; the focus
// by the point it watches), so padding and addresses never enter it:
//   - MatchState: every field but the two rules-owned record pointers of the
//     referee restart (the restart record itself is the rules' to hash);
//   - MatchClockState: every field;
//   - the period table and the next period index;
//   - BallState: every field but the weather set and flight constants, the
//     reception records and the carrier, player references by line-up slot;
//     of the ring its counters, simulator state, event ticks and the entries
//     not yet consumed; the body-test resume tick;
//   - the players and teams (TEAM_hashState: bodies, tasks, energy and
//     condition, flags, ball-contact and separation words, marked opponents,
//     challenge targets, key players);
//   - team positioning: controlling team, reference points, focus and
//     throw-in players, both sides' targets (TEAM_hashPositioning);
//   - the off-ball runs: every run record, swap partner, marked-by link and
//     look state, the goal-side counts and the jitter tick (OFFBALL_hashState);
//   - the statistics block: score, counts, histories and per-player rows
//     (STATS_hashState);
//   - the human controllers, their action lists and the switch state
//     (CONTROLLER_hashState);
//   - the sniper window and the pass history (PASS_hashSniperState,
//     PASS_hashHistory);
//   - both teams' mentality, styles, strength, formation name and chord
//     state with the shared substitution flags and cause
//     (TEAM_hashTactics), and the substitution counters and queue
//     (TEAM_hashSubstitutions);
//   - both goalkeepers' plan (planned, started, collection, action tick,
//     contact kind and point, slide, save start tick, side mask), their kick
//     serials, ball-in-hands flag and the shared save reach
//     (GOALIE_hashState);
//   - both power-up records and the shot record (POWERUP_hashState,
//     SHOT_hashState);
//   - the CPU action choice: decision, episode, situation table, the
//     per-team tactics re-read ticks and the expected-ball cache
//     (CPU_hashState);
//   - the shot class and the last tactical-foul tick (CPU_hashShotThreat,
//     CPU_hashTacticalFoul);
//   - the rules' period-end words, match-end record, shoot-out record and
//     kickers, the referee's record and the officials' bodies and the
//     linesmen's states (RULES_hashState);
//   - SIMRAND: the generator's words and its last value.
// Each module that keeps match state adds its records here as it lands.
#pragma once

#include <cstdint>

struct MatchPlayer;

uint64_t AI_hashState();

// The hash's building blocks, for modules that add their records.
struct StateHasher {
  uint64_t h = 1469598103934665603ull;
  void Word(uint32_t w);
  void Int(int32_t v) { Word(static_cast<uint32_t>(v)); }
  void Float(float f);
  void Bytes(const void* data, int count);
  // A player reference by record index, -1 for none.
  void Player(const MatchPlayer* p);
};
