#include "match/rules/standin_referee.h"

#include <cmath>

#include "anim/body.h"
#include "anim/seqbank.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/standin_ai.h"
#include "match/players/playerenergy.h"
#include "match/players/standin_contact.h"
#include "match/players/controller.h"
#include "match/players/goaliestate.h"
#include "match/players/standin_seats.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/standin_setplay.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/ballstate.h"
#include "match/core/formation.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/stats.h"
#include "match/players/playertask.h"
#include "platform/math.h"
#include "match/core/standin_calls.h"
#include "match/core/eventbus.h"
#include "match/core/simrand.h"
#include "match/core/ballkick.h"
#include "match/rules/clock.h"
#include "match/rules/officials.h"
#include "match/rules/shootout.h"
#include "match/core/teamsheet.h"
#include "shell/matchstep.h"
#include "platform/settings.h"

namespace {

RulesStandin g_rules;
bool g_restartPlay = false;

// The match clock's period flag word (the shell reads it as the rules'
// flag word); bit 0x20 halts the tick body.
uint32_t& PeriodFlags() { return AI_clock.periodFlags; }
constexpr uint32_t kHalted = 0x20;

void Note(const char* name) {
  ++g_rules.calls;
  g_rules.last = name;
  STANDINCALLS_note(name);
}

// The frame's period: half a second of positioning after its start, then
// the ball in play.
constexpr int32_t kPositioningTicks = 25;
// A restart is taken a second after the ball went out; a kick-off once the
// teams had time to walk to their kick-off rows.
constexpr int32_t kRestartTicks = 50;
constexpr int32_t kKickOffTicks = 250;
int32_t g_restartWait = kRestartTicks;

// The team's player nearest the spot (its goalkeeper for a goal kick),
// skipping one player.
MatchPlayer* NearestOf(int team, const float* spot, const MatchPlayer* skip) {
  MatchPlayer* best = nullptr;
  float bestDistance = 0.0f;
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < 11; ++i) {
    MatchPlayer* p = t.players[i];
    if (!p || p == skip || !p->body || p == t.goalkeeper) continue;
    const float d = MATH_distanceXZ(p->body->position, spot);
    if (!best || d < bestDistance) best = p, bestDistance = d;
  }
  return best;
}

// Every player to the dead-ball wait (a goalkeeper to his positioning), his
// seat's task word with him; the wait hands him to free play once the ball
// is in play.
// The restart's single taker stepping up, his kick still to come.
bool TakerPreparing(const MatchPlayer* p) {
  return p == AI_state.restartTaker && p->task == TASK_FREEKICK_TAKER && p->taskStep < 5;
}

void AllToFreePlay() {
  for (const MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < 11; ++i) {
      MatchPlayer* p = t.players[i];
      if (!p || TakerPreparing(p)) continue;
      PLAYER_setTask(p, p->positionIndex == 0 ? TASK_POSITIONING : TASK_DEADBALL, 0, 0, 0);
      if (PlayerSeat* s = SEATS_find(p)) s->task = s->syncedTask = p->task;
    }
}

// Play stops for a restart: the ball goes to its spot, everybody back to
// free play, and the teams position for the restart (forced) until it is
// taken.
void AwardRestart(int state, int team, const float* spot) {
  ContactStandin& contact = CONTACT_standin();
  if (MatchPlayer* owner = BALL_getOwner()) BALL_releasePossession(owner, false, true);
  contact.owner = nullptr;
  BALL_place(spot);
  for (int i = 0; i < 3; ++i) BALL_state.restartSpot[i] = AI_state.restartBall[i] = spot[i];
  AI_setGameState(state, team);
  AllToFreePlay();
  // The stoppage is when queued substitutions are made.
  TEAM_applyPendingSubstitutions();
  TEAM_updatePositioning(state, 1);
  PeriodFlags() |= CLOCKF_BALL_DEAD;
  REFEREE_moveForRestart(state);
  LINESMAN_placeForRestart();
  g_restartWait = state == GAMESTATE_KICKOFF ? kKickOffTicks : kRestartTicks;
  g_rules.restartPending = true;
  g_rules.restartKickSerial = BALL_state.kickSerial;
  g_rules.restartState = state;
  g_rules.restartTeam = team;
  for (int i = 0; i < 3; ++i) g_rules.restartSpot[i] = spot[i];
}

// The taker, on the spot with the ball, plays it to his nearest teammate
// and play goes on; a goal kick is the goalkeeper's.
void TakeRestart() {
  g_rules.restartPending = false;
  const int team = g_rules.restartTeam;
  const float* spot = g_rules.restartSpot;
  BALL_place(spot);
  MatchPlayer* taker = g_rules.restartState == GAMESTATE_GOALKEEPER && AI_teams[team].goalkeeper
                           ? AI_teams[team].goalkeeper
                           : NearestOf(team, spot, nullptr);
  // A throw-in is the positioning's chosen taker's.
  if (MatchPlayer* thrower = TEAM_getThrowInTaker();
      g_rules.restartState == GAMESTATE_THROWIN && thrower && thrower->team == &AI_teams[team] && thrower->body)
    taker = thrower;
  AI_setGameState(GAMESTATE_INPLAY, team);
  PeriodFlags() &= ~(CLOCKF_BALL_DEAD | CLOCKF_WAIT_KICKOFF);
  ++g_rules.restarts[g_rules.restartState & 3];
  if (!taker) return;
  MatchPlayer* mate = nullptr;
  // A kick-off is the two centre players': one plays it to the other.
  if (MatchPlayer *first = nullptr, *second = nullptr; g_rules.restartState == GAMESTATE_KICKOFF) {
    FORMATION_findCentrePlayers(&AI_teams[team], &first, &second);
    if (first && first->body && second && second->body) taker = first, mate = second;
  }
  AI_state.restartTaker = taker;
  if (!mate) mate = NearestOf(team, spot, taker);
  taker->body->SetPosition(spot);
  if (!mate) return;
  PLAYER_startPass(taker, mate->body->position, CONTACT_passTicks(spot, mate->body->position), mate, 0.0f, 1);
  // A started kick: he owns the ball until its strike frame, so nobody races
  // him to it. Without one the ball stays loose for the chasers.
  // A human who took a goal kick with his goalkeeper plays on with the
  // outfield player nearest the restart ball.
  if (g_rules.restartState == GAMESTATE_GOALKEEPER && taker == AI_teams[team].goalkeeper)
    CONTROLLER_switchToNearestTo(taker);
  if (!taker->body->GetCurrentSequence()) return;
  CONTACT_standin().owner = taker;
  if (CONTACT_standin().possession) CONTACT_standin().possession(taker);
}

// A goal kick or free kick is the single taker's while he is in task 40:
// his kick, not the restart wait, puts the ball in play.
bool TakerStepsUp() {
  const MatchPlayer* taker = AI_state.restartTaker;
  const int state = g_rules.restartState;
  return taker && TakerPreparing(taker) && (state == GAMESTATE_GOALKEEPER || state == GAMESTATE_FREEKICK);
}

// His strike puts the ball in play: the kick after the award is his.
bool TakerHasKicked() {
  const MatchPlayer* taker = AI_state.restartTaker;
  return taker && BALL_state.kickSerial != g_rules.restartKickSerial && BALL_state.lastKicker == taker &&
         (g_rules.restartState == GAMESTATE_GOALKEEPER || g_rules.restartState == GAMESTATE_FREEKICK);
}

void FinishTakerRestart() {
  g_rules.restartPending = false;
  const bool goalKick = g_rules.restartState == GAMESTATE_GOALKEEPER;
  ++g_rules.takerKicks[goalKick ? 0 : 1];
  if (goalKick) ++g_rules.restarts[3];
  AI_setGameState(GAMESTATE_INPLAY, g_rules.restartTeam);
}

// The side that touched the ball last: its owner's, else its kicker's,
// else the side that owned it last.
int LastTouchSide() {
  if (const MatchPlayer* owner = BALL_getOwner(); owner && owner->team) return owner->team->side;
  if (const MatchPlayer* kicker = BALL_state.lastKicker; kicker && kicker->team) return kicker->team->side;
  return AI_state.lastOwnerSide & 1;
}

// The team attacking the end at z's sign.
int AttackerOfEnd(float z) { return (AI_teams[0].attackDir == 0) == (z > 0.0f) ? 0 : 1; }

void CheckBallOut() {
  const float* ball = BALL_getState().position;
  const float hw = FIELD_pitch.halfWidth, hl = FIELD_pitch.halfLength;
  float spot[3];
  if (std::fabs(ball[2]) > hl) {
    const int attacker = AttackerOfEnd(ball[2]);
    if (std::fabs(ball[0]) < FIELD_pitch.halfGoalWidth && ball[1] < FIELD_pitch.goalHeight) {
      const MatchPlayer* kicker = BALL_state.lastKicker;
      const bool ownGoal = kicker && kicker->team && kicker->team->side != attacker;
      AI_state.scorer = BALL_state.lastKicker;
      STATS_recordPlayerEvent(attacker, kicker ? kicker->playerId : -1, ownGoal, false, AI_clock.totalSeconds, false);
      const float centre[3] = {0.0f, 0.0f, 0.0f};
      AwardRestart(GAMESTATE_KICKOFF, 1 - attacker, centre);
      if (AI_clock.periodType == PERIODKIND_SUDDEN_DEATH) RULES_onSuddenDeathGoal();
      return;
    }
    if (LastTouchSide() == attacker) {
      RULES_restartSpot(3, ball, spot);
      AwardRestart(GAMESTATE_GOALKEEPER, 1 - attacker, spot);
    } else {
      RULES_restartSpot(2, ball, spot);
      ++STATS_block.teams[attacker].corners;
      AwardRestart(GAMESTATE_SETPLAY, attacker, spot);
    }
    return;
  }
  if (std::fabs(ball[0]) > hw) {
    RULES_restartSpot(1, ball, spot);
    AwardRestart(GAMESTATE_THROWIN, 1 - LastTouchSide(), spot);
  }
}

// The contact stand-in measures its ball race from the ball and dribbles
// toward the goal each side attacks.
void FeedContact() {
  ContactStandin& contact = CONTACT_standin();
  const float* ball = BALL_getState().position;
  for (int i = 0; i < 3; ++i) contact.ball[i] = ball[i];
  for (int t = 0; t < 2; ++t) contact.attackDirection[t] = AI_teams[t].attackDir == 1 ? -1 : 1;
}

void TickMatchClock() {
  FeedContact();
  if (AI_state.gameState == GAMESTATE_PERIODSTART) {
    if (g_restartPlay) {
      // The period's kick-off: the teams walk to their kick-off rows.
      const float centre[3] = {0.0f, 0.0f, 0.0f};
      AwardRestart(GAMESTATE_KICKOFF, AI_state.restartTeam & 1, centre);
      return;
    }
    if (AI_clock.matchTick - AI_state.stateTick < kPositioningTicks) return;
    AI_setGameState(GAMESTATE_INPLAY, AI_state.restartTeam);
    PeriodFlags() &= ~(CLOCKF_BALL_DEAD | CLOCKF_WAIT_KICKOFF);
    return;
  }
  if (g_rules.restartPending) {
    if (TakerHasKicked()) {
      FinishTakerRestart();
    } else if (!TakerStepsUp() && AI_clock.matchTick - AI_state.stateTick >= g_restartWait) {
      TakeRestart();
    }
    return;
  }
  if (AI_state.gameState != GAMESTATE_INPLAY) return;
  if (g_restartPlay) CheckBallOut();
}

// The shoot-out's kicks until the penalty tasks take them: a second after
// the spot is ready the kicker stands at it, a second later he shoots at a
// drawn point across the goal mouth (a little wider than the posts, so some
// kicks miss), and the referee watches the kick. A ball that crosses the
// goal line between the posts and under the bar is a goal.
constexpr int32_t kShootoutReadyTicks = 50;
constexpr int32_t kShootoutKickTicks = 50;

void TakeShootoutKick() {
  MatchPlayer* kicker = RULES_shootoutKickers.current;
  const int32_t team = static_cast<int32_t>(RULES_shootout().flags & SHOOTOUTF_TEAM);
  float spot[3];
  RULES_getShootoutSpot(spot);
  BALL_place(spot);
  if (!kicker || !kicker->body) {
    // Nobody to take it: the kick counts as missed.
    REFEREE_startShootoutWatch(team);
    RULES_onShootoutMiss(16);
    return;
  }
  const float goalZ = spot[2] >= 0.0f ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  const float wide = FIELD_pitch.halfGoalWidth * 1.3f;
  const float x = -wide + 2.0f * wide * static_cast<float>(SIMRAND_range(0, 1000)) / 1000.0f;
  const float target[3] = {x, 20.0f, goalZ + (goalZ > 0.0f ? 60.0f : -60.0f)};
  BALL_kickToTarget(kicker, target, 30, 1);
  AI_setGameState(GAMESTATE_CLOCKSTOP, team);
  REFEREE_startShootoutWatch(team);
}

void TickShootout() {
  FeedContact();
  const int32_t waited = AI_clock.matchTick - AI_state.stateTick;
  const int32_t gs = AI_state.gameState;
  if (PeriodFlags() & CLOCKF_RESULT) return;
  const int32_t team = static_cast<int32_t>(RULES_shootout().flags & SHOOTOUTF_TEAM);
  if ((gs == GAMESTATE_PERIODSTART || gs == GAMESTATE_WHISTLE) && waited >= kShootoutReadyTicks) {
    float spot[3];
    RULES_getShootoutSpot(spot);
    BALL_place(spot);
    for (int i = 0; i < 3; ++i) AI_state.restartBall[i] = spot[i];
    AI_setGameState(GAMESTATE_SHOOTOUT, team);
    if (MatchPlayer* kicker = RULES_shootoutKickers.current; kicker && kicker->body) {
      const float behind[3] = {spot[0], 0.0f, spot[2] - (spot[2] >= 0.0f ? 40.0f : -40.0f)};
      kicker->body->SetPosition(behind);
    }
    return;
  }
  if (gs == GAMESTATE_SHOOTOUT && waited >= kShootoutKickTicks) {
    TakeShootoutKick();
    return;
  }
  if (gs != GAMESTATE_CLOCKSTOP || g_rules.refereeState != 11) return;
  const float* ball = BALL_getState().position;
  if (std::fabs(ball[2]) > FIELD_pitch.halfLength && std::fabs(ball[0]) < FIELD_pitch.halfGoalWidth &&
      ball[1] < FIELD_pitch.goalHeight) {
    REFEREE_setState(12);
    RULES_onShootoutGoal(team);
  }
}

// The states of the referee's machine that run every tick.
void RunRefereeState() {
  if (g_rules.refereeState == 7) REFEREE_runWhistleHalf();
  if (g_rules.refereeState == 11) REFEREE_watchShootoutKick();
}

// Period time up, the period over, and a shoot-out kick's watch ended.
void SubscribeClockEvents() {
  EVENT_subscribe(45, 0, [](int, const void*) { RULES_onPeriodTimeUp(); });
  EVENT_subscribe(137, 0, [](int, const void*) { RULES_finishPeriod(); });
  EVENT_subscribe(50, 28, [](int id, const void*) {
    if (RULES_getMode() == 2) RULES_onShootoutMiss(id);
  });
}

}  // namespace

uint32_t RULES_flags = 0;
RulesFoulRecord RULES_foul = {};

// ---- lifecycle -------------------------------------------------------------
void RULES_reset() {
  ++g_rules.resets;
  g_rules.ticks = 0;
  g_rules.restartPending = false;
  for (int& r : g_rules.restarts) r = 0;
  for (int& r : g_rules.takerKicks) r = 0;
  RULES_flags = 0;
  RULES_foul = RulesFoulRecord{};
  PeriodFlags() |= kHalted;
  AI_state.flags &= ~(MATCHF_RULES_RESTART | MATCHF_RULES_CLOCK | MATCHF_RULES_WIDE);
  AI_state.gameState = GAMESTATE_WHISTLE;
  // The clock's events reach the rules wherever a match is played (the
  // match entry's registration subscribes them too).
  SubscribeClockEvents();
}

void RULES_registerEvents() {
  Note("RULES_registerEvents");
  SubscribeClockEvents();
}

void RULES_tick() {
  STANDINCALLS_note("RULES_tick");
  ++g_rules.ticks;
  RULES_updateClock(1);
  if (RULES_getMode() == 2)
    TickShootout();
  else
    TickMatchClock();
  RunRefereeState();
  REFEREE_tick();
}

void RULES_checkAdvantage(MatchPlayer*) { Note("RULES_checkAdvantage"); }
void RULES_setupPracticeKick(int) { Note("RULES_setupPracticeKick"); }
void RULES_setupPracticeSetPiece(int) { Note("RULES_setupPracticeSetPiece"); }

void REFEREE_setState(int state) { g_rules.refereeState = state; }
bool SETPLAY_isCornerInProgress() { return false; }

// ---- set plays -------------------------------------------------------------
bool SETPLAY_isInProgress() {
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < SEATS_PER_SIDE; ++i) {
      const PlayerSeat* s = SEATS_at(side, i);
      if (s && s->task >= 41 && s->task <= 47) return true;
    }
  return false;
}
void SETPLAY_requestTakerKick(MatchPlayer*) { Note("SETPLAY_requestTakerKick"); }
void SETPLAY_chooseReceiver(MatchPlayer*, int) { Note("SETPLAY_chooseReceiver"); }
bool SETPLAY_isReceiverWaiting(MatchPlayer*) { return Note("SETPLAY_isReceiverWaiting"), false; }
void SETPLAY_orderWall(MatchPlayer*, int) { Note("SETPLAY_orderWall"); }
void SETPLAY_leaveTask(MatchPlayer*) { Note("SETPLAY_leaveTask"); }
void CORNER_requestKick(MatchPlayer*, float) { Note("CORNER_requestKick"); }

bool SEQUENCE_findContactEvent(const Animation::Sequence* sequence, int32_t* frame) {
  const Animation::SequenceEvent* e = sequence ? sequence->FindEvent(Animation::SEQEVENT_STRIKE) : nullptr;
  if (!e) return false;
  if (frame) *frame = e->time;
  return true;
}

// ---- penalties and injuries -------------------------------------------------
int PENALTY_readStickSide(MatchPlayer* player) {
  const PlayerSeat* s = SEATS_find(player);
  const ControllerInputBlock* block = s ? CONTROLLER_getActiveBlock(CONTROLLER_get(s->controller)) : nullptr;
  if (!block) return 2;
  const int x = block->field[0], y = block->field[1];
  if (x * x + y * y < 64 * 64) return 2;  // less than half way
  if (x <= -96) return 0;
  if (x < 0) return 1;
  if (x >= 96) return 4;
  return x > 0 ? 3 : 2;
}

// ---- restarts and tasks ----------------------------------------------------
bool RULES_restartSpot(int kind, const float* out, float* spot) {
  const MathVec3 reference = {out[0], out[1], out[2]};
  MathVec3 at = {0.0f, 0.0f, 0.0f};
  switch (kind) {
    case 0:  // kick-off
      break;
    case 1:  // throw-in: on the touch line where the ball crossed it
      at.x = out[0] < 0.0f ? -FIELD_pitch.halfWidth : FIELD_pitch.halfWidth;
      at.z = std::fmax(-FIELD_pitch.halfLength, std::fmin(FIELD_pitch.halfLength, out[2]));
      break;
    case 2:
      FIELD_getCornerSpot(reference, &at);
      break;
    case 3:
      FIELD_getGoalKickSpot(reference, &at);
      break;
    default:
      return false;
  }
  spot[0] = at.x;
  spot[1] = 0.0f;
  spot[2] = at.z;
  return true;
}

void RULES_runMoveTask(PlayerSeat* s) {
  float target[3];
  if (s->controller >= 0) {
    SEATS_getStickTargetPoint(s, target);
    s->body->SetMoveTarget(target, 0);
    return;
  }
  const float* t = s->hasTarget ? s->target : s->kickOffSpot;
  for (int i = 0; i < 3; ++i) target[i] = t[i];
  s->body->SetMoveTarget(target, 1);
}

bool RULES_isHoldTask(int task) { return (task >= 4 && task <= 12) || task == 25 || task == 26 || (task >= 40 && task <= 47); }

RulesStandin& RULES_standin() { return g_rules; }
void RULES_setRestartPlay(bool on) { g_restartPlay = on; }

void RULES_standinReset() { g_rules = RulesStandin{}; }
