/*
 * Counts match time in whole seconds, decides when a period may end and who has won, and steps the
 * referee through the closing whistle. Once the period length is reached, each clock update posts
 * the time-up event, and RULES_onPeriodTimeUp can be entered repeatedly until play allows the end.
 * The decision goes into AI_matchEnd, which the whistle events and RULES_finishPeriod read, so it
 * has to be written before either runs. RULES_clock holds what must survive between ticks: the
 * pending request, the whistle step and their start ticks.
 */
#include "match/rules/clock.h"

#include <algorithm>
#include <cmath>

#include "anim/body.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/stats.h"
#include "match/players/playerenergy.h"
#include "match/rules/officials.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/referee.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"

MatchEndRecord AI_matchEnd = {};
RulesClockRecord RULES_clock = {};

namespace {

constexpr int32_t kTicksPerSecond = 50;
constexpr int32_t kEventTimeUp = 45;
constexpr int32_t kEventWhistleRequested = 3;
constexpr int32_t kEventPeriodOver = 43;
constexpr int32_t kEventPeriodWhistle = 4;
constexpr int32_t kEventStoppageReady = 137;
constexpr int32_t kEventResultHome = 183;
constexpr int32_t kEventResultAway = 184;
constexpr int kEnergyPerSecond = 8;
constexpr int kEnergyPeriodEnd = 5;

// A reference, so that |= on the result writes straight into the shared clock.
uint32_t& Flags() { return AI_clock.periodFlags; }

bool Forfeit(int team) { return TEAM_hasForfeited(team); }

// Events 3 and 4: {match-over flag, where the referee stands}.
struct WhistlePayload {
  int32_t matchOver;
  float position[3];
};

// The match-over flag comes from AI_matchEnd, so the decision must be written before this is
// called. Without a referee body the position stays at the origin.
void PostWhistle(int id) {
  WhistlePayload p{AI_matchEnd.endCode == ENDCODE_DECIDED ? 1 : 0, {0, 0, 0}};
  if (const PlayerBody* b = REFEREE_getBody()) std::copy(b->GetPosition(), b->GetPosition() + 3, p.position);
  EVENT_post(id, &p, sizeof p);
}

void PostResult(int32_t team) { EVENT_post(team == 0 ? kEventResultHome : kEventResultAway); }

// The triple's one team fills both the restart and the result field.
void WriteMatchEnd(const PeriodEndTriple& t) {
  AI_matchEnd.endCode = t.code;
  AI_matchEnd.endState = t.state;
  AI_matchEnd.restartTeam = t.team;
  AI_matchEnd.resultTeam = t.team;
}

// The winner of two different scores: the away team when its score is the
// greater.
int32_t Winner(int32_t home, int32_t away) { return away > home ? 1 : 0; }

// A side with attackDir 1 defends positive z, any other side negative z. The halfway line itself
// (z = 0) belongs to neither half, and a player without a team has none.
bool InOwnHalf(const MatchPlayer* p, float z) {
  return p->team && (p->team->attackDir == 1 ? z > 0.0f : z < 0.0f);
}

}  // namespace

// The end record starts as "another period follows, no team", so nothing counts as decided until a
// decision is written.
void RULES_resetClock() {
  RULES_clock = RulesClockRecord{};
  AI_matchEnd = MatchEndRecord{ENDCODE_NEXT_PERIOD, ENDSTATE_BREAK, NO_TEAM, NO_TEAM};
}

// ---- the clock -------------------------------------------------------------

void RULES_updateClock(int32_t ticks) {
  if (Flags() & (CLOCKF_WAIT_KICKOFF | CLOCKF_STOPPED)) return;
  // With this clock option time stands still while the ball is dead.
  if ((Flags() & CLOCKF_BALL_DEAD) && Settings_GetInt("OPTIONS/CLOCK") == 1) return;
  AI_clock.subSecondTicks += ticks;
  // Leftover ticks carry over: 48 stored plus 4 new make 52, which is one second with 2 kept. The
  // loop also covers a call worth several seconds, so 120 ticks add two seconds and pay the energy
  // twice.
  while (AI_clock.subSecondTicks > kTicksPerSecond - 1) {
    AI_clock.subSecondTicks -= kTicksPerSecond;
    ++AI_clock.totalSeconds;
    ++AI_clock.periodSeconds;
    TEAM_adjustEnergy(0, kEnergyPerSecond);
    TEAM_adjustEnergy(1, kEnergyPerSecond);
  }
  // Tested after the counting, so the seconds still run in an endless game and just the time-up
  // event is held back.
  if (Settings_GetInt("NEVERENDING_GAME") != 0) return;
  const int32_t mode = AI_state.practiceMode;
  // A frame set up without a period length (the loop's and the tools' bare
  // frames) plays on: its period has no end to reach.
  if ((mode == 0 || mode == 2) && AI_clock.periodDurationSeconds > 0 &&
      AI_clock.periodSeconds >= AI_clock.periodDurationSeconds)
    EVENT_post(kEventTimeUp);
}

// Ends the period in two stages. The first call that is not postponed records the request, writes
// the decision and asks for the whistle; that call and later ones then test whether play has
// reached a point where the period can really end.
void RULES_onPeriodTimeUp() {
  if (Flags() & CLOCKF_PERIOD_OVER) return;
  const auto end = [] {
    RULES_clock.endingTeam = RULES_clock.endingTeam != 1 ? 1 : 0;
    RULES_setFlowPhase(8);
    RULES_processEndHalf();
  };
  // This clock option ends the period at once, with neither postponement nor a whistle request.
  if (Settings_GetInt("OPTIONS/CLOCK") == 1) {
    end();
    return;
  }
  // Postponement is asked just until the request is made; a pending end is not taken back by a
  // change in play.
  if (!RULES_clock.periodEndPending) {
    if (RULES_postponeWhistle()) return;
    RULES_clock.requestTick = AI_clock.matchTick;
    RULES_clock.periodEndPending = 1;
    WriteMatchEnd(RULES_decideNextPeriod());
    PostWhistle(kEventWhistleRequested);
  }
  float ahead[3];
  uint32_t flags = 0;
  BALL_predictPositionAndTime(1, true, ahead, &flags);
  // While the game is in play, flag 0x10 of the prediction one tick ahead holds the end back, but
  // for at most 49 ticks after the request; on the 50th the period ends regardless.
  if (!(flags & 0x10) || AI_state.gameState != GAMESTATE_INPLAY ||
      AI_clock.matchTick - RULES_clock.requestTick > 49)
    end();
}

// ---- whistle postponement --------------------------------------------------

bool RULES_whistleWaits(const WhistleFacts& f) {
  if (f.practiceMode == 2 || f.forfeit) return false;
  if (f.gameState != GAMESTATE_INPLAY) return true;
  const int32_t p = f.previousState, d = f.ticksInState;
  if ((p == 4 || p == 5 || p == 2) && d < 500) return true;
  if (d > 50 && d < 150 && std::fabs(f.ballZ) < f.pitchLength / 6.0f && (p == 1 || p == 3)) return false;
  if (f.noExtraTime) return false;
  // The allowance g is a twelfth of the elapsed seconds, at least 60. For a 300 second period it
  // is 60: up to 310 the whistle waits, from 360 a ball near the middle lets it go, and from 420
  // nothing below can hold it back.
  const int32_t e = f.seconds, L = f.length, g = std::max(60, e / 12);
  if (e <= L + 10) return true;
  if (f.predictionAge > 250) return false;
  if (e >= L + 2 * g) return false;
  if (f.ballInHands) return true;
  if (!f.hasOwner && f.predictionAge < 30) return true;
  if (e >= L + g && std::fabs(f.ballZ) < 1200.0f) return false;
  if (f.playStopping) return true;
  if (p == 0 && d < 150) return true;
  if (f.ballFlag2 || f.ballEventAhead) return true;
  // An owner in his own box holds the whistle. Elsewhere in his own half he loses that hold after
  // 100 ticks of possession, or after 50 in his own third; outside his own half he keeps it until
  // the time limits above.
  if (f.hasOwner) {
    if (f.ownerInBox) return true;
    if (f.possessionTicks >= 100 && f.ownerInOwnHalf) return false;
    if (f.ownerInOwnThird && f.possessionTicks >= 50) return false;
    if (f.possessionTicks < 400) return true;
    return !f.ownerInOwnHalf;
  }
  if (f.predictionAge > 400) return false;
  if (!f.hasHistory) return true;
  if (std::fabs(f.ballZ) >= 960.0f) return true;
  if (std::fabs(f.historyThird) >= 62914560.0f) return true;
  return false;
}

// Takes the snapshot RULES_whistleWaits judges. Everything starts at zero, so the owner's position
// facts stay false when nobody has the ball.
WhistleFacts RULES_gatherWhistleFacts() {
  WhistleFacts f{};
  const BallState& ball = BALL_getState();
  f.practiceMode = AI_state.practiceMode;
  f.forfeit = Forfeit(0) || Forfeit(1);
  f.gameState = AI_state.gameState;
  f.previousState = AI_state.previousGameState;
  f.ticksInState = AI_clock.matchTick - AI_state.stateTick;
  f.ballZ = ball.position[2];
  f.pitchLength = FIELD_pitch.length;
  f.noExtraTime = Settings_HasKey("NO_EXTRA_TIME") && Settings_GetInt("NO_EXTRA_TIME") != 0;
  f.seconds = AI_clock.periodSeconds;
  f.length = AI_clock.periodDurationSeconds;
  f.predictionAge = BALL_ticksSinceLaunch();
  f.ballInHands = BALL_isInHands();
  const MatchPlayer* owner = BALL_getOwner();
  f.hasOwner = owner != nullptr;
  f.ballFlag2 = (ball.flags & 0x04) != 0;
  // The foul question is asked only once the time rules leave it to decide.
  bool stopping = f.seconds > f.length + 10 && REFEREE_isCallingFoul();
  for (const MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS && !stopping; ++i)
      stopping = t.players[i] && t.players[i]->task == 5;
  f.playStopping = stopping;
  f.ballEventAhead = AI_isHistoryEntryValidA() || BALL_getEventTick(BALLEV_OUT_OF_PLAY) >= 0 ||
                     BALL_getEventTick(BALLEV_GOAL) >= 0;
  if (owner && owner->body) {
    const float* at = owner->body->GetPosition();
    const MathVec3 v{at[0], at[1], at[2]};
    f.ownerInBox = FIELD_isInPenaltyArea(v);
    f.ownerInOwnHalf = InOwnHalf(owner, at[2]);
    // z runs from the halfway line, so beyond a sixth of the pitch length lies the outer third.
    f.ownerInOwnThird = f.ownerInOwnHalf && std::fabs(at[2]) > FIELD_pitch.length / 6.0f;
  }
  f.possessionTicks = AI_state.ownerTicks;
  const BallRingEntry* h = AI_getHistoryEntry();
  f.hasHistory = h != nullptr;
  f.historyThird = h ? h->position[2] : 0.0f;
  return f;
}

bool RULES_postponeWhistle() { return RULES_whistleWaits(RULES_gatherWhistleFacts()); }

// ---- scores and results ----------------------------------------------------

void RULES_getScores(int32_t* home, int32_t* away) {
  int32_t a = STATS_block.scores[0], b = STATS_block.scores[1];
  // In this mode the carried goals are added. Say team 0 brings 0 and team 1 brings 1, and tonight
  // ends 2-1: both total 2, so the results become 0 and 1 and team 1 wins. On a level aggregate
  // the values returned are therefore away goals, not totals.
  if (Settings_GetInt("TIEMODE") == 4) {
    const MatchSetup* setup = MatchSetup::Instance();
    const int32_t legA = setup ? setup->teams[0].carriedGoals : 0;
    const int32_t legB = setup ? setup->teams[1].carriedGoals : 0;
    const int32_t tonightAway = b;
    a += legA;
    b += legB;
    // Level on aggregate: the away goals decide (the first leg's away side
    // is tonight's home side).
    if (a == b) a = legA, b = tonightAway;
  }
  *home = a;
  *away = b;
}

// Returns 0 when the first score is greater, 1 when the second is, 2 when level.
int RULES_compareScores(int32_t a, int32_t b) { return a == b ? 2 : a > b ? 0 : 1; }

// Forfeits come before any score, and the first period leads on to another whatever the score.
// After that a lead decides the match, while a level score ends it after the second period and
// otherwise brings a further one.
PeriodEndTriple RULES_decideNextPeriod() {
  if (Forfeit(0) || Forfeit(1)) return {ENDCODE_DECIDED, ENDSTATE_FORFEIT, Forfeit(0) ? 1 : 0};
  if (AI_clock.periodType == PERIODKIND_FIRST) return {ENDCODE_NEXT_PERIOD, ENDSTATE_BREAK, NO_TEAM};
  int32_t home, away;
  RULES_getScores(&home, &away);
  if (home != away) {
    if (AI_clock.periodType == PERIODKIND_SHOOTOUT) Settings_SetInt("OPTIONS/GAMEENDINPK", 1);
    return {ENDCODE_DECIDED, ENDSTATE_RESULT, Winner(home, away)};
  }
  if (AI_clock.periodType == PERIODKIND_SECOND) return {ENDCODE_DECIDED, ENDSTATE_LEVEL_AFTER_SECOND, NO_TEAM};
  return {ENDCODE_NEXT_PERIOD, ENDSTATE_BREAK, NO_TEAM};
}

void RULES_processEndHalf() {
  // Decided afresh, because the score may have changed since the whistle was requested.
  WriteMatchEnd(RULES_decideNextPeriod());
  if (AI_matchEnd.endState != ENDSTATE_BREAK) {
    Flags() |= CLOCKF_RESULT;
    PostResult(AI_matchEnd.resultTeam);
  }
  TEAM_adjustEnergy(0, kEnergyPeriodEnd);
  TEAM_adjustEnergy(1, kEnergyPeriodEnd);
  AI_state.flags |= MATCHF_RULES_WIDE;
  Flags() |= CLOCKF_BALL_DEAD | CLOCKF_STOPPED;
  AI_state.pendingRestart = GAMESTATE_WHISTLE;
  AI_setGameState(GAMESTATE_WHISTLE, RULES_clock.endingTeam);
  REFEREE_startWhistleHalf();
}

// Settles the match on the current scores; t is the team recorded when they are level.
void RULES_decideResult(int32_t t) {
  AI_state.pendingRestart = GAMESTATE_WHISTLE;
  if (Settings_GetInt("OPTIONS/MLSGAME") != 0) {
    RULES_decideTie();
    REFEREE_startWhistleHalf();
    return;
  }
  int32_t home, away;
  RULES_getScores(&home, &away);
  const PeriodEndTriple r = home != away ? PeriodEndTriple{ENDCODE_DECIDED, ENDSTATE_RESULT, Winner(home, away)}
                                         : PeriodEndTriple{ENDCODE_LEVEL, ENDSTATE_LEVEL, t};
  WriteMatchEnd(r);
  Flags() |= CLOCKF_RESULT;
  AI_state.restartTeam = r.team == 1 ? 1 : 0;
  PostResult(r.team);
  REFEREE_startWhistleHalf();
}

void RULES_decideTie() {
  int32_t home, away;
  RULES_getScores(&home, &away);
  // AI_matchEnd keeps its earlier contents here.
  if (RULES_compareScores(home, away) == 2) return;  // level: nothing is decided
  const int32_t winner = Winner(home, away);
  const int32_t period = AI_clock.currentPeriod;
  const bool bestOfThree = Settings_GetInt("OPTIONS/BESTOF3FINALGAME") != 0;
  if ((period == 2 || period == 3) && bestOfThree) {
    // A deciding game follows with fresh scores.
    AI_setCurrentPeriod(4);
    // Each score is saved before it is cleared; the winner above was also worked out before this
    // point.
    for (int i = 0; i < 2; ++i) RULES_clock.savedScores[i] = STATS_block.scores[i], STATS_block.scores[i] = 0;
    WriteMatchEnd({ENDCODE_NEXT_PERIOD, ENDSTATE_BREAK, NO_TEAM});
    return;
  }
  // No result flag or event is set on this path, but RULES_finishPeriod still closes the match
  // because the end code is no longer "next period".
  if (period >= 4 && period <= 6) {
    Settings_SetInt("OPTIONS/GAMEENDINPK", 1);
    WriteMatchEnd({ENDCODE_DECIDED, ENDSTATE_RESULT, winner});
    return;
  }
  WriteMatchEnd({ENDCODE_DECIDED, ENDSTATE_RESULT, winner});
  Flags() |= CLOCKF_RESULT;
  PostResult(winner);
}

void RULES_onSuddenDeathGoal() {
  Flags() |= CLOCKF_STOPPED;
  RULES_setFlowPhase(9);
  // Lets the whistle sequence skip its 40 tick wait.
  RULES_clock.forceEndWhistle = 1;
  RULES_decideResult(1);
  RULES_setFlowPhase(8);
}

// ---- the period whistle (referee state 7) ----------------------------------

void REFEREE_startWhistleHalf() {
  // Step and tick must be set before the state change, since that runs the first step at once and
  // would otherwise start from the previous whistle's step.
  RULES_clock.whistleStep = 0;
  RULES_clock.whistleTick = AI_clock.matchTick;
  REFEREE_setState(REFSTATE_PERIOD_WHISTLE);  // runs its first step at once
}

// Takes at most one step per call; stepTo restarts the wait, so each limit counts from the step
// before.
void REFEREE_runWhistleHalf() {
  const auto stepTo = [](int32_t step) {
    RULES_clock.whistleStep = step;
    RULES_clock.whistleTick = AI_clock.matchTick;
  };
  const int32_t waited = AI_clock.matchTick - RULES_clock.whistleTick;
  switch (RULES_clock.whistleStep) {
    case 0:
      REFEREE_playSignal("REF_WHISTLEHALF");
      stepTo(1);
      break;
    case 1: {
      // A forced end or a forfeit skips this wait, though not the 20 ticks of the next step.
      const bool atOnce = RULES_clock.forceEndWhistle || Forfeit(0) || Forfeit(1);
      if (!atOnce && waited <= 40) break;
      EVENT_post(kEventPeriodOver);
      RULES_enterPeriodEnd();
      PostWhistle(kEventPeriodWhistle);
      stepTo(2);
      if (atOnce) RULES_clock.forceEndWhistle = 0;
      break;
    }
    case 2:
      if (waited <= 20) break;
      stepTo(3);
      RULES_clock.forceEndWhistle = 0;
      // The whistle is over: the director's answer (event 44, flow phase 8)
      // brings the period-over state.
      REFEREE_endState(REFSTATE_PERIOD_WHISTLE);
      EVENT_post(kEventStoppageReady);
      break;
    default:
      break;
  }
}

void RULES_finishPeriod() {
  // Makes a repeated call harmless: the result and exit code are set once per period.
  if (Flags() & CLOCKF_PERIOD_OVER) return;
  Flags() |= CLOCKF_PERIOD_OVER;
  // A plain break stops here, leaving the winner and exit code untouched.
  if (!(Flags() & CLOCKF_RESULT) && AI_matchEnd.endCode == ENDCODE_NEXT_PERIOD) return;
  Flags() |= CLOCKF_RESULT;
  STATS_block.shootout.winningSide = AI_matchEnd.resultTeam == 0 || AI_matchEnd.resultTeam == 1
                                         ? AI_matchEnd.resultTeam
                                         : NO_TEAM;
  BE_setExitCode(BE_EXIT_FINISHED);
}
