/*
 * Watches a match for broken states, follows the CPU's kicks from request to strike, and boils a
 * finished match down to a SoakMatch that SoakTally sums over the run. The checks made tick by
 * tick keep their memory in structs the caller passes in, so these must live as long as the match.
 * SOAK_readMatch gathers from counters all over the match code; its figures are one match's if
 * those counters began at zero with it. It leaves minutes, inPlayTicks and kicks unset, and they
 * must be filled in before SoakTally::Add if they are to count.
 */
#include "tools/matchrun/soak.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/players/aerial.h"
#include "match/players/avoid.h"
#include "match/players/firsttry.h"
#include "match/players/goaliecharge.h"
#include "match/players/goaliedistribute.h"
#include "match/players/jostle.h"
#include "match/players/onetwo.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/shield.h"
#include "match/players/skill.h"
#include "match/players/tackle.h"
#include "match/players/traptask.h"
#include "match/rules/setplaylayoff.h"
#include "match/rules/setplayrole.h"
#include "shell/matchsetup.h"

namespace {

// Refuses infinities as well as NaN, and stops at the first bad value.
bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Tasks whose entries count: the goalkeeper's charge, the ball-contact
// task, the lay-off and the set-play delivery taker's.
constexpr int kTaskKeeperCharge = 21;
constexpr int kTaskBallContact = 32;
constexpr int kTaskLayOff = 42;
constexpr int kTaskDelivery = 43;
// The first-time strikes by kind: shots.
constexpr int kStruckShots = 4;

// The CPU's options of one kind carried out, both sides.
int Carried(int kind) { return CPU_choiceCounts().carried[0][kind] + CPU_choiceCounts().carried[1][kind]; }

// Without a table each task reads as 0, the same as a task never entered, so CheckBehaviours would
// then report the behaviours taken from it as missing. The task number is not checked against the
// table's length.
int Entries(const int* taskEntries, int task) { return taskEntries ? taskEntries[task] : 0; }

// An n of 0 gives 0, which lets an empty run print. The cast comes before the division: a sum of 5
// over 2 is 2.5, not 2.
double Mean(long long sum, int n) { return n ? static_cast<double>(sum) / n : 0.0; }
double PerMinute(long long count, double minutes) { return minutes > 0.0 ? static_cast<double>(count) / minutes : 0.0; }

// The match clock's ticks a second of play (the nominal rate the clock
// counts at whatever the game speed).
constexpr double kClockTicksPerSecond = 50.0;
// A top-flight match: about 55 of its 90 minutes with the ball in play, and
// its corners, throw-ins, goals, shots, fouls, free kicks (the fouls given,
// less the advantages played, and the offsides), goal kicks, yellow cards
// and offsides.
constexpr double kRealMinutesInPlay = 55.0, kRealCorners = 10.0, kRealThrowIns = 42.0, kRealGoals = 2.7,
                 kRealShots = 25.0, kRealFouls = 22.0, kRealFreeKicks = 24.0, kRealGoalKicks = 16.0,
                 kRealYellows = 3.75, kRealOffsides = 4.0;
// Percent of the whole; 100.0 stands first so that the arithmetic is floating: 1 of 4 is 25, while
// 1 / 4 in integers would be 0. A whole of 0 gives 0.
double Share(int part, int whole) { return whole ? 100.0 * part / whole : 0.0; }

}  // namespace

// Returns the first fault found, the ball's before the bodies'. c.player is set for a body fault
// alone and is the index in players.
SoakCheck SOAK_checkState(const BallState& ball, const MatchPlayer* players, int count) {
  SoakCheck c;
  if (!Finite(ball.position, 3) || !Finite(ball.velocity, 3) || !std::isfinite(ball.horizontalSpeed)) {
    c.fault = SOAK_BALL_NOT_FINITE;
    return c;
  }
  // Follows the finiteness test because a comparison with NaN is false: a NaN height would pass
  // here unnoticed. Exactly 0 is allowed.
  if (ball.position[1] < 0.0f) {
    c.fault = SOAK_BALL_UNDERGROUND;
    return c;
  }
  for (int i = 0; i < count; ++i) {
    const PlayerBody* body = players[i].body;
    // Players without a body are passed over, not reported.
    if (!body) continue;
    if (!Finite(body->GetPosition(), 3) || !std::isfinite(body->GetHeading()) ||
        !std::isfinite(body->speed)) {
      c.fault = SOAK_BODY_NOT_FINITE;
      c.player = i;
      return c;
    }
  }
  return c;
}

const char* SOAK_faultText(SoakFault fault) {
  switch (fault) {
    case SOAK_OK:
      return "nothing";
    case SOAK_BALL_NOT_FINITE:
      return "the ball's position or velocity is not a number";
    case SOAK_BALL_UNDERGROUND:
      return "the ball is below the ground";
    case SOAK_BODY_NOT_FINITE:
      return "a player's body position, heading or speed is not a number";
  }
  return "unknown fault";
}

// Tells whether one CPU player has held the ball without a new kick for more than
// SOAK_CARRY_TICKS. Held since tick 100, it first answers true at 100 + SOAK_CARRY_TICKS + 1. The
// count is not restarted then, so it goes on answering true on the ticks after, until the owner or
// the serial changes.
bool SOAK_carrierStuck(SoakCarry* carry, const BallState& ball, int tick, bool inPlay) {
  // A stoppage, a free ball and a carrier with a controller all become null here, and null
  // restarts the count below.
  const MatchPlayer* owner = inPlay && ball.owner && !ball.owner->controller ? ball.owner : nullptr;
  if (!owner || owner != carry->owner || ball.kickSerial != carry->serial) {
    *carry = SoakCarry{owner, ball.kickSerial, tick};
    return false;
  }
  return tick - carry->since > SOAK_CARRY_TICKS;
}

// Indexed by SoakKickEnd, so the names must keep the order of its values.
const char* const SOAK_KICK_END_NAMES[SOAKKICK_ENDS] = {"play stopped", "brought down", "an opponent's ball",
                                                         "a teammate's ball", "taken back", "replaced", "task ended"};
const char* const SOAK_KICK_ACTION_NAMES[SOAK_KICK_ACTIONS] = {"kicks to a point", "passes", "shots"};

// Adds member by member; a counter added to SoakKickCounts needs a line here as well, or it is
// missing from the run's sums.
void SOAK_addKicks(SoakKickCounts* to, const SoakKickCounts& from) {
  for (int a = 0; a < SOAK_KICK_ACTIONS; ++a) {
    to->asked[a] += from.asked[a];
    to->atOnce[a] += from.atOnce[a];
    to->waited[a] += from.waited[a];
    to->startedAfter[a] += from.startedAfter[a];
    to->waitTicks[a] += from.waitTicks[a];
    to->struck[a] += from.struck[a];
    to->unstartedTicks[a] += from.unstartedTicks[a];
    to->longWaits[a] += from.longWaits[a];
    to->longWaitsStarted[a] += from.longWaitsStarted[a];
    for (int e = 0; e < SOAKKICK_ENDS; ++e) {
      to->unstarted[a][e] += from.unstarted[a][e];
      to->unstruck[a][e] += from.unstruck[a][e];
    }
  }
  for (int t = 0; t < SOAK_KICK_TASKS; ++t) to->taskAfter[t] += from.taskAfter[t];
}

namespace {

// The follower's index of a request's action; -1 for none it follows.
int KickAction(int32_t action) {
  // The index picks both the column in SoakKickCounts and the name in SOAK_KICK_ACTION_NAMES: a
  // pass is 1 and prints as "passes". The three must change together.
  switch (action) {
    case RECEIVE_ACTION_POINT:
      return 0;
    case RECEIVE_ACTION_PASS:
      return 1;
    case RECEIVE_ACTION_SHOT:
      return 2;
  }
  return -1;
}

// The mask keeps a real side at 0 or 1, so the -1 for no player or no team cannot match one.
int Side(const MatchPlayer* p) { return p && p->team ? p->team->side & 1 : -1; }

// Why a followed kick is over without a strike: the first cause that holds.
SoakKickEnd KickEnd(const MatchPlayer* p, const BallState& ball, int32_t serialBefore, bool inPlay) {
  // Tested first, so a player brought down in the tick play stops is booked as a stoppage.
  if (!inPlay) return SOAKKICK_STOPPAGE;
  if (p->task == TASK_HURT_DOWN) return SOAKKICK_BROUGHT_DOWN;
  // Someone else on the ball settles it. With no other owner, a kick newer than serialBefore by
  // another player does too, which catches a ball struck away before anyone owned it.
  const MatchPlayer* other = ball.owner && ball.owner != p ? ball.owner : nullptr;
  if (!other && ball.kickSerial != serialBefore && ball.lastKicker != p) other = ball.lastKicker;
  if (other) return Side(other) == Side(p) ? SOAKKICK_TEAMMATE : SOAKKICK_OPPONENT;
  const bool receiving = p->task == TASK_RECEIVE || p->task == TASK_TRAP;
  // Still in his reception but with the request cleared: the kick was called off, not lost. The
  // scratch is read in the two reception tasks only.
  if (receiving && RECEIVE_scratch(p)->kickRequested == 0) return SOAKKICK_WITHDRAWN;
  return SOAKKICK_TASK;
}

}  // namespace

// Runs a small state machine for each player: phase 0 is idle, 1 a request waiting at his feet, 2
// a kick started but not yet struck. A request goes from 0 to 1 to 2, or straight to 2 if it is
// first seen already started, and returns to 0 when struck or given up. It works by comparing with
// the last call, so it has to be called once a tick, stoppages included, or waits come out wrong.
void SOAK_watchKicks(SoakKickWatch* watch, const BallState& ball, const MatchPlayer* players, int count, int tick,
                     bool inPlay) {
  SoakKickCounts& c = watch->counts;
  // Players past the watch's slots are not followed.
  const int n = count < SoakKickWatch::kPlayers ? count : SoakKickWatch::kPlayers;
  for (int i = 0; i < n; ++i) {
    const MatchPlayer* p = &players[i];
    SoakKickWatch::Slot& slot = watch->slots[i];
    // Players with a controller are left out, so the counts are the CPU's. Leaving the two
    // reception tasks makes s null, which turns the flags below false and ends a follow under way.
    const bool receiving = p->body && !p->controller && (p->task == TASK_RECEIVE || p->task == TASK_TRAP);
    const ReceptionScratch* s = receiving ? RECEIVE_scratch(p) : nullptr;
    const bool requested = s && s->kickRequested == 1;
    const int action = requested ? KickAction(s->action) : -1;
    // A request made while the ball is still on its way is not a wait yet; it becomes one once he
    // owns the ball or has touched it.
    const bool atFeet = s && (ball.owner == p || s->touchCount > 0);
    // open and started exclude each other, and an action KickAction does not know leaves both
    // false.
    const bool open = requested && !s->kickStarted && action >= 0;
    const bool started = requested && s->kickStarted && action >= 0;
    if (slot.phase == 2) {
      // His kick strikes: a new flight of his own.
      if (ball.kickSerial != slot.serial && ball.lastKicker == p) {
        // Leaves the player for this tick, so a request already up again is looked at on the next
        // one.
        ++c.struck[slot.action];
        slot.phase = 0;
        continue;
      }
      if (started) continue;
      // The started kick is gone without a strike. Going back to phase 0 rather than leaving lets
      // a new request be taken up below in the same tick.
      ++c.unstruck[slot.action][KickEnd(p, ball, slot.serial, inPlay)];
      slot.phase = 0;
    } else if (slot.phase == 1) {
      // Ticks between the one the request was first seen on and this one: seen at 200 and started
      // at 212 is a wait of 12.
      const int waitedFor = tick - slot.since;
      if (started && action == slot.action) {
        ++c.startedAfter[slot.action];
        c.waitTicks[slot.action] += waitedFor;
        // A wait that was long and did start enters both counters, so longWaitsStarted is a part
        // of longWaits.
        if (waitedFor > SOAK_KICK_LONG_WAIT) ++c.longWaits[slot.action], ++c.longWaitsStarted[slot.action];
        // The serial is taken afresh: phase 2 looks for a flight newer than the ball's at the
        // start of the kick.
        slot = SoakKickWatch::Slot{2, slot.action, tick, ball.kickSerial, s->requestTick};
        continue;
      }
      if (open && atFeet && action == slot.action) {
        // His own touches while he waits are no one else's kicks.
        if (ball.lastKicker == p) slot.serial = ball.kickSerial;
        continue;
      }
      // The same action, still waiting or started, has been dealt with above, so a request
      // standing here is for another action. A waiting pass that turns into a shot ends the pass
      // as replaced, and the shot can then be booked below as a request of its own.
      const SoakKickEnd end = (open && atFeet) || started ? SOAKKICK_REPLACED : KickEnd(p, ball, slot.serial, inPlay);
      ++c.unstarted[slot.action][end];
      c.unstartedTicks[slot.action] += waitedFor;
      if (waitedFor > SOAK_KICK_LONG_WAIT) ++c.longWaits[slot.action];
      // Kept for the ending no other cause explains, to show which task took over. The range test
      // keeps an unexpected task number out of the table.
      if (end == SOAKKICK_TASK && p->task >= 0 && p->task < SOAK_KICK_TASKS) ++c.taskAfter[p->task];
      slot.phase = 0;
    }
    if (slot.phase != 0) continue;
    // A request from the feet, seen for the first time.
    if (open && atFeet) {
      // asked is split into waited and atOnce, so each request must raise asked and exactly one of
      // the two.
      ++c.asked[action];
      ++c.waited[action];
      slot = SoakKickWatch::Slot{1, action, tick, ball.kickSerial, s->requestTick};
    } else if (started && s->footKick && s->requestTick != slot.request) {
      // First seen when already started, so it never waited. slot.request outlives the return to
      // phase 0; without that comparison a kick already booked, whose started flag still stands,
      // would be counted again on the next tick.
      ++c.asked[action];
      ++c.atOnce[action];
      slot = SoakKickWatch::Slot{2, action, tick, ball.kickSerial, s->requestTick};
    }
  }
}

// The order is that of the behaviours list in SOAK_readMatch. A name here is also a demand:
// CheckBehaviours counts a breach for each one that never occurred in the run.
const char* const SOAK_BEHAVIOUR_NAMES[SOAK_BEHAVIOURS] = {
    "slide tackles", "challenges", "jostles",        "duels",      "receptions",
    "traps taken",   "first-time kicks", "aerial receptions", "CPU skill moves", "stumbles and avoids",
    "goalkeeper distributions", "set-play deliveries", "through passes", "lobs", "library set plays chosen",
    "injured players listed", "suspended players listed", "trap hand-overs", "dribbles", "dribble touches"};

// In the order of the sightings list in SOAK_readMatch. These may stay at 0 without a breach, so a
// rare event belongs here and not among the behaviours.
const char* const SOAK_SIGHTING_NAMES[SOAK_SIGHTINGS] = {
    "open-play crosses",        "first-time shots",   "one-twos completed",     "shield holders",
    "shield challengers",       "shield duels",       "balls poked away",       "foul rolls",
    "contact-task fouls",       "goalkeeper charges", "charge clearance kicks", "ball-contact tasks",
    "indirect free-kick plays", "lay-offs",           "balls laid off",         "trap fumbles"};

// Draws on two sources: the raw counts of STATS_block and the published figures in MatchSetup. The
// published ones must have been written by then, or goals, possession and cards are not this
// match's.
SoakMatch SOAK_readMatch(int32_t seed, int ticks, const SoakRestarts& restarts, const FoulCounts& referee,
                         const FoulSourceCounts& sources, const int* taskEntries) {
  SoakMatch m;
  m.seed = seed;
  m.ticks = ticks;
  m.throwIns = restarts.throwIns;
  m.goalKicks = restarts.goalKicks;
  m.freeKicks = restarts.freeKicks;
  const MatchSetup* setup = MatchSetup::Instance();
  // The second bound keeps the walk inside goalList even if goalCount is larger.
  for (int i = 0; i < STATS_block.goalCount && i < STATS_GOALS; ++i) {
    const uint8_t flags = STATS_block.goalList[i].flags;
    if ((flags & 0x02) && !(flags & 0x08)) ++m.ownGoals;  // an own goal, not in the shoot-out
  }
  for (int t = 0; t < 2; ++t) {
    const TeamMatchStats& s = STATS_block.teams[t];
    const int32_t* published = setup->teams[t].stats;
    // The published goals leave the shoot-out out; its raw counts do not
    // scale with the period length as the published ones do.
    m.goals[t] = published[MATCHSTAT_GOALS];
    m.shots[t] = s.shotAttempts;
    m.onTarget[t] = s.shotsOnGoal;
    m.passAttempts[t] = s.passAttempts;
    m.passes[t] = s.passesCompleted;
    m.possession[t] = published[MATCHSTAT_POSSESSION];
    m.fouls[t] = s.fouls;
    m.yellows[t] = published[MATCHSTAT_YELLOW_CARDS];
    m.reds[t] = published[MATCHSTAT_RED_CARDS];
    m.corners[t] = s.corners;
    m.offsides[t] = s.offsides;
  }
  m.sources = sources;
  m.foulsProcessed = referee.processed;
  m.foulsMissed = referee.missed;
  m.advantages = referee.advantages;
  m.foulsAwarded = referee.awarded;
  for (int t = 0; t < 2; ++t) {
    m.ownAreaFouls[t] = referee.ownAreaFouls[t];
    m.penaltiesWon[t] = referee.penaltiesWon[t];
  }
  // Position alone gives an entry its meaning: the fifth, RECEIVE_stats().started, is printed as
  // "receptions". Add or move an entry in the names at the same place; one left off the end would
  // read as 0 and so as a breach.
  const int behaviours[SOAK_BEHAVIOURS] = {sources.slides,
                                           sources.challenges,
                                           JOSTLE_counts().jostles,
                                           JOSTLE_counts().duels,
                                           RECEIVE_stats().started,
                                           TRAP_counts().taken,
                                           FIRSTTIME_stats().started,
                                           AERIAL_stats().started,
                                           SKILL_stats().cpuSkillMoves,
                                           Entries(taskEntries, TASK_REACTION),
                                           Entries(taskEntries, TASK_KEEPER_DISTRIBUTE),
                                           Entries(taskEntries, kTaskDelivery),
                                           Carried(CPUOPT_PASS_SPACE),
                                           Carried(CPUOPT_LOB),
                                           SETPLAY_counts().asked,
                                           setup->teams[0].injuredCount + setup->teams[1].injuredCount,
                                           setup->teams[0].suspendedCount + setup->teams[1].suspendedCount,
                                           TRAP_counts().handedOver,
                                           RECEIVE_stats().dribbles,
                                           RECEIVE_stats().touches};
  for (int i = 0; i < SOAK_BEHAVIOURS; ++i) m.behaviours[i] = behaviours[i];
  const JostleCounts& jostles = JOSTLE_counts();
  m.jostleCharges = jostles.charges;
  m.closeContacts = jostles.closeContacts;
  m.autoTackles = jostles.autoTackles;
  m.pushes = jostles.pushes;
  // Clean and foul ones together; the split is not carried into the tally.
  m.aggressiveTackles = jostles.aggressiveClean + jostles.aggressiveFoul;
  // Matched by position with SOAK_SIGHTING_NAMES, as the behaviours are with theirs.
  const int sightings[SOAK_SIGHTINGS] = {Carried(CPUOPT_CROSS),
                                         FIRSTTIME_stats().struck[kStruckShots],
                                         ONETWO_stats().completed,
                                         SHIELD_stats().holders,
                                         SHIELD_stats().challengers,
                                         SHIELD_stats().duels,
                                         sources.challengesWon,
                                         sources.rolls,
                                         sources.contactFouls,
                                         Entries(taskEntries, kTaskKeeperCharge),
                                         GOALIE_chargeStats().clearanceKicks,
                                         Entries(taskEntries, kTaskBallContact),
                                         SETPLAY_counts().byType[2],
                                         Entries(taskEntries, kTaskLayOff),
                                         SETPLAY_layOffCounts().kicked,
                                         TRAP_counts().fumbles};
  for (int i = 0; i < SOAK_SIGHTINGS; ++i) m.sightings[i] = sightings[i];
  return m;
}

void SoakTally::Add(const SoakMatch& m) {
  ++matches_;
  for (int t = 0; t < 2; ++t) {
    goals_[t] += m.goals[t];
    shots_[t] += m.shots[t];
    onTarget_[t] += m.onTarget[t];
    passAttempts_[t] += m.passAttempts[t];
    passes_[t] += m.passes[t];
    possession_[t] += m.possession[t];
    fouls_[t] += m.fouls[t];
    yellows_[t] += m.yellows[t];
    reds_[t] += m.reds[t];
    corners_[t] += m.corners[t];
    offsides_[t] += m.offsides[t];
    // Averages the sides' percentages rather than pooling the passes: 9 of 10 and 50 of 100 give
    // (90 + 50) / 2 = 70, where pooling would give about 54. A side without an attempt is left out
    // instead of pulling the mean down with a 0.
    if (m.passAttempts[t] > 0) {
      completionSum_ += Share(m.passes[t], m.passAttempts[t]);
      ++completionSides_;
    }
  }
  throwIns_ += m.throwIns;
  goalKicks_ += m.goalKicks;
  freeKicks_ += m.freeKicks;
  minutes_ += m.minutes;
  inPlayTicks_ += m.inPlayTicks;
  ownGoals_ += m.ownGoals;
  // Adds 1 or 0, making a count of matches. Targets turns this one and the three below into
  // percentages of matches_.
  bothOnTarget_ += m.onTarget[0] > 0 && m.onTarget[1] > 0;
  withFouls_ += m.fouls[0] + m.fouls[1] > 0;
  withCorners_ += m.corners[0] + m.corners[1] > 0;
  withThrowIns_ += m.throwIns > 0;
  FOULSOURCES_add(&sources_, m.sources);
  for (int i = 0; i < SOAK_BEHAVIOURS; ++i) behaviours_[i] += m.behaviours[i];
  jostleCharges_ += m.jostleCharges;
  closeContacts_ += m.closeContacts;
  autoTackles_ += m.autoTackles;
  pushes_ += m.pushes;
  aggressiveTackles_ += m.aggressiveTackles;
  for (int i = 0; i < SOAK_SIGHTINGS; ++i) sightings_[i] += m.sightings[i];
  SOAK_addKicks(&kicks_, m.kicks);
  foulsProcessed_ += m.foulsProcessed;
  foulsMissed_ += m.foulsMissed;
  advantages_ += m.advantages;
  foulsAwarded_ += m.foulsAwarded;
  for (int t = 0; t < 2; ++t) {
    ownAreaFouls_[t] += m.ownAreaFouls[t];
    penaltiesWon_[t] += m.penaltiesWon[t];
  }
}

// A negative player means the breach concerns no one player, and the line is printed without an
// index.
void SoakTally::Breach(std::FILE* out, int32_t seed, int tick, const char* what, int player) {
  ++breaches_;
  if (player >= 0)
    std::fprintf(out, "soak breach: seed %d tick %d: %s (player %d)\n", seed, tick, what, player);
  else
    std::fprintf(out, "soak breach: seed %d tick %d: %s\n", seed, tick, what);
}

// Judges the whole run, so call it once after the last match: a second call would add the same
// breaches again. It returns the number unmet, while breaches_ also holds those from Breach; call
// it before Print to have them in the printed total. A run of no matches breaches nothing.
int SoakTally::CheckBehaviours(std::FILE* out) {
  if (matches_ == 0) return 0;
  int unmet = 0;
  for (int i = 0; i < SOAK_BEHAVIOURS; ++i)
    if (behaviours_[i] == 0) {
      ++breaches_;
      ++unmet;
      std::fprintf(out, "soak breach: no %s in %d matches\n", SOAK_BEHAVIOUR_NAMES[i], matches_);
    }
  return unmet;
}

// The last member leaves the low end out of the range: "both sides on target" is printed as (50,
// 100], the others with a square bracket.
void SoakTally::Targets(SoakTarget out[SOAK_TARGETS]) const {
  const double all = 100.0;
  const SoakTarget rows[SOAK_TARGETS] = {
      {"mean goals a match", Mean(goals_[0] + goals_[1], matches_), 1.5, 4.0, false},
      {"% matches both sides on target", Share(bothOnTarget_, matches_), 50.0, all, true},
      {"mean pass completion %", completionSides_ ? completionSum_ / completionSides_ : 0.0, 60.0, 90.0, false},
      {"mean possession % home", Mean(possession_[0], matches_), 35.0, 65.0, false},
      {"mean possession % away", Mean(possession_[1], matches_), 35.0, 65.0, false},
      {"% matches with fouls", Share(withFouls_, matches_), SOAK_EVENT_SHARE, all, false},
      {"% matches with corners", Share(withCorners_, matches_), SOAK_EVENT_SHARE, all, false},
      {"% matches with throw-ins", Share(withThrowIns_, matches_), SOAK_EVENT_SHARE, all, false},
  };
  for (int i = 0; i < SOAK_TARGETS; ++i) out[i] = rows[i];
}

// Scales by the run's total minutes, not match by match. 8 fouls in 4 matches of 40 minutes
// together: 2 a match, a scale of 90 * 4 / 40 = 9, so 18 per 90. Without minutes the scaled column
// is 0.
void SoakTally::Rates(SoakRate out[SOAK_RATES]) const {
  // Over 90 minutes of play, as the survey scales its event rates.
  const double scale = minutes_ > 0.0 ? 90.0 * matches_ / minutes_ : 0.0;
  const struct {
    const char* name;
    long long count;
    double football;
  } rows[SOAK_RATES] = {
      {"fouls", fouls_[0] + fouls_[1], kRealFouls},
      {"free kicks", freeKicks_, kRealFreeKicks},
      {"corners", corners_[0] + corners_[1], kRealCorners},
      {"throw-ins", throwIns_, kRealThrowIns},
      {"goal kicks", goalKicks_, kRealGoalKicks},
      {"yellow cards", yellows_[0] + yellows_[1], kRealYellows},
      {"offsides", offsides_[0] + offsides_[1], kRealOffsides},
  };
  for (int i = 0; i < SOAK_RATES; ++i) {
    const double perMatch = Mean(rows[i].count, matches_);
    out[i] = {rows[i].name, perMatch, perMatch * scale, rows[i].football};
  }
}

void SoakTally::Print(std::FILE* out) const {
  std::fprintf(out, "soak: %d matches\n", matches_);
  std::fprintf(out, "  %-22s %8s %8s %8s\n", "a match (mean)", "home", "away", "both");
  // Each row points at a home and away pair of totals; the third column is the mean of their sum,
  // not of the two means.
  const struct {
    const char* name;
    const long long* sides;
  } rows[] = {{"goals", goals_},           {"shots", shots_},   {"shots on target", onTarget_},
              {"pass attempts", passAttempts_}, {"passes", passes_}, {"fouls", fouls_},
              {"yellow cards", yellows_},  {"red cards", reds_}, {"corners", corners_}};
  for (const auto& r : rows)
    std::fprintf(out, "  %-22s %8.2f %8.2f %8.2f\n", r.name, Mean(r.sides[0], matches_), Mean(r.sides[1], matches_),
                 Mean(r.sides[0] + r.sides[1], matches_));
  // A percentage, so it has no column for both sides together.
  std::fprintf(out, "  %-22s %8.2f %8.2f\n", "possession %", Mean(possession_[0], matches_),
               Mean(possession_[1], matches_));
  std::fprintf(out, "  %-22s %26.2f\n", "throw-ins", Mean(throwIns_, matches_));
  // A match of the default length is far shorter than 90 minutes: its
  // counts are set against football by the minute of play.
  const double minutes = static_cast<double>(inPlayTicks_) / (kClockTicksPerSecond * 60.0);
  // 50 ticks a second make 3000 a minute: 30000 ticks in play are 10 minutes, and 5 corners in
  // them print as 0.500. Football's 10 corners in 55 minutes stand beside that as 0.18.
  std::fprintf(out,
               "  ball in play %.2f minutes a match; a minute in play: corners %.3f, throw-ins %.3f, goals %.3f, "
               "shots %.3f (football: about %.2f, %.2f, %.2f, %.2f in the %.0f minutes a match has the ball in play)\n",
               Mean(inPlayTicks_, matches_) / (kClockTicksPerSecond * 60.0), PerMinute(corners_[0] + corners_[1], minutes),
               PerMinute(throwIns_, minutes), PerMinute(goals_[0] + goals_[1], minutes),
               PerMinute(shots_[0] + shots_[1], minutes), kRealCorners / kRealMinutesInPlay,
               kRealThrowIns / kRealMinutesInPlay, kRealGoals / kRealMinutesInPlay, kRealShots / kRealMinutesInPlay,
               kRealMinutesInPlay);
  // This table goes by minutes_, not by the ticks in play used just above, so its rates need not
  // agree with those.
  SoakRate rates[SOAK_RATES];
  Rates(rates);
  std::fprintf(out, "  events by the minute of play (%.2f minutes a match, scaled to 90) beside football:\n",
               matches_ ? minutes_ / matches_ : 0.0);
  std::fprintf(out, "    %-14s %9s %9s %9s %7s\n", "event", "a match", "per 90", "football", "ratio");
  for (const SoakRate& r : rates)
    std::fprintf(out, "    %-14s %9.2f %9.2f %9.2f %6.2fx\n", r.name, r.perMatch, r.per90, r.football, r.Ratio());
  std::fprintf(out, "  totals: goals %lld (own goals %lld), shots %lld (on target %lld), corners %lld, fouls %lld, cards %lld yellow %lld red, "
               "throw-ins %lld\n",
               goals_[0] + goals_[1], ownGoals_, shots_[0] + shots_[1], onTarget_[0] + onTarget_[1], corners_[0] + corners_[1],
               fouls_[0] + fouls_[1], yellows_[0] + yellows_[1], reds_[0] + reds_[1], throwIns_);
  const FoulSourceCounts& c = sources_;
  std::fprintf(out,
               "  foul sources (totals): slides %d, strips %d, won the ball %d, foul-window hits %d (after the ball %d), "
               "tackle fouls %d; challenges %d (mistimed %d, balls poked away %d), "
               "contacts %d, fouls %d; avoider contacts %d, fouls %d; contact-task fouls %d; tactical fouls sent %d\n",
               c.slides, c.strips, c.tacklesWon, c.windowHits, c.windowHitsAfterWin, c.tackleFouls, c.challenges,
               c.challengesMistimed, c.challengesWon, c.challengeContacts, c.challengeFouls,
               c.avoidContacts, c.avoidFouls, c.contactFouls, c.tacticalFouls);
  std::fprintf(out,
               "  challenge assessments: %d, victim down %d, foulable %d, heavy fouls %d, foul rolls %d (fouls %d)\n",
               c.assessed, c.victimDown, c.foulable, c.heavyFouls, c.rolls, c.rollFouls);
  std::fprintf(out, "  behaviours (totals):");
  for (int i = 0; i < SOAK_BEHAVIOURS; ++i)
    std::fprintf(out, "%s %s %lld", i ? "," : "", SOAK_BEHAVIOUR_NAMES[i], behaviours_[i]);
  std::fprintf(out, "\n");
  std::fprintf(out,
               "  jostle endings (totals): charges %lld, close contacts %lld, auto tackles %lld, pushes %lld, "
               "aggressive tackles %lld\n",
               jostleCharges_, closeContacts_, autoTackles_, pushes_, aggressiveTackles_);
  std::fprintf(out, "  now and then (totals):");
  for (int i = 0; i < SOAK_SIGHTINGS; ++i)
    std::fprintf(out, "%s %s %lld", i ? "," : "", SOAK_SIGHTING_NAMES[i], sightings_[i]);
  std::fprintf(out, "\n");
  // The kicks from the feet the CPU asked: how many waited for the ball at
  // the foot, and how those never struck ended.
  const SoakKickCounts& k = kicks_;
  for (int a = 0; a < SOAK_KICK_ACTIONS; ++a) {
    // Summed from the endings, as no total is stored. A follow still open when its match ended has
    // no ending, so started and never started together can fall short of waited.
    int unstarted = 0, unstruck = 0;
    for (int e = 0; e < SOAKKICK_ENDS; ++e) unstarted += k.unstarted[a][e], unstruck += k.unstruck[a][e];
    std::fprintf(out,
                 "  CPU %s from the feet (totals): asked %d, started at once %d, waited %d (started %d after %.1f "
                 "ticks on average; never started %d after %.1f:",
                 SOAK_KICK_ACTION_NAMES[a], k.asked[a], k.atOnce[a], k.waited[a], k.startedAfter[a],
                 Mean(k.waitTicks[a], k.startedAfter[a]), unstarted, Mean(k.unstartedTicks[a], unstarted));
    for (int e = 0; e < SOAKKICK_ENDS; ++e)
      std::fprintf(out, "%s %s %d", e ? "," : "", SOAK_KICK_END_NAMES[e], k.unstarted[a][e]);
    std::fprintf(out, "; over %d ticks %d, started %d); struck %d, started and not struck %d:", SOAK_KICK_LONG_WAIT,
                 k.longWaits[a], k.longWaitsStarted[a], k.struck[a], unstruck);
    for (int e = 0; e < SOAKKICK_ENDS; ++e)
      std::fprintf(out, "%s %s %d", e ? "," : "", SOAK_KICK_END_NAMES[e], k.unstruck[a][e]);
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "  tasks a wait's reception ended into (totals):");
  // Tasks with a count of 0 are skipped, so the comma hangs on first and not on t. The comma
  // operator keeps first = 0 under the if; as a statement of its own it would run for skipped
  // tasks too.
  for (int t = 0, first = 1; t < SOAK_KICK_TASKS; ++t)
    if (k.taskAfter[t]) std::fprintf(out, "%s task %d %d", first ? "" : ",", t, k.taskAfter[t]), first = 0;
  std::fprintf(out, "\n");
  std::fprintf(out, "  referee: fouls reported %lld, missed %lld, advantage played %lld, awarded %lld\n", foulsProcessed_,
               foulsMissed_, advantages_, foulsAwarded_);
  // The soak always plays the same two teams: a lopsided share here is
  // as likely the teams as the rules (the survey swaps home and away).
  std::fprintf(out,
               "  penalties won: home %lld, away %lld; fouls in the offender's own penalty area: by home %lld, "
               "by away %lld\n",
               penaltiesWon_[0], penaltiesWon_[1], ownAreaFouls_[0], ownAreaFouls_[1]);
  SoakTarget targets[SOAK_TARGETS];
  Targets(targets);
  int met = 0;
  std::fprintf(out, "  targets:\n");
  for (const SoakTarget& t : targets) {
    // Met() counts as 1 or 0. An unmet target is printed but adds nothing to breaches_.
    met += t.Met();
    std::fprintf(out, "    %-32s %7.2f  in %c%g, %g]  %s\n", t.name, t.value, t.aboveLow ? '(' : '[', t.low, t.high,
                 t.Met() ? "met" : "NOT MET");
  }
  std::fprintf(out, "  targets met %d of %d; breaches %d\n", met, SOAK_TARGETS, breaches_);
}

// One line for one match, home before away: passes are completed/attempted, cards yellow/red. The
// arguments must keep the order of the format string, where a swap between two ints would go
// unnoticed.
void SOAK_printMatch(std::FILE* out, const SoakMatch& m) {
  std::fprintf(out,
               "soak seed %d: %d-%d (own goals %d), shots %d %d (on target %d %d), passes %d/%d %d/%d, possession %d %d, fouls %d %d, "
               "cards %d/%d %d/%d, corners %d %d, throw-ins %d, goal kicks %d, free kicks %d, offsides %d %d, %d ticks\n",
               m.seed, m.goals[0], m.goals[1], m.ownGoals, m.shots[0], m.shots[1], m.onTarget[0], m.onTarget[1], m.passes[0],
               m.passAttempts[0], m.passes[1], m.passAttempts[1], m.possession[0], m.possession[1], m.fouls[0],
               m.fouls[1], m.yellows[0], m.reds[0], m.yellows[1], m.reds[1], m.corners[0], m.corners[1], m.throwIns,
               m.goalKicks, m.freeKicks, m.offsides[0], m.offsides[1], m.ticks);
}
