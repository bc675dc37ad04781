// Shielding: a ball owner with an opponent at his back keeps his body
// between the two, plays shield moves with short touches, pushes against
// the challenger, passes out of the shield or is robbed by a tackle.
//
// Task 38 has two roles: the holder (role 0, the ball's owner) and the
// challenger (role 1). Task 39 is the paired duel: a pass out of the shield
// and the partner's reaction, or shoulder-to-shoulder running. The pushing
// contests play a contest controller (type 9, anim/facingctrl.h).
//
// How a shield begins (SHIELD_tryBegin, called by the reception): a ball
// owner in task 27 after his first touch, at speed 4 or less, whose nearest
// opponent is in the jostle task 31 within 48 and stands behind him
// (JOSTLE_isBehindDribbler: the behind test with the jostler's and the
// ball's speeds taken against the holder's run) becomes the holder; a human
// only with the stick centred, a CPU player only when his action choice
// started no kick. The dribbled ball is gathered at rest where it lies.
//
// The scratch names players by record index and sequences by bank index
// (-1 none), so the plain scratch words hash the same in every process.
// Main thread only; nothing allocates.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/players/receivescratch.h"

struct MatchPlayer;
struct StateHasher;

constexpr int TASK_SHIELD = 38;
constexpr int TASK_SHIELD_DUEL = 39;
constexpr int SHIELD_MOVE_CATEGORY = 26;
constexpr int SHIELD_ROLE_HOLDER = 0;
constexpr int SHIELD_ROLE_CHALLENGER = 1;

struct ShieldScratch {
  int32_t role;   // task 38: 0 holder, 1 challenger; task 39: 1 the reacting side
  int32_t other;  // nearest opponent, holder or partner (record index), -1
  float headingToOther;
  float wantedHeading;
  uint8_t decided, kickToTarget, runningMove, passHold;
  uint8_t passFlag, spare[3];
  float push;  // 0..10
  // The holder's touch.
  int32_t touchTick, touchReadyTick, travelTicks;
  float contactStart[3];
  float contactHeading;
  float touchTarget[3];  // y: the target height
  float lastTouchFrame;
  int32_t moveSequence;  // the playing shield move, -1
  int32_t kickSerial;
  int32_t touches;
  int32_t linkedMoveTick;
  int32_t pendingSequence;  // step 7's reception request, -1
  float pendingSpeed;
  // The challenger's tackles.
  int32_t tackleTries, nextTackleTick, tackleContactTick, tackleSequence;
  float tackleHeading;
  int32_t pauseEndTick;  // a failed tackle's end (steps 5 and 6)
  // The duel's pass request.
  float passTarget[3];
  int32_t passPower;     // the pass's ticks
  int32_t passExtra;     // its receiver (record index), -1
  int32_t passSequence;  // -1
  int32_t contactTick, duelTimer;
  int32_t gestureStart, gestureCount;
  ReceptionScratch::Gesture gestures[RECEIVE_GESTURES];
};
static_assert(sizeof(ShieldScratch) <= static_cast<size_t>(TASK_SCRATCH_BYTES), "the scratch fits the player");

inline ShieldScratch* SHIELD_scratch(MatchPlayer* p) { return reinterpret_cast<ShieldScratch*>(p->taskScratch); }

// ---- entries and exits -------------------------------------------------------
// The reception's test each step; true when the player became the holder.
bool SHIELD_tryBegin(MatchPlayer* player);
// Task 38 with the role; a holder takes the ball; the role's update runs.
void SHIELD_start(MatchPlayer* player, int role);
void SHIELD_update(MatchPlayer* player);      // task 38
void SHIELD_updateDuel(MatchPlayer* player);  // task 39
// SHIELD_leaveDuel, then task 3.
void SHIELD_end(MatchPlayer* player);
// "PHASE_MOVEGROUP" when the body plays a sequence node (leaveToPhase) or a
// contest (leaveDuel).
void SHIELD_leaveToPhase(MatchPlayer* player);
void SHIELD_leaveDuel(MatchPlayer* player);
// The kick a holder starts elsewhere: he leaves the shield for it.
void SHIELD_leaveForKick(MatchPlayer* player, const float* target);
// The first-time pass of a player in task 38 (ticks and receiver are the
// pass's power and extra value).
void SHIELD_passFromShield(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver);
// The first-time pass of a player in task 39: stored, played at duel step 3.
void SHIELD_requestPass(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver);

// ---- the steps' pieces (tests reach them) ---------------------------------------
void SHIELD_updateHolder(MatchPlayer* player);
void SHIELD_updateChallenger(MatchPlayer* player);
void SHIELD_readInput(MatchPlayer* player);
// The point 32 behind the ball from the holder's guard heading.
void SHIELD_getGuardPoint(MatchPlayer* player, const MatchPlayer* opponent, float* out);
// Sets the body's target and speed; the distance from the guard point.
float SHIELD_getGuardMove(MatchPlayer* player);
void SHIELD_orbitBall(MatchPlayer* player);
void SHIELD_keepBesideHolder(MatchPlayer* challenger, MatchPlayer* holder);
bool SHIELD_findTurnMove(MatchPlayer* player, const Animation::Bank::Sequence** move);
bool SHIELD_tryLinkedMove(MatchPlayer* player);
bool SHIELD_matchInputPattern(MatchPlayer* player, const Animation::Bank::Sequence* sequence, int32_t* tick);
// False when the move is not played (no contact point near the ball, or a
// move without a contact event). link: the playing move's link record that
// chose it (its blend frames and turn offset), or null.
bool SHIELD_playMove(MatchPlayer* player, const Animation::Bank::Sequence* sequence,
                     const Animation::Bank::FollowUpRecord* link);
void SHIELD_tryTackle(MatchPlayer* challenger, MatchPlayer* holder);
void SHIELD_alignDuel(MatchPlayer* player, MatchPlayer* partner);
float SHIELD_pickNearerHeading(float reference, float avoid);
bool SHIELD_shouldEndDuel(MatchPlayer* player, MatchPlayer* partner);
// The pass out of a shield by the target's side of the ball: forward within
// 0.125 turn, back beyond 157 degrees (target moved to 450, power 60, no
// hold), else left or right. The name through out; the target and power
// may change.
const char* SHIELD_choosePass(const MatchPlayer* player, float* target, int32_t* power, bool* hold);
void SHIELD_chooseAfterMove(void* context);
void SHIELD_chooseAfterDuelMove(void* context);
const Animation::SequenceEvent* SEQUENCE_findEventType52(const Animation::Bank::Sequence* sequence);
// The stick's gesture for a holder (the ring of his scratch).
void SHIELD_recordStick(MatchPlayer* player, float stickHeading);
// The shield test of the passing code: always no (the turn and walk moves
// wait behind it).
bool PLAYER_isShieldInputHeld(const MatchPlayer* player);

// ---- state and counts ------------------------------------------------------------
struct ShieldStats {
  int32_t holders, challengers, duels, passesOut, tackleFails, tacklesWon, moves, linkTries, linkedMoves;
  int32_t exitsKick, exitsKeeper, exitsReception, exitsJostle, exitsDuelEnd, exitsChallengerLost;
};
ShieldStats& SHIELD_stats();
// AI init: the re-engage ticks and the counts cleared.
void SHIELD_reset();
int32_t SHIELD_reengageTick(const MatchPlayer* player);
void SHIELD_hashState(StateHasher& h);
