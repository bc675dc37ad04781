// Restarts and goals: how the rules classify a stoppage, who restarts, from
// where, and how the restart is set up.
//
// Two match-event handlers carry it. RULES_onPlayEvent takes the play
// events (ball out 57, the classified restarts 48 to 51, and the pass, touch
// and foul events 52, 53, 55, 56) and RULES_onClockEvent the clock side (44
// stoppage presentation finished, 46 a restart was taken, 47 a shoot-out
// kick was taken, 95 a set-play kick). A ball out of play is classified by
// RULES_processBallOut into a throw-in (event 50), a corner (49), a goal
// kick (48) or a goal (51); those events come back to RULES_onPlayEvent,
// which awards the restart: restart kind, clock bit 0 (ball dead), game
// state 8 for the restarting team and the ball-out state 15, whose event
// 137 leads through the director's event 44 to the restart set-up (referee
// state 2): ball on its spot (RULES_placeRestartBall), teams placed, game
// state the restart kind.
//
// Payloads of 48 to 51: RulesRestartPayload. Player references in payloads
// are Ptr32 words. Main thread only; nothing allocates.
#pragma once

#include <cstdint>

#include "platform/ptr32.h"

struct MatchPlayer;

// Match events of the rules.
enum RulesEventId : int {
  REV_BALL_IN_PLAY = 0,
  REV_SUBSTITUTION_STOPPAGE = 5,
  REV_SUBSTITUTIONS_DONE = 7,
  REV_RESTART_READY = 8,
  REV_NEAR_MISS = 17,
  REV_WIDE = 29,
  REV_CORNER_TEAM0 = 32,
  REV_CORNER_TEAM1 = 33,
  REV_GOAL_KICK_CUE = 34,
  REV_THROW_IN = 35,
  REV_GOAL = 36,
  REV_SHOOTOUT_GOAL = 37,
  REV_CORNER = 39,
  REV_RUN_WHILE_SUSPENDED = 43,
  REV_STOPPAGE_DONE = 44,
  REV_TIME_UP = 45,
  REV_RESTART_TAKEN = 46,
  REV_SHOOTOUT_KICK_TAKEN = 47,
  REV_GOAL_KICK = 48,
  REV_CORNER_AWARD = 49,
  REV_THROW_IN_AWARD = 50,
  REV_GOAL_AWARD = 51,
  REV_PASS_RELEASED = 52,
  REV_BALL_TAKEN = 53,
  REV_FOUL_COMMITTED = 55,
  REV_AWARD_FOUL = 56,
  REV_BALL_OUT = 57,
  REV_THROW_IN_POSITION = 58,
  REV_CORNER_POSITION = 59,
  REV_REFEREE_POSITION = 60,
  REV_SETPLAY_KICK = 95,
  REV_REFEREE_SIGNALS = 101,
  REV_GOAL_DETAILS = 119,
  REV_GOAL_TEAM0 = 120,
  REV_GOAL_TEAM1 = 121,
  REV_GOAL_FROM_THROW_IN = 122,
  REV_STOPPAGE_READY = 137,
  REV_RESULT_TEAM1 = 184,
};

// Events 48 to 51 (28 bytes): word 2 the restart kind, word 4 the
// restarting team, word 5 the scoring team (event 51 only).
struct RulesRestartPayload {
  int32_t words[7];
};
static_assert(sizeof(RulesRestartPayload) == 28);

// Event 119 (goal details).
struct RulesGoalDetails {
  Ptr32<MatchPlayer> concedingKeeper;
  Ptr32<MatchPlayer> scorer;
  int32_t scorerLineupIndex;
  int32_t conceding;  // the scorer's team conceded (own goal)
  int32_t teamWord;   // the scorer's team record's second word
  int32_t ownGoal;
  int32_t setUp;
};
static_assert(sizeof(RulesGoalDetails) == 28);

// Restarts taken, counted when the taker's event 46 puts the ball back in
// play, by the game state it ends (0 kick-off to 5 free kick); and of the
// goal kicks and free kicks, those the single taker (task 40) took. For the
// headless runner; outside the state hash. Cleared by RULES_reset.
struct RulesRestartCounts {
  int32_t taken[6];
  int32_t bySingleTaker[2];  // goal kicks, free kicks
};
extern RulesRestartCounts RULES_restartCounts;

// The match-event handlers (subscribed by RULES_registerEvents).
void RULES_onPlayEvent(int id, const void* payload);
void RULES_onClockEvent(int id, const void* payload);

// Event 57 in game states 9 and 7: classifies the ball that left the pitch
// at the out point and posts the restart event (48 to 51).
void RULES_processBallOut(const float* outPoint);
// Event 51: the goal for the scoring team (statistics, kick-off team,
// goal events, game state 8, referee state 6).
void RULES_processGoal(int scoringTeam);
// Events 36 (37 in game states 6 and 7), 119 and 120 or 121.
void RULES_postGoalEvents();

// The restart spot for the kind (0-6) from the out point (kinds 1-3) or the
// foul position (5); writes the AI's restart ball and the ball's restart
// spot and places the ball there.
void RULES_placeRestartBall(int kind, const float* outPoint);
// The spot alone (what RULES_placeRestartBall places); false for a kind
// outside 0-6.
bool RULES_restartSpotFor(int kind, const float* outPoint, float* spot);

// Posts the event with the referee's position (x, y, z floats).
void RULES_postRefereePosition(int id);

// The restart set-up handler (referee state 2, steps 0 to 5).
void RULES_restartSetup();

// The scorer rules over the ball's touch history: the scorer and, for an
// own goal, the own-goal player (also the scorer).
struct GoalTouches {
  MatchPlayer* owner;
  MatchPlayer* lastKicker;
  MatchPlayer* ownerBeforePrevious;
  MatchPlayer* teamLastKicker[2];
  int32_t contactKind;
  int32_t lastKickKind;
};
struct GoalCredit {
  MatchPlayer* scorer;
  MatchPlayer* ownGoalPlayer;
};
// The nearest conceding player to the out point is the last resort; null
// there leaves the goal without a scorer.
GoalCredit RULES_creditGoal(const GoalTouches& touches, int scoringTeam, MatchPlayer* nearestConceding);
