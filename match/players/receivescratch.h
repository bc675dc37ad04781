// The task scratch that reception (task 27) and trap (task 28) share: the
// reception's fields first, then the trap's. A player who goes from task 28
// back to 27 keeps the first RECEIVE_CARRY_BYTES of it; the trap's tail
// starts cleared. A player arriving from any other task
// starts with a clean scratch, as every task switch gives.
//
// The record lives in MatchPlayer::taskScratch and is read through
// RECEIVE_scratch, which tells nothing about the player's task: callers test
// the task first. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/seqfwd.h"
#include "match/core/matchteam.h"
#include "match/players/firststrike.h"

struct ContactAnimation;

constexpr size_t RECEIVE_CARRY_BYTES = 676;
// What a stored kick request asks for (ReceptionScratch::action).
constexpr int32_t RECEIVE_ACTION_POINT = 1;  // a kick to a point
constexpr int32_t RECEIVE_ACTION_PASS = 2;
constexpr int32_t RECEIVE_ACTION_SHOT = 4;
constexpr int RECEIVE_GESTURES = 30;

struct ReceptionScratch {
  // ---- reception (carried over from task 28 to 27) ----
  int32_t kickSerial;  // the kick this reception answers
  int32_t startTick;
  uint8_t sprint;
  uint8_t facingBall;  // run heading within 0.125 turn of the heading to the ball
  float runHeading;    // turns
  float runSpeed;
  int32_t touchTick;  // reserved touch (only CONTACT_setPendingTouch writes it); 0 none
  float touchPosition[3];
  int32_t contactTick;  // next contact of the running reception animation
  int32_t touchCount;
  uint8_t kickRequested, kickStarted, release, received;
  int32_t requestTick;
  float target[3], targetCopy[3];
  int32_t kickTicks, kickTicksCopy;
  int32_t closeBallTick;
  float kickHeading;
  int32_t kickPower, spin, action;
  MatchPlayer* receiver;
  int32_t passKind;
  uint8_t lofted, quick, aim, jostled;
  int32_t lastReaimTicks[2];
  MatchPlayer* duellist;
  int32_t duelSide;
  MatchPlayer* jostler;
  MatchPlayer* challenger;
  // Skill moves.
  uint8_t trickActive, trickForced, trickContactState, trickForcedId;
  int32_t trickEndTick, trickEventTick, trickContactTick, trickId;
  float trickHeading;
  float trickContactPosition[3];
  const ContactAnimation* trickRecord;
  const Animation::Bank::Sequence* trickAnimation;
  int32_t waitTick;
  MatchPlayer* lookTarget;
  int32_t lookCountdown, lookMode;
  struct Gesture {
    int32_t code, tick;
  } gestures[RECEIVE_GESTURES];
  int32_t gestureStart, gestureCount;
  const Animation::Bank::Sequence* firstTimeAnimation;  // the first-time kick's, whose contacts a juggle plays
  // The first-time kick's words beyond the request's: the kick's curl, the
  // shot's side sign and roll, the aerial reception's end-after-kick byte, the
  // one-touch deflection's flag, the kick from the feet and whether it was
  // started in play, the aerial candidate and alternative (bank index + 1, 0
  // none) and contact point.
  float kickSpin, sideSign, shotRoll;
  uint8_t endAfterKick, spinKick, footKick, footKickInPlay;
  int32_t aerialSequence, aerialAlternative;
  float aerialContact[3];
  FirstTimeDeflection deflection;  // the one-touch turn, with spinKick set
  // The trick queued for the reception's approach (a trick asked of a
  // trapping player), its heading, the tick it was queued and whether it
  // was forced (a heel flick, a CPU skill move).
  const Animation::Bank::Sequence* queuedTrick;
  float queuedHeading;
  int32_t queuedTick;
  uint8_t queuedForced, queuedSpare[3];
  // The first-time flag: 1 plays the ball on at the first touch, 0 controls
  // it (a dribble's in-stride word). Apart from kickRequested, the stored
  // first-time kick, which a dribble chosen meanwhile leaves standing.
  uint8_t firstTime;
  // A team-mate's pass this reception answers and the pass history has not
  // had yet: it is written at the reception's first contact with the ball.
  uint8_t passUnrecorded;
  uint8_t spare[86];  // room for the reception to grow; the trap's tail starts at a fixed offset

  // ---- trap (cleared when a trapping player goes back to task 27) ----
  int32_t trapContactTick;  // reserved contact of the running or planned trap; 0 none
  int32_t standTick, deadlineTick, trapStartTick;
  int32_t approachKind;  // 1 plain run, 2 standing approach, 3 blended run
  const ContactAnimation* heldRecord;  // waiting one tick to start it
  uint8_t trapRunning;  // a trap animation runs toward its contact
  uint8_t contestWon, sideMarked, firstTouchRequested, firstTouchDone;
  float firstTouchHeading;
  int32_t firstTouchTick;
};

static_assert(offsetof(ReceptionScratch, trapContactTick) == RECEIVE_CARRY_BYTES,
              "the trap's tail starts where the carried part ends");
static_assert(sizeof(ReceptionScratch) <= static_cast<size_t>(TASK_SCRATCH_BYTES), "the scratch fits the player");

inline ReceptionScratch* RECEIVE_scratch(MatchPlayer* player) {
  return reinterpret_cast<ReceptionScratch*>(player->taskScratch);
}
inline const ReceptionScratch* RECEIVE_scratch(const MatchPlayer* player) {
  return reinterpret_cast<const ReceptionScratch*>(player->taskScratch);
}
