/*
 * Runs the rules' tick and the table-driven state machine that carries a stoppage along. Entering
 * a state copies its handler into one shared record and calls it at once; the tick then calls it
 * again until it is cleared. Handlers wait on the record's timer and hand over by posting an
 * event, and the flow phase decides what the answer continues. The reset returns the rules' shared
 * records to their starting values and leaves the game in the period-end state.
 */
#include "match/rules/referee.h"


#include <initializer_list>

#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamsheet.h"
#include "match/players/foulsources.h"
#include "match/rules/fouls.h"
#include "match/rules/kickoff.h"
#include "match/rules/officials.h"
#include "match/rules/offside.h"
#include "match/rules/penalty.h"
#include "match/rules/restarts.h"
#include "match/rules/shootout.h"
#include "match/rules/setplaystate.h"
#include "match/rules/throwin.h"
#include "presentation/standin_stoppageanswer.h"

RefereeRecord RULES_record = {};
RulesFoulLevels RULES_foulLevels = {};

namespace {

RefereeRecord& R() { return RULES_record; }

void StopHandler() {
  AI_setGameState(GAMESTATE_WHISTLE, AI_state.restartTeam);
  REFEREE_endState(REFSTATE_STOP);
}

// Two steps: the first runs inside REFEREE_setState and replaces the whistle game state with 13,
// the second waits. REFEREE_nextStep clears the timer between them, so the event goes out once 61
// ticks have passed since that change.
void GoalHandler() {
  if (R().step == 0) {
    AI_setGameState(13, AI_state.restartTeam);
    REFEREE_nextStep();
    return;
  }
  if (R().ticksInState <= 60) return;
  REFEREE_endState(REFSTATE_GOAL);
  EVENT_post(REV_STOPPAGE_READY);
}

void SubstitutionHandler() {
  TEAM_applyPendingSubstitutions();
  AI_state.flags &= ~MATCHF_RULES_CLOCK;
  REFEREE_endState(REFSTATE_SUBSTITUTION);
  // Set before the post, so an event 44 that answers at once already finds the phase leading to
  // the restart set-up.
  R().flowPhase = FLOW_RESTART_AFTER;
  EVENT_post(REV_SUBSTITUTIONS_DONE);
}

void BallOutHandler() {
  if (R().ticksInState <= 60) return;
  REFEREE_endState(REFSTATE_BALL_OUT);
  EVENT_post(REV_STOPPAGE_READY);
}

// Repeats every tick until another state is set: the AI reads the clock's
// period-over bit to start the next period or finish (the first tick also
// settles a decided match's result).
void PeriodOverHandler() {
  RULES_finishPeriod();
  AI_clock.periodFlags |= CLOCKF_PERIOD_OVER;
}

void SubscribeClockSide() {
  for (int id : {45, 43, 44, 46, 47, 95}) EVENT_subscribe(id, 0, RULES_onClockEvent);
  DIRECTOR_listenForStoppages();
}

void DropHeldBall() {
  if (BALL_isInHands()) BALL_releasePossession();
}

}  // namespace

// Indexed by state number, so the rows must keep the order of RefereeStateId; the numbers it does
// not name (8, 9, 10, 12 and 13) hold waiting rows that keep the later ones in place.
const RefereeStateRow REFEREE_STATES[REFSTATE_COUNT] = {
    {"REFSTATE_WAIT", nullptr},
    {"REFSTATE_STOP", StopHandler},
    {"REFSTATE_RESTART_SETUP", RULES_restartSetup},
    {"REFSTATE_FOUL_CALL", RULES_foulCallHandler},
    {"REFSTATE_SENDING_OFF", RULES_sendingOffHandler},
    {"REFSTATE_OFFSIDE_CALL", RULES_offsideStoppageHandler},
    {"REFSTATE_GOAL", GoalHandler},
    {"REFSTATE_PERIOD_WHISTLE", REFEREE_runWhistleHalf},
    {"REFSTATE_WAIT", nullptr},
    {"REFSTATE_WAIT", nullptr},
    {"REFSTATE_WAIT", nullptr},
    {"REFSTATE_WATCH_KICK", REFEREE_watchShootoutKick},
    {"REFSTATE_WAIT", nullptr},
    {"REFSTATE_WAIT", nullptr},
    {"REFSTATE_SUBSTITUTION", SubstitutionHandler},
    {"REFSTATE_BALL_OUT", BallOutHandler},
    {"REFSTATE_PERIOD_OVER", PeriodOverHandler},
    {"REFSTATE_ADVANTAGE", RULES_advantageHandler},
};

void REFEREE_clearRecord() {
  R() = RefereeRecord{};
  RULES_foulLevels = RulesFoulLevels{};
}

void REFEREE_setState(int state) {
  if (state < 0 || state >= REFSTATE_COUNT) return;
  R().state = state;
  R().handler = REFEREE_STATES[state].handler;
  R().step = 0;
  R().ticksInState = 0;
  // Comes last, after step and timer are cleared, so a handler that sets another state from here
  // leaves that state's values in the record.
  if (R().handler) R().handler();
}

// A handler ends its own state only: a state that an event it posted has
// already set (137 answered at once with 44) survives.
void REFEREE_endState(int own) {
  if (R().state == own) R().handler = nullptr;
}

void REFEREE_nextStep() {
  ++R().step;
  R().ticksInState = 0;
}

void REFEREE_resetState() {
  R().state = REFSTATE_WAIT;
  R().handler = nullptr;
  R().step = R().ticksInState = 0;
  R().flowPhase = FLOW_RESTART;
  R().sendingOffPending = R().suspended = 0;
}

void RULES_setFlowPhase(int32_t phase) { R().flowPhase = phase; }
int32_t RULES_getFlowPhase() { return R().flowPhase; }

// Tests the state number, not the handler, so it stays true after the foul call has ended, until
// another state is set or the record is reset.
bool REFEREE_isCallingFoul() { return R().state == REFSTATE_FOUL_CALL; }

void RULES_tick() {
  if (AI_state.gameState == GAMESTATE_INPLAY) {
    RulesFoulLevels& f = RULES_foulLevels;
    // Subtracted per call, not per elapsed tick, and floored at zero: a general level of 0.3 is
    // gone after about 1000 calls, a team level of 0.3 after about 1500.
    f.general = f.general > 0.0003f ? f.general - 0.0003f : 0.0f;
    for (float& t : f.team) t = t > 0.0002f ? t - 0.0002f : 0.0f;
  }
  // Comes before the handler: a state set by the answer has its handler called at once and, unless
  // the rules are suspended, again below in the same tick.
  DIRECTOR_answerStoppage();
  if (!(AI_state.flags & MATCHF_RUN_WHILE_SUSPENDED)) {
    RULES_updateClock(1);
    R().ticksInState += AI_clock.ticksThisStep;
    if (R().handler) R().handler();
  } else if (RULES_getMode() == 0) {
    RULES_updateClock(1);
  }
  REFEREE_tick();
}

void RULES_enterPeriodEnd() {
  DropHeldBall();
  // A reference, so the practice choice is stored in the clock record; when neither team has
  // players the old value stays.
  int32_t& ending = RULES_clock.endingTeam;
  if (AI_state.practiceMode != 0) {
    if (AI_teams[0].playerCount > 0)
      ending = 0;
    else if (AI_teams[1].playerCount > 0)
      ending = 1;
  }
  AI_setGameState(AI_matchEnd.endState, ending);
  REFEREE_moveForRestart(AI_matchEnd.endState);
}

uint32_t RULES_flags = 0;

void RULES_reset() {
  RULES_resetClock();
  RULES_restartCounts = RulesRestartCounts{};
  KICKOFF_taken = 0;
  KICKOFF_reset();
  THROWIN_reset();
  PENALTY_reset();
  SETPLAY_resetState();
  RULES_flags = 0;
  RULES_foul = RULES_savedFoul = FoulRecord{};
  RULES_foulCounts = FoulCounts{};
  FOULSOURCES_reset();
  RULES_offsideCounts = OffsideCounts{};
  RULES_clearOffsideMarks();
  DIRECTOR_forgetStoppage();
  AI_state.pendingRestart = 8;
  AI_state.flags |= MATCHF_RULES_WIDE;
  // The ending team and the match-end record must be in place before RULES_enterPeriodEnd, which
  // reads both.
  RULES_clock.endingTeam = 0;
  AI_matchEnd = MatchEndRecord{ENDCODE_DECIDED, ENDSTATE_LEVEL_AFTER_SECOND, NO_TEAM, NO_TEAM};
  AI_clock.periodFlags |= CLOCKF_BALL_DEAD | CLOCKF_STOPPED | CLOCKF_RESULT;
  EVENT_post(REV_RESULT_TEAM1);
  RULES_enterPeriodEnd();
  AI_clock.periodFlags |= CLOCKF_PERIOD_OVER;
  // The clock's side reaches the rules wherever a match is played; the
  // play events only through the match entry's registration.
  SubscribeClockSide();
}

void RULES_registerEvents() {
  static constexpr struct {
    int id;
    int size;
  } kPlay[] = {{57, 68}, {49, 28}, {50, 28}, {48, 28}, {51, 28}, {53, 28}, {52, 28}, {55, 64}, {56, 64}};
  for (const auto& e : kPlay) EVENT_subscribe(e.id, e.size, RULES_onPlayEvent);
  SubscribeClockSide();
}
