/*
 * Keeps the match's phase and its period table, and turns the clock into displayed time. A state
 * change records the restart and readies the teams for it. The table is built from the settings,
 * and the time calculation adds up its minutes before the current period, so it must be set up
 * before time is read.
 */
#include "match/core/matchstate.h"

#include "match/core/matchapi.h"
#include "match/core/ballstate.h"
#include "match/core/teams.h"
#include "match/core/teamrestart.h"
#include "platform/settings.h"

MatchState AI_state;
MatchClockState AI_clock;
PeriodEntry AI_periods[PERIOD_COUNT];
int32_t AI_nextPeriod = 0;

// ---- game state ------------------------------------------------------------

void AI_setGameState(int32_t state, int32_t team) {
  // Kept apart because the record is overwritten next, while the possession test below still needs
  // the state being left.
  const int32_t previous = AI_state.gameState;
  AI_state.previousGameState = previous;
  AI_state.gameState = state;
  // Any value other than 0 or 1 falls back to side 0, since the number indexes AI_teams just
  // below.
  if (team != 0 && team != 1) team = 0;
  AI_state.restartTeam = team;
  AI_state.restartDirection = AI_teams[team].attackDir;
  AI_state.stateTick = AI_clock.matchTick;

  if (state == GAMESTATE_INPLAY) {
    AI_state.practiceFlag = 0;  // the practice attempt is under way: the next may be set up
    TEAM_setSetPlayFlags(0, 0);
    TEAM_setSetPlayFlags(1, 0);
    AI_state.flags &= ~MATCHF_SETPLAY_ACTIVE;
  } else {
    // Possession is dropped only on the step out of play, so moving from one stoppage state to
    // another leaves it alone, as does a ball in hands.
    if (previous == GAMESTATE_INPLAY && BALL_getOwner() != nullptr && !BALL_isInHands())
      BALL_releasePossession();
    if (state == GAMESTATE_THROWIN) AI_state.lastOwner = nullptr;
  }
  for (int t = 0; t < 2; ++t) {
    if (AI_teams[t].playerCount <= 0) continue;
    TEAM_assignRestartRoles(t);
    if (state != GAMESTATE_INPLAY) TEAM_clearAdvantage(t);
  }
}

// Gives 1 only when team 1 alone attacks in the flagged direction; if both teams match or neither
// does, the answer is 0.
int AI_getFirstSideTeam() {
  return AI_teams[1].attackDir == AI_state.periodKickOffFlag &&
                 AI_teams[0].attackDir != AI_state.periodKickOffFlag
             ? 1
             : 0;
}

// ---- period table ----------------------------------------------------------

namespace {

// Every entry's duration from "HALF_SECONDS" when that key exists: short
// periods for tests and demos, never under 5 seconds.
void ApplyHalfSeconds() {
  if (!Settings_HasKey("HALF_SECONDS")) return;
  int32_t seconds = Settings_GetInt("HALF_SECONDS");
  if (seconds < 5) seconds = 5;
  for (PeriodEntry& e : AI_periods) e.durationSeconds = seconds;
}

struct TieTypes {
  int32_t types[3];  // entries 1, 2 and 3
};

TieTypes TypesForTieMode(int32_t tieMode, bool leagueGame) {
  if (leagueGame) return {{2, 3, 3}};
  switch (tieMode) {
    case 2:
      return {{4, 4, 4}};
    case 1:
    case 4:
      return {{2, 0, 2}};
    default:
      return {{1, 1, 1}};
  }
}

void BuildTable() {
  int32_t tieMode = Settings_GetInt("TIEMODE");
  if (tieMode == 3 || tieMode == 6 || tieMode == 7) tieMode = 1;
  AI_periods[0].periodType = 0;
  AI_periods[0].matchMinutes = 45;
  AI_periods[1].matchMinutes = 45;
  if (Settings_GetInt("AUTOSMOKE_90MIN") != 0) Settings_SetInt("TIEMODE", 0);

  // The league-game key comes bare from some set-ups and under "OPTIONS/"
  // from the options screen; either marks the match.
  const bool leagueGame = Settings_GetInt("MLSGAME") != 0 || Settings_GetInt("OPTIONS/MLSGAME") != 0;
  const TieTypes tie = TypesForTieMode(tieMode, leagueGame);
  for (int i = 0; i < 3; ++i) AI_periods[i + 1].periodType = tie.types[i];
  const int32_t lateType = Settings_GetInt("OPTIONS/MLSFINALGAME") != 0 ? 3 : 4;
  AI_periods[4].periodType = lateType;
  AI_periods[5].periodType = lateType;
  AI_periods[6].periodType = PERIODTYPE_SHOOTOUT;

  const int32_t halfLength = Settings_GetInt("OPTIONS/HALF_LENGTH");
  AI_periods[0].durationSeconds = halfLength * 60;
  AI_periods[1].durationSeconds = halfLength * 60;
  if (Settings_GetInt("OPTIONS/MLSGAME") != 0) {
    AI_periods[2].matchMinutes = AI_periods[3].matchMinutes = 5;
    AI_periods[4].matchMinutes = AI_periods[5].matchMinutes = 10;
    AI_periods[6].matchMinutes = 0;
    // Taken in double: a third of 20 seconds per minute of half length must
    // give 19 and 39 seconds for a half length of 3, as in float it gives 20.
    const double third = 6.6666665;
    const int32_t shortSeconds = static_cast<int32_t>(halfLength * third);
    const int32_t longSeconds = static_cast<int32_t>(halfLength * (third * 2.0));
    AI_periods[2].durationSeconds = AI_periods[3].durationSeconds = shortSeconds;
    AI_periods[4].durationSeconds = AI_periods[5].durationSeconds = longSeconds;
  } else {
    AI_periods[2].matchMinutes = AI_periods[3].matchMinutes = 15;
    // Fifteen minutes is a third of 45, so 20 seconds per minute of half length keeps the halves'
    // pace: a half length of 6 gives 360 and 120 seconds.
    AI_periods[2].durationSeconds = AI_periods[3].durationSeconds = halfLength * 20;
    AI_periods[4].durationSeconds = AI_periods[5].durationSeconds = 0;
  }
  AI_periods[6].durationSeconds = 0;
  for (int i = 0; i < 6; ++i) AI_periods[i].homeDirection = i % 2 == 0 ? 1 : 0;

  // One draw settles the first six entries: an even number gives 1, 0, 1, 0, 1, 0 and an odd one
  // the reverse. It advances the shared generator, so rebuilding the table shifts the random
  // numbers drawn later.
  const uint32_t r = SIMRAND_next();
  const int32_t even = (r & 1) == 0 ? 1 : 0;
  for (int i = 0; i < 6; ++i) AI_periods[i].kickOffDraw = i % 2 == 0 ? even : 1 - even;
  AI_periods[6].kickOffDraw = 1;
}

}  // namespace

void AI_setupPeriods(int32_t mode) {
  if (mode == 2) {
    if (AI_nextPeriod >= PERIOD_COUNT) return;
    AI_periods[AI_nextPeriod] = PeriodEntry{0, PERIODTYPE_SHOOTOUT, 0, 0, 1};
  } else if (AI_state.practiceMode == 2) {
    AI_periods[0] = PeriodEntry{4, 1, 240, 1, 0};
  } else {
    BuildTable();
  }
  ApplyHalfSeconds();
}

void AI_setCurrentPeriod(int32_t n) {
  AI_nextPeriod = n;
  // With no minutes left in entries 2 and 3, AI_getMatchTime starts entry 4 at 45 + 45 = 90
  // minutes instead of 120, or 100 with the 5-minute entries.
  if (n == 4) AI_periods[2].matchMinutes = AI_periods[3].matchMinutes = 0;
}

void AI_advancePeriod(int32_t startedType) {
  if (startedType != PERIODTYPE_SHOOTOUT) ++AI_nextPeriod;
}

const PeriodEntry& AI_nextPeriodEntry() {
  int32_t i = AI_nextPeriod;
  if (i < 0) i = 0;
  if (i >= PERIOD_COUNT) i = PERIOD_COUNT - 1;
  return AI_periods[i];
}

// ---- match time ------------------------------------------------------------

void AI_getMatchTime(int32_t* seconds, int32_t* stoppage) {
  const int32_t current = AI_clock.currentPeriod < 0               ? 0
                          : AI_clock.currentPeriod >= PERIOD_COUNT ? PERIOD_COUNT - 1
                                                                   : AI_clock.currentPeriod;
  int32_t base = 0;
  for (int i = 0; i < current; ++i) base += AI_periods[i].matchMinutes;
  const int32_t len = AI_periods[current].matchMinutes;
  int32_t t = base * 60;
  // A zero duration would divide by zero, so the time then stays at the period's start.
  if (AI_clock.periodDurationSeconds != 0) {
    // Shown on the nominal 50 ticks a second whatever the tick rate.
    const int32_t played = AI_clock.periodSeconds * 60 + AI_clock.subSecondTicks * 60 / 50;
    // Scales real time to match time: with 45 minutes over 300 seconds, 100 seconds and 25 ticks
    // make played 6030, and 45 * 6030 / 300 gives 904, or 15:04.
    const uint32_t part =
        static_cast<uint32_t>(len * played) / static_cast<uint32_t>(AI_clock.periodDurationSeconds);
    t += static_cast<int32_t>(part);
  }
  const int32_t end = (base + len) * 60;
  // Past the nominal end the shown time stops and the excess is reported apart: 310 seconds of
  // that 300-second half give 2790, so 2700 and 90 of stoppage.
  if (t > end) {
    if (seconds) *seconds = end;
    if (stoppage) *stoppage = t - end;
  } else {
    if (seconds) *seconds = t;
    if (stoppage) *stoppage = 0;
  }
}
