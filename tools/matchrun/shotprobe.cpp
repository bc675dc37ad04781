/*
 * Follows one shot at a time from the launch note to the end of its flight and sums how far the
 * flight kept to what was decided. On a launch tick StartShot copies the note into g_shotFollow
 * and books the speeds, the save plan and the on-target count; on later ticks SHOTPROBE_tick looks
 * for the crossing, a touch, a stoppage and the time limit in that order, and EndShot files the
 * outcome. StartShot measures against g_seenAlerts and g_onGoal as the previous tick left them, so
 * they are refreshed after it. The sums outlast a match.
 */
#include "tools/matchrun/shotprobe.h"

#include <cmath>
#include <cstdlib>

#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/shotalert.h"
#include "match/core/matchteam.h"
#include "match/players/goaliestate.h"
#include "match/players/shot.h"
#include "platform/math.h"

namespace {

// The launch tick counts as 0 and the test is "more than", so a timeout falls on the 151st tick
// after the launch.
constexpr int kFollowTicks = 150;

// Mean and spread from three running sums, with no sample kept. Samples 1 and 3 give n 2, sum 4,
// sumSq 10: mean 2, variance 10/2 - 4 = 1, spread 1.
struct ProbeAcc {
  long long n = 0;
  double sum = 0, sumSq = 0;
  void Add(double v) {
    ++n;
    sum += v;
    sumSq += v * v;
  }
  double Mean() const { return n ? sum / n : 0.0; }
  // The deviation over n, not n - 1. For nearly equal samples rounding can push the variance just
  // below zero, and the last test then gives 0 where the square root would give NaN.
  double Spread() const {
    if (n < 2) return 0.0;
    const double m = Mean(), var = sumSq / n - m * m;
    return var > 0 ? std::sqrt(var) : 0.0;
  }
};

// The values index ProbeGroup::endings, so ENDINGS must stay last as their count.
enum Ending : int { END_CROSSED, END_KEEPER, END_DEFENDER, END_TEAM_MATE, END_STOPPED, END_TIMEOUT, ENDINGS };

struct ProbeGroup {
  long long shots = 0, reAimed = 0, firstTime = 0;
  ProbeAcc struckRatio, tickEndRatio, reAimedRatio;
  ProbeAcc crossX, crossY, crossAbsX;  // crossing against the decided point (not re-aimed flights)
  ProbeAcc headingError;               // degrees, launch heading against the aim (along-the-aim branches)
  ProbeAcc roll;
  long long rollAtOne = 0;  // a roll of 1 or more: the alert's judgement saves without its skill tests
  long long endings[2][ENDINGS] = {};  // by re-aimed
  // Counted at crossings alone; a shot that ends otherwise adds to none of these. crossedOn is
  // split by re-aimed, the other two take both sorts together.
  long long decidedOn = 0, crossedOn[2] = {0, 0}, decidedOnCrossedOff = 0;
};

// The goalkeeper's planned save of a re-aimed flight, by his contact kind
// (catch, parry, no chance, other): where the ball was at the planned tick
// against the planned contact, and whether he touched it.
constexpr int kPlanKinds = 4;
// touched, crossed and other exclude one another; touchedEarly is a part of touched and crossedOn
// a part of crossed.
struct SavePlans {
  long long plans = 0, touched = 0, touchedEarly = 0, crossed = 0, crossedOn = 0, other = 0;
  ProbeAcc missAtTick;   // ball to the planned contact at the planned tick
  ProbeAcc touchOffset;  // the touch's tick less the planned one
};
SavePlans g_plans[kPlanKinds];

// The statistics' on-target count against the flight as the kicker struck
// it (the alert's predicted event before any re-aim), by re-aimed.
struct OnTargetBook {
  long long shots = 0, alerted = 0, struckOn = 0, counted = 0, countedStruckOff = 0, struckOnNotCounted = 0;
};
OnTargetBook g_onTarget[2];
int32_t g_seenAlerts = 0;
int g_onGoal[2] = {0, 0};

// flightSerial is the ball's kick serial at the end of the launch tick, after a re-aim if there
// was one, so the re-aimed flight is not mistaken for someone's new kick.
struct ShotFollow {
  bool active = false;
  int planKind = -1;  // -1: no plan read
  int32_t planTick = 0;
  float planPoint[3] = {0, 0, 0};
  ShotLaunchNote note{};
  int32_t flightSerial = 0;
  bool reAimed = false;
  int ticks = 0;
  float previous[3] = {0, 0, 0};
};

// A shot is booked here by branch and again in g_kinds, so the two tables hold the same shots and
// must not be added up.
ProbeGroup g_groups[SHOTBRANCHES];
ProbeGroup g_kinds[2];  // by kick kind: from the feet, first time
ShotFollow g_shotFollow;
int32_t g_seenLaunches = 0;

float ProbePlanar(const float* v) { return MATH_sqrt(v[0] * v[0] + v[2] * v[2]); }

float ProbeDegrees(float turns) {
  while (turns > 0.5f) turns -= 1.0f;
  while (turns < -0.5f) turns += 1.0f;
  return turns * 360.0f;
}

// Both limits are strict, so a point exactly at the post or bar line is off target. A height of 0
// leaves the decision to x.
bool ProbeOnTarget(float x, float y) {
  return std::fabs(x) < FIELD_pitch.halfGoalWidth && y < FIELD_pitch.goalHeight;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture; a and b carry the
// caller's values instead. A branch at or past SHOTBRANCHES is booked under 0.
void ForBoth(int kind, void (*f)(ProbeGroup&, const ShotFollow&, double, double), double a, double b) {
  f(g_groups[g_shotFollow.note.branch < SHOTBRANCHES ? g_shotFollow.note.branch : 0], g_shotFollow, a, b);
  f(g_kinds[kind ? 1 : 0], g_shotFollow, a, b);
}

void EndShot(Ending e) {
  const ShotFollow& f = g_shotFollow;
  if (f.planKind >= 0) {
    SavePlans& p = g_plans[f.planKind];
    if (e == END_KEEPER) {
      ++p.touched;
      // Negative when the touch came before the plan. Planned for tick 500, a touch at 498 gives
      // -2 and is early; one at 499 gives -1 and is not.
      const int offset = AI_getCurrentTick() - f.planTick;
      p.touchOffset.Add(offset);
      if (offset < -1) ++p.touchedEarly;
    } else if (e == END_CROSSED) {
      ++p.crossed;
      if (ProbeOnTarget(BALL_state.position[0], BALL_state.position[1])) ++p.crossedOn;
    } else {
      ++p.other;
    }
  }
  // The ending travels as a double through ForBoth and is cast back to an index, which is exact
  // for such small whole numbers.
  ForBoth(g_shotFollow.note.kickKind,
          [](ProbeGroup& g, const ShotFollow& f, double v, double) { ++g.endings[f.reAimed ? 1 : 0][static_cast<int>(v)]; },
          e, 0);
  g_shotFollow.active = false;
}

void StartShot() {
  ShotFollow& f = g_shotFollow;
  f = ShotFollow{};
  f.active = true;
  f.note = SHOT_lastLaunch;
  f.flightSerial = BALL_state.kickSerial;
  // The note keeps the serial of the strike itself. If the ball already carries another at the end
  // of the same tick, it was launched again after the foot.
  f.reAimed = BALL_state.kickSerial != f.note.serial;
  // Starting from the strike point, not from the ball's present place, lets a shot that passes the
  // line within its launch tick still be found as a crossing on the next.
  for (int i = 0; i < 3; ++i) f.previous[i] = f.note.from[i];
  // The planning goalkeeper's record names the flight it re-aimed.
  const GoalkeeperState* plan = nullptr;
  // The serial ties a plan to this flight; a plan left from an earlier kick carries another one
  // and is passed over.
  for (const GoalkeeperState& r : GOALIE_state)
    if (r.savePlanned && r.planKickSerial == BALL_state.kickSerial) plan = &r;
  if (f.reAimed && plan) {
    const GoalkeeperState& r = *plan;
    // Kinds 0 to 2 keep their index and anything else, negative values included, goes to the last
    // slot: 1 stays 1, -1 and 5 become 3.
    f.planKind = r.contactKind >= 0 && r.contactKind < kPlanKinds - 1 ? r.contactKind : kPlanKinds - 1;
    f.planTick = r.actionTick;
    for (int i = 0; i < 3; ++i) f.planPoint[i] = r.contactPoint[i];
    ++g_plans[f.planKind].plans;
  }
  {
    OnTargetBook& o = g_onTarget[f.reAimed ? 1 : 0];
    ++o.shots;
    // What both sides' shots on goal rose by since the previous tick; above zero, the statistics
    // counted this shot in its launch tick.
    int counted = 0;
    for (int t = 0; t < 2; ++t) counted += STATS_block.teams[t].shotsOnGoal - g_onGoal[t];
    if (counted > 0) ++o.counted;
    const ShotAlertNote& a = BALL_lastShotAlert;
    // The alert note stays in place between alerts. It speaks of this shot if the alert counter
    // moved this tick and the serial is the strike's own.
    if (a.alerts != g_seenAlerts && a.serial == f.note.serial) {
      ++o.alerted;
      // A ball bound for the goal meets the net: its frame event lies inside the mouth.
      const bool on = ProbeOnTarget(a.point[0], a.point[1]);
      if (on) ++o.struckOn;
      if (counted > 0 && !on) ++o.countedStruckOff;
      if (counted == 0 && on) ++o.struckOnNotCounted;
    }
  }
  const ShotLaunchNote& n = f.note;
  // Horizontal speed over chosen speed, height left out: velocity (12, 5, 16) with 20 chosen gives
  // 20 / 20 = 1. A chosen speed of 0 enters the mean as ratio 0.
  const double struck = n.speed > 0 ? ProbePlanar(n.velocity) / n.speed : 0.0;
  const double tickEnd = n.speed > 0 ? BALL_state.horizontalSpeed / n.speed : 0.0;
  ForBoth(n.kickKind,
          [](ProbeGroup& g, const ShotFollow& f, double struck, double tickEnd) {
            ++g.shots;
            if (f.note.kickKind) ++g.firstTime;
            g.struckRatio.Add(struck);
            g.roll.Add(f.note.roll);
            if (f.note.roll >= 1.0f) ++g.rollAtOne;
            if (f.reAimed) {
              ++g.reAimed;
              g.reAimedRatio.Add(tickEnd);
            } else {
              g.tickEndRatio.Add(tickEnd);
            }
            if (!f.note.toPoint) {
              const float h = MATH_atan2rev(f.note.velocity[0], f.note.velocity[2]);
              g.headingError.Add(ProbeDegrees(h - f.note.aimHeading));
            }
          },
          struck, tickEnd);
}

}  // namespace

// Takes the counters as they stand for the baseline, so launches, alerts and shots on goal from
// before are not read as new. A shot still followed stays among the shots but gets no ending.
void SHOTPROBE_start() {
  g_shotFollow = ShotFollow{};
  g_seenLaunches = SHOT_lastLaunch.launches;
  g_seenAlerts = BALL_lastShotAlert.alerts;
  for (int t = 0; t < 2; ++t) g_onGoal[t] = STATS_block.teams[t].shotsOnGoal;
}

void SHOTPROBE_tick() {
  const BallState& b = BALL_state;
  const bool launched = SHOT_lastLaunch.launches != g_seenLaunches;
  if (launched) {
    g_seenLaunches = SHOT_lastLaunch.launches;
    StartShot();
  }
  // Done on launch ticks and others alike: a rise left unread here would be credited to the next
  // shot, however much later it came.
  g_seenAlerts = BALL_lastShotAlert.alerts;
  for (int t = 0; t < 2; ++t) g_onGoal[t] = STATS_block.teams[t].shotsOnGoal;
  if (launched) return;
  ShotFollow& f = g_shotFollow;
  if (!f.active) return;
  ++f.ticks;
  // Checked after the launch tick while the follow lasts, so a plan whose tick is already past, or
  // whose shot ends sooner, gives no sample and n can be below plans.
  if (f.planKind >= 0 && AI_getCurrentTick() == f.planTick) {
    const float dx = b.position[0] - f.planPoint[0], dy = b.position[1] - f.planPoint[1],
                dz = b.position[2] - f.planPoint[2];
    g_plans[f.planKind].missAtTick.Add(std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  // Multiplying z by side turns both goals into one case, with the attacked line at +halfLength.
  const float goalZ = f.note.target[2];
  const float side = goalZ < 0 ? -1.0f : 1.0f;
  // The crossing lies between two ticks and is interpolated. With halfLength 5000, side -1 and z
  // going from -4900 to -5100, t = (5000 - 4900) / (5100 - 4900) = 0.5. The condition itself keeps
  // the divisor above zero.
  if (side * b.position[2] >= FIELD_pitch.halfLength && side * f.previous[2] < FIELD_pitch.halfLength) {
    const float t = (FIELD_pitch.halfLength - side * f.previous[2]) / (side * b.position[2] - side * f.previous[2]);
    const float x = f.previous[0] + (b.position[0] - f.previous[0]) * t;
    const float y = f.previous[1] + (b.position[1] - f.previous[1]) * t;
    if (std::getenv("KIVO_SHOTPROBE_TRACE"))
      std::fprintf(stderr,
                   "shot branch %d kind %d reaimed %d ticks %d from %.0f %.0f %.0f target %.0f %.0f %.0f v %.2f %.2f "
                   "%.2f curl %.4f speed %.2f cross %.0f %.0f prev %.0f %.0f %.0f now %.0f %.0f %.0f\n",
                   f.note.branch, f.note.kickKind, f.reAimed, f.ticks, f.note.from[0], f.note.from[1], f.note.from[2],
                   f.note.target[0], f.note.target[1], f.note.target[2], f.note.velocity[0], f.note.velocity[1],
                   f.note.velocity[2], f.note.curl, f.note.speed, x, y, f.previous[0], f.previous[1], f.previous[2],
                   b.position[0], b.position[1], b.position[2]);
    ForBoth(f.note.kickKind,
            [](ProbeGroup& g, const ShotFollow& f, double x, double y) {
              const bool decidedOn = ProbeOnTarget(f.note.target[0], f.note.toPoint ? f.note.target[1] : 0.0f);
              // (An along-the-aim strike decides no height.)
              const bool crossedOn = ProbeOnTarget(static_cast<float>(x), static_cast<float>(y));
              if (decidedOn) ++g.decidedOn;
              if (crossedOn) ++g.crossedOn[f.reAimed ? 1 : 0];
              if (decidedOn && !crossedOn) ++g.decidedOnCrossedOff;
              if (f.reAimed) return;
              g.crossX.Add(x - f.note.target[0]);
              // The signed mean shows a drift to one side, this one the size of the miss: errors
              // of -2 and 2 average 0 there and 2 here.
              g.crossAbsX.Add(std::fabs(x - f.note.target[0]));
              if (f.note.toPoint) g.crossY.Add(y - f.note.target[1]);
            },
            x, y);
    // Comes before the touch test, so a ball taken behind the line in the same tick counts as a
    // crossing.
    EndShot(END_CROSSED);
    return;
  }
  // Must follow the crossing test, which needs the last tick's position.
  for (int i = 0; i < 3; ++i) f.previous[i] = b.position[i];
  if (b.kickSerial != f.flightSerial || b.owner) {
    const MatchPlayer* p = b.owner ? b.owner : BALL_getLastPlayer();
    // attackDir set means the side attacks the line at -halfLength. The comparison is exact, so it
    // relies on the note's target z being the line's own value.
    const bool attacking = p && p->team && (p->team->attackDir ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength) == goalZ;
    // The shooter's side is tested before the position, so his own goalkeeper counts as a
    // team-mate and END_KEEPER is left for the defending one.
    EndShot(!p ? END_STOPPED : attacking ? END_TEAM_MATE : p->positionIndex == 0 ? END_KEEPER : END_DEFENDER);
    return;
  }
  if (AI_state.gameState != GAMESTATE_INPLAY || (b.flags & BALLF_OUT_OF_PLAY)) return EndShot(END_STOPPED);
  if (f.ticks > kFollowTicks) EndShot(END_TIMEOUT);
}

namespace {

// Prints nothing without samples; a missing column means n is 0, not a mean of 0.
void PrintAcc(std::FILE* out, const char* name, const ProbeAcc& a) {
  if (a.n) std::fprintf(out, " %s %.3f±%.3f (n %lld)", name, a.Mean(), a.Spread(), a.n);
}

void PrintGroup(std::FILE* out, const char* name, const ProbeGroup& g) {
  if (!g.shots) return;
  std::fprintf(out, "    %-16s shots %lld (first time %lld, re-aimed by the keeper's alert %lld)\n", name, g.shots,
               g.firstTime, g.reAimed);
  std::fprintf(out, "      speed/chosen:");
  PrintAcc(out, "struck", g.struckRatio);
  PrintAcc(out, "tick end", g.tickEndRatio);
  PrintAcc(out, "re-aimed", g.reAimedRatio);
  PrintAcc(out, "roll", g.roll);
  std::fprintf(out, " (1 or more %lld)", g.rollAtOne);
  std::fprintf(out, "\n      aim:");
  PrintAcc(out, "launch heading err deg", g.headingError);
  PrintAcc(out, "cross x err", g.crossX);
  PrintAcc(out, "|cross x err|", g.crossAbsX);
  PrintAcc(out, "cross y err", g.crossY);
  std::fprintf(out, "\n");
  for (int r = 0; r < 2; ++r)
    std::fprintf(out, "      ends, %s: crossed %lld (on target %lld), keeper %lld, defender %lld, team-mate %lld, "
                 "stopped %lld, timeout %lld\n",
                 r ? "re-aimed" : "as struck", g.endings[r][END_CROSSED], g.crossedOn[r], g.endings[r][END_KEEPER],
                 g.endings[r][END_DEFENDER], g.endings[r][END_TEAM_MATE], g.endings[r][END_STOPPED],
                 g.endings[r][END_TIMEOUT]);
  std::fprintf(out, "      of the crossings: aimed on target %lld (along-the-aim strikes by x alone), of them off "
               "target %lld\n",
               g.decidedOn, g.decidedOnCrossedOff);
}

}  // namespace

void SHOTPROBE_print(std::FILE* out) {
  // Indexed by the launch's branch. The order must follow the branch values, and a new branch
  // needs a name here, or its entry is a null pointer handed to %s.
  static const char* const kBranches[SHOTBRANCHES] = {
      "none",         "normal low", "normal in",  "normal in far",   "normal high", "normal high far",
      "placed low",   "placed lob", "placed high", "placed high far", "driven"};
  std::fprintf(out, "  shot probe:\n");
  PrintGroup(out, "from the feet", g_kinds[0]);
  PrintGroup(out, "first time", g_kinds[1]);
  for (int i = 0; i < SHOTBRANCHES; ++i) PrintGroup(out, kBranches[i], g_groups[i]);
  for (int r = 0; r < 2; ++r) {
    const OnTargetBook& o = g_onTarget[r];
    std::fprintf(out, "    on target, %s: shots %lld, counted on target %lld; alerted %lld, of them on target as "
                 "struck %lld, counted on target though struck off %lld, struck on but not counted %lld\n",
                 r ? "re-aimed" : "as struck", o.shots, o.counted, o.alerted, o.struckOn, o.countedStruckOff,
                 o.struckOnNotCounted);
  }
  // In the order of contactKind, with the slot for other kinds last, as StartShot files them.
  static const char* const kPlans[kPlanKinds] = {"catch", "parry", "no chance", "other"};
  for (int k = 0; k < kPlanKinds; ++k) {
    const SavePlans& p = g_plans[k];
    if (!p.plans) continue;
    std::fprintf(out, "    save planned, %-9s %lld: keeper touched %lld (over a tick early %lld), crossed %lld (on target "
                 "%lld), other %lld;",
                 kPlans[k], p.plans, p.touched, p.touchedEarly, p.crossed, p.crossedOn, p.other);
    PrintAcc(out, "ball to contact at the planned tick", p.missAtTick);
    PrintAcc(out, "touch tick less planned", p.touchOffset);
    std::fprintf(out, "\n");
  }
}
