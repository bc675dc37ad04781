/*
 * Turns a wish to play the ball into a request in the player's reception scratch. Both main entry
 * points settle the shield's tasks first, bring the player into a reception, refuse to disturb a
 * kick under way, then write the request, count it, arm the one-two and try to start a kick from
 * the feet. The other pass calls only choose a pass kind and run flag for the first-time pass. The
 * fields must be written before the counting and the foot kick, since both read them back from the
 * scratch. The counters in g_stats are shared by all requests.
 */
#include "match/players/firstrequest.h"

#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/positioning.h"
#include "match/players/passmath.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/receivescratch.h"
#include "match/players/firsttry.h"
#include "match/players/receive.h"
#include "match/players/onetwo.h"
#include "match/players/shield.h"

namespace {

FirstRequestStats g_stats;

constexpr int kAhead = 8;            // ticks of ball flight the pass heading looks ahead
constexpr float kCloseBall = 96.0f;  // a ball this near gives a close-ball tick
constexpr int kCloseBallTicks = 20;

int32_t Now() { return AI_clock.matchTick; }
bool Receiving(const MatchPlayer* p) { return p->task == TASK_RECEIVE || p->task == TASK_TRAP; }

void Copy3(float* to, const float* from) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

}  // namespace

FirstRequestStats& FIRSTREQUEST_stats() { return g_stats; }
void FIRSTREQUEST_resetStats() { g_stats = FirstRequestStats{}; }

namespace {

// Overwrites the last-request fields and counts nothing; the callers raise their own counters.
void NoteAsked(MatchPlayer* player, int32_t action, const float* target, int32_t ticks, float spin,
               MatchPlayer* receiver) {
  g_stats.lastPlayer = player;
  g_stats.lastAction = action;
  Copy3(g_stats.lastTarget, target);
  g_stats.lastTicks = ticks;
  g_stats.lastSpin = spin;
  g_stats.lastReceiver = receiver;
}

void NotePassedOn(MatchPlayer* player, int32_t action, const float* target, int32_t ticks, float spin,
                  MatchPlayer* receiver) {
  ++g_stats.passedOn;
  // Ticks below 1 become 1 and a receiver equal to the player becomes none, so a refused request
  // reads in the stats just as a stored one would.
  NoteAsked(player, action, target, ticks >= 1 ? ticks : 1, spin, receiver == player ? nullptr : receiver);
}

}  // namespace

// Reads the request back from the scratch, so it must run after the fields are written. Kicks to a
// point are not told apart here; PLAYER_startKick counts those itself.
void FIRSTREQUEST_noteStored(MatchPlayer* player) {
  const ReceptionScratch* s = RECEIVE_scratch(player);
  ++g_stats.stored;
  if (s->action == RECEIVE_ACTION_PASS) ++g_stats.storedPasses;
  if (s->action == RECEIVE_ACTION_SHOT) ++g_stats.storedShots;
  NoteAsked(player, s->action, s->target, s->kickTicks, s->kickSpin, s->receiver);
}

void FIRSTREQUEST_countClearance(int32_t playerId, int32_t kickSerial) {
  constexpr int kSlots = sizeof g_stats.clearanceAsks / sizeof g_stats.clearanceAsks[0];
  // Until the ring has filled, only the slots written so far are compared, so a zeroed slot cannot
  // pass for player 0 with serial 0.
  const int filled = g_stats.clearances < kSlots ? g_stats.clearances : kSlots;
  for (int i = 0; i < filled; ++i)
    if (g_stats.clearanceAsks[i].playerId == playerId && g_stats.clearanceAsks[i].kickSerial == kickSerial) return;
  // The oldest entry gives way: with four slots, the fifth counted clearance overwrites slot 0.
  g_stats.clearanceAsks[g_stats.clearanceAskNext] = {playerId, kickSerial};
  g_stats.clearanceAskNext = (g_stats.clearanceAskNext + 1) % kSlots;
  ++g_stats.clearances;
}

bool FIRSTREQUEST_isFirstTime(const MatchPlayer* player) {
  return player && player->body && Receiving(player) && RECEIVE_scratch(player)->touchCount == 0 &&
         BALL_state.owner != player;
}

bool FIRSTREQUEST_takeUp(MatchPlayer* player) {
  if (!player || !player->body) return false;
  if (Receiving(player)) return true;
  // The owner in another task plays the ball from his feet in the
  // reception; the shield's tasks hand their kicks over themselves.
  if (BALL_state.owner != player || player->task == FIRSTREQUEST_TASK_SHIELD ||
      player->task == FIRSTREQUEST_TASK_DUEL)
    return false;
  // He plays it in a reception of his own with its dribble on, as a trap
  // hands a ball over: the kick from the feet waits for the ball at his
  // foot, and only the dribble brings a ball he has stood off back to it.
  const ReceiveRequest run{Animation::SequenceBank::FindByName("RECEIVE_RUN"), player->body->speed,
                           player->body->phase, 1.0f};
  RECEIVE_start(nullptr, player, &run, nullptr);
  // The task is read again instead of taking the start for granted, so callers touch the scratch
  // only when the player really is in a reception.
  return Receiving(player);
}

bool PLAYER_startKick(MatchPlayer* player, const float* target, float ticks, float spin, MatchPlayer* receiver,
                      uint8_t lofted, uint8_t quick) {
  if (!player || !target) return false;
  // This must come before the take-up, which refuses a player still in the shield's task.
  if (player->task == FIRSTREQUEST_TASK_SHIELD) SHIELD_leaveForKick(player, target);
  if (!FIRSTREQUEST_takeUp(player)) {
    NotePassedOn(player, RECEIVE_ACTION_POINT, target, static_cast<int32_t>(ticks), spin, receiver);
    return false;
  }
  ReceptionScratch* s = RECEIVE_scratch(player);
  // A request of 1 that has not started may be replaced by a newer one. Once started, its target
  // and ticks are in use by the running kick and must not change.
  if ((s->kickRequested == 1 && s->kickStarted) || s->kickRequested > 1) return false;
  if (receiver == player) receiver = nullptr;
  s->kickRequested = 1;
  Copy3(s->target, target);
  Copy3(s->targetCopy, target);
  s->requestTick = Now();
  // The heading runs from the body here, while a pass takes it from the point where the ball is to
  // be met.
  s->kickHeading = PASS_headingTo(player->body->GetPosition(), target);
  // Fractions are cut and the floor is 1: 2.9 ticks become 2, and 0.4 becomes 1.
  s->kickTicks = s->kickTicksCopy = ticks >= 1.0f ? static_cast<int32_t>(ticks) : 1;
  s->kickSpin = spin;
  s->action = RECEIVE_ACTION_POINT;
  s->passKind = 0;
  s->receiver = receiver;
  s->lofted = lofted;
  s->quick = quick;
  FIRSTREQUEST_noteStored(player);
  ++g_stats.storedKicks;
  const bool armed = ONETWO_arm(player, receiver) != nullptr;
  // The result is dropped on purpose: if the ball is not yet at the foot, the request stays stored
  // with kickStarted clear and can be tried again. The value returned tells of the one-two alone,
  // so false does not mean the kick was refused.
  FIRSTTIME_startFootKick(player);
  return armed;
}

void PLAYER_startFirstTimePass(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver,
                               int passKind, bool run) {
  if (!player || !target) return;
  if (player->task == FIRSTREQUEST_TASK_SHIELD) SHIELD_passFromShield(player, target, ticks, receiver);
  if (player->task == FIRSTREQUEST_TASK_DUEL) SHIELD_requestPass(player, target, ticks, receiver);
  // The task is read afresh after the shield calls, so a player they have moved to another task
  // goes on through the ordinary path.
  if (player->task != FIRSTREQUEST_TASK_SHIELD && player->task != FIRSTREQUEST_TASK_DUEL &&
      FIRSTREQUEST_takeUp(player)) {
    ReceptionScratch* s = RECEIVE_scratch(player);
    if (s->kickRequested == 0 || (s->kickRequested == 1 && !s->kickStarted)) {
      float from[3];
      int32_t tick = 0;
      // The reserved touch fills from only when it is usable. With a touch reserved for tick 100
      // and the clock at 103, the predicted ball position replaces it; at tick 100 itself the
      // reservation still holds.
      if (BALL_state.owner == player || !PLAYER_getReservedTouch(player, &tick, from) || tick < Now())
        BALL_predictPosition(kAhead, false, from);
      s->kickRequested = 1;
      s->requestTick = Now();
      Copy3(s->target, target);
      Copy3(s->targetCopy, target);
      s->kickHeading = PASS_headingTo(from, target);
      s->kickTicks = s->kickTicksCopy = ticks >= 1 ? ticks : 1;
      s->kickSpin = 0.0f;
      s->action = RECEIVE_ACTION_PASS;
      s->passKind = passKind;
      s->receiver = receiver == player ? nullptr : receiver;
      // The run flag also marks the pass as lofted, so a pass into space is stored with both.
      s->lofted = run ? 1 : 0;
      s->quick = 0;
      // Measured once, when the request is made: a ball within 96 at tick 500 gives 520, a farther
      // one gives 0.
      s->closeBallTick = MATH_distanceXZ(player->body->GetPosition(), BALL_state.position) <= kCloseBall
                             ? Now() + kCloseBallTicks
                             : 0;
      FIRSTREQUEST_noteStored(player);
      ONETWO_arm(player, s->receiver);
      FIRSTTIME_startFootKick(player);
    }
  } else if (player->task != FIRSTREQUEST_TASK_SHIELD && player->task != FIRSTREQUEST_TASK_DUEL) {
    NotePassedOn(player, RECEIVE_ACTION_PASS, target, ticks, 0.0f, receiver);
  }
  if (run && receiver && receiver != player) PLAYER_orderRunTo(receiver, target);
}

void PLAYER_startFirstTimePassQuick(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver) {
  PLAYER_startFirstTimePass(player, target, ticks, receiver, 0, true);
}

void PLAYER_startPass(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver, float,
                      int kindFlag) {
  // A kind flag other than 1 or 2 becomes kind 0, and only 2 sets the run.
  PLAYER_startFirstTimePass(player, target, ticks, receiver, kindFlag == 1 || kindFlag == 2 ? kindFlag : 0,
                            kindFlag == 2);
}

void PLAYER_startPassToPoint(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver) {
  PLAYER_startFirstTimePass(player, target, ticks, receiver, 0, false);
}
