// Pass candidates and the pass target search of the CPU passes.
//
// A pass candidate is one teammate with the target a ground pass to him
// would aim at and the measures the pass options weigh: how wide the lane
// around him is (the free angle between the opponents nearest his
// direction, now and 20 x their speed ahead), who marks him and how far, how
// near the touchline he stands. The target turns toward the middle of the
// free lane (at most 1/36 turn) and shortens by the cosine of that turn.
//
// The target search refines a pass at the moment it is played: it takes the
// teammate nearest the intended target within twice the tolerance of the
// pass heading, tries the nine points around him (nearest first, ordered by
// the platform's pair sort so equal keys order alike on every peer) and
// takes the first an opponent does not reach and whose lane is open, else
// the one with the widest lane. A pass spoiled by the bad-pass roll looks
// for the opposite (a target an opponent reaches, its lane blocked).
//
// Headings are turns; distances planar. The situation table is the last
// CPU_analyseSituation's (match/core/cpuchoice.h). Nothing allocates; main
// thread only.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct CpuSituationEntry;

struct PassCandidate {
  int32_t laneWide;         // laneAngle above 1/12 turn
  float markerDistance;     // receiver to marker (100000 without one)
  float touchlineDistance;  // receiver to the nearer touchline
  MatchPlayer* receiver;    // the caller's
  MatchPlayer* marker;      // the opponent owning the receiver's position
  float targetX, targetZ;
  float receiverGap;  // the receiver's projected position to the target
  float distance;     // the passer's body to the target
  float laneAngle;    // the free angle around the receiver's direction, turns
};

// Fills the candidates (their receivers set) from the three situation arrays
// indexed by line-up slot: teammates, opponents, projected opponents.
void PASS_buildCandidates(const MatchPlayer* passer, PassCandidate* candidates, int count,
                          const CpuSituationEntry* teammates, const CpuSituationEntry* opponents,
                          const CpuSituationEntry* projected);
// The same from the situation table's own arrays; returns count.
int PASS_fillCandidates(const MatchPlayer* passer, PassCandidate* candidates, int count);

// The nine points around the receiver a ground pass at `speed` units a tick
// may meet him at, nearest first (to him, or to the attacked goal once he
// is in the attacking third), height 0.
void PASS_buildTargetsAroundReceiver(const MatchPlayer* passer, const MatchPlayer* receiver, float speed,
                                     float (*out)[3]);

// The pass target search within `tolerance` of `heading`; `spread` adds to
// the ball speed `speed`. On success target and ticks are written and the
// receiver found is returned; otherwise the intended receiver, with target
// and ticks as given. The target's height becomes 0 either way.
MatchPlayer* PASS_findTarget(const MatchPlayer* passer, MatchPlayer* intended, float tolerance, float heading,
                             float spread, float speed, float* target, float* ticks);
