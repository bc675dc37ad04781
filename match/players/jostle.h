// Jostling (task 31), the side-by-side duel (task 37) and settling after a
// reception (task 29).
//
// Task 31: a defender goes shoulder to shoulder with the opponent who
// receives or carries the ball, driven by the jostle controller
// (anim/jostlectrl.h): it steers him goal side of the ball owner (or beside
// the receiver while the ball travels) and plays his moves as the receiver
// turns or touches; the body goes where it takes him. Every tick
// JOSTLE_refresh checks that the task still
// makes sense (an opponent is the intended receiver and the defender's team
// does not own the ball) and records what the receiver is doing; then the
// decision is one of four acts: 0 a blocking fall when the receiver has the
// ball or fakes a shot at him, 1 a challenge when the controller is ready to
// strike, 2 the charge into the side-by-side duel when it is ready to
// charge, 3 taking the ball as the receiver turns into him.
//
// Task 37: the duellist runs on one side of the dribbler and leans on him;
// the lean (turns, from 0.375) shrinks while he is in close contact, by the
// difference of their strengths. With the lean under 0.125 and the
// dribbler facing away less than 1/6 turn, the duellist takes the ball
// (the auto tackle); a dribbler two grades stronger pushes him off; a CPU
// duellist decides for the aggressive tackle after a delay.
//
// Task 29: the receiver finishes his trap or trick, then runs on or goes
// back to positioning; a fast collision on the way makes him stumble.
//
// Task scratch keeps players by record index and sequences by bank index
// (-1 none), so that it hashes the same in every build. Main thread only,
// inside the AI tick; nothing allocates.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;
namespace Animation::Bank {
class AnimationControllerType13;
}

constexpr int TASK_SETTLE = 29;
constexpr int TASK_JOSTLE = 31;
constexpr int TASK_DUEL = 37;

constexpr float JOSTLE_REACH_DISTANCE = 62.0f;
constexpr float JOSTLE_HUMAN_CHALLENGE_DISTANCE = 142.0f;
constexpr float JOSTLE_POINT_DISTANCE = 198.0f;
constexpr float JOSTLE_SHOULDER_TURN = 0.375f;
constexpr float DUEL_START_LEAN = 0.375f;
// How far goal side of his opponent the jostle controller keeps him.
constexpr float JOSTLE_GOAL_SIDE_DISTANCE = 220.0f;

struct JostleScratch {
  uint8_t press;
  uint8_t hurry;  // human: input channel 11 held; CPU: pressing
  uint8_t receiverReceived;
  uint8_t fakeShot;
  int32_t owner;  // the ball owner's record index, -1 none
};

struct DuelScratch {
  int32_t opponent;  // the dribbler's record index
  uint8_t aggressive;  // close contact: the lean shrinks
  int8_t side;         // -1, 0, +1: the dribbler's side the duellist runs on
  uint8_t decided;
  uint8_t aggressiveDecision;
  float lean;
  int32_t endTick;  // the auto tackle's end
  int32_t delay;    // ticks before a CPU duellist decides
  uint8_t eager;    // decides as soon as the delay has run
  uint8_t pad[3];
  int32_t followUp;  // bank index of the set the auto tackle runs on into, -1 none
};

struct SettleScratch {
  int32_t animation;  // bank index of the kept first-time or trap animation, -1 none
  int32_t serial;     // the kick serial it was kept at
  uint8_t collide;    // stumble on a fast collision
  uint8_t noStumble;
  uint8_t pad[2];
  int32_t runDelay;
};

JostleScratch* JOSTLE_scratch(MatchPlayer* player);
DuelScratch* DUEL_scratch(MatchPlayer* player);
SettleScratch* SETTLE_scratch(MatchPlayer* player);

// ---- task 31 ----------------------------------------------------------------
// Not when already in task 31: with the receiver's turn due now, enter with
// the turn; otherwise task 31 and its update once.
void JOSTLE_startTask(MatchPlayer* player);
// Task 31; when the refresh passes, the controller with its speeds, reset,
// and told the scheduled turn and touch.
void JOSTLE_enterWithTurn(MatchPlayer* player);
// A player of the receiver's opposing team in task 37 goes to task 31 and
// his controller hears of the turn.
void JOSTLE_notifyTurn(MatchPlayer* player, int ticks);
// Every opponent of the intended receiver in task 37 hears of the turn.
void DUEL_notifyTurn(MatchPlayer* player, int ticks);
// True while task 31 still fits: the intended receiver is an opponent and
// the player's team does not own the ball; records the receiver's state,
// the owner and the hurry, and makes him the owner's jostler.
bool JOSTLE_refresh(MatchPlayer* player);
// The CPU's pressing: whether he holds the close-down order; sets the
// scratch's press and hurry bytes.
bool JOSTLE_shouldPress(MatchPlayer* player);
// The controller's aim point is within 48 and his heading within 0.25 turn
// of the intended receiver's.
bool JOSTLE_isAtTouchPoint(MatchPlayer* player);
// The receiver is playing a fake shot toward the jostler.
bool JOSTLE_isFakedAt(MatchPlayer* receiver, MatchPlayer* jostler);
// The controller's speeds by grade, difficulty, tactic, hurry and press,
// with the ball owner as its opponent; hurry or press (the holding byte)
// makes it sprint.
void JOSTLE_setSpeeds(MatchPlayer* player);
// The base speed of the marking grade (attribute 10): 3.0, 3.2, 3.33, 3.5.
float JOSTLE_gradeSpeed(const MatchPlayer* player);
// Writes the controller's owner parameters: the opponent, the goal-side
// distance (220), the approach and side speeds and the sprint flag.
void JOSTLE_setOwnerParameters(Animation::Bank::AnimationControllerType13* c, const MatchPlayer* opponent,
                               float approach, float side, bool sprint);
// The controller holds: it has an opponent and keeps roughly goal side of
// him (its wide goal-side flag).
bool JOSTLE_isHolding(const Animation::Bank::AnimationControllerType13* c);
// Ready to strike: the controller has settled (no move planned or running,
// its settle time run out), holds, and the opponent is within the reach 62.
bool JOSTLE_isReadyToStrike(const MatchPlayer* player);
// Ready to charge: settled, with the opponent within the reach plus 32.
bool JOSTLE_isReadyToCharge(const MatchPlayer* player);
// The blocking test: the holding byte (hurry or press) is set and the
// controller finds itself between its opponent, who has all but stopped,
// and the ball (its IsBetweenOpponentAndBall).
bool JOSTLE_isBlocking(const MatchPlayer* player, bool holding);
// Replaces the jostle controller by what it leaves playing (its
// ReleaseMovement), or by the run when that is only its cross-fade.
void JOSTLE_releaseController(MatchPlayer* player);
// Keeps the jostle controller on the body.
void JOSTLE_ensureController(MatchPlayer* player);
// The sequence chooser of tasks 31 and 37: a new jostle controller after
// each animation.
void JOSTLE_chainChooser(void* context);
// 0 nothing (a blocking fall may follow), 1 challenge, 2 charge, 3 take over.
int JOSTLE_decide(MatchPlayer* player, MatchPlayer* owner);
bool JOSTLE_canShoulder(MatchPlayer* player, MatchPlayer* owner, bool hurry, float turn);
bool JOSTLE_isBehindOwner(MatchPlayer* player, MatchPlayer* owner);
// The same test read against the owner's own run, for an owner who
// dribbles: the player's speed and the ball's are taken relative to the
// owner's velocity (his travel heading times his speed). The ball a
// dribbler plays rolls on between his touches, at his pace and more, where
// a ball carried at the feet read as still; a jostler keeping up with him
// moves at his pace. For an owner at rest it is JOSTLE_isBehindOwner.
bool JOSTLE_isBehindDribbler(MatchPlayer* player, MatchPlayer* owner);
bool JOSTLE_isInFrontOf(MatchPlayer* player, MatchPlayer* other);
void JOSTLE_update(MatchPlayer* player);
void JOSTLE_exitTask(MatchPlayer* player);

// The CPU's challenge decision: the off-ball module's challenge roll
// (PLAYER_rollChallenge), checkHuman its CPU-only switch.
bool CPU_shouldChallenge(MatchPlayer* player, MatchPlayer* opponent, bool checkHuman);

// ---- task 37 ----------------------------------------------------------------
// Task 37 beside the dribbler, unless a teammate is in task 37 or 32.
void JOSTLE_startSideTask(MatchPlayer* player, MatchPlayer* dribbler);
// The decision delay: attribute 19 x 60 / 100 + 20 ticks.
int DUEL_decisionDelay(const MatchPlayer* player);
// Whether the duel starts eager (the draw comes last, only when needed).
bool DUEL_isEager(MatchPlayer* player);
// What the lean loses a tick of close contact: the strength difference
// (attribute 18, duellist less dribbler) / 72000 + 1/360.
float DUEL_leanStep(const MatchPlayer* duellist, const MatchPlayer* dribbler);
void DUEL_update(MatchPlayer* player);
void DUEL_exitTask(MatchPlayer* player);
bool DUEL_decide(MatchPlayer* player);
// The signed d below the tolerance of his attribute-19 grade.
bool DUEL_isFacingDribbler(const MatchPlayer* player, float d);
bool DUEL_canKeepSide(MatchPlayer* player);
// The point 32 beside the dribbler on the side; true with a dribbler.
bool DUEL_shoulderTarget(MatchPlayer* player, float* point);
// Keeps the duellist running level with the shoulder point beside the
// dribbler: the duel is the body's own run (the jostle controller is task
// 31's), and a body drops its move target on reaching it and then wants
// no speed.
void DUEL_runBeside(MatchPlayer* player, const MatchPlayer* dribbler, const float* shoulder);
// The aggressive tackle's pair (duellist's, dribbler's); false when the
// bank lacks it or its contact event. *clean tells the clean pair.
bool DUEL_chooseAggressiveTackle(MatchPlayer* player, float d, const Animation::Bank::Sequence** tackler,
                                 const Animation::Bank::Sequence** victim, bool* clean);

// ---- task 29 ----------------------------------------------------------------
void SETTLE_start(MatchPlayer* player, bool collide, const Animation::Bank::Sequence* animation);
void SETTLE_chooser(void* context);
void SETTLE_update(MatchPlayer* player);

// ---- counts for tools/matchrun -----------------------------------------------
struct JostleCounts {
  int jostles;      // entries to task 31
  int duels;        // entries to task 37
  int settles;      // entries to task 29
  int charges;      // act 2 taken
  int closeContacts;  // the duellist leaning on the dribbler
  int autoTackles;
  int aggressiveClean, aggressiveFoul;
  int pushes;
};
const JostleCounts& JOSTLE_counts();
JostleCounts& JOSTLE_mutableCounts();
