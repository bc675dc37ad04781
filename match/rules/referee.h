// The referee's record and state machine: who stops play, why, and how the
// stoppage runs until the ball is back in play.
//
// One global record (RULES_record) holds the current referee state, its
// handler, the handler's step and the ticks spent in that step, the flow
// phase that the next "stoppage presentation finished" event (44)
// continues, and the bookkeeping of restarts and period ends. The 18 states
// are a table: each row names the state and its handler (none for the
// waiting states). Setting a state copies its handler, resets step and
// timer and runs the handler at once in the same tick; a handler ends its
// state by clearing `handler` (the state number stays), after which the
// referee is idle until the next state is set.
//
// The usual stoppage: the ball goes out (event 57) or a goal is scored; the
// restart kind, team and game state 8 are set and a signalling state (15
// for a ball out, 6 for a goal) waits 60 ticks and posts event 137; the
// director plays its stoppage sequence and answers with event 44
// (REFEREE_addTime); in flow phase 0 or 1 that enters the restart set-up
// (state 2), which places ball, teams and officials and sets the game
// state to the restart kind; the restart's taker posts event 46 and the
// game returns to state 9. The restart side lives in match/rules/restarts.h.
//
// Main thread only, inside the AI tick and the event handlers it posts;
// nothing allocates.
#pragma once

#include <cstdint>

#include "match/rules/clock.h"

struct MatchPlayer;

enum RefereeStateId : int32_t {
  REFSTATE_WAIT = 0,
  REFSTATE_STOP = 1,
  REFSTATE_RESTART_SETUP = 2,
  REFSTATE_FOUL_CALL = 3,
  REFSTATE_SENDING_OFF = 4,
  REFSTATE_OFFSIDE_CALL = 5,
  REFSTATE_GOAL = 6,
  REFSTATE_PERIOD_WHISTLE = 7,
  REFSTATE_WATCH_KICK = 11,
  REFSTATE_SUBSTITUTION = 14,
  REFSTATE_BALL_OUT = 15,
  REFSTATE_PERIOD_OVER = 16,
  REFSTATE_ADVANTAGE = 17,
  REFSTATE_COUNT = 18,
};

// What the next event 44 continues.
enum RulesFlowPhase : int32_t {
  FLOW_RESTART = 0,
  FLOW_RESTART_AFTER = 1,
  FLOW_SUBSTITUTIONS = 7,
  FLOW_PERIOD_OVER = 8,
  FLOW_DECIDE_RESULT = 9,
};

using RefereeHandler = void (*)();

struct RefereeRecord {
  int32_t state;
  RefereeHandler handler;  // null: the referee is idle
  int32_t step;
  int32_t ticksInState;  // since the state or the last step change
  int32_t flowPhase;     // RulesFlowPhase
  uint8_t sendingOffPending;
  uint8_t suspended;  // a foul is being awarded: play events are ignored
  uint8_t freeKickUsesPlay;
  int32_t lastRestartKind;  // of the last ball-out classification; 18 in state 7
  int32_t lastRestartTeam;  // 2 in state 7
  int32_t setPlayKickTick;  // the AI tick a set-play kick was struck (event 95)
};
// The period-end words (ending team, pending end, forced whistle) are the
// clock's (RULES_clock, match/rules/clock.h); the added time and the match
// phase are the referee's positioning record's (REFEREE_record,
// match/rules/officials.h); the match-end record is AI_matchEnd.
extern RefereeRecord RULES_record;

// The rules' flag word the statistics read; RULESF_SHOOTOUT: the match went
// to a shoot-out. Cleared by RULES_reset.
constexpr uint32_t RULESF_SHOOTOUT = 0x20;
extern uint32_t RULES_flags;

struct RefereeStateRow {
  const char* name;
  RefereeHandler handler;
};
// One row per state; rows without work hold a null handler.
extern const RefereeStateRow REFEREE_STATES[REFSTATE_COUNT];

// Stores the state, copies its handler, resets step and timer and runs the
// handler at once when there is one. A state outside 0-17 is ignored.
void REFEREE_setState(int state);
// Ends the state (handler cleared) while it is still the current one.
void REFEREE_endState(int own);
// Moves the current handler to its next step (timer reset).
void REFEREE_nextStep();
// A period start: the referee idle, the flow phase 0, the pending flags
// cleared.
void REFEREE_resetState();
// The flow phase the next event 44 continues.
void RULES_setFlowPhase(int32_t phase);
int32_t RULES_getFlowPhase();
// True while the referee calls a foul (state 3).
bool REFEREE_isCallingFoul();

// One AI tick of the rules: the foul levels decay in play; unless the
// suspension bit is set the clock advances, the state timer grows by the
// tick increment and the handler runs (while suspended only the clock, and
// only outside the shoot-out); then the referee's body.
void RULES_tick();
// At AI start and exit: restart kind none, the match-end record cleared,
// the period-end state (15) entered for the ending team, event 184.
void RULES_reset();
// Both goalkeepers drop the ball; in a practice mode the ending team is the
// one with players; the end game state is set for it.
void RULES_enterPeriodEnd();
// Subscribes the play and clock handlers (match entry).
void RULES_registerEvents();

// The general and per-team foul levels: grown by fouls, decaying in play.
struct RulesFoulLevels {
  float general;
  float team[2];
};
extern RulesFoulLevels RULES_foulLevels;

// Every field of the record and the foul levels to zero (referee creation).
void REFEREE_clearRecord();
