// Challenge assessment: how two running players come out of a collision.
//
// Each player is rated 0..3 by how well he keeps his balance against the
// other (CONTACT_rateImbalance: 0 he was not moving enough to matter, 3 he
// goes down hard); the collision is a foul when the victim goes down
// (rating 2 or 3) in a foulable contact (kinds 7, 8, 10, 11): always for a
// hard fall outside both penalty areas, otherwise by the challenger's
// tackling grade and the direction (TACKLE_rollFoul). The stumbles read the
// record to choose their reactions. Main thread, inside the AI tick.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/core/matchteam.h"

struct ChallengeAssessment {
  int32_t kind;
  uint8_t foul;
  uint8_t fromBehind;
  uint8_t victimDown;
  uint8_t foulable;
  MatchPlayer* challenger;
  MatchPlayer* victim;
  int32_t challengerRating;  // 0..3
  int32_t victimRating;      // 0..3
};

// Task scratch keeps players by record index (-1 none), so that it hashes
// the same in every build.
inline int32_t CONTACT_playerIndex(const MatchPlayer* p) {
  return p ? static_cast<int32_t>(p - AI_players) : -1;
}
inline MatchPlayer* CONTACT_playerAt(int32_t i) {
  return i >= 0 && i < MATCH_PLAYERS ? &AI_players[i] : nullptr;
}

constexpr int ATTR_BALANCE = 4;
constexpr int ATTR_STRENGTH = 18;
constexpr int ATTR_TACKLING = 19;

// Fills the record (ratings: the challenger's first, two draws of the match
// generator; a third for the foul roll when it is made).
void CONTACT_assessChallenge(ChallengeAssessment* record, MatchPlayer* challenger, MatchPlayer* victim,
                             int kind, bool noFoul);
// How badly a is unbalanced by b: k = 0.75 + 0.25 x a's balance factor
// against m, the mean |cos| of the two players' angles between the way to
// the other and their target headings, and a draw r in [0, 1): above speed
// 7.5: 2 when k > m, else 3; above speed 3: k > m gives 1 when k > (m + r)
// / 2, else 2; k <= m gives 2 when k > (m + r) / 2, else 3; otherwise 0.
// The speed is a's over the ground: his running plus the slide that carries
// a poke or a tackle. One draw of the match generator whatever the speed.
int CONTACT_rateImbalance(MatchPlayer* a, MatchPlayer* b);
// A foul when SIMRAND_next() % 100 <= the chance the challenger's tackling
// grade and the direction select ("<GRADE>_TACKLING_FOUL_SIDE_CHANCE" or
// "..._BEHIND_CHANCE", GRADE POOR, AVERAGE, GOOD or VERY_GOOD): a chance of
// 0 still fouls one time in a hundred.
bool TACKLE_rollFoul(MatchPlayer* challenger, bool fromBehind);

// The reaction whose direction (the player's heading plus its event-20
// angle) lies nearest the hit direction: among the bank's sequences of the
// kind and group whose flags hold every bit of mask (and, with category 0
// or more, of that category) that carry the event and whose speed differs
// from the player's by at most speedLimit, a nearer one is taken unless its
// speed difference is more than 0.5 above the best kept so far. Null
// without one.
const Animation::Bank::Sequence* CONTACT_chooseReaction(int kind, int group, uint32_t mask, int category,
                                                  float heading, float hit, float speed, float speedLimit);
