#include "match/rules/standin_referee.h"

#include <cmath>

#include "anim/body.h"
#include "anim/angle.h"
#include "anim/seqbank.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/standin_ai.h"
#include "match/players/playerenergy.h"
#include "match/players/ballcontact.h"
#include "match/players/controller.h"
#include "match/players/goaliepenalty.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/standin_seats.h"
#include "match/rules/setplaydeliver.h"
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
#include "match/core/simrand.h"
#include "match/core/ballkick.h"
#include "match/rules/clock.h"
#include "match/rules/kickoff.h"
#include "match/rules/penalty.h"
#include "match/rules/throwin.h"
#include "match/rules/officials.h"
#include "match/rules/referee.h"
#include "match/rules/restarts.h"
#include "match/rules/shootout.h"
#include "match/core/teamsheet.h"
#include "match/players/firstrequest.h"
#include "shell/matchstep.h"
#include "platform/settings.h"

namespace {

// Ticks a pass over that distance takes: slow enough for the receiver.
int PassTicks(const float* from, const float* to) {
  const float dx = to[0] - from[0], dz = to[2] - from[2];
  const int ticks = static_cast<int>(MATH_sqrt(dx * dx + dz * dz) / 14.0f);
  return ticks < 25 ? 25 : ticks > 90 ? 90 : ticks;
}

RulesStandin g_rules;
bool g_restartPlay = false;
bool g_stopped = false;  // play stopped and everybody sent to free play

// The match clock's period flag word.
uint32_t& PeriodFlags() { return AI_clock.periodFlags; }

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

// The restart's taker stepping up, his kick still to come: the single
// taker before his strike, or a library play's direct free-kick shooter.
bool TakerPreparing(const MatchPlayer* p) {
  return p == AI_state.restartTaker &&
         ((p->task == TASK_FREEKICK_TAKER && p->taskStep < 5) || p->task == TASK_SETPLAY_TAKER ||
          (p->task == TASK_SETPLAY_DELIVERY && p->taskStep < 6));
}

// The kick-off pair the rules' set-up named (tasks 8 and 9): they walk to
// the centre spot while the others take their rows, and the ring that keeps
// the rest of the kicking side out of the circle must not hold them.
bool KickOffPair(const MatchPlayer* p) {
  return AI_state.gameState == GAMESTATE_KICKOFF && (p->task == 8 || p->task == 9);
}

// An outfield player waits at the dead ball (task 0), which hands him to
// free play once the ball is in play; a goalkeeper goes to his positioning.
// (A kick of his that has not struck the ball yet ends with his reception.)
void ToFreePlay(MatchPlayer* p) {
  PLAYER_setTask(p, p->positionIndex == 0 ? TASK_POSITIONING : TASK_DEADBALL, 0, 0, 0);
  if (PlayerSeat* s = SEATS_find(p)) s->task = s->syncedTask = p->task;
}

// A corner's or free kick's set-play roles (tasks 41 to 47: the library
// play's players and the wall), which their own tasks release once the ball
// is in play.
bool SetPlayRole(const MatchPlayer* p) {
  return (AI_state.gameState == GAMESTATE_FREEKICK || AI_state.gameState == GAMESTATE_SETPLAY) && p->task >= 41 &&
         p->task <= 47;
}

// The spot kick's taker and the keeper in his dive: their tasks end the
// kick.
bool SpotKickRole(const MatchPlayer* p) {
  return p->task == TASK_PENALTY_TAKER || p->task == TASK_SHOOTOUT_TAKER || p->task == TASK_KEEPER_PENALTY;
}

// Every player but those the restart set-up gave a role (a stepping-up
// taker, the kick-off pair, a set play's roles, a spot kick's taker) to the
// dead-ball wait, his seat's task word with him.
void AllToFreePlay() {
  for (const MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < 11; ++i) {
      MatchPlayer* p = t.players[i];
      if (p && !TakerPreparing(p) && !KickOffPair(p) && !SetPlayRole(p) && !SpotKickRole(p)) ToFreePlay(p);
    }
}

// A player of the restart's team is in the task.
bool RestartTeamHasTask(int task) {
  const MatchTeam& t = AI_teams[g_rules.restartTeam & 1];
  for (int i = 0; i < t.playerCount && i < 11; ++i)
    if (const MatchPlayer* p = t.players[i]; p && p->task == task) return true;
  return false;
}

// A throw-in is the positioning's thrower's (else the restart team's
// player nearest the spot), in his task.
void GiveThrowIn(int team) {
  if (team < 0 || team > 1) return;
  MatchPlayer* thrower = TEAM_getThrowInTaker();
  if (!thrower || thrower->team != &AI_teams[team] || !thrower->body) thrower = NearestOf(team, AI_state.restartBall, nullptr);
  if (thrower) PLAYER_setTask(thrower, TASK_THROWIN, 0, 0, 0);
}

// A throw-in with its thrower in task 10 is his: his throw puts the ball
// in play.
bool ThrowerWaits() { return g_rules.restartState == GAMESTATE_THROWIN && RestartTeamHasTask(TASK_THROWIN); }

// A penalty with its taker in task 11 is his: his strike puts the ball in
// play.
bool PenaltyTakerWaits() {
  return g_rules.restartState == GAMESTATE_PENALTY && RestartTeamHasTask(TASK_PENALTY_TAKER);
}

// The rules' set-up has put the game in a restart state: the taker waits
// for the teams to walk to their places.
void BeginRestart(int state) {
  AllToFreePlay();
  // The stoppage is when queued substitutions are made.
  TEAM_applyPendingSubstitutions();
  g_restartWait = state == GAMESTATE_KICKOFF ? kKickOffTicks : kRestartTicks;
  if (state == GAMESTATE_THROWIN) GiveThrowIn(AI_state.restartTeam);
  g_rules.restartPending = true;
  g_rules.restartKickSerial = BALL_state.kickSerial;
  g_rules.restartState = state;
  g_rules.restartTeam = AI_state.restartTeam;
  for (int i = 0; i < 3; ++i) g_rules.restartSpot[i] = AI_state.restartBall[i];
}

// The taker, on the spot with the ball, plays it to his nearest teammate
// and play goes on; a goal kick is the goalkeeper's, a penalty a shot at
// goal.
void TakeRestart() {
  g_rules.restartPending = false;
  const int team = g_rules.restartTeam;
  float* spot = g_rules.restartSpot;
  // The thrower stands beyond the touch line; the ball leaves his hands
  // over it.
  if (g_rules.restartState == GAMESTATE_THROWIN) {
    spot[0] = spot[0] < 0.0f ? -FIELD_pitch.halfWidth : FIELD_pitch.halfWidth;
    spot[2] = std::fmax(-FIELD_pitch.halfLength, std::fmin(FIELD_pitch.halfLength, spot[2]));
  }
  BALL_place(spot);
  MatchPlayer* taker = g_rules.restartState == GAMESTATE_GOALKEEPER && AI_teams[team].goalkeeper
                           ? AI_teams[team].goalkeeper
                           : NearestOf(team, spot, nullptr);
  // A throw-in is the positioning's chosen taker's.
  if (MatchPlayer* thrower = TEAM_getThrowInTaker();
      g_rules.restartState == GAMESTATE_THROWIN && thrower && thrower->team == &AI_teams[team] && thrower->body)
    taker = thrower;
  // The kick-off pair's roles end with the kick-off: both play on freely.
  for (const MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < 11; ++i)
      if (MatchPlayer* p = t.players[i]; p && KickOffPair(p)) ToFreePlay(p);
  if (g_rules.restartState == GAMESTATE_PENALTY) {
    // The set-up named nobody: the player nearest the spot takes it in the
    // taker's task, and the restart waits for his strike.
    g_rules.restartPending = taker != nullptr;
    if (taker)
      PLAYER_setTask(taker, TASK_PENALTY_TAKER, 0, 0, 0);
    else
      EVENT_post(REV_RESTART_TAKEN);
    return;
  }
  ++g_rules.restarts[g_rules.restartState];
  EVENT_post(46);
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
  PLAYER_startPass(taker, mate->body->position, PassTicks(spot, mate->body->position), mate, 0.0f, 1);
  // A started kick: he owns the ball until its strike frame, so nobody races
  // him to it. Without one the ball stays loose for the chasers.
  // A human who took a goal kick with his goalkeeper plays on with the
  // outfield player nearest the restart ball.
  if (g_rules.restartState == GAMESTATE_GOALKEEPER && taker == AI_teams[team].goalkeeper)
    CONTROLLER_switchToNearestTo(taker);
  if (!taker->body->GetCurrentSequence()) return;
  BALL_takePossession(taker, true);
}

// A goal kick or free kick is the single taker's while he is in task 40,
// a library corner or free kick its delivery taker's (task 43): his kick,
// not the restart wait, puts the ball in play.
bool TakerStepsUp() {
  const MatchPlayer* taker = AI_state.restartTaker;
  const int state = g_rules.restartState;
  return taker && TakerPreparing(taker) &&
         (state == GAMESTATE_GOALKEEPER || state == GAMESTATE_FREEKICK || state == GAMESTATE_SETPLAY);
}

// A kick-off with its taker in task 8 is his: his kick puts the ball in play.
bool KickOffTakerWaits() {
  return g_rules.restartState == GAMESTATE_KICKOFF && RestartTeamHasTask(TASK_KICKOFF_TAKER);
}

bool KickOffTaken() {
  return g_rules.restartState == GAMESTATE_KICKOFF && BALL_state.kickSerial != g_rules.restartKickSerial &&
         BALL_state.lastKicker != nullptr;
}

// His strike puts the ball in play: the kick after the award is his.
bool TakerHasKicked() {
  const MatchPlayer* taker = AI_state.restartTaker;
  return taker && BALL_state.kickSerial != g_rules.restartKickSerial && BALL_state.lastKicker == taker &&
         (g_rules.restartState == GAMESTATE_GOALKEEPER || g_rules.restartState == GAMESTATE_FREEKICK ||
          g_rules.restartState == GAMESTATE_SETPLAY);
}

void FinishTakerRestart() {
  g_rules.restartPending = false;
  if (g_rules.restartState == GAMESTATE_GOALKEEPER) ++g_rules.takerKicks[0];
  if (g_rules.restartState == GAMESTATE_FREEKICK) ++g_rules.takerKicks[1];
  ++g_rules.restarts[g_rules.restartState];
  // His kick posts the restart-taken event; the rules have put the ball in
  // play unless that event was lost.
  if (AI_state.gameState != GAMESTATE_INPLAY) EVENT_post(REV_RESTART_TAKEN);
}

void TickMatchClock() {
  const int32_t gs = AI_state.gameState;
  if (gs == GAMESTATE_PERIODSTART) {
    g_rules.restartPending = g_stopped = false;
    if (g_restartPlay) {
      // The period's kick-off: the rules set it up at once, and everybody
      // leaves the end of the last period to walk to his row meanwhile.
      AllToFreePlay();
      AI_state.pendingRestart = GAMESTATE_KICKOFF;
      AI_setGameState(GAMESTATE_WHISTLE, AI_state.restartTeam);
      RULES_record.flowPhase = FLOW_RESTART;
      REFEREE_setState(REFSTATE_RESTART_SETUP);
      return;
    }
    if (AI_clock.matchTick - AI_state.stateTick < kPositioningTicks) return;
    AI_setGameState(GAMESTATE_INPLAY, AI_state.restartTeam);
    PeriodFlags() &= ~(CLOCKF_BALL_DEAD | CLOCKF_WAIT_KICKOFF);
    return;
  }
  if (gs == GAMESTATE_WHISTLE && !g_stopped) {
    g_stopped = true;
    AllToFreePlay();
  }
  // A restart still waiting when play stops again in another state is over:
  // its ball was played away before the taker came to it and went out of
  // play, and the new stoppage brings its own restart. Waiting on for the
  // old taker (or retaking the old restart in the new state) held the match
  // for good.
  if (g_rules.restartPending && gs != GAMESTATE_INPLAY && gs != g_rules.restartState) g_rules.restartPending = false;
  const bool settingUp = RULES_record.state == REFSTATE_RESTART_SETUP && RULES_record.handler;
  if (!g_rules.restartPending && !settingUp && gs >= GAMESTATE_KICKOFF && gs <= GAMESTATE_FREEKICK)
    BeginRestart(gs);
  if (g_rules.restartPending) {
    if (KickOffTaken()) {
      g_rules.restartPending = false;
      ++g_rules.restarts[GAMESTATE_KICKOFF];
    } else if (TakerHasKicked() || (gs == GAMESTATE_INPLAY && g_rules.restartState != GAMESTATE_KICKOFF)) {
      // A taker's own kick has put the ball in play (his event 46).
      FinishTakerRestart();
    } else if (!TakerStepsUp() && !KickOffTakerWaits() && !ThrowerWaits() && !PenaltyTakerWaits() &&
               AI_clock.matchTick - AI_state.stateTick >= g_restartWait) {
      TakeRestart();
    }
    return;
  }
  if (gs == GAMESTATE_INPLAY) g_stopped = false;
  if (AI_state.gameState != GAMESTATE_INPLAY) return;
}

// The shoot-out's kicks: a second after the spot is ready the set-up puts
// the kicker in his task (12), whose strike (event 47) has the referee
// watch the kick. A ball that crosses the goal line between the posts and
// under the bar is a goal.
constexpr int32_t kShootoutReadyTicks = 50;
constexpr int32_t kShootoutKickTicks = 50;

// A kick without a kicker in his task counts as missed.
void MissShootoutKick() {
  const int32_t team = static_cast<int32_t>(RULES_shootout().flags & SHOOTOUTF_TEAM);
  REFEREE_startShootoutWatch(team);
  RULES_onShootoutMiss(16);
}

void TickShootout() {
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
    return;
  }
  if (gs == GAMESTATE_SHOOTOUT && waited >= kShootoutKickTicks) {
    const MatchPlayer* kicker = RULES_shootoutKickers.current;
    if (!kicker || !kicker->body || kicker->task != TASK_SHOOTOUT_TAKER) MissShootoutKick();
    return;
  }
  if (gs != GAMESTATE_CLOCKSTOP || RULES_record.state != REFSTATE_WATCH_KICK) return;
  const float* ball = BALL_getState().position;
  if (std::fabs(ball[2]) > FIELD_pitch.halfLength && std::fabs(ball[0]) < FIELD_pitch.halfGoalWidth &&
      ball[1] < FIELD_pitch.goalHeight) {
    REFEREE_setState(12);
    RULES_onShootoutGoal(team);
  }
}

}  // namespace

uint32_t RULES_flags = 0;

// ---- lifecycle -------------------------------------------------------------
void RULES_standinMatchReset() {
  ++g_rules.resets;
  g_rules.ticks = 0;
  g_rules.restartPending = false;
  g_stopped = false;
  for (int& r : g_rules.restarts) r = 0;
  for (int& r : g_rules.takerKicks) r = 0;
  KICKOFF_taken = 0;
  KICKOFF_reset();
  THROWIN_reset();
  PENALTY_reset();
  SETPLAY_standinReset();
  RULES_flags = 0;
}

void RULES_standinTasks() {
  ++g_rules.ticks;
  if (RULES_getMode() == 2)
    TickShootout();
  else
    TickMatchClock();
}


// ---- set plays -------------------------------------------------------------
bool SETPLAY_isInProgress() {
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < SEATS_PER_SIDE; ++i) {
      const PlayerSeat* s = SEATS_at(side, i);
      if (s && s->task >= 41 && s->task <= 47) return true;
    }
  return false;
}
void SETPLAY_leaveTask(MatchPlayer*) { Note("SETPLAY_leaveTask"); }

bool SEQUENCE_findContactEvent(const Animation::Sequence* sequence, int32_t* frame) {
  const Animation::SequenceEvent* e = sequence ? sequence->FindEvent(Animation::SEQEVENT_STRIKE) : nullptr;
  if (!e) return false;
  if (frame) *frame = e->time;
  return true;
}

// ---- restarts and tasks ----------------------------------------------------
namespace {

// 240 along the seat controller's stick from the body, on the pitch; the
// body's position with the stick centred.
void StickTargetPoint(const PlayerSeat* s, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = s->body->position[i];
  const ControllerInputBlock* block = CONTROLLER_getActiveBlock(CONTROLLER_get(s->controller));
  if (block && (block->field[0] != 0 || block->field[1] != 0)) {
    // Stick x across, stick y up the pitch (toward +z).
    const float heading = MATH_atan2rev(static_cast<float>(block->field[0]), static_cast<float>(block->field[1]));
    Animation::PointAtDistance(s->body->position, 240.0f, heading, out);
  }
  MathVec3 point = {out[0], out[1], out[2]};
  FIELD_clampToPitch(&point);
  out[0] = point.x;
  out[2] = point.z;
}

}  // namespace

void RULES_runMoveTask(PlayerSeat* s) {
  float target[3];
  if (s->controller >= 0) {
    StickTargetPoint(s, target);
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
