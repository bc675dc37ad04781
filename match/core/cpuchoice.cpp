/*
 * Picks what the player on the ball does by collecting scored options from installed generators
 * over several calls and carrying out the best one when its phase comes. CPU_chooseAction drives
 * this: it readies the tactics and the situation table, starts an episode when possession or the
 * decider changes, fills g_options for the current phase, passes each option through Consider and
 * ends in ExecuteDecision. The decision, episode and situation are single globals shared by both
 * teams, so they describe one decider at a time. CPU_resetChoice must run before a match, as it
 * installs the generators and binds the switches.
 */
#include "match/core/cpuchoice.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/cpudribble.h"
#include "match/core/cpulane.h"
#include "match/core/cpupass.h"
#include "match/core/cpushot.h"
#include "match/core/cpusupport.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/offball.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/tactics.h"
#include "match/core/teamtactics.h"
#include "match/core/tickprofile.h"
#include "match/core/voronoi_query.h"
#include "match/players/difficulty.h"
#include "match/players/playerquery.h"
#include "match/players/receivequery.h"
#include "match/players/receivescratch.h"
#include "platform/math.h"
#include "platform/settings.h"

// The best option of the cycle so far, with its owner and the tick it was stored.
CpuDecision CPU_decision;
CpuEpisode CPU_episode;
// Rows follow line-up order, and distances run from the table's reference point, so they are
// meaningful only for the player it was built for.
CpuSituation CPU_situation;

namespace {

constexpr int kTaskRunTo = 2;
constexpr int kTaskReceive = 27;
constexpr int kTaskTrap = 28;
constexpr int kTaskShield = 38;
// These four are indices into OptionValues::values, not the values themselves.
constexpr int kOptionMaxValue = 0;
constexpr int kOptionMinLobPassDist = 20;
constexpr int kOptionMinPassDist = 25;
constexpr int kOptionMaxPassDist = 27;
constexpr int kBadDribbleValue = 1;  // difficulty index
// The room all generators of one phase share; Generate tells each of them how much is left.
constexpr int kMaxOptions = 64;
constexpr float kTwoPi = 6.28318530718f;

enum Attr { BALLCONTROL = 5, DRIBBLING = 7, PASSING = 12, SHOTACCURACY = 15, SHOTPOWER = 16, STRENGTH = 18 };

constexpr int kPositionLine[32] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                                   2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3};
constexpr int kPositionLane[32] = {2, 2, 0, 0, 1, 2, 3, 4, 4, 0, 1, 2, 3, 4, 0, 0,
                                   1, 2, 3, 4, 4, 0, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3};

// The switches, bound to their keys at match start.
struct Switches {
  // 0 or 1 re-reads that side's option values while the match runs and 2 does so for both; -1
  // matches neither.
  int controlTeam = -1;
  int attrEffect = 0, keepAway = 0, dribble = 0, lobPass = 0, throughPasses = 0, clearance = 0, shots = 0, cross = 0;
} g_sw;

struct ControlReread {
  int32_t tick[2] = {-1, -1};
} g_reread;

// The last kick a carry-out started: who and when. For kKickWaitTicks the
// player's kick is under way (a kick not struck by then was dropped); the
// ball's kick serial says nothing, as the touches of his wind-up move it on.
struct CarriedKick {
  MatchPlayer* player = nullptr;
  int32_t tick = -1;
} g_kick;
constexpr int32_t kKickWaitTicks = 20;  // a kick sequence strikes within 16 ticks

// Filled by the install calls in CPU_resetChoice. Generate and the carry-out skip an empty slot.
CpuGenerators g_generators;
bool g_urgent = false;  // the evaluation under way is urgent (mode < 2)
CpuOption g_options[kMaxOptions];

const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }

int OptionValue(int index) {
  const OptionValues* v = TACTICS_records.currentOptionValues;
  // Until CPU_selectTactics has pointed this at a team, each value reads as 0.
  return v ? v->values[index] : 0;
}

// A cycle's starting score: a maximum value of 50 gives -5000. Options with negative scores can
// therefore be stored as the best, though ExecuteDecision acts only on scores above 0.
int ResetScore() { return -100 * OptionValue(kOptionMaxValue); }


// Depth is counted from the centre, so a sixth of the length either way marks off the outer
// thirds.
bool InAttackingThird(const MatchPlayer* p) { return CPU_attackDepth(p, Pos(p)[2]) > FIELD_pitch.length / 6.0f; }
bool InOwnThird(const MatchPlayer* p) { return CPU_attackDepth(p, Pos(p)[2]) < -FIELD_pitch.length / 6.0f; }

int Lane(const MatchPlayer* p) { return p->positionIndex >= 0 && p->positionIndex < 32 ? kPositionLane[p->positionIndex] : 2; }
int Line(const MatchPlayer* p) { return p->positionIndex >= 0 && p->positionIndex < 32 ? kPositionLine[p->positionIndex] : 2; }


// Measures on the ground plane only. The heading ends up in -0.5 to 0.5, so 0.75 becomes -0.25,
// and two equal points get heading 0 instead of an arctangent of zeros.
void Entry(const float* from, const float* to, CpuSituationEntry* e) {
  e->dx = to[0] - from[0];
  e->dz = to[2] - from[2];
  e->distance = std::sqrt(e->dx * e->dx + e->dz * e->dz);
  e->heading = e->dx == 0.0f && e->dz == 0.0f ? 0.0f : MATH_wrapTurn(MATH_atan2rev(e->dx, e->dz));
  if (e->heading >= 0.5f) e->heading -= 1.0f;
}

// The opponent owning P's position and his situation-table distance.
float NearestOpponentDistance(const MatchPlayer* p, MatchPlayer** who) {
  VoronoiCandidate c[TEAM_PLAYERS];
  const MatchTeam* opp = p->team->opponent;
  int n = 0;
  for (int i = 0; i < opp->playerCount; ++i) {
    c[n].position = MathVec3{Pos(opp->players[i])[0], 0.0f, Pos(opp->players[i])[2]};
    c[n++].player = opp->players[i];
  }
  MatchPlayer* o = VORONOI_findNearestOpponent(MathVec3{Pos(p)[0], 0.0f, Pos(p)[2]}, p->team->side, c, n);
  if (who) *who = o;
  // With no opponent found the distance is the largest float, so each "nearer than" test at the
  // callers fails.
  if (!o) return 3.4028235e38f;
  // The distance is looked up and not measured here, so CPU_situation must already be built for p.
  // A line-up index of 11 or more reads row 0.
  return CPU_situation.opponents[o->lineupIndex < 11 ? o->lineupIndex : 0].distance;
}

// Appends to g_options from index used and returns how many were added, which the caller adds to
// used before the next call. A missing generator and a full list both give 0.
int Generate(CpuGeneratorSlot slot, MatchPlayer* p, int used, float minDist = 0, float maxDist = 0,
             MatchPlayer* opponent = nullptr) {
  CpuGeneratorFn fn = g_generators.generate[slot];
  if (!fn || used >= kMaxOptions) return 0;
  return fn(p, g_options + used, kMaxOptions - used, minDist, maxDist, opponent);
}

// Options when time is short. Phase 1 offers keep-away passes, phase 2 dribbles, clearances and
// shots, phase 0 through passes and crosses, and phase 3 none. An opponent passed in rules out the
// dribbles.
int UrgentList(MatchPlayer* p, MatchPlayer* opponent) {
  int used = 0;
  MatchPlayer* nearestOpp = nullptr;
  const float nearest = NearestOpponentDistance(p, &nearestOpp);
  const float ball = CPU_ballHeight();
  switch (CPU_episode.phase) {
    case 1: {
      const bool inOppHalf = CPU_attackDepth(p, Pos(p)[2]) > 0.0f;
      // Keep-away is held back only for an unpressed player in his own half with a low ball and no
      // opponent passed in.
      if (g_sw.keepAway && (ball > 96.0f || inOppHalf || nearest < 400.0f || opponent)) {
        const int before = used;
        used += Generate(CPUGEN_KEEPAWAY, p, used, 192.0f, 1600.0f, opponent);
        // Without pressure the last pass generated is made less attractive: a low ball quarters
        // its score, and a return to the previous owner loses 100000, so the ball is not simply
        // passed back and forth.
        if (!opponent && nearest > 400.0f && used > before) {
          CpuOption& last = g_options[used - 1];
          if (ball < 96.0f) last.score /= 4;
          if (last.receiver && last.receiver == BALL_state.previousOwner) last.score -= 100000;
        }
      }
      break;
    }
    case 2: {
      if (g_sw.dribble && !opponent) {
        int added = 0;
        // Dribble moves are tried only with an opponent within 400; the plain dribble fills in
        // when they yield no option.
        if (nearest < 400.0f) added = Generate(CPUGEN_DRIBBLE_MOVES, p, used);
        if (added == 0) {
          added = Generate(CPUGEN_DRIBBLE, p, used);
          if (added > 0 && (nearest < 200.0f || ball > 96.0f)) {
            CpuOption& o = g_options[used + added - 1];
            o.score /= 4;
            // This is the goal he attacks, since attackDir 1 plays towards negative z. A dribble
            // under pressure or with a high ball is quartered, and right in front of that goal cut
            // to a tenth again, 4000 to 1000 to 100, so that other options win there.
            const float goalLine = p->team->attackDir == 1 ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength;
            const MathVec3 at{Pos(p)[0], 0.0f, Pos(p)[2]};
            if (FIELD_isInPenaltyAreaAtEnd(p->team->attackDir == 1 ? 0 : 1, at) &&
                std::fabs(goalLine - Pos(p)[2]) < 720.0f && std::fabs(Pos(p)[0]) < 576.0f)
              o.score /= 10;
          }
        }
        used += added;
      }
      // Position index 0 may clear from anywhere; the others need an opponent within 400 and must
      // be in their own third.
      if (g_sw.clearance && ((nearest < 400.0f && InOwnThird(p)) || p->positionIndex == 0))
        used += Generate(CPUGEN_CLEARANCE, p, used);
      if (Settings_GetInt("CPUSHOTS") != 0) {
        float keeperDistance = 3.4028235e38f;
        const MatchTeam* opp = p->team->opponent;
        if (opp->playerCount > 0) keeperDistance = CPU_situation.opponents[0].distance;
        // A shot is offered when no defender is in the lane, or when he is pressed within 600 and
        // the opponent in slot 0 is within 800.
        if (CPU_situation.laneCount == 0 || (nearest < 600.0f && keeperDistance < 800.0f))
          used += Generate(CPUGEN_SHOTS, p, used);
      }
      break;
    }
    case 0:
      if (Settings_GetInt("CPUTHROUGHPASSES") != 0 && InAttackingThird(p)) used += Generate(CPUGEN_THROUGH, p, used);
      // The absolute value accepts either end of the pitch: within 384 of a goal line.
      if (std::fabs(Pos(p)[2]) >= FIELD_pitch.halfLength - 384.0f) used += Generate(CPUGEN_CROSS, p, used);
      break;
    default:
      break;
  }
  return used;
}

// The unhurried counterpart of UrgentList on the same phases, with each family behind its switch.
// A bad-dribble episode loses lobs, through passes, clearances and sprint dribbles, but keeps
// shots and crosses.
int NormalList(MatchPlayer* p) {
  int used = 0;
  const bool bad = CPU_episode.badDribble != 0;
  switch (CPU_episode.phase) {
    case 1:
      if (g_sw.keepAway)
        used += Generate(CPUGEN_KEEPAWAY, p, used, static_cast<float>(OptionValue(kOptionMinPassDist)),
                         static_cast<float>(OptionValue(kOptionMaxPassDist)), nullptr);
      break;
    case 2:
      if (g_sw.dribble) used += Generate(CPUGEN_DRIBBLE, p, used);
      break;
    case 0:
      if (g_sw.lobPass && !bad) used += Generate(CPUGEN_LOB, p, used);
      if (g_sw.throughPasses && !bad) used += Generate(CPUGEN_THROUGH, p, used);
      if (g_sw.clearance && !bad) used += Generate(CPUGEN_CLEARANCE, p, used);
      if (g_sw.shots) used += Generate(CPUGEN_SHOTS, p, used);
      if (g_sw.cross) used += Generate(CPUGEN_CROSS, p, used);
      // Sprint dribbles are a dribble family: with every switch off only
      // the urgent cross may still be offered.
      if (g_sw.dribble && !bad) used += Generate(CPUGEN_SPRINT_DRIBBLE, p, used);
      break;
    default:
      break;
  }
  return used;
}

// Runs 0, 1, 2, 3 and back to 0. The lists offer no options in phase 3; it exists for the
// carry-out timing in ExecuteDecision.
void AdvancePhase() {
  if (++CPU_episode.phase > 3) CPU_episode.phase = 0;
}

void ResetDecisionScore(int side) {
  CPU_episode.teamTarget[side] = nullptr;
  CPU_decision.option.score = ResetScore();
}

// Percent chance that the episode favours a long shot, or -1 for no draw at all. With no long shot
// on record, a good shooter who is also the best of his outfield teammates gets 50 + 25 = 75.
int LongShotChance(const MatchPlayer* p) {
  const float hl = FIELD_pitch.halfLength;
  int shots = 0;
  for (int i = 0; i < STATS_block.shotCount && i < STATS_SHOTS; ++i) {
    const ShotRecord& s = STATS_block.shotList[i];
    if (s.flags & SHOTREC_CLEARANCE) continue;
    // Each shot is measured to the goal at its own end of the pitch, and counts as long beyond 864
    // from the middle of that goal line.
    const float line = s.position[2] < 0.0f ? -hl : hl;
    const float dx = s.position[0], dz = s.position[2] - line;
    if (dx * dx + dz * dz > 864.0f * 864.0f) ++shots;
  }
  int chance;
  if (shots >= 3) return -1;
  if (shots > 0) {
    // After one or two long shots, no more are encouraged until a full period's time has passed.
    if (AI_clock.totalSeconds < AI_clock.periodDurationSeconds) return -1;
    chance = 25;
  } else {
    const bool good =
        PLAYER_getAttributeGrade(p, SHOTACCURACY) >= 2 || PLAYER_getAttributeGrade(p, SHOTPOWER) >= 2;
    chance = good ? 50 : 40;
  }
  const int mine = PLAYER_getAttribute(p, SHOTPOWER, false) + PLAYER_getAttribute(p, SHOTACCURACY, false);
  bool best = true;
  for (int i = 1; i < p->team->playerCount; ++i) {
    const MatchPlayer* q = p->team->players[i];
    if (q == p) continue;
    // A tie leaves him the best; only a strictly higher sum of power and accuracy takes that from
    // him.
    if (PLAYER_getAttribute(q, SHOTPOWER, false) + PLAYER_getAttribute(q, SHOTACCURACY, false) > mine) best = false;
  }
  if (best || (PLAYER_getAttributeGrade(p, SHOTACCURACY) == 3 && PLAYER_getAttributeGrade(p, SHOTPOWER) == 3))
    chance += 25;
  return chance;
}

// Wipes the running decision and draws the player's traits for this spell on the ball. The number
// of random draws depends on the branches taken, so adding, dropping or reordering one shifts the
// later draws and changes how a recorded match replays.
void StartEpisode(MatchPlayer* p, int side) {
  CPU_episode.phase = 0;
  CPU_episode.teamTarget[side] = nullptr;
  CPU_decision.option.score = ResetScore();
  CPU_decision.owner = p;
  CPU_decision.urgentFlag = 0;
  // A sum of two attributes held against a draw up to 100: 60 + 55 is certain to come out strong.
  const int strong = PLAYER_getAttribute(p, STRENGTH, false) + PLAYER_getAttribute(p, BALLCONTROL, false);
  if (p->positionIndex != 0) {
    // The top dribbling grade takes 40 off the threshold: a difficulty value of 30 gives -10, so
    // he cannot draw a bad dribble.
    const int bad = DIFFICULTY_getValue(kBadDribbleValue, side) - (PLAYER_getAttributeGrade(p, DRIBBLING) == 3 ? 40 : 0);
    CPU_episode.badDribble = static_cast<int>(SIMRAND_range(0, 100)) < bad;
    CPU_episode.strongDribble = CPU_episode.badDribble ? 0 : static_cast<int>(SIMRAND_range(0, 100)) < strong;
  } else {
    CPU_episode.badDribble = 0;
    CPU_episode.strongDribble = static_cast<int>(SIMRAND_range(0, 100)) < strong;
  }
  CPU_episode.longShotMood = 0;
  if (InAttackingThird(p) && std::fabs(Pos(p)[0]) <= 1296.0f) {
    const int chance = LongShotChance(p);
    // A chance of -1 skips the draw, so the random sequence does not advance.
    if (chance >= 0) CPU_episode.longShotMood = static_cast<int>(SIMRAND_range(0, 100)) < chance;
  }
}

int RunningTeammates(const MatchPlayer* p) {
  int n = 0;
  for (int i = 1; i < p->team->playerCount; ++i)
    if (p->team->players[i]->task == kTaskRunTo) ++n;
  return n;
}

void SupportRun(MatchPlayer* p, MatchPlayer* r) {
  if (CPU_attackDepth(r, Pos(r)[2]) < 0.0f || r->positionIndex == 0 || Line(r) == 1 || r->task == kTaskRunTo) return;
  int limit;
  if (p->team->advancedPlayer == p) {
    // The limit is the number of runners at which no more are sent: three when p is the advanced
    // player, two when outnumbered, otherwise one. In that last case r must share p's lane or play
    // in an outer one.
    limit = 3;
  } else if (CPU_isOutnumbered(p) || TEAM_isOutnumbered(p)) {
    limit = 2;
  } else {
    const int lane = Lane(r);
    if (lane != Lane(p) && lane != 0 && lane != 4) return;
    limit = 1;
  }
  if (RunningTeammates(p) >= limit) return;
  const int site = r->siteCombined;
  // 255 stands for no Voronoi cell, so there is no vertex to run to.
  if (site == 255) return;
  MathVec3 target{};
  const int lane = Lane(r);
  // A wide player of an outer lane runs on down his side to the cell's foremost vertex; the others
  // head for the vertex nearest goal.
  if (std::fabs(Pos(r)[0]) > FIELD_pitch.halfWidth * 0.5f && (lane == 0 || lane == 4))
    VORONOI_getForwardmostCellVertex(&target, site, p->team->attackDir);
  else
    VORONOI_getCellVertexNearestGoal(&target, site, p->team->attackDir);
  r->body->SetFacingRequest(p->team->attackDir == 1 ? 0.5f : 0.0f);
  const float t[3] = {target.x, 0.0f, target.z};
  PLAYER_orderRunTo(r, t);
  // He is marked as making a support run once the order stands (the order
  // refuses a player who may not run, and a target too near).
  if (r->task == kTaskRunTo && r->positioning[POSWORD_RUN_ACTIVE]) r->positioning[POSWORD_SUPPORT_RUN] = 1;
}

// A pass leaves its mark even when it loses: the receiver becomes the team target, and a pass to
// feet may start his support run. With several passes the last one considered sets the target, so
// the order of options matters.
void Consider(MatchPlayer* p, int side, CpuOption& o, int mode) {
  if (o.kind >= 0 && o.kind < 8) ++CPU_choiceCounts().offered[side & 1][o.kind];
  // Scaled before the comparison below, so the stored score is already adjusted and later options
  // compete with it on equal terms.
  if (g_sw.attrEffect) o.score = CPU_adjustForAttackStyle(p, o);
  if (o.kind == CPUOPT_PASS_FEET) {
    CPU_episode.teamTarget[side] = o.receiver;
    if (o.receiver) SupportRun(p, o.receiver);
  } else if (o.kind == CPUOPT_PASS_SPACE) {
    CPU_episode.teamTarget[side] = o.receiver;
  }
  // Strictly greater, so the first of two equal options is kept.
  if (o.score > CPU_decision.option.score) {
    CPU_decision.option = o;
    CPU_decision.owner = p;
    CPU_decision.tick = AI_getCurrentTick();
    CPU_decision.urgentFlag = mode == 0;
  }
}

// The class stays in CPU_episode.lastClass, where CPU_chooseAction asks whether the last act was a
// dribble (0).
int ClassOf(int kind) {
  switch (kind) {
    case CPUOPT_DRIBBLE: return 0;
    case CPUOPT_PASS_FEET: return 1;
    case CPUOPT_PASS_SPACE: return 2;
    default: return 3;
  }
}

// A first-time kick the receiver asked for and has not started: he asks
// the choice again every tick while the ball comes, and a carry-out aims
// the request anew.
bool OpenFirstTimeRequest(const MatchPlayer* p) {
  if (p->task != kTaskReceive && p->task != kTaskTrap) return false;
  const ReceptionScratch* s = RECEIVE_scratch(p);
  return s->kickRequested == 1 && !s->kickStarted;
}

// The kick the player's last carry-out started has not reached the ball yet.
bool KickUnderWay(const MatchPlayer* p) {
  return g_kick.player == p && AI_getCurrentTick() - g_kick.tick < kKickWaitTicks;
}

// Returns 0 for a dribble carried out, 1 otherwise.
int ExecuteDecision(MatchPlayer* p, bool urgent) {
  const CpuOption& o = CPU_decision.option;
  // The phase has already advanced when this is read. A cycle's calls enter with phase 0, 1 and 2;
  // the third leaves it at 3, so shots, dribbles and passes into space go then. A pass to feet
  // waits for one more call, which wraps the phase to 0.
  const int wanted = o.kind == CPUOPT_PASS_FEET ? 0 : 3;
  const bool inControl = p->task == kTaskReceive || p->task == kTaskTrap || p->task == kTaskShield;
  // A decision is held, not dropped, when this fails: it stays in CPU_decision and can go out on a
  // later call.
  if (CPU_episode.phase != wanted || !inControl || CPU_decision.owner != p || o.score <= 0) return 1;
  const bool reaim = OpenFirstTimeRequest(p);
  // A player whose kick is still winding up keeps the ball in his control
  // task and comes round to the decision again: the kick he started is not
  // started a second time (he has acted).
  if (!reaim && KickUnderWay(p)) {
    CPU_episode.phase = 0;
    return 1;
  }
  CPU_episode.phase = 0;
  if (o.kind != CPUOPT_DRIBBLE) PLAYER_setFirstTimeFlag(p, 0);  // the control task's in-stride flag
  CPU_episode.lastClass = ClassOf(o.kind);
  // Copied because o refers to the global decision, which could change while the carry-out runs.
  const CpuOption chosen = o;
  if (chosen.kind >= 0 && chosen.kind < 8)
    ++(reaim ? CPU_choiceCounts().reaimed : CPU_choiceCounts().carried)[p->team->side & 1][chosen.kind];
  // Stamped for a re-aimed kick as well, so the waiting time runs from the latest carry-out. A
  // dribble does not stamp, as it has no kick to wait for.
  if (chosen.kind != CPUOPT_DRIBBLE) g_kick = CarriedKick{p, AI_getCurrentTick()};
  // In an urgent choice a ball above 96 goes to the air carry-out first; if that declines, the
  // ordinary one for the kind still runs.
  if (urgent && CPU_ballHeight() > 96.0f && g_generators.airCarryOut && g_generators.airCarryOut(p, chosen, true))
    return chosen.kind == CPUOPT_DRIBBLE ? 0 : 1;
  if (chosen.kind >= 0 && chosen.kind < 8 && g_generators.carryOut[chosen.kind])
    g_generators.carryOut[chosen.kind](p, chosen, urgent);
  return chosen.kind == CPUOPT_DRIBBLE ? 0 : 1;
}

}  // namespace

CpuGenerators& CPU_generators() { return g_generators; }

// Tallies of options offered, carried out and re-aimed. No choice in this code reads them, and
// CPU_hashState leaves them out.
CpuChoiceCounts& CPU_choiceCounts() {
  static CpuChoiceCounts counts{};
  return counts;
}

bool CPU_isUrgentEvaluation() { return g_urgent; }

void CPU_resetChoice() {
  CPU_choiceCounts() = CpuChoiceCounts{};
  CPU_decision = CpuDecision{};
  CPU_decision.tick = -1;
  CPU_episode = CpuEpisode{};
  CPU_episode.lastClass = 3;
  CPU_situation = CpuSituation{};
  // -1 equals no real tick, so the table counts as stale even on tick 0.
  CPU_situation.tick = -1;
  g_reread = ControlReread{};
  g_kick = CarriedKick{};
  CPU_installPassGenerators();
  CPU_installShotGenerators();
  CPU_installDribbleGenerators();
  BALL_resetExpectedCache();
  // The live-tuning team is off unless the ini says otherwise.
  if (!Settings_HasKey("INIVADER_CONTROL_TEAM")) Settings_SetInt("INIVADER_CONTROL_TEAM", -1);
  // The bindings keep these addresses, which stay valid because g_sw has static storage.
  Settings_BindInt("INIVADER_CONTROL_TEAM", &g_sw.controlTeam);
  Settings_BindInt("PLAYER_ATTR_CPU_EFFECT_ON", &g_sw.attrEffect);
  Settings_BindInt("CPUKEEPAWAY", &g_sw.keepAway);
  Settings_BindInt("CPUDRIBBLE", &g_sw.dribble);
  Settings_BindInt("CPULOBPASS", &g_sw.lobPass);
  Settings_BindInt("CPUTHROUGHPASSES", &g_sw.throughPasses);
  Settings_BindInt("CPUCLEARANCE", &g_sw.clearance);
  Settings_BindInt("CPUSHOTS", &g_sw.shots);
  Settings_BindInt("CPUCROSS", &g_sw.cross);
}

// Renews the run of the team's last pass target while the ball is on its way to the receiver.
// Human receivers are passed over, as is a target left from another team or equal to the receiver.
void CPU_updateSupport(MatchPlayer* receiver) {
  if (!receiver || !receiver->team || receiver->controller) return;
  MatchPlayer* target = CPU_episode.teamTarget[receiver->team->side & 1];
  if (!target || target == receiver || target->team != receiver->team) return;
  SupportRun(receiver, target);
}

// Covers what is carried from one tick to the next and can steer a later choice, so a new field of
// that kind belongs here too. The order of the calls is part of the hash. g_urgent is left out
// because each choice sets it before use.
void CPU_hashState(StateHasher& h) {
  const CpuOption& o = CPU_decision.option;
  for (int32_t v : {o.kind, o.ticks, o.run, o.score, static_cast<int32_t>(o.lofted)}) h.Int(v);
  for (float f : o.target) h.Float(f);
  h.Float(o.distance);
  h.Player(o.receiver);
  h.Player(CPU_decision.owner);
  h.Int(CPU_decision.urgentFlag);
  h.Int(CPU_decision.tick);
  const CpuEpisode& e = CPU_episode;
  for (int32_t v : {e.phase, static_cast<int32_t>(e.badDribble), static_cast<int32_t>(e.strongDribble),
                    static_cast<int32_t>(e.longShotMood), e.lastClass})
    h.Int(v);
  h.Player(e.teamTarget[0]);
  h.Player(e.teamTarget[1]);
  const CpuSituation& s = CPU_situation;
  // All 11 rows are hashed whatever the player counts are, including rows left from an earlier
  // build.
  for (const CpuSituationEntry* table : {s.opponents, s.projected, s.team})
    for (int i = 0; i < 11; ++i)
      for (float f : {table[i].distance, table[i].dx, table[i].dz, table[i].heading}) h.Float(f);
  for (int32_t v : {s.opponentCount, s.teamCount, s.laneCount, static_cast<int32_t>(s.laneClear), s.tick}) h.Int(v);
  for (float f : s.reference) h.Float(f);
  h.Float(s.firstDefenderDistance);
  h.Player(s.player);
  h.Player(s.firstDefender);
  h.Int(g_reread.tick[0]);
  h.Int(g_reread.tick[1]);
  h.Player(g_kick.player);
  h.Int(g_kick.tick);
  BALL_hashExpectedCache(h);
  CPU_hashDribbleSteer(h);
}

bool CPU_isLaneClear() { return CPU_situation.laneClear != 0; }

// Points the current tactics and option values at this player's own records; both pointers are
// global and hold until the next call.
void CPU_selectTactics(MatchPlayer* player, int team) {
  const int mentality = TEAM_getMentality(team);
  TACTICS_records.currentOptionValues = &TACTICS_records.options[team];
  const int slot = player->lineupIndex >= 0 && player->lineupIndex < TACTICS_SLOTS ? player->lineupIndex : 0;
  TeamTactics& record = TACTICS_records.player[slot][team][mentality];
  // A record belongs to one player id. When someone else fills the slot, such as a substitute, it
  // is copied afresh from the team's record for this mentality, so the previous player's settings
  // do not carry over.
  if (record.owner != player->playerId) {
    record = TACTICS_records.team[team][mentality];
    record.owner = player->playerId;
  }
  TACTICS_records.currentTactics = &record;
}

// Rebuilds the shared table around one player. With the ball in his control tasks it is measured
// from the ball's expected position, otherwise from where he stands.
void CPU_analyseSituation(MatchPlayer* player) {
  CpuSituation& s = CPU_situation;
  s.player = player;
  const int task = player->task;
  if (task == kTaskReceive || task == kTaskTrap || task == kTaskShield)
    BALL_getExpectedPosition(s.reference);
  else
    for (int i = 0; i < 3; ++i) s.reference[i] = Pos(player)[i];
  const MatchTeam* opp = player->team->opponent;
  s.opponentCount = opp->playerCount;
  for (int i = 0; i < opp->playerCount && i < 11; ++i) {
    const PlayerBody* b = opp->players[i]->body;
    Entry(s.reference, b->GetPosition(), &s.opponents[i]);
    // Projects each opponent 20 steps ahead along his heading: a speed of 8 at heading 0.25 moves
    // the point 160 along positive x.
    const float a = b->GetHeading() * kTwoPi, run = 20.0f * b->speed;
    const float ahead[3] = {b->GetPosition()[0] + std::sin(a) * run, 0.0f,
                            b->GetPosition()[2] + std::cos(a) * run};
    Entry(s.reference, ahead, &s.projected[i]);
  }
  const MatchTeam* own = player->team;
  // The full count is stored although only 11 rows are filled, so a reader looping over the table
  // must stop at 11 itself.
  s.teamCount = own->playerCount;
  for (int i = 0; i < own->playerCount && i < 11; ++i) Entry(s.reference, Pos(own->players[i]), &s.team[i]);
  float polar[4];
  int n = 0;
  s.firstDefender = TEAM_analyseLane(player, s.reference, polar, &n);
  s.firstDefenderDistance =
      s.firstDefender ? s.opponents[s.firstDefender->lineupIndex < 11 ? s.firstDefender->lineupIndex : 0].distance : 0.0f;
  // A near first defender may stand off the straight line yet still block
  // the way to goal, or be only the keeper: the triangle decides then.
  if (n > 0 && s.firstDefender && s.firstDefenderDistance < 1200.0f) {
    n = 0;
    MatchPlayer* defender = s.firstDefender;
    CPU_countDefendersInLane(player->team, s.reference, &defender, &n);
    // The recount may name another defender, and his distance must follow, or the two fields would
    // describe different players.
    if (defender != s.firstDefender) {
      s.firstDefender = defender;
      s.firstDefenderDistance = s.opponents[defender->lineupIndex < 11 ? defender->lineupIndex : 0].distance;
    }
  }
  s.laneCount = n;
  s.laneClear = n == 0;
  s.tick = AI_getCurrentTick();
}

// Reads the lane count of the current table, so it must be built for p first. With third tactic 0,
// a = 1, d = 3 and two in the lane count as outnumbered once an opponent is within 400; tactic 1
// does not ask for that distance.
bool CPU_isOutnumbered(const MatchPlayer* p) {
  int a = 0, d = 0;
  TEAM_countPlayersNearBallDepth(&a, &d);
  const int n = CPU_situation.laneCount;
  switch (TEAM_getThirdTactic(p->team->side)) {
    case 1: return a < 2 && d >= a + 2 && n > 1;
    case 0:
      if (NearestOpponentDistance(p, nullptr) > 400.0f) return false;
      if (d - a > 1 && n > 1 && !InAttackingThird(p)) return true;
      return a < 3 && d >= a + 2 && n > 1;
    default: return false;
  }
}

// Scales a score by the skill the action needs, from 0.75 at skill 0 through 1 at 50 to 1.25 at
// 100, so 4000 ranges from 3000 to 5000. Dribbles, shots and passes to feet below their limit stay
// as they are.
int CPU_adjustForAttackStyle(const MatchPlayer* p, const CpuOption& o) {
  int b;
  switch (o.kind) {
    case CPUOPT_DRIBBLE:
      if (o.score < Settings_GetInt("TEAM_ATTACKSTYLE_GOOD_DRIBBLE_LIMIT")) return o.score;
      b = PLAYER_getAttribute(p, BALLCONTROL, false);
      break;
    case CPUOPT_SHOT:
      if (o.score < Settings_GetInt("TEAM_ATTACKSTYLE_GOOD_SHOT_LIMIT")) return o.score;
      b = PLAYER_getAttribute(p, SHOTACCURACY, false);
      break;
    case CPUOPT_PASS_SPACE: {
      // A receiver who is to run on is judged by dribbling, one who stands by ball control. With
      // no receiver the 0 still counts in the average, so 60 and 60 give 40.
      const int r = o.receiver ? PLAYER_getAttribute(o.receiver, o.run ? DRIBBLING : BALLCONTROL, false) : 0;
      b = (r + PLAYER_getAttribute(p, PASSING, false) + PLAYER_getAttribute(p, 3, false)) / 3;
      break;
    }
    case CPUOPT_PASS_FEET:
      if (o.score < Settings_GetInt("TEAM_ATTACKSTYLE_GOOD_PASS_LIMIT")) return o.score;
      b = ((o.receiver ? PLAYER_getAttribute(o.receiver, BALLCONTROL, false) : 0) + PLAYER_getAttribute(p, PASSING, false)) / 2;
      break;
    default:
      // Kinds without a matching skill are scaled by a fixed 0.95.
      b = 40;
      break;
  }
  if (b < 0) b = 0;
  if (b > 100) b = 100;
  return static_cast<int>(static_cast<float>(o.score) * (0.75f + 0.5f * static_cast<float>(b) / 100.0f));
}

bool CPU_getDribbleHeading(MatchPlayer* player, float* heading) {
  // The search reads the situation table as seen from the player asked
  // about; the one in force may be another player's (of either side), whose
  // "opponents" would be the asked player's own teammates. It is built for
  // him on the side and the decision's own table is put back afterwards.
  const CpuSituation kept = CPU_situation;
  if (kept.player != player || kept.tick != AI_getCurrentTick()) CPU_analyseSituation(player);
  MatchPlayer* o = nullptr;
  const float nearest = NearestOpponentDistance(player, &o);
  CpuOption option{};
  // The heading query always searches as the urgent list does.
  const bool wasUrgent = g_urgent;
  g_urgent = true;
  // The destructor puts back the flag and the table on each return path, so a query in the middle
  // of a decision leaves both as they were.
  struct Restore {
    bool& flag;
    bool value;
    CpuSituation situation;
    ~Restore() {
      flag = value;
      CPU_situation = situation;
    }
  } restore{g_urgent, wasUrgent, kept};
  // There is room for one option only, and for dribbles target[0] holds a heading, not a
  // coordinate. Moves are tried with an opponent within 200, then the plain dribble, and failing
  // both he keeps his present heading.
  if (o && nearest < 200.0f && g_generators.generate[CPUGEN_DRIBBLE_MOVES] &&
      g_generators.generate[CPUGEN_DRIBBLE_MOVES](player, &option, 1, 0, 0, nullptr) > 0) {
    *heading = option.target[0];
    return true;
  }
  if (g_generators.generate[CPUGEN_DRIBBLE] && g_generators.generate[CPUGEN_DRIBBLE](player, &option, 1, 0, 0, nullptr) > 0) {
    *heading = option.target[0];
    return true;
  }
  *heading = player->body->GetHeading();
  return true;
}

// One step of the choice, meant to be called repeatedly. Modes below 2 are urgent; force matters
// only from mode 2 up. Returns 0 when a dribble was carried out and 1 otherwise, also when no
// action was taken.
int CPU_chooseAction(MatchPlayer* p, int force, int mode, MatchPlayer* opponent) {
  TickPartScope profile(TICKPART_CPU_CHOICE);
  const int side = p->team->side;
  const int32_t now = AI_getCurrentTick();
  // Live tuning: the re-read runs at most once per tick and team.
  if ((g_sw.controlTeam == 2 || g_sw.controlTeam == side) && g_reread.tick[side] != now) {
    g_reread.tick[side] = now;
    TACTICS_readOptionValues(side);
  }
  const MatchPlayer* receiver = BALL_state.intendedReceiver;
  // With the ball meant for the other team, the tactics and table in force may be that side's, so
  // both are rebuilt for p.
  if (!TACTICS_records.currentTactics || (receiver && receiver->team != p->team)) {
    CPU_selectTactics(p, side);
    CPU_analyseSituation(p);
  }
  // A stored decision with a positive score that is over 50 ticks old is dropped as stale.
  if (BALL_state.possessionChangeTick == now || CPU_decision.owner != p ||
      (now - CPU_decision.tick > 50 && CPU_decision.option.score > 0))
    StartEpisode(p, side);
  // The decider's own table is measured afresh at each cycle's start: a
  // dribbler has moved on since the last. Another decider's table is
  // rebuilt, with his tactics, by the generators.
  if (CPU_episode.phase == 0 && CPU_situation.player == p && CPU_situation.tick != now) CPU_analyseSituation(p);

  int count = 0;
  // Set before the lists run, because generators can ask CPU_isUrgentEvaluation while they build
  // their options.
  g_urgent = mode < 2;
  if (mode < 2) {
    count = UrgentList(p, opponent);
    if (CPU_decision.owner == p) {
      if (CPU_episode.phase == 0) ResetDecisionScore(side);
    } else {
      CPU_episode.phase = 0;
      CPU_decision.owner = p;
      CPU_decision.urgentFlag = 1;
      ResetDecisionScore(side);
    }
    AdvancePhase();
  } else {
    // A bad-dribble draw lapses 200 ticks after the change of possession, which reopens the
    // families it had closed.
    if (now - BALL_state.possessionChangeTick >= 200) CPU_episode.badDribble = 0;
    if (force) {
      count = NormalList(p);
      if (CPU_episode.phase == 0) ResetDecisionScore(side);
      AdvancePhase();
    } else if (Settings_GetInt("CPUKEEPAWAY") != 0 && CPU_episode.lastClass != 0) {
      // Unforced and not dribbling, he drops the stored decision and adds no options, so no action
      // goes out on this call. A clear lane moves the phase on to 0, which lets the next forced
      // call begin a new cycle at once.
      CPU_decision.option.score = ResetScore();
      CPU_episode.phase = 3;
      if (CPU_situation.laneClear) AdvancePhase();
    }
  }
  // Runs after the reset above, so options generated in phase 0 are the first of the new cycle and
  // are not wiped with the old one.
  for (int i = 0; i < count; ++i) Consider(p, side, g_options[i], mode);
  return ExecuteDecision(p, mode < 2);
}
