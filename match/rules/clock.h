// The rules' clock and the end of each period.
//
// Every AI tick the rules advance the clock by one tick (RULES_updateClock):
// 50 ticks make a second of play, each second costs both teams a little
// energy, and once the period's seconds reach its length the clock asks for
// the whistle (match event 45) every tick until the period ends. The
// whistle may wait (RULES_postponeWhistle) for an attack or a set piece to
// play out, but never beyond the length plus twice the allowance
// g = max(60, seconds / 12). "OPTIONS/CLOCK" 1 stops the clock while the
// ball is dead and ends the period the moment its time is up.
//
// Ending a period (RULES_processEndHalf) writes the match-end record
// (AI_matchEnd): whether another period follows (end code 1), the match is
// decided (2) or level after a decided sudden death (0), the game state the
// period ends in (14 break, 15 level after the second half, 16 level,
// 17 result, 18 forfeit) and the team. The referee then blows (state 7,
// REFEREE_runWhistleHalf); once the whistle has sounded and the players
// had their moment, RULES_finishPeriod halts the tick and, with the result
// decided, ends the match.
//
// Settings read at each use (a missing key reads 0): "OPTIONS/CLOCK",
// "NEVERENDING_GAME", "NO_EXTRA_TIME", "TIEMODE", "OPTIONS/MLSGAME",
// "OPTIONS/BESTOF3FINALGAME"; "OPTIONS/GAMEENDINPK" is written.
//
// Main thread, inside the AI tick; nothing allocates.
#pragma once

#include <cstdint>

// ---- the clock's flag word (MatchClockState::periodFlags) ------------------
constexpr uint32_t CLOCKF_BALL_DEAD = 0x01;
constexpr uint32_t CLOCKF_WAIT_KICKOFF = 0x02;
constexpr uint32_t CLOCKF_STOPPED = 0x08;
constexpr uint32_t CLOCKF_RESULT = 0x10;       // the match is decided
constexpr uint32_t CLOCKF_PERIOD_OVER = 0x20;  // the tick body halts

// ---- period kinds and end states -------------------------------------------
constexpr int32_t PERIODKIND_FIRST = 0;
constexpr int32_t PERIODKIND_SECOND = 1;
constexpr int32_t PERIODKIND_SUDDEN_DEATH = 3;
constexpr int32_t PERIODKIND_SHOOTOUT = 4;

constexpr int32_t ENDSTATE_BREAK = 14;
constexpr int32_t ENDSTATE_LEVEL_AFTER_SECOND = 15;
constexpr int32_t ENDSTATE_LEVEL = 16;
constexpr int32_t ENDSTATE_RESULT = 17;
constexpr int32_t ENDSTATE_FORFEIT = 18;

constexpr int32_t ENDCODE_LEVEL = 0;
constexpr int32_t ENDCODE_NEXT_PERIOD = 1;
constexpr int32_t ENDCODE_DECIDED = 2;

constexpr int32_t NO_TEAM = 2;

// How a period ends: {end code, end game state, team (0, 1 or 2 for none)}.
struct PeriodEndTriple {
  int32_t code;
  int32_t state;
  int32_t team;
};

// The AI's match-end record: the next period start, or the match's end,
// follows it.
struct MatchEndRecord {
  int32_t endCode;
  int32_t endState;
  int32_t restartTeam;
  int32_t resultTeam;
};
extern MatchEndRecord AI_matchEnd;

// The rules' period-end words.
struct RulesClockRecord {
  int32_t endingTeam;        // the team that restarts after the period's end
  int32_t periodEndPending;  // the whistle was asked for
  int32_t requestTick;       // matchTick of that request
  int32_t forceEndWhistle;   // the period whistle does not wait
  int32_t whistleStep;       // the period whistle's step (referee state 7)
  int32_t whistleTick;       // matchTick when that step began
  int32_t savedScores[2];    // the scores the tie rules put aside for a deciding game
};
extern RulesClockRecord RULES_clock;

// Clears the period-end words and the match-end record (match start).
void RULES_resetClock();

// Advances the clock by ticks (1 from the rules' tick; the added ticks of
// event 44). Nothing while clock bits 1 or 3 are set; nothing while the ball
// is dead with "OPTIONS/CLOCK" 1. Posts event 45 every tick once the
// period's seconds reach its length (practice modes 0 and 2 only, never
// with "NEVERENDING_GAME").
void RULES_updateClock(int32_t ticks);
// Event 45: the period's time is up. Asks for the whistle unless it must
// wait, and ends the period once the ball's next tick is harmless, play is
// stopped or 50 ticks have passed since the request.
void RULES_onPeriodTimeUp();

// What the whistle rule looks at, gathered from the match each time.
struct WhistleFacts {
  int32_t practiceMode;
  bool forfeit;            // either team has forfeited
  int32_t gameState;
  int32_t previousState;
  int32_t ticksInState;    // since the last change of game state
  float ballZ;
  float pitchLength;
  bool noExtraTime;        // "NO_EXTRA_TIME" present and nonzero
  int32_t seconds;         // period seconds e
  int32_t length;          // period length L
  int32_t predictionAge;   // ticks since the ball's last launch
  bool ballInHands;
  bool hasOwner;
  bool ballFlag2;
  bool playStopping;       // a player in task 5, or the referee calling a foul
  bool ballEventAhead;     // history entry valid, a predicted event or a goal-line crossing ahead
  bool ownerInBox;
  int32_t possessionTicks;
  bool ownerInOwnHalf;
  bool ownerInOwnThird;
  bool hasHistory;
  float historyThird;      // the current history entry's third value
};
// True while the whistle must wait.
bool RULES_whistleWaits(const WhistleFacts& f);
WhistleFacts RULES_gatherWhistleFacts();
bool RULES_postponeWhistle();

// The two scores the results compare; with "TIEMODE" 4 the two-leg totals,
// or (home first-leg goals, away goals tonight) when the totals are level.
void RULES_getScores(int32_t* home, int32_t* away);
// 2 level, 0 when a > b, 1 when b > a.
int RULES_compareScores(int32_t a, int32_t b);
// Another period, or the result, after the current period.
PeriodEndTriple RULES_decideNextPeriod();
// Ends the current period: the match-end record, energy, clock bits, the
// stoppage (game state 8 for the ending team) and the period whistle.
void RULES_processEndHalf();
// The result after a sudden-death goal or a decided shoot-out; t is the
// team recorded when the scores are level.
void RULES_decideResult(int32_t t);
// The tie rules of "OPTIONS/MLSGAME".
void RULES_decideTie();
// A goal in a sudden-death period: the period ends at once with the result.
void RULES_onSuddenDeathGoal();

// Referee state 7, the period whistle: entry and one tick.
void REFEREE_startWhistleHalf();
void REFEREE_runWhistleHalf();
// The period is over (the stoppage after the whistle is ready): the tick
// halts; a decided match ends with its result in the statistics.
void RULES_finishPeriod();
