// The match's central record, its game state and its clock.
//
// MatchState is one global record (AI_state) that every match module reads:
// the game state and the restart it leads to, the restart team, the focus
// point, the practice settings and the flag word. MatchClockState (AI_clock)
// holds the tick bookkeeping of the frame (16.16 accumulators, ticks and
// frames of the last step, the match tick) and the clock of the rules module
// (seconds of play, stoppage, the period flags). The period table
// (AI_periods, 7 entries) says how long each period lasts in match minutes
// and in seconds of play, which end each team attacks and what kind of
// period it is; AI_nextPeriod is the entry the next period start loads.
//
// Both records are cleared by AI_init. Everything here runs on the main
// thread inside the match tick; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

// ---- game states -----------------------------------------------------------
// 0-6 are also the restart kinds of MatchState::pendingRestart.
enum GameState : int32_t {
  GAMESTATE_KICKOFF = 0,
  GAMESTATE_THROWIN = 1,
  GAMESTATE_SETPLAY = 2,
  GAMESTATE_GOALKEEPER = 3,
  GAMESTATE_PENALTY = 4,
  GAMESTATE_FREEKICK = 5,
  GAMESTATE_SHOOTOUT = 6,
  GAMESTATE_CLOCKSTOP = 7,  // play stopped by the clock
  GAMESTATE_WHISTLE = 8,    // play stopped by the referee (and the rules reset)
  GAMESTATE_INPLAY = 9,
  GAMESTATE_FOULPOSITIONING = 10,
  GAMESTATE_PERIODSTART = 12,  // positioning at a period start
  GAMESTATE_LAST = 19,         // 11 and 13-19: positioning states of the rules
};

// ---- MatchState::flags -----------------------------------------------------
constexpr uint32_t MATCHF_RULES_RESTART = 0x01;     // rules bits: restart and clock state
constexpr uint32_t MATCHF_RULES_CLOCK = 0x02;
constexpr uint32_t MATCHF_ASSIGNMENT_CHANGED = 0x04;  // a human controller changed players
constexpr uint32_t MATCHF_RULES_WIDE = 0x08;
constexpr uint32_t MATCHF_SUSPENDED = 0x10;            // no input frames, no tick body
constexpr uint32_t MATCHF_RUN_WHILE_SUSPENDED = 0x40;  // practice: the tick body still runs
constexpr uint32_t MATCHF_SETPLAY_ACTIVE = 0x80;       // a set play is being set up

struct MatchState {
  int32_t gameState;
  int32_t pendingRestart;  // the restart the current stoppage leads to (0-6)
  int32_t periodEndKind;   // rules-owned
  int32_t previousGameState;
  int32_t stateTick;   // matchTick at the last AI_setGameState
  uint8_t tickParity;  // bit 0 flips every tick
  uint8_t practiceFlag;
  int32_t practiceMode;  // "PRACTICE_MODE", 0: a normal match
  int32_t practicePlayers;
  int32_t practicePlayersCpu;
  int32_t practiceValue;
  int32_t restartDirection;  // the restart team's attacking-direction flag
  int32_t restartTeam;       // 0 or 1
  int32_t lastOwnerSide;
  int32_t skipAllowed[2];  // per side: may skip a stoppage sequence (rules and director)
  int32_t ownerTicks;      // ticks the current owner has held the ball in play
  int32_t periodResult[2];
  uint32_t flags;  // MATCHF_*
  MatchPlayer* ownGoalPlayer;
  MatchPlayer* scorer;
  void* refereeRestart;
  int32_t actionRequest;  // cleared at the start of every tick
  MatchPlayer* lastOwner;
  int32_t pendingTouch[6];
  int32_t periodRulesCounters[3];
  int32_t setPlayScratch[12];
  const float* focus;  // the point the match watches (the ball or the owner)
  int32_t focusValid;
  float restartBall[3];
  MatchPlayer* restartTaker;
  int32_t periodKickOffFlag;
  uint32_t seedCopy;
  uint8_t linesmenEnabled;
  uint8_t refereeEnabled;
  uint8_t onlineMatch;
  // References the ball's take of possession clears: the player a ball hit
  // on the body last deflected, two references of the control actions, the
  // one-two's last kicker, and the hold byte that keeps the restart taker
  // through a take in play.
  MatchPlayer* deflection;
  MatchPlayer* possessionRefs[2];
  MatchPlayer* oneTwoRef;
  uint8_t restartHold;
};
extern MatchState AI_state;

// ---- MatchClockState::periodFlags ------------------------------------------
constexpr uint32_t PERIODF_RUNNING = 0x01;  // set at every period start
constexpr uint32_t PERIODF_CLOCK = 0x02;
constexpr uint32_t PERIODF_RESTRICT_PAUSE = 0x08;  // only the local machine may pause
constexpr uint32_t PERIODF_MATCH_OVER = 0x10;
constexpr uint32_t PERIODF_HALTED = 0x20;  // the tick body does not run (period over)

struct MatchClockState {
  int32_t periodDurationSeconds;
  int32_t totalSeconds;
  int32_t periodSeconds;
  int32_t stoppageSeconds;
  int32_t subSecondTicks;  // 0-49
  int32_t matchTick;
  int32_t ticksThisStep;
  int32_t tickAccumulator;  // 16.16 ticks
  int32_t rulesCounter;
  int32_t rulesCounter500;  // 500 at every period start
  int32_t framesThisStep;
  int32_t frameAccumulator;  // 16.16 sixtieths of a second
  int32_t rulesCountdown[3];
  int32_t contactCountdown;
  int32_t periodType;
  int32_t currentPeriod;
  uint32_t periodFlags;  // PERIODF_*; the shell reads it as the rules' flag word
};
extern MatchClockState AI_clock;

// ---- period table ----------------------------------------------------------
constexpr int PERIOD_COUNT = 7;
constexpr int32_t PERIODTYPE_SHOOTOUT = 4;

struct PeriodEntry {
  int32_t matchMinutes;     // what the clock shows
  int32_t periodType;       // 0-4; 4 is a penalty shoot-out
  int32_t durationSeconds;  // seconds of play (50 ticks each)
  int32_t homeDirection;    // team 0's attacking-direction flag
  int32_t kickOffDraw;
};
extern PeriodEntry AI_periods[PERIOD_COUNT];
extern int32_t AI_nextPeriod;

// Sets the game state and the restart team (anything but 1 is team 0);
// entering play clears the set-play flags, leaving it releases the ball from
// a player's feet (not from a goalkeeper's hands).
void AI_setGameState(int32_t state, int32_t team);

// Builds the period table (any mode but 2) or appends a shoot-out period at
// AI_nextPeriod (mode 2; nothing when the table is full). Reads "TIEMODE",
// "MLSGAME"/"OPTIONS/MLSGAME", "AUTOSMOKE_90MIN", "OPTIONS/HALF_LENGTH",
// "OPTIONS/MLSFINALGAME" and "HALF_SECONDS" (at least 5 seconds). A table
// build outside practice mode 2 draws one SIMRAND value.
void AI_setupPeriods(int32_t mode);
// The next period start loads entry n; n 4 hides the extra-time minutes.
void AI_setCurrentPeriod(int32_t n);
// The next period index after the start of one of the given type: one on,
// except after a shoot-out period, which is played within one index.
void AI_advancePeriod(int32_t startedType);
// The entry the next period start loads (the last one when the index has run
// past the table).
const PeriodEntry& AI_nextPeriodEntry();

// The match time shown: whole match seconds (at most the current period's
// end) and the stoppage seconds beyond it. Integer arithmetic on the nominal
// 50 ticks a second whatever the tick rate.
void AI_getMatchTime(int32_t* seconds, int32_t* stoppage);

// Facts the shell reads.
inline int AI_getGameState() { return AI_state.gameState; }
// The match clock's tick and the current period's type.
inline int AI_getCurrentTick() { return AI_clock.matchTick; }
inline int AI_getPeriodType() { return AI_clock.periodType; }
inline int AI_getGameStateKind() { return AI_state.pendingRestart; }
inline int AI_getCurrentPeriod() { return AI_clock.currentPeriod; }
inline int AI_getSkipAllowed(int side) { return side == 0 || side == 1 ? AI_state.skipAllowed[side] : 0; }
// The team (0 home, 1 away) on the current period's first side: the one that
// attacks in the direction of the period's entry.
int AI_getFirstSideTeam();
