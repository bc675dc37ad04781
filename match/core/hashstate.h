// One 64-bit hash over the state of a match, for determinism checks.
//
// The same seed and command stream must give the same hash after every tick,
// in every build and process. The hash walks a fixed list of records field
// by field (FNV-1a over little-endian words; floats by their bit patterns;
// a player reference by the player's record index, -1 for none), so padding
// and addresses never enter it:
//   - from the tables below, every field of MatchState, MatchClockState,
//     BallState, its BallPrediction, both MatchTeams and the 22 MatchPlayers
//     (the table of each names what it skips and why: the ball's prediction
//     has its own table; a player's statistics row and body pointers are his
//     for the whole match, the body hashed by its motion instead; of the
//     prediction ring only the live slots are read);
//   - the period table and the next period index; the body-test resume tick;
//   - each player's body: position, heading, speed, target heading,
//     requested and maximum speed, acceleration and move target
//     (TEAM_hashState);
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
//   - the shot class, the last tactical-foul tick and the tick the foul
//     was last considered (CPU_hashShotThreat, CPU_hashTacticalFoul);
//   - the rules' period-end words, match-end record, shoot-out record and
//     kickers, the referee's record and the officials' bodies and the
//     linesmen's states (RULES_hashState);
//   - SIMRAND: the generator's words and its last value.
// Each module that keeps match state adds its records here as it lands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct MatchPlayer;
struct MatchTeam;
struct HumanController;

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

// ---- records hashed from a table of their fields -----------------------------
// A record's table lists every field in declaration order. What a field
// holds decides how it is hashed: numbers and arrays of them by their bytes,
// player, team and controller references by index (null -1, anything else
// -2), and a field with its own rule by that rule. A field the next tick
// does not read is listed as skipped, with the reason. The hash test walks
// every byte of every table's record and checks that the table leaves no
// field out (a gap between listed fields may only be padding).
enum HashFieldKind : uint8_t {
  HASHF_BYTES,
  HASHF_PLAYER,
  HASHF_TEAM,
  HASHF_CONTROLLER,
  HASHF_CUSTOM,
  HASHF_SKIP,
};

struct HashField;
using HashFieldFn = void (*)(StateHasher& h, const void* record, const HashField& field);
// False for a byte of the record that holds nothing the next tick reads
// (a slot of a ring outside its live span).
using HashLiveFn = bool (*)(const void* record, uint32_t offset);

struct HashField {
  const char* name;
  uint32_t offset, size, align;
  uint8_t kind;
  HashFieldFn custom;  // HASHF_CUSTOM
  HashLiveFn live;     // optional
  const char* reason;  // HASHF_SKIP: why the tick does not need it
};

struct HashRecordTable {
  const char* name;
  const HashField* fields;
  int count;
  uint32_t size, align;
};

template <class M>
constexpr uint8_t HASH_kindOf() {
  using E = std::remove_cv_t<std::remove_all_extents_t<M>>;
  if constexpr (std::is_same_v<E, MatchPlayer*> || std::is_same_v<E, const MatchPlayer*>) {
    return HASHF_PLAYER;
  } else if constexpr (std::is_same_v<E, MatchTeam*> || std::is_same_v<E, const MatchTeam*>) {
    return HASHF_TEAM;
  } else if constexpr (std::is_same_v<E, HumanController*>) {
    return HASHF_CONTROLLER;
  } else {
    static_assert(std::is_arithmetic_v<E> || std::is_enum_v<E>,
                  "a pointer or record field is listed with HASH_RAW, HASH_CUSTOM or HASH_SKIP");
    return HASHF_BYTES;
  }
}

#define HASH_FIELD_AT(T, f, kind, fn, live, why) \
  HashField { #f, offsetof(T, f), sizeof(T::f), alignof(decltype(T::f)), kind, fn, live, why }
#define HASH_FIELD(T, f) HASH_FIELD_AT(T, f, HASH_kindOf<decltype(T::f)>(), nullptr, nullptr, nullptr)
// A nested record of numbers without padding, by its bytes.
#define HASH_RAW(T, f) HASH_FIELD_AT(T, f, HASHF_BYTES, nullptr, nullptr, nullptr)
#define HASH_CUSTOM(T, f, fn) HASH_FIELD_AT(T, f, HASHF_CUSTOM, fn, nullptr, nullptr)
#define HASH_LIVE(T, f, fn, live) HASH_FIELD_AT(T, f, HASHF_CUSTOM, fn, live, nullptr)
#define HASH_SKIP(T, f, why) HASH_FIELD_AT(T, f, HASHF_SKIP, nullptr, nullptr, why)
#define HASH_TABLE(T, name, fields) \
  HashRecordTable { name, fields, static_cast<int>(sizeof fields / sizeof fields[0]), sizeof(T), alignof(T) }

// Hashes the record by its table.
void HASH_record(StateHasher& h, const void* record, const HashRecordTable& table);
// The index of a player, team or controller reference (-1 null, -2 other).
int32_t HASH_playerIndex(const MatchPlayer* p);

// The tables of the match records, and the records they describe, for the
// hash test: the match state, the clock, the ball, its prediction, the two
// teams and the 22 players.
struct HashedRecord {
  const HashRecordTable* table;
  void* record;
};
int HASH_matchRecords(HashedRecord* out, int room);
const HashRecordTable& HASH_playerTable();
const HashRecordTable& HASH_teamTable();
