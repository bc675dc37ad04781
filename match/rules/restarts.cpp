/*
 * Decides what follows when the ball leaves play and feeds the referee's state machine, through
 * one handler for play events and one for clock events. A ball out is classified as a throw-in,
 * corner, goal kick or goal and posted as an award event; the play handler takes that event, stops
 * the game and sets a signalling state. When the stoppage is done, the clock handler continues by
 * the flow phase, and a taken restart puts the ball back in play. The restart kind, restart team
 * and scorer travel between these steps in AI_state.
 */
#include "match/rules/restarts.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/teamquery.h"
#include "match/core/stats.h"
#include "match/core/teamquery.h"
#include "match/core/teamrestart.h"
#include "match/core/teamsheet.h"
#include "match/players/saveplan.h"
#include "match/rules/fouls.h"
#include "match/rules/officials.h"
#include "match/rules/offside.h"
#include "match/rules/referee.h"
#include "match/rules/setplaycount.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/shootout.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplaystate.h"
#include "platform/mathcrand.h"
#include "platform/settings.h"

namespace {

RefereeRecord& R() { return RULES_record; }

// Gives -1 for no player or a player without a team, so comparing the result with side 0 or 1
// fails without a separate null check.
int SideOf(const MatchPlayer* p) { return p && p->team ? p->team->side : -1; }
bool IsKeeperOf(const MatchPlayer* p, int side) { return p && SideOf(p) == side && p->team->goalkeeper == p; }

// The team defending the goal line at z's end: the one attacking -z holds
// the positive end.
int DefenderOfEnd(float z) { return (AI_teams[0].attackDir == 1) == (z >= 0.0f) ? 0 : 1; }

// Word 5 matters to a goal award only; the other awards pass 2, which is no team.
void PostRestart(int id, int kind, int team, int scoringTeam) {
  RulesRestartPayload p{};
  p.words[2] = kind;
  p.words[4] = team;
  p.words[5] = scoringTeam;
  EVENT_post(id, &p, sizeof p);
}

void PostPosition(int id, const float* position) {
  float p[3] = {position[0], position[1], position[2]};
  EVENT_post(id, p, sizeof p);
}

// The point stored in the ball state, not the event's copy that RULES_processBallOut classifies
// and may move in practice.
const float* OutPoint() { return BALL_getState().outOfPlayPoint; }

// Every award stops the clock's play and the game for the restarting team,
// and the referee signals the ball out.
void StopForRestart(int kind, int team) {
  AI_clock.periodFlags |= CLOCKF_BALL_DEAD;
  // The restart kind waits here while the game state is the whistle; the flow phase set below lets
  // the next event 44 enter the restart set-up.
  AI_state.pendingRestart = kind;
  AI_setGameState(GAMESTATE_WHISTLE, team);
  R().flowPhase = FLOW_RESTART_AFTER;
  REFEREE_setState(REFSTATE_BALL_OUT);
}

void AwardThrowIn(int team) {
  RULES_postRefereePosition(REV_THROW_IN_POSITION);
  StopForRestart(GAMESTATE_THROWIN, team);
  EVENT_post(REV_THROW_IN);
}

void AwardCorner(int team) {
  // Read now, because StopForRestart replaces the game state before the cue is chosen.
  const bool penalty = AI_state.gameState == GAMESTATE_PENALTY;
  const float* out = OutPoint();
  if (penalty)
    RULES_postRefereePosition(REV_REFEREE_POSITION);
  else
    PostPosition(REV_CORNER_POSITION, out);
  ++STATS_block.teams[team & 1].corners;
  // Side 0 when the out point's x and z share a sign.
  TEAM_chooseCornerTaker(team, (out[0] > 0.0f) == (out[2] > 0.0f) ? 0 : 1);
  StopForRestart(GAMESTATE_SETPLAY, team);
  EVENT_post(penalty ? REV_GOAL_KICK_CUE : REV_CORNER);
  EVENT_post(team == 0 ? REV_CORNER_TEAM0 : REV_CORNER_TEAM1);
}

void AwardGoalKick(int team) {
  const float* out = OutPoint();
  StopForRestart(GAMESTATE_GOALKEEPER, team);
  // Only selects the cue: the ball left within 64 units outside a post and no more than 48 above
  // the bar. The goal kick is awarded either way.
  const bool wide = std::fabs(out[0]) < FIELD_pitch.halfGoalWidth + 64.0f &&
                    out[1] <= FIELD_pitch.goalHeight + 48.0f && AI_state.practiceMode == 0;
  EVENT_post(wide ? REV_WIDE : REV_GOAL_KICK_CUE);
  RULES_postRefereePosition(REV_REFEREE_POSITION);
}

// Kick practice: team 1 restarts when team 0 has nobody.
int PracticeTeam() { return AI_teams[0].playerCount <= 0 ? 1 : 0; }

// A null payload reads as 0, which the play handler then takes as team 0.
int PayloadWord(const void* payload, int word) {
  int32_t v = 0;
  if (payload) std::memcpy(&v, static_cast<const uint8_t*>(payload) + 4 * word, sizeof v);
  return v;
}

// Event 57: the player word, then the out point at offset 24.
struct OutPoint57 {
  float at[3];
};
OutPoint57 OutPointOf(const void* payload) {
  OutPoint57 o{};
  if (payload) std::memcpy(o.at, static_cast<const uint8_t*>(payload) + 24, sizeof o.at);
  return o;
}

// The player word at offset 0 of a play event.
MatchPlayer* PayloadPlayer(const void* payload) {
  if (!payload) return nullptr;
  Ptr32<MatchPlayer> p;
  std::memcpy(&p, payload, sizeof p);
  return p.get();
}

// The current owner comes before the previous one, and both before the last kicker. All three can
// be null; RULES_processBallOut then falls back on the last owning side.
MatchPlayer* Responsible() {
  const BallState& b = BALL_getState();
  if (b.owner) return b.owner;
  if (b.previousOwner) return b.previousOwner;
  return b.lastKicker;
}

// Practice modes 1 and 2 bring a ball that left the practising team's own
// goal line wide of the goal back in at half the half length.
void MovePracticeOutPoint(float* out) {
  const int team = PracticeTeam();
  const bool ownEnd = (AI_teams[team].attackDir == 1) == (out[2] >= 0.0f);
  const bool beyond = std::fabs(out[2]) > FIELD_pitch.halfLength;
  if (!ownEnd || !beyond) return;
  if (std::fabs(out[0]) <= FIELD_pitch.halfGoalWidth && out[1] <= FIELD_pitch.goalHeight) return;
  // This turns the ball out into a throw-in. If halfLength were 2000 and halfWidth 1200, a ball
  // out at x 300, z 2050 would move to x 1200, z 1000: on the side line and far inside the goal
  // line, so the comparison in RULES_processBallOut picks the side line.
  out[2] = (out[2] >= 0.0f ? 0.5f : -0.5f) * FIELD_pitch.halfLength;
  out[0] = out[0] >= 0.0f ? FIELD_pitch.halfWidth : -FIELD_pitch.halfWidth;
}

}  // namespace

void RULES_postRefereePosition(int id) {
  const PlayerBody* referee = RULES_officialBody(0);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  PostPosition(id, referee ? referee->GetPosition() : origin);
}

// Tries the clearest claim first and goes on only while no scorer is found. A touch by the scoring
// side wins: if side 0 scores, its player kicked last and a side 1 defender owns the ball, the
// kicker gets the goal and no own goal is recorded. For an own goal, scorer and ownGoalPlayer are
// the same player, which is how the other functions recognise one. Both stay null if even the
// nearest conceding player is null.
GoalCredit RULES_creditGoal(const GoalTouches& t, int scoringTeam, MatchPlayer* nearestConceding) {
  const int conceding = 1 - scoringTeam;
  GoalCredit c{nullptr, nullptr};
  if (SideOf(t.lastKicker) == scoringTeam) c.scorer = t.lastKicker;
  if (SideOf(t.owner) == scoringTeam) c.scorer = t.owner;
  // The conceding keeper touched it last with contact kind 1: the scoring side's last kicker gets
  // the goal, unless the owner before the previous one was a conceding player, who is then charged
  // with an own goal.
  if (!c.scorer && IsKeeperOf(t.lastKicker, conceding) && t.contactKind == 1) {
    c.scorer = t.teamLastKicker[scoringTeam];
    if (SideOf(t.ownerBeforePrevious) == conceding) c.scorer = c.ownGoalPlayer = t.ownerBeforePrevious;
  }
  if (!c.scorer && SideOf(t.owner) == conceding && (!IsKeeperOf(t.owner, conceding) || t.contactKind != 1))
    c.scorer = c.ownGoalPlayer = t.owner;
  if (!c.scorer && t.lastKickKind == 0 && SideOf(t.ownerBeforePrevious) == scoringTeam &&
      t.teamLastKicker[scoringTeam])
    c.scorer = t.teamLastKicker[scoringTeam];
  if (!c.scorer) {
    MatchPlayer* p = SideOf(t.owner) == conceding        ? t.owner
                     : SideOf(t.lastKicker) == conceding ? t.lastKicker
                                                         : nearestConceding;
    c.scorer = c.ownGoalPlayer = p;
  }
  return c;
}

void RULES_processBallOut(const float* outPoint) {
  float out[3] = {outPoint[0], outPoint[1], outPoint[2]};
  // Kept from entry, because the award events posted below can change the game state before the
  // last lines use it.
  const int gs = AI_state.gameState;
  const int practice = AI_state.practiceMode;
  MatchPlayer* responsible = Responsible();
  if (practice != 0 && !(practice == 1 && Settings_GetInt("PRACTICE_FREEPLAY") != 0)) {
    // Blames the side opposite the practising team, so the restart goes to the practising team. If
    // that side has no players, nobody is responsible and the last owning side decides below.
    const int team = AI_teams[0].playerCount <= 0 && AI_teams[1].playerCount > 0 ? 0 : 1;
    responsible = AI_teams[team].playerCount > 0 ? AI_teams[team].players[0] : nullptr;
    if (practice == 1 || practice == 2) {
      MovePracticeOutPoint(out);
    } else if (practice == 3 || practice == 4) {
      // Modes 3 to 16 end here: the set-up posts the next award itself, and the last restart kind
      // and team keep their values.
      RULES_setupPracticeKick(1);
      return;
    } else if (practice <= 16) {
      RULES_setupPracticeSetPiece(1);
      return;
    }
  }
  const int side = SideOf(responsible) >= 0 ? SideOf(responsible) : (AI_state.lastOwnerSide & 1);
  const int opponents = 1 - side;
  const float r = BALL_getRadius();
  // Kind 18 with team 2 means no restart; it remains when the ball crosses a side line outside
  // normal play, where nothing is posted.
  int kind = 18, team = 2;
  // Compares how far the ball is past each line, and the larger overshoot wins. With radius 10,
  // halfLength 1800 and halfWidth 1200, a ball at x 1230, z 1700 gives -110 < 20, a side-line
  // exit; at x 300, z 1830 it gives 20 against -910, a goal-line exit. A tie counts as the goal
  // line.
  if (std::fabs(out[2]) - (r + FIELD_pitch.halfLength) < std::fabs(out[0]) - (r + FIELD_pitch.halfWidth)) {
    if (gs == GAMESTATE_INPLAY) {
      kind = GAMESTATE_THROWIN, team = opponents;
      PostRestart(REV_THROW_IN_AWARD, kind, team, 2);
    }
  } else if (!(BALL_getState().flags & BALLF_GOAL)) {
    // A near miss: wide of the goal area by a kick of the attacking team.
    const int defender = DefenderOfEnd(out[2]);
    if (gs == GAMESTATE_INPLAY && !AI_isHistoryEntryValidA() && AI_clock.periodType != PERIODTYPE_SHOOTOUT &&
        std::fabs(out[0]) < FIELD_pitch.goalAreaHalfWidth) {
      const BallState& b = BALL_getState();
      const MatchPlayer* kicker = b.lastKicker ? b.lastKicker : (!b.owner ? b.previousOwner : nullptr);
      if (SideOf(kicker) == 1 - defender) {
        // Presentation only: the run-time generator, never the match's.
        const int32_t values[2] = {CRAND_rand(), CRAND_rand()};
        EVENT_post(REV_NEAR_MISS, values, sizeof values);
      }
    }
    GOALIE_logStoppage(side);
    // If side 1 defends this end and touched the ball last, side 0 gets a corner; if side 0
    // touched it last, side 1 gets a goal kick. From the penalty state it is a corner whoever
    // touched it.
    const bool corner = side == defender || gs == GAMESTATE_PENALTY;
    kind = corner ? GAMESTATE_SETPLAY : GAMESTATE_GOALKEEPER, team = opponents;
    PostRestart(corner ? REV_CORNER_AWARD : REV_GOAL_KICK, kind, team, 2);
  } else {
    if (AI_state.previousGameState == GAMESTATE_THROWIN && responsible &&
        responsible == AI_state.restartTaker)
      EVENT_post(REV_GOAL_FROM_THROW_IN);
    // In the shoot-out the end says nothing about who kicked, so the team comes from the shoot-out
    // flags; the masked value serves directly as the team index.
    const int scoring = AI_clock.periodType == PERIODTYPE_SHOOTOUT ? static_cast<int>(RULES_shootout().flags & SHOOTOUTF_TEAM)
                                                                   : 1 - DefenderOfEnd(out[2]);
    const BallState& b = BALL_getState();
    const GoalTouches touches{b.owner,           b.lastKicker,
                              b.ownerBeforeThat, {b.lastKickerBySide[0], b.lastKickerBySide[1]},
                              b.contactKind,     b.lastKickKind};
    const float at[3] = {out[0], 0.0f, out[2]};
    const GoalCredit credit =
        RULES_creditGoal(touches, scoring, TEAM_findNearestPlayer(at, 1 - scoring, 0, nullptr));
    // Stored before the award is posted, because RULES_processGoal reads the scorer from AI_state
    // and gets only the team from the event.
    AI_state.scorer = credit.scorer;
    AI_state.ownGoalPlayer = credit.ownGoalPlayer;
    AI_state.skipAllowed[0] = AI_state.skipAllowed[1] = 1;
    if (AI_teams[scoring].playerCount > 0) AI_state.skipAllowed[1 - scoring] = 0;
    kind = GAMESTATE_SHOOTOUT, team = 1 - scoring;
    PostRestart(REV_GOAL_AWARD, kind, team, scoring);
  }
  R().lastRestartKind = gs == GAMESTATE_CLOCKSTOP ? 18 : kind;
  R().lastRestartTeam = gs == GAMESTATE_CLOCKSTOP ? 2 : team;
}

void RULES_postGoalEvents() {
  const int gs = AI_state.gameState;
  // RULES_processGoal calls this before it sets the whistle state, since the event chosen depends
  // on the game state in which the goal fell.
  EVENT_post(gs == GAMESTATE_SHOOTOUT || gs == GAMESTATE_CLOCKSTOP ? REV_SHOOTOUT_GOAL : REV_GOAL);
  MatchPlayer* scorer = AI_state.scorer;
  const int side = SideOf(scorer);
  const bool ownGoal = scorer && scorer == AI_state.ownGoalPlayer;
  RulesGoalDetails d{};
  // The keeper who conceded: the scorer's opponents' unless he scored
  // against his own side.
  const int concedingSide = side < 0 ? -1 : ownGoal ? side : 1 - side;
  d.concedingKeeper = concedingSide >= 0 ? AI_teams[concedingSide].goalkeeper : nullptr;
  d.scorer = scorer;
  d.scorerLineupIndex = scorer ? scorer->lineupIndex : -1;
  d.conceding = ownGoal ? 1 : 0;
  d.teamWord = side >= 0 ? AI_teams[side].attackDir : 0;
  d.ownGoal = ownGoal ? 1 : 0;
  d.setUp = 0;
  EVENT_post(REV_GOAL_DETAILS, &d, sizeof d);
  EVENT_post(side == 0 ? REV_GOAL_TEAM0 : REV_GOAL_TEAM1);
}

void RULES_processGoal(int scoringTeam) {
  scoringTeam &= 1;
  GOALIE_logGoal(scoringTeam, 0);
  AI_clock.periodFlags |= CLOCKF_BALL_DEAD;
  const int practice = AI_state.practiceMode;
  const int kickOffTeam = practice == 1 || practice == 2 ? PracticeTeam() : 1 - scoringTeam;
  const MatchPlayer* scorer = AI_state.scorer;
  const bool ownGoal = scorer && scorer == AI_state.ownGoalPlayer;
  // Only the taker's own goal counts as a penalty; a goal by a team-mate after the kick does not.
  const bool penalty =
      AI_state.previousGameState == GAMESTATE_PENALTY && scorer && scorer == AI_state.restartTaker;
  int32_t seconds = 0, stoppage = 0;
  AI_getMatchTime(&seconds, &stoppage);
  SETPLAY_tallyGoal();
  // Nobody to blame: the goal counts without a scorer.
  STATS_recordPlayerEvent(scoringTeam, scorer ? scorer->playerId : -1, ownGoal, penalty, seconds, false);
  // In this period type a goal leads to the result decision instead of a kick-off, so no pending
  // restart or ball spot is set.
  if (AI_clock.periodType == 3) {
    AI_clock.periodFlags |= CLOCKF_STOPPED;
    R().flowPhase = FLOW_DECIDE_RESULT;
    RULES_postGoalEvents();
  } else {
    R().flowPhase = FLOW_RESTART;
    AI_state.pendingRestart = RULES_getMode() == 2 ? GAMESTATE_SHOOTOUT : GAMESTATE_KICKOFF;
    RULES_postGoalEvents();
    for (float& v : AI_state.restartBall) v = 0.0f;
  }
  AI_setGameState(GAMESTATE_WHISTLE, kickOffTeam);
  REFEREE_setState(REFSTATE_GOAL);
}

void RULES_onPlayEvent(int id, const void* payload) {
  if (R().suspended) return;
  const int practice = AI_state.practiceMode;
  // Only the goal kick, corner and throw-in awards use this; a goal award takes its scoring team
  // from word 5 instead.
  const int team = PayloadWord(payload, 4) & 1;
  if (RULES_getMode() == 2) {
    // In the shoot-out a goal kick, corner or throw-in award ends the kick
    // as a miss and a goal scores it for the team that kicked; a ball out
    // of play is classified as in a match, which awards one of them.
    switch (id) {
      case REV_GOAL_KICK:
      case REV_CORNER_AWARD:
      case REV_THROW_IN_AWARD:
        R().flowPhase = FLOW_RESTART;
        RULES_onShootoutMiss(id);
        break;
      case REV_GOAL_AWARD:
        R().flowPhase = FLOW_RESTART;
        RULES_onShootoutGoal(RULES_shootoutKickers.watchTeam);
        break;
      case REV_BALL_OUT:
        RULES_processBallOut(OutPointOf(payload).at);
        break;
      default:
        break;
    }
    return;
  }
  switch (id) {
    case REV_GOAL_KICK:
      // In corner practice a goal kick or goal also becomes a corner for the practising team, so
      // the drill goes on; from mode 5 up both are ignored.
      if (practice <= 2)
        AwardGoalKick(team);
      else if (practice <= 4)
        AwardCorner(PracticeTeam());
      break;
    case REV_CORNER_AWARD:
      if (practice <= 4) AwardCorner(team);
      break;
    case REV_THROW_IN_AWARD:
      AwardThrowIn(team);
      break;
    case REV_GOAL_AWARD:
      if (practice <= 2)
        RULES_processGoal(PayloadWord(payload, 5));
      else if (practice <= 4)
        AwardCorner(PracticeTeam());
      break;
    case REV_BALL_OUT:
      if (REFEREE_isCallingFoul()) break;
      // A penalty foul watched while the shot was on its way, and the shot
      // gone out without a goal: the penalty, not the goal kick or corner.
      if (AI_state.gameState == GAMESTATE_INPLAY && !(BALL_getState().flags & BALLF_GOAL) &&
          RULES_awardWatchedPenalty())
        break;
      // In other game states, such as after the whistle, a ball out is ignored, so one stoppage
      // does not award a second restart.
      if (AI_state.gameState == GAMESTATE_INPLAY || AI_state.gameState == GAMESTATE_CLOCKSTOP)
        RULES_processBallOut(OutPointOf(payload).at);
      break;
    case REV_PASS_RELEASED:
      // Offside takes two events: positions are marked when the pass is released and judged when a
      // player takes the ball.
      if (practice <= 2) RULES_markOffsidePositions(PayloadPlayer(payload));
      break;
    case REV_BALL_TAKEN: {
      const int gs = AI_state.gameState;
      if (practice == 0 && RULES_isOffsideOn() && Settings_GetInt("REFCALL_NO_FOUL") != 1 &&
          (gs == GAMESTATE_INPLAY || gs == GAMESTATE_FREEKICK))
        RULES_callOffside(PayloadPlayer(payload));
      break;
    }
    case REV_FOUL_COMMITTED:
      if (practice <= 2 && payload) RULES_processFoul(*static_cast<const FoulReport*>(payload));
      break;
    case REV_AWARD_FOUL:
      if (Settings_GetInt("REFCALL_NO_FOUL") == 1) break;
      // Free-kick drills get through only with the attempt flag set, which is why
      // RULES_setupPracticeSetPiece sets it before posting event 56.
      if (practice <= 2 || AI_state.practiceFlag) RULES_awardFoul(static_cast<const FoulReport*>(payload));
      break;
    default:
      break;
  }
}

RulesRestartCounts RULES_restartCounts{};

namespace {

void CountRestart() {
  const int gs = AI_state.gameState;
  // Keeps the array index in range: a game state that is not a restart kind is not counted.
  if (gs < GAMESTATE_KICKOFF || gs > GAMESTATE_FREEKICK) return;
  ++RULES_restartCounts.taken[gs];
  const MatchPlayer* taker = AI_state.restartTaker;
  if (!taker || taker->task != TASK_FREEKICK_TAKER) return;
  if (gs == GAMESTATE_GOALKEEPER) ++RULES_restartCounts.bySingleTaker[0];
  if (gs == GAMESTATE_FREEKICK) ++RULES_restartCounts.bySingleTaker[1];
}

}  // namespace

void RULES_onClockEvent(int id, const void*) {
  switch (id) {
    case REV_STOPPAGE_DONE: {
      const int phase = R().flowPhase;
      if (phase == FLOW_RESTART || phase == FLOW_RESTART_AFTER) {
        if (R().sendingOffPending) {
          R().sendingOffPending = 0;
          REFEREE_setState(REFSTATE_SENDING_OFF);
        }
        // Reads the record again instead of the local phase, because the sending-off handler has
        // just run and may have changed it. If it now says the period is over, outside the
        // shoot-out, no restart is set up.
        if (!(R().flowPhase == FLOW_PERIOD_OVER && AI_clock.periodType != PERIODTYPE_SHOOTOUT))
          REFEREE_setState(REFSTATE_RESTART_SETUP);
      } else if (phase == FLOW_SUBSTITUTIONS) {
        R().flowPhase = FLOW_RESTART_AFTER;
        REFEREE_setState(REFSTATE_SUBSTITUTION);
      } else if (phase == FLOW_PERIOD_OVER) {
        R().flowPhase = FLOW_RESTART;
        REFEREE_setState(REFSTATE_PERIOD_OVER);
      } else if (phase == FLOW_DECIDE_RESULT) {
        if (AI_clock.periodType == PERIODTYPE_SHOOTOUT) {
          // Must precede REFEREE_addTime, which brings event 44 round again: that event then
          // enters the period-over state, whereas with the old phase it would land in this branch
          // once more.
          R().flowPhase = FLOW_PERIOD_OVER;
          REFEREE_addTime(0);
        } else {
          RULES_clock.forceEndWhistle = 1;
          RULES_decideResult(1);
          R().flowPhase = FLOW_PERIOD_OVER;
        }
      }
      // Added time goes to the clock once; clearing it keeps the next event 44 from adding it
      // again.
      if (REFEREE_record.addedTime > 0) RULES_updateClock(REFEREE_record.addedTime);
      REFEREE_record.addedTime = 0;
      break;
    }
    case REV_RESTART_TAKEN:
    case REV_SHOOTOUT_KICK_TAKEN:
      // Counted first, because the count is taken by the restart's game state, which changes to in
      // play below.
      if (id == REV_RESTART_TAKEN) CountRestart();
      AI_clock.periodFlags &= ~(CLOCKF_BALL_DEAD | CLOCKF_WAIT_KICKOFF);
      AI_state.flags &= ~MATCHF_RULES_RESTART;
      BALL_state.flags &= ~BALLF_OUT_OF_PLAY;
      AI_state.focus = BALL_getState().position;
      AI_state.focusValid = 1;
      if (id == REV_RESTART_TAKEN) {
        AI_setGameState(GAMESTATE_INPLAY, AI_state.restartTeam);
        EVENT_post(REV_BALL_IN_PLAY);
      } else {
        R().ticksInState = 0;
        // The shoot-out kick runs in this state instead of in play, so a ball out that follows is
        // recorded as kind 18, team 2.
        AI_setGameState(GAMESTATE_CLOCKSTOP, AI_state.restartTeam);
        EVENT_post(REV_BALL_IN_PLAY);
        REFEREE_startShootoutWatch(static_cast<int32_t>(RULES_shootout().flags & SHOOTOUTF_TEAM));
      }
      break;
    case REV_SETPLAY_KICK:
      R().setPlayKickTick = AI_clock.matchTick;
      break;
    case REV_TIME_UP:
      RULES_onPeriodTimeUp();
      break;
    default:  // 43 has no work
      break;
  }
}
