// Trap choice: every tick in which a trapping player (task 28) may start a
// trap, TRAP_chooseTrap walks a fixed, speed-dependent order of records of
// the trap table (contactanim.h) and starts the first whose contact meets
// the ball (TRAP_tryRecord, traptouch.h). Standing players use dead, close
// and standing traps; running players first the chest and side traps a
// twist asks for, then overhead traps for a high ball from behind, then the
// running foot traps of their speed band (3SP, 7SP, 9SP), behind-the-body
// traps and slides; a requested first touch adds the star tricks at a rate
// graded by the player's ball control ("TRAP_FTSTAR_RATE_*").
//
// Reads the player's body and trap scratch (receivescratch.h), the ball and
// its prediction, the kick note (pendingtouch.h) and the Voronoi cells.
// Main thread only; nothing allocates.
#pragma once

#include <cstdint>

struct ContactAnimation;
struct MatchPlayer;
struct ReceptionScratch;

// The groups of the trap table, each the index of its first record; a group
// of six is indexed 2 x direction class + first touch, a group of two by
// first touch or behind side, the sliding traps by direction class.
enum TrapGroup : int {
  TRAPG_9SP_GROUND = 0,
  TRAPG_9SP_FOOT = 6,
  TRAPG_9SP_CLOSE = 12,
  TRAPG_7SP_GROUND = 18,
  TRAPG_7SP_FOOT = 24,
  TRAPG_7SP_CLOSE = 30,
  TRAPG_3SP_GROUND = 36,
  TRAPG_3SP_FOOT = 42,
  TRAPG_3SP_CLOSE = 48,
  TRAPG_9SP_SLIDING = 54,
  TRAPG_7SP_BEHIND = 57,
  TRAPG_9SP_BEHIND = 59,
  TRAPG_STANDING_GROUND = 61,
  TRAPG_STANDING_CLOSE = 63,
  TRAPG_TIGHT = 65,
  TRAPR_DEAD = 67,
  TRAPR_SSL_FOOT_G = 68,
  TRAPR_SSL_CLOSE_FOOT_G = 69,
  TRAPR_SSR_FOOT_G = 70,
  TRAPR_SSR_CLOSE_FOOT_G = 71,
  TRAPR_SSL_CHEST = 72,
  TRAPR_SSR_CHEST = 73,
  TRAPR_SSL_FOOT = 74,
  TRAPR_SSR_FOOT = 75,
  TRAPR_BP = 76,
  TRAPR_FOOT_0_CLOSE = 77,
  TRAPR_FAKE_SHOT = 78,
  TRAPR_7SP_OVERHEAD_L = 79,
  TRAPR_7SP_OVERHEAD_R = 80,
  TRAPR_9SP_OVERHEAD_L = 81,
  TRAPR_9SP_OVERHEAD_R = 82,
  TRAPR_0SP_STAR_135_180 = 83,
  TRAPR_0SP_STAR_90_135 = 84,
  TRAPR_0SP_STAR_45_135 = 85,
  TRAPR_7SP_STAR_135_180 = 86,
  TRAPR_7SP_STAR_45L_180L = 87,
  TRAPR_7SP_STAR_45R_180R = 88,
};

// The try every choice goes through (TRAP_tryRecord unless a test records
// the tries); null restores it.
using TrapTryFn = bool (*)(MatchPlayer* player, const ContactAnimation* record, bool checkAlternative);
void TRAP_setTryHook(TrapTryFn fn);

// The choice; true when a trap, a first-time kick, an aerial reception or a
// clearance was started.
bool TRAP_chooseTrap(ReceptionScratch* scratch, MatchPlayer* player);
// The sub-lists of the choice; each true at the first record started.
bool TRAP_tryStandingTraps(MatchPlayer* player, int firstTouch);
bool TRAP_tryRunningTraps(MatchPlayer* player, int direction, int behind, int firstTouch);
bool TRAP_tryOverheadTraps(MatchPlayer* player, float bearing);
bool TRAP_trySliding(MatchPlayer* player, int direction);

// x = ball travel heading - target heading (wrapped): direction 0 and
// behind 2 unless |x| < 0.375 and the player is no faster than the ball,
// then direction 2 for x >= 0 else 1, and within 1/12 turn behind 1 for
// x >= 0 else 0.
void TRAP_classifyBallDirection(const MatchPlayer* player, int* direction, int* behind);
// The same from the headings and the two speeds.
void TRAP_classifyBallDirectionFor(float ballHeading, float targetHeading, float playerSpeed, float ballSpeed,
                                   int* direction, int* behind);
