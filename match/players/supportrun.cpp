/*
 * Sends teammates on forward runs for a player who calls for one, and holds a few small rules for
 * flicks, body speed and challenges. A random roll or a direct call picks the runner and writes
 * his target and run kind into his positioning words. The run then starts at once, or stays behind
 * as a request word when he is busy with a contact or about to kick first time. Target and kind
 * must be written before the start, which works from them.
 */
#include "match/players/supportrun.h"

#include <cstring>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/teamquery.h"
#include "match/core/voronoi_query.h"
#include "match/players/controlaction.h"
#include "match/players/controller.h"
#include "match/players/handover.h"
#include "match/players/passaction.h"
#include "match/players/passmath.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/receivequery.h"
#include "match/players/sniper.h"
#include "match/players/skill.h"
#include "match/players/ballcontact.h"
#include "match/players/tacklestart.h"

namespace {

constexpr int kTaskRun = 2;
constexpr int kHudRun = 4;
constexpr int kEventRunStarted = 105;

bool IsKeeper(const MatchPlayer* p) { return p->team && p->team->goalkeeper == p; }
bool Busy(const MatchPlayer* p) { return p->contactCountdown > 0; }

// The three floats go in as raw bits over three consecutive words, so they must be copied back out
// as floats, not converted from integers.
void SetTarget(MatchPlayer* p, const float* t) { std::memcpy(&p->positioning[POSWORD_RUN_TARGET], t, 3 * sizeof(float)); }

// Deeper than a sixth of the pitch length into the opponents' half.
bool DeepInOpponentsHalf(const MatchPlayer* p) {
  // The attack sign turns z into distance toward the attacked goal, so one comparison serves both
  // directions of play.
  return PASS_pos(p)[2] * PASS_attackSign(p->team) > FIELD_pitch.length / 6.0f;
}

}  // namespace

int PLAYER_getRunKind(const MatchPlayer* p) { return p->positioning[POSWORD_RUN_KIND]; }
void PLAYER_setRunKind(MatchPlayer* p, int kind) { p->positioning[POSWORD_RUN_KIND] = kind; }

void PLAYER_rollSupportRun(MatchPlayer* player, int afterKick) {
  if (!player->controller || !PASS_isInOpponentsHalf(player->team, PASS_pos(player))) return;
  float b;
  if (PASS_isInFarCrossZone(player->team, PASS_pos(player)))
    b = afterKick ? 0.1f : 0.01f;
  else if (DeepInOpponentsHalf(player))
    b = afterKick ? 0.35f : 0.004f;
  else
    b = afterKick ? 0.15f : 0.002f;
  // The roll is 16 bits scaled to 0..1: with b = 0.002 only the values 0 to 131 of 65536 pass,
  // about one in 500.
  if (static_cast<float>(SIMRAND_next() & 0xFFFF) / 65535.0f < b) {
    // Kind 4 on the caller is a mark that ACTION_callForRun reads and hands on to the runner.
    PLAYER_setRunKind(player, 4);
    ACTION_callForRun(player, 0);
  }
}

// Picks the teammate closest in depth to the offside line, on either side of it, but more than 240
// away: of gaps 200, 300 and 500, the 300 wins. Null when nobody qualifies.
MatchPlayer* PLAYER_findRunCandidate(MatchPlayer* player) {
  float line = 0.0f;
  TEAM_getOffsideLine(player->team->side, &line);
  const bool wide = PASS_isInFarCrossZone(player->team, PASS_pos(player));
  const int attacked = player->team->attackDir ? 0 : 1;
  MatchPlayer* best = nullptr;
  float bestGap = FIELD_pitch.length;
  for (int i = 0; i < player->team->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* q = player->team->players[i];
    if (!q || q == player || q->task == kTaskRun) continue;
    const float* at = PASS_pos(q);
    if (!wide && FIELD_isInPenaltyAreaAtEnd(attacked, MathVec3{at[0], at[1], at[2]})) continue;
    if (wide && std::fabs(at[0]) > 1056.0f) continue;
    const float u = std::fabs(at[2] - line);
    if (u > 240.0f && u < bestGap) bestGap = u, best = q;
  }
  return best;
}

void ACTION_callForRun(MatchPlayer* player, int) {
  if (PASS_isSniperMode()) return;
  MatchPlayer* receiver = BALL_getIntendedReceiver();
  if (!receiver) return;
  MatchPlayer* r = nullptr;
  bool deferred = false;
  // A receiver about to kick first time is chosen himself, and his run is deferred so that the
  // kick comes first.
  if (PLAYER_isFirstTimeKick(receiver)) {
    r = receiver, deferred = true;
  } else if (BALL_getOwner()) {
    r = CONTROL_getAimedTeammate(player->team->side);
  } else {
    MatchPlayer* prev = BALL_state.previousOwner;
    r = prev && (prev->task == 3 || Busy(prev)) ? prev : CONTROL_getAimedTeammate(player->team->side);
  }
  bool searched = false;
  if (!r) {
    float heading = player->body ? player->body->GetHeading() : 0.0f;
    if (player->controller) CONTROLLER_getHeading(player->controller, &heading);
    r = PLAYER_findStickTeammate(player, PASS_pos(player), heading, 0, 0, 0);
    if (!r) r = PLAYER_findRunCandidate(player), searched = true;
  }
  if (!searched) {
    if (r && IsKeeper(r)) return;
    // From the far cross zone the search overrides the earlier pick, even when it finds nobody and
    // the call ends below.
    if (PASS_isInFarCrossZone(player->team, PASS_pos(player))) r = PLAYER_findRunCandidate(player);
  }
  // The receiver or the previous owner may be an opponent, who cannot be sent.
  if (!r || r->team != player->team) return;
  const int kind = PLAYER_getRunKind(r);
  float target[3] = {0.0f, 0.0f, 0.0f};
  MathVec3 v{0.0f, 0.0f, 0.0f};
  int newKind;
  // Repeated calls vary the run's x: first the cell vertex nearest goal, then half the pitch width
  // on his own side, then the forwardmost vertex. The z is the attacked goal line each time.
  if (r->task == kTaskRun && kind == 1) {
    newKind = 2;
    target[0] = (PASS_pos(r)[0] >= 0.0f ? 0.5f : -0.5f) * FIELD_pitch.width;
  } else if (r->task == kTaskRun && kind == 2) {
    newKind = 3;
    VORONOI_getForwardmostCellVertex(&v, r->siteCombined, r->team->attackDir);
    target[0] = v.x;
  } else {
    newKind = 1;
    VORONOI_getCellVertexNearestGoal(&v, r->siteCombined, r->team->attackDir);
    target[0] = v.x;
  }
  target[2] = PASS_attackedGoalLine(r->team);
  SetTarget(r, target);
  r->positioning[POSWORD_RUN_REQUEST] = Busy(r) || deferred ? 1 : 0;
  // The caller drops to 3 before the runner gets his kind, so the 4 stands even if both are the
  // same player. The target chosen above is kept.
  if (PLAYER_getRunKind(player) == 4) PLAYER_setRunKind(player, 3), newKind = 4;
  PLAYER_setRunKind(r, newKind);
  if (!Busy(r) && !deferred) PLAYER_startRun(r);
}

// The request is cleared before the checks, so a refused start also uses it up. A contact
// countdown of 1 to 49 does not stop a direct call.
void PLAYER_startRun(MatchPlayer* player) {
  player->positioning[POSWORD_RUN_REQUEST] = 0;
  if (player->controller || player->injured || player->contactCountdown >= 50 || player->task == 7 ||
      AI_state.gameState != GAMESTATE_INPLAY || (PLAYER_getRunKind(player) == 4 && player->task == kTaskRun) ||
      !player->body)
    return;
  PlayerBody* body = player->body;
  float target[3];
  PLAYER_getRunOrderTarget(player, target);
  float h = body->GetTargetHeading(), s = body->topSpeed;
  // A slow player turns straight to the target at a modest 5; one already moving at 3 or more
  // keeps his heading and asks for top speed.
  if (AI_getPlayerSpeed(player) < 3.0f) h = PASS_headingTo(PASS_pos(player), target), s = 5.0f;
  PLAYER_startMoveGroupInStep(player, MG_PHASE);
  body->facingRequest = h;
  PLAYER_setBodySpeed(body, s);
  HUDEVENT_cancel(player, kHudRun);
  HUDEVENT_post(player, kHudRun, 90, PASS_pos(player)[0], PASS_pos(player)[2], target[0], target[2]);
  PLAYER_moveToPosition(player, target);
  // The draw comes last, so random numbers are used up only when the other tests pass. Remainders
  // 3 to 9 pass, about seven in ten, and the timeout is 5 to 34.
  const MatchPlayer* owner = BALL_getOwner();
  if (owner && owner != player && owner->team == player->team && PLAYER_getOffsideMargin(player) < 0.0f &&
      SIMRAND_next() % 10 > 2)
    PLAYER_setActionTimeout(player, PLAYER_armUp, static_cast<int>(SIMRAND_next() % 30) + 5);
  PLAYER_setTask(player, kTaskRun, 0, 0, 0);
  player->positioning[POSWORD_RUN_ACTIVE] = 1;
  player->positioning[POSWORD_SUPPORT_RUN] = 0;  // a called run, not the action choice's
  // The kind written by the call lasts only until here; the check for a repeated kind 4 above
  // needs it unchanged.
  PLAYER_setRunKind(player, PLAYER_getRunKind(player) == 4 ? 3 : 1);
  player->positioning[POSWORD_RUN_START] = AI_getCurrentTick();
  // Sixty percent, rounded down: an attribute of 99 gives 59.
  player->positioning[POSWORD_RUN_LENGTH] = PLAYER_getAttribute(player, 3, false) * 60 / 100;
  EventPlayerRecord record{};
  record.player = player;
  EVENT_post(kEventRunStarted, &record, sizeof record);
}

// Flicks at once in task 27, or in task 28 after a touch; before the first touch the flick is
// queued with the second stick's heading.
void PLAYER_flickAction(MatchPlayer* player, int) {
  HumanController* c = player->controller;
  if (!c || PLAYER_isInputChannel10Held(player) || PASS_isSniperMode() || player->firstTimeFlag) return;
  float h = player->body ? player->body->GetHeading() : 0.0f;
  CONTROLLER_getHeading(c, &h);
  const bool touched = player->task == 28 && PLAYER_getReceptionTouches(player) > 0;
  if (player->task == 27 || touched) {
    // After his own latest touch the ball must have been away for flickHold ticks: with 10, tick 9
    // is refused and tick 10 flicks.
    if (player->touchSerial == BALL_state.kickSerial && BALL_state.ticksSinceLaunch < c->flickHold) return;
    if (PLAYER_isInputChannel11Held(player) && c->flickHold > 25) return;
    PLAYER_startHeelFlick(player, h, 0, nullptr, 0.0f);
    return;
  }
  if (player->task == 28) {
    float second = h;
    CONTROLLER_readSecondStickHeading(c, &second);
    TRAP_queueHeelFlick(player, second);
  }
}

void PLAYER_setBodySpeed(PlayerBody* body, float speed) {
  body->requestedSpeed = speed < body->topSpeed ? speed : body->topSpeed;
}
void PLAYER_setTargetSpeed(MatchPlayer* player, float speed) {
  if (player->body) PLAYER_setBodySpeed(player->body, speed);
}

// Holds only for a human-controlled player while the ball is meant for an opponent; without an
// intended receiver the answer is false.
bool PLAYER_mayChallenge(MatchPlayer* player) {
  if (!player->controller) return false;
  const MatchPlayer* holder = BALL_state.holder;
  if (holder && (BALL_state.flags & BALLF_AT_FEET)) return false;
  if (!GOALIE_noneInControl(player)) return false;
  const MatchPlayer* receiver = BALL_getIntendedReceiver();
  return receiver && receiver->team != player->team;
}

bool PLAYER_alwaysFalse(MatchPlayer*) { return false; }
