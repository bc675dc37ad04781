// Pass receiver scoring: which teammate a human's pass or through pass
// means.
//
// Every entry of the passer's team list (at most 11, indexed like the list)
// gets a PassReceiverScore: how well he lies along the aim (angle), how
// well his distance suits the pass, how free of opponents he stands in
// front of him (open) and around him (free), and how clear the line from
// the passer to him is (lane). The chooser picks the highest weighted sum;
// ties keep the earlier entry. The smart pass widens its aim cone over up
// to three levels, drops far teammates and marks down a teammate hidden
// behind a nearer one; the through pass has one cone, an effective
// distance that favours runs along the pitch, and drops a teammate hidden
// behind a nearer one on the same side of the aim.
//
// Every tuning key is read from the settings store at each call (distances
// in feet x 16, angles in degrees / 360; a missing key reads 0): the
// "SMARTPASS_*" and "THROUGHPASS_*" keys of PASS_RECEIVER_KEYS ("AMING" is
// how the keys are spelt). Main thread only, inside the tick; no
// allocation.
#pragma once

#include <cstdint>

struct MatchPlayer;

struct PassReceiverScore {
  float angle;     // 0..1, along the aim
  float open;      // 1 less penalties for opponents in front of him
  float free;      // 1 less penalties for opponents close to him
  float lane;      // 1 less penalties for opponents near the line to him
  float distance;  // 0..1, how well the distance suits the pass
  uint8_t excluded;  // no candidate; the other fields are then meaningless
};

// Angle, distance, open, free, block (the block weight takes the lane score).
struct PassScoreWeights {
  float angle, distance, open, free, block;
};

extern const char* const PASS_RECEIVER_KEYS[];
extern const int PASS_RECEIVER_KEY_COUNT;

// The team-list entries scored, in list order (11 records; entries past the
// team's player count are excluded).
void PASS_scoreSmartPassReceivers(int side, int passerIndex, float aim, PassReceiverScore* scores);
void PASS_scoreThroughPassReceivers(int side, int passerIndex, float aim, PassReceiverScore* scores);
// The line-up index of the best non-excluded entry, or -1.
int PASS_pickBestReceiver(int side, const PassReceiverScore* scores, const PassScoreWeights& weights);
int PASS_chooseSmartPassReceiver(int side, int passerIndex, float aim, const PassScoreWeights& weights);
int PASS_chooseThroughPassReceiver(int side, int passerIndex, float aim, const PassScoreWeights& weights);
// The five weights of a pass kind from "<prefix>ANGLE_SCORE_WEIGHT" and its
// siblings (prefix "SMARTPASS_" or "THROUGHPASS_").
PassScoreWeights PASS_readScoreWeights(const char* prefix);

// True when heading a lies on the shorter arc from b to c, ends included.
bool MATH_isAngleBetween(float a, float b, float c);
// The aim passes between (+-480, goal line) of the goal his team attacks
// (defends, for the second).
bool PASS_isAimingAtAttackedGoal(const MatchPlayer* player, float aim);
bool PASS_isAimingAtOwnGoal(const MatchPlayer* player, float heading);
