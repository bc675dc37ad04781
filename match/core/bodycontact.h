// The players' bodies as solids: fifteen capsules per body, hung between the
// bones of the animated pose, and what is done with them besides stopping
// the ball (match/core/ballbody.h): the two foul tests the tackle and
// challenge tasks ask, and the body separation that keeps two players from
// standing inside each other.
//
// A capsule is the segment between the origins of two bone matrices,
// widened by a radius (match units). Parts 8, 9, 11, 12, 13 and 14 are the
// legs: hip-knee, knee-ankle and ankle-toes of each side.
//
// Separation: every tick the team update (TEAM_updateCollisions) runs
// PLAYER_separateBodies for each player in play, then keeps him off the
// stadium (AI_pushPlayerFromEnvironment). A player whose task asks for it
// (bodySeparation) looks for players of both teams within 36 of his body
// (every tick while his nearest neighbour was within 144, else every fifth
// tick) and pivots away from each one nearer than 36: to 36 from a player
// who does not separate, to half the overlap from one who does, who then
// pivots too. Each pair is handled once a tick.
//
// Main thread, inside the AI tick; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

struct BodyCapsule {
  float restitution;  // of the ball off this part
  int32_t boneA;
  int32_t boneB;
  float radius;
};

constexpr int BODY_CAPSULE_COUNT = 15;
constexpr int BODY_PART_NONE = 15;
extern const BodyCapsule BODY_CAPSULES[BODY_CAPSULE_COUNT];

// Whether attacker part i and victim part j (current poses) are within the
// sum of their radii: the squared distance of the two segments' closest
// points. Parallel segments measure from the first segment's start, or the
// end the projection picks.
bool BODY_capsulesTouch(MatchPlayer* attacker, int attackerPart, MatchPlayer* victim, int victimPart);
// Tackle foul: the attacker's parts 1, 2, 7 to 14 against the victim's 12,
// 9, 13, 14; true at the first touch.
bool BODY_testLimbContact(MatchPlayer* attacker, MatchPlayer* victim);
// Challenge foul: the attacker's legs 8, 9, 11, 12, 13, 14 against the
// victim's 11, 8, 12, 9, 13, 14; true at the first touch, with the victim's
// part in *victimPart (left alone on false).
bool BODY_testLegContact(MatchPlayer* attacker, MatchPlayer* victim, int* victimPart);

// The separation step of one player, as the header says.
void PLAYER_separateBodies(MatchPlayer* player);
// Where X's body goes to stand D from Y's: X turns about a pivot rho behind
// him along his target heading (rho his speed clamped to 3..11 when Y
// separates, else 11) to the side s (+1, -1, 0) of the heading from the
// pivot to Y; when D cannot be reached, or Y stands on the pivot, he turns
// half a turn. Writes the point (height from the pivot).
void PLAYER_pivotAwayFrom(MatchPlayer* x, MatchPlayer* y, int s, float d, float* out);
// Every player in play of the team: separation, then the stadium's push.
void TEAM_updateCollisions(int team);
