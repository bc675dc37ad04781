// The leading pass: where a chosen receiver should meet a pass, and how long
// the ball should take.
//
// Candidate meeting points are generated around the receiver (the point he
// is running to, rings of directions whose counts grow with the passer's
// passing and whose radii come from "SMARTPASS_LEADING_DIST_LV0..2" or
// "THROUGHPASS_LEADING_DIST_LV0..2", feet; for a long ground pass, points
// back along the line to the passer). Each candidate is valid when the
// receiver gets there before a slow pass would (his reach against the two
// flight-tick curves); a valid one is scored by the pass type's weights
// over open (opponents in front of the point), safety (how much later than
// the ball the most dangerous opponent in the pass corridor arrives), lane
// (how much later than the ball an opponent reaches the pass line) and
// progress (forward gain; for a through pass, how well the point attacks
// the goal). A spoiled pass (the difficulty's bad-pass roll for the CPU, a
// deterministic rate for a human) aims its lane score at a mediocre value.
//
// Pass types: 1 back, 2 square, 3 forward, 4 through. The candidate arrays
// are fixed (attributes are held to 0..100 before they scale a ring, so no
// count can pass them); nothing allocates. Main thread only, inside the
// tick.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct StateHasher;

constexpr int PASS_HISTORY_SIZE = 32;
constexpr int PASS_LEAD_MAX_CANDIDATES = 32;     // ground pass: 2 + 24 ring points + 3 line points
constexpr int PASS_THROUGH_MAX_CANDIDATES = 96;  // through pass: 1 + 78 ring points, or 3 fallbacks

struct LeadCandidate {
  float point[3];
  int32_t type;  // 1 back, 2 square, 3 forward, 4 through
  uint8_t valid;
  float open, safety, lane, progress;
  float reachTicks;
};

struct PassHistoryEntry {
  int32_t lineupIndex;  // -1: empty
  int32_t side;
  int32_t tick;
  int32_t value;
  uint8_t oneTouch;
};
struct PassHistory {
  PassHistoryEntry entries[PASS_HISTORY_SIZE];
  int32_t count;   // entries written, at most the ring's size
  int32_t newest;  // index of the newest entry
};
extern PassHistory PASS_history;

// Every entry empty (lineup index -1, side 0), count 0: the CPU reset's.
void PASS_resetHistory();
// A pass received: the receiver, his side, now, the value, and whether his
// reception had no touch yet (a one-touch pass).
void PASS_recordPassHistory(const MatchPlayer* receiver, int32_t value);
// From the newest entry back: one-touch entries of the side no older than
// the window, until the first that is not.
int PASS_countRecentOneTouchPasses(int side, int32_t window);
// Feeds the ring to the match state hash, entry by entry, then its count
// and newest index.
void PASS_hashHistory(StateHasher& h);
bool PASS_isHumanPassSpoiled(const MatchPlayer* passer, const MatchPlayer* receiver);

// The ground pass's candidate points in order (the first ones, the rings,
// the points back along a long pass), each with the pass's type; the count
// (at most the capacity).
int PASS_collectLeadCandidates(const MatchPlayer* passer, const MatchPlayer* receiver, bool spoiled,
                               LeadCandidate* out, int capacity);
// The ground pass to the receiver: target point and flight ticks.
void PASS_computeLeadingPass(const MatchPlayer* passer, const MatchPlayer* receiver, float* outTarget,
                             int32_t* outTicks, bool cpuPasser, bool* outSpoiled);
// The through pass: false when no candidate is valid and the pass is not
// close enough for the fallback.
bool PASS_computeThroughPassTarget(const MatchPlayer* passer, const MatchPlayer* receiver, float* outTarget,
                                   int32_t* outTicks, bool* outSpoiled);

// Opponents (by the other team's list index) within `radius` of the segment
// from -> to (of `to` when the foot falls outside it).
void PASS_markCorridorOpponents(const MatchPlayer* passer, const float* from, const float* to, float radius,
                                uint8_t* outFlags);
// Every player of the side moved `ticks` along his target heading at his
// speed (by list index).
void PASS_predictTeamPositions(int side, float (*outPositions)[3], float ticks, bool strideFlag);
void PASS_evaluateLeadCandidate(const MatchPlayer* passer, const MatchPlayer* receiver, const float* ballStart,
                                LeadCandidate* candidate, bool through, bool spoiled, const uint8_t* corridor,
                                const float (*opponents)[3]);
float PASS_scoreLeadCandidate(const LeadCandidate& candidate, int type, bool spoiled, bool cpuPasser);
int PASS_groundFlightTicks(const MatchPlayer* passer, const float* from, const float* to, int type, bool spoiled);
int PASS_groundFlightTicksSlow(const MatchPlayer* passer, const float* from, const float* to, int type,
                               bool spoiled);
float PASS_estimateOpponentReach(const MatchPlayer* player, const float* point, float vmax, float stride,
                                 bool usePenalty, const float* from, float ballTicks);
float PASS_estimateRunnerReach(const MatchPlayer* player, float distance, float heading, float vmax, float stride);
// x = b - a: 0 below -c, 1 above d, else 1 - (d - x) / (c + d).
float PASS_rampScore(float a, float b, float c, float d);
