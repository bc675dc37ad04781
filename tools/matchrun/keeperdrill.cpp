#include "tools/matchrun/keeperdrill.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "anim/body.h"
#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/players/controller.h"
#include "match/players/firsttimekick.h"
#include "match/players/goaliecharge.h"
#include "match/players/goaliedistribute.h"
#include "match/players/goaliegeom.h"
#include "match/players/goalieposition.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/shot.h"
#include "match/players/traptask.h"
#include "platform/byteorder.h"
#include "platform/math.h"
#include "tools/matchrun/humanpad.h"
#include "tools/matchrun/session/matchsession.h"

namespace {

constexpr int kCross = 0, kThrough = 1, kShot = 2, kKinds = 3;
constexpr const char* kKindNames[kKinds] = {"crosses", "through balls", "shots"};
constexpr int kKickOffTicks = 3000;  // the kick-off puts the ball in play well before this
constexpr int kSettleTicks = 60;     // of open play before the ball is set up
constexpr int kPlayTicks = 300;      // an attempt ends at the latest this long after the kick
constexpr int kPassKind = 2;
constexpr int kTaskCollectRun = 15;
constexpr int kTaskCollect = 17;
constexpr int32_t kFrameStep = 60 * 0x10000 / 50;

// What reached the ball first after the kick.
enum First { FIRST_KEEPER, FIRST_DEFENDER, FIRST_ATTACKER, FIRST_NONE, FIRSTS };

struct Figures {
  int attempts = 0;
  int decided = 0;        // collections committed (a later decision replaces an earlier one)
  int started = 0;        // collection animations started
  int contacts[3] = {};   // of those started: catches, at the feet, punches
  int kept = 0;           // started, the kick still the ball's when the contact tick began
  int taken = 0;          // ... and taken on that tick
  int missed = 0;         // ... and not taken, nobody else on the ball either
  int beaten = 0;         // ... and another player's touch came first within that tick
  int deadFirst = 0;      // started, the ball dead before the contact tick
  int replayed = 0;       // started, the ball played again before the contact tick
  int savesStarted = 0;   // save animations (lead-in or save) started
  int savesCounted = 0;   // saves in the statistics
  int goals = 0, deadBalls = 0;
  int onTarget = 0, onTargetGoals = 0;  // shots the statistics count on target, and those that went in
  int first[FIRSTS] = {};
};

Figures g_figures[kKinds];
// The sweeper balls: a ball played into the space in front of the area with
// the defending keeper sent out after it by a person (his directing
// controller), as a player at a pad sends him: the charge's clearance kick
// (searches, kicks started, released, released to a teammate).
struct SweeperFigures {
  int attempts = 0;
  GoalieChargeStats charge{};
  int first[FIRSTS] = {};
};
SweeperFigures g_sweeper;
// Shots on target and the goals from them by the attacking side (home,
// away): the attempts alternate sides, so a keeper slower on one side shows.
int g_sideOnTarget[2], g_sideGoals[2];

// Every posted event by tick and id; the last goalkeeper touch (124) with
// the kick serial it met.
struct Stream {
  uint64_t hash = MATCHSESSION_EVENTS_START;
  int posted = 0;
  int touchTick = -1;
  int32_t touchSerial = -1;
};
Stream g_stream;

void Observe(int id) {
  ++g_stream.posted;
  g_stream.hash = MATCHSESSION_foldEvent(g_stream.hash, AI_clock.matchTick, id);
  if (id == GOALIE_EVENT_TOUCH) {
    g_stream.touchTick = AI_clock.matchTick;
    g_stream.touchSerial = BALL_state.kickSerial;
  }
}

// The classic 15-bit generator of the attempt's own draws: the match's
// generator is left to the match.
class Draws {
 public:
  explicit Draws(int32_t seed) : state_(static_cast<uint32_t>(seed) * 2654435761u ^ 0x6B43u) {}
  float Range(float lo, float hi) {
    state_ = state_ * 214013u + 2531011u;
    return lo + (hi - lo) * static_cast<float>((state_ >> 16) & 0x7FFF) / 32767.0f;
  }
  int Index(int count) { return static_cast<int>(Range(0.0f, static_cast<float>(count) - 0.001f)); }

 private:
  uint32_t state_;
};

void Tick() { AI_tick(0x10000, kFrameStep); }

int TotalSaves() { return STATS_block.teams[0].saves + STATS_block.teams[1].saves; }

// A player of the team on the pitch, not its goalkeeper, from its line-up
// slots 1 to 10 (drawn), other than `not`.
MatchPlayer* Outfielder(MatchTeam& team, Draws& d, const MatchPlayer* other) {
  const int n = team.playerCount < TEAM_PLAYERS ? team.playerCount : TEAM_PLAYERS;
  if (n < 3) return nullptr;
  for (int tries = 0; tries < 20; ++tries) {
    MatchPlayer* p = team.players[1 + d.Index(n - 1)];
    if (p && p != other && p != team.goalkeeper && p->body) return p;
  }
  return nullptr;
}

void Put(MatchPlayer* p, const float* at, const float* facing) {
  PlayerBody* body = p->body;
  body->SetPosition(at);
  body->StopMovement();
  body->SetSpeed(0.0f);
  const float h = MATH_headingTo(at, facing);
  body->SetHeading(h);
  body->SetFacingRequest(h);
}

// A point in the defending keeper's own frame: x across, depth from his goal
// line toward the pitch.
void AtDepth(float goalZ, float x, float depth, float* out) {
  out[0] = x;
  out[1] = 0.0f;
  out[2] = goalZ > 0.0f ? goalZ - depth : goalZ + depth;
}

// The kick of the attempt's kind from where the kicker stands.
void Kick(int kind, Draws& d, MatchPlayer* kicker, MatchPlayer* receiver, float goalZ) {
  const float* from = kicker->body->GetPosition();
  float target[3];
  if (kind == kShot) {
    const float post = FIELD_pitch.halfGoalWidth;
    AtDepth(goalZ, d.Range(-post + 20.0f, post - 20.0f), -60.0f, target);
    const float heading = MATH_headingTo(from, target);
    BALL_takePossession(kicker, true);
    SHOT_setup(kicker, heading, d.Range(3.0f, 7.0f), 0);
    const float roll = d.Range(0.2f, 0.9f);
    const int flags = SHOT_getTypeFlags(roll, 0);
    BALL_releasePossession(kicker, false, true);
    SHOT_launch(heading, flags, roll, heading);
    return;
  }
  if (kind == kThrough) {
    // Driven along the ground into the box, as a pass to feet is struck.
    AtDepth(goalZ, d.Range(-350.0f, 350.0f), d.Range(100.0f, 500.0f), target);
    const float ticks = MATH_distanceXZ(from, target) / d.Range(20.0f, 28.0f);
    CONTACT_kickNow(kicker, target, std::fmax(ticks, 8.0f), receiver, kPassKind);
    return;
  }
  // A cross is lofted to land at its point on its tick, as the match's
  // crosses are launched, and its receiver takes the trap stand for it.
  AtDepth(goalZ, d.Range(-450.0f, 450.0f), d.Range(150.0f, 650.0f), target);
  const int ticks = static_cast<int>(MATH_distanceXZ(from, target) / d.Range(14.0f, 22.0f)) + 20;
  BALL_setIntendedReceiver(receiver);
  BALL_releasePossession(kicker, false, true);
  BALL_kick(kicker, target, ticks, 0.0f, kPassKind, false, true);
  BALL_setIntendedReceiver(receiver);
  TRAP_chooseStandAnimation(receiver, 0);
  kicker->touchSerial = BALL_state.kickSerial;
}

struct Watch {
  int32_t planSerial = -1, planTick = -1;   // the last collection decided
  int32_t startSerial = -1, startTick = -1;  // the last collection started
  int startKind = 0;
  bool pending = false;   // a started collection whose contact tick is ahead
  int32_t saveSerial = -1, saveTick = -1;   // the last save started
  int lastTask = -1;      // the keeper's task after the last tick
};

// After a tick: what the keeper decided and started, and how a started
// collection ended on its contact tick.
void WatchKeeper(Figures& f, Watch& w, MatchPlayer* keeper, int32_t serialBefore, bool liveBefore) {
  const GoalkeeperState& r = GOALIE_record(keeper);
  const int32_t now = AI_clock.matchTick;
  if (r.collectPlanned && (r.planKickSerial != w.planSerial || r.actionTick != w.planTick)) {
    ++f.decided;
    w.planSerial = r.planKickSerial;
    w.planTick = r.actionTick;
  }
  // A collection starts when the run hands over to its animation (a save
  // planned later in the same task is not one).
  const bool handedOver = w.lastTask == kTaskCollectRun && keeper->task == kTaskCollect;
  w.lastTask = keeper->task;
  if (handedOver && r.actionStarted) {
    ++f.started;
    w.startSerial = r.planKickSerial;
    w.startTick = r.actionTick;
    w.startKind = r.contactKind;
    w.pending = true;
    const int k = r.contactKind == GOALIE_AT_FEET ? 1 : (r.contactKind == GOALIE_PUNCHED ? 2 : 0);
    ++f.contacts[k];
  }
  const bool saving = (keeper->task == 14 || keeper->task == 16) && r.actionStarted && !r.collectPlanned;
  if (saving && (r.planKickSerial != w.saveSerial || r.actionTick != w.saveTick)) {
    ++f.savesStarted;
    w.saveSerial = r.planKickSerial;
    w.saveTick = r.actionTick;
  }
  if (!w.pending || now < w.startTick) return;
  w.pending = false;
  if (now > w.startTick) return;  // the drill ended its watch early: nothing to judge
  if (!liveBefore) {
    ++f.deadFirst;
  } else if (serialBefore != w.startSerial) {
    ++f.replayed;
  } else {
    ++f.kept;
    if (g_stream.touchTick == now && g_stream.touchSerial == w.startSerial)
      ++f.taken;
    else if (BALL_state.kickSerial != w.startSerial)
      ++f.beaten;
    else
      ++f.missed;
  }
}

// Who had the ball first since the kick of `serial` by `kicker`.
int FirstOnBall(const MatchPlayer* keeper, const MatchPlayer* kicker, int32_t serial) {
  const MatchPlayer* p = BALL_state.owner;
  if (!p && BALL_state.kickSerial != serial) p = BALL_state.lastKicker;
  if (!p || p == kicker) return FIRST_NONE;
  if (p == keeper) return FIRST_KEEPER;
  return p->team == keeper->team ? FIRST_DEFENDER : FIRST_ATTACKER;
}

// One attempt; false when the match never came into play.
bool Attempt(int home, int away, int stadium, int32_t seed, int index, bool sweeper) {
  MATCHSESSION_initMatch(home, away, stadium);
  AICMD_write(AICMD_SEED, &seed, sizeof seed);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  AI_startMatch();
  AI_startHalf();
  for (int t = 0; t < kKickOffTicks && AI_state.gameState != GAMESTATE_INPLAY; ++t) Tick();
  for (int t = 0; t < kSettleTicks && AI_state.gameState == GAMESTATE_INPLAY; ++t) Tick();
  const int kind = index % kKinds;
  const int attacking = (index / kKinds) % 2;
  MatchTeam& att = AI_teams[attacking];
  MatchTeam& def = AI_teams[1 - attacking];
  MatchPlayer* keeper = def.goalkeeper;
  Draws d(seed);
  MatchPlayer* kicker = Outfielder(att, d, nullptr);
  MatchPlayer* receiver = Outfielder(att, d, kicker);
  MatchPlayer* marker = Outfielder(def, d, nullptr);
  if (AI_state.gameState != GAMESTATE_INPLAY || !keeper || !kicker || !receiver || !marker) {
    AI_exit();
    return false;
  }
  Figures scratch;
  Figures& f = sweeper ? scratch : g_figures[kind];
  ++f.attempts;
  // The ball comes loose at the kicker's feet where the attempt starts:
  // nobody owns it, is meant to receive it or is on his way to it.
  if (MatchPlayer* owner = BALL_state.owner) BALL_releasePossession(owner, false, false);
  BALL_setIntendedReceiver(nullptr);
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < AI_teams[side].playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = AI_teams[side].players[i];
      if (p && (p->task == TASK_RECEIVE || p->task == TASK_TRAP))
        PLAYER_setTask(p, p == AI_teams[side].goalkeeper ? TASK_KEEPER_POSITIONING : TASK_POSITIONING, 0, 0, 0);
    }
  const float goalZ = keeper->team->attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  const float goal[3] = {0.0f, 0.0f, goalZ};
  float from[3];
  if (sweeper)
    AtDepth(goalZ, d.Range(-600.0f, 600.0f), d.Range(1700.0f, 2100.0f), from);
  else if (kind == kCross)
    AtDepth(goalZ, (d.Range(0.0f, 1.0f) < 0.5f ? -1.0f : 1.0f) * d.Range(1200.0f, FIELD_pitch.halfWidth - 80.0f),
            d.Range(150.0f, 1300.0f), from);
  else if (kind == kThrough)
    AtDepth(goalZ, d.Range(-900.0f, 900.0f), d.Range(1300.0f, 2000.0f), from);
  else
    AtDepth(goalZ, d.Range(-600.0f, 600.0f), d.Range(300.0f, 1300.0f), from);
  Put(kicker, from, goal);
  BALL_place(from, false);
  // The teammate waits in the box for the ball, a defender beside him every
  // other time; the keeper stands where his positioning puts him for a
  // threat at the kicker.
  float at[3];
  AtDepth(goalZ, d.Range(-500.0f, 500.0f), d.Range(250.0f, 900.0f), at);
  Put(receiver, at, from);
  if (d.Range(0.0f, 1.0f) < 0.5f) {
    const float beside[3] = {at[0] + d.Range(-80.0f, 80.0f), 0.0f, at[2] + (goalZ > 0.0f ? 60.0f : -60.0f)};
    Put(marker, beside, from);
  }
  GoalieThreat threat{kicker, {from[0], from[1], from[2]}, 0};
  float stand[3];
  GOALIE_choosePosition(threat, keeper, stand);
  stand[1] = 0.0f;
  Put(keeper, stand, from);
  if (keeper->task != TASK_KEEPER_POSITIONING) PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);

  const GoalieChargeStats chargeBefore = GOALIE_chargeStats();
  if (sweeper) {
    // Over a high line caught upfield: the defenders stand level with the
    // kicker, the teammate a little ahead of them, and the ball goes into
    // the space before the area, the keeper sent after it from the kick on.
    for (int i = 0; i < def.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = def.players[i];
      if (!p || p == keeper || !p->body) continue;
      float line[3];
      AtDepth(goalZ, d.Range(-1500.0f, 1500.0f), d.Range(1900.0f, 2300.0f), line);
      Put(p, line, goal);
    }
    AtDepth(goalZ, d.Range(-900.0f, 900.0f), d.Range(1800.0f, 2000.0f), at);
    Put(receiver, at, goal);
    // The person takes a defender of that side (pad 0) and holds the button
    // that sends the keeper out (channel 6) from the kick on.
    uint8_t setup[16];
    const int32_t words[4] = {0, 1 - attacking, 0, 0};
    for (int i = 0; i < 4; ++i) BYTES_putle32(setup + 4 * i, static_cast<uint32_t>(words[i]));
    AICMD_write(AICMD_CONTROLLERSETUP, setup, sizeof setup);
  }
  const int goalsBefore = STATS_block.scores[0] + STATS_block.scores[1];
  const int savesBefore = TotalSaves();
  const int onTargetBefore = STATS_block.teams[0].shotsOnGoal + STATS_block.teams[1].shotsOnGoal;
  if (sweeper) {
    float target[3];
    AtDepth(goalZ, d.Range(-400.0f, 400.0f), d.Range(1150.0f, 1350.0f), target);
    const int ticks = static_cast<int>(MATH_distanceXZ(from, target) / d.Range(9.0f, 13.0f));
    BALL_setIntendedReceiver(nullptr);
    BALL_kick(kicker, target, ticks, 0.0f, kPassKind, false, true);
    kicker->touchSerial = BALL_state.kickSerial;
  } else {
    Kick(kind, d, kicker, kind == kShot ? nullptr : receiver, goalZ);
  }
  const bool onTarget = STATS_block.teams[0].shotsOnGoal + STATS_block.teams[1].shotsOnGoal > onTargetBefore;
  const int32_t serial = BALL_state.kickSerial;
  Watch w;
  int first = FIRST_NONE;
  bool dead = false;
  for (int t = 0; t < kPlayTicks; ++t) {
    const int32_t serialBefore = BALL_state.kickSerial;
    const bool liveBefore = AI_state.gameState == GAMESTATE_INPLAY;
    if (sweeper) {
      PadHands hands;
      hands.Hold(PAD_THROUGH);
      uint8_t input[AICMD_INPUTBYTES];
      HUMANPAD_payload(0, hands, input);
      AICMD_write(0, input, sizeof input);
    }
    Tick();
    WatchKeeper(f, w, keeper, serialBefore, liveBefore);
    if (first == FIRST_NONE) first = FirstOnBall(keeper, kicker, serial);
    if (AI_state.gameState != GAMESTATE_INPLAY) {
      dead = true;
      break;
    }
    // Held, or owned by a player and no collection left to judge.
    if (BALL_state.owner && !w.pending && t > 0 && !(sweeper && keeper->task == TASK_KEEPER_DISTRIBUTE)) break;
  }
  ++f.first[first];
  if (sweeper) {
    const GoalieChargeStats& c = GOALIE_chargeStats();
    ++g_sweeper.attempts;
    g_sweeper.charge.clearanceSearches += c.clearanceSearches - chargeBefore.clearanceSearches;
    g_sweeper.charge.clearanceKicks += c.clearanceKicks - chargeBefore.clearanceKicks;
    g_sweeper.charge.clearanceReleases += c.clearanceReleases - chargeBefore.clearanceReleases;
    g_sweeper.charge.clearanceToPlayer += c.clearanceToPlayer - chargeBefore.clearanceToPlayer;
    ++g_sweeper.first[first];
    AI_exit();
    return true;
  }
  const int goals = STATS_block.scores[0] + STATS_block.scores[1] - goalsBefore;
  f.goals += goals;
  f.onTarget += onTarget;
  f.onTargetGoals += onTarget ? goals : 0;
  g_sideOnTarget[attacking] += onTarget;
  g_sideGoals[attacking] += onTarget ? goals : 0;
  f.deadBalls += dead && goals == 0;
  f.savesCounted += TotalSaves() - savesBefore;
  AI_exit();
  return true;
}

void Print(const char* name, const Figures& f) {
  std::printf("  %s: %d attempts\n", name, f.attempts);
  std::printf("    collections decided %d, started %d (catches %d, at the feet %d, punches %d)\n", f.decided,
              f.started, f.contacts[0], f.contacts[1], f.contacts[2]);
  std::printf("    started with their kick kept %d: taken at their tick %d, missed %d, beaten on the tick %d; "
              "ball played again first %d, dead first %d\n",
              f.kept, f.taken, f.missed, f.beaten, f.replayed, f.deadFirst);
  std::printf("    saves started %d, saves counted %d, goals %d, other dead balls %d\n", f.savesStarted,
              f.savesCounted, f.goals, f.deadBalls);
  if (f.onTarget > 0)
    std::printf("    shots on target %d, goals from them %d (%.0f%%)\n", f.onTarget, f.onTargetGoals,
                100.0 * f.onTargetGoals / f.onTarget);
  std::printf("    first on the ball: keeper %d, defender %d, attacker %d, nobody %d\n", f.first[FIRST_KEEPER],
              f.first[FIRST_DEFENDER], f.first[FIRST_ATTACKER], f.first[FIRST_NONE]);
}

}  // namespace

bool KEEPERDRILL_run(int home, int away, int32_t seed, int count) {
  for (Figures& f : g_figures) f = Figures{};
  for (int side = 0; side < 2; ++side) g_sideOnTarget[side] = g_sideGoals[side] = 0;
  g_stream = Stream{};
  const int stadium = MATCHSESSION_stadiumOf(home);
  int played = 0;
  EVENT_setObserver(Observe);
  g_sweeper = SweeperFigures{};
  for (int i = 0; i < count; ++i) played += Attempt(home, away, stadium, seed + i, i, false);
  // A sweeper ball after every ten attempts, on the seeds after them.
  const int sweepers = count / 10;
  for (int i = 0; i < sweepers; ++i) Attempt(home, away, stadium, seed + count + i, i, true);
  EVENT_setObserver(nullptr);
  Figures all;
  for (const Figures& f : g_figures) {
    all.attempts += f.attempts, all.decided += f.decided, all.started += f.started;
    for (int k = 0; k < 3; ++k) all.contacts[k] += f.contacts[k];
    all.kept += f.kept, all.taken += f.taken, all.missed += f.missed, all.beaten += f.beaten;
    all.replayed += f.replayed, all.deadFirst += f.deadFirst, all.savesStarted += f.savesStarted;
    all.savesCounted += f.savesCounted, all.goals += f.goals, all.deadBalls += f.deadBalls;
    all.onTarget += f.onTarget, all.onTargetGoals += f.onTargetGoals;
    for (int k = 0; k < FIRSTS; ++k) all.first[k] += f.first[k];
  }
  std::printf("keeper drill: seeds %d to %d, %d attempts played of %d\n", seed, seed + count - 1, played, count);
  for (int k = 0; k < kKinds; ++k) Print(kKindNames[k], g_figures[k]);
  Print("all", all);
  std::printf("  shots on target by the attacking side: home %d (goals %d), away %d (goals %d)\n",
              g_sideOnTarget[0], g_sideGoals[0], g_sideOnTarget[1], g_sideGoals[1]);
  const GoalieChargeStats& c = g_sweeper.charge;
  std::printf("  sweeper balls, the keeper sent out by a person: %d attempts; clearance kicks searched %d, started %d, "
              "released %d, to a teammate %d; first on the ball: keeper %d, defender %d, attacker %d, nobody %d\n",
              g_sweeper.attempts, c.clearanceSearches, c.clearanceKicks, c.clearanceReleases, c.clearanceToPlayer,
              g_sweeper.first[FIRST_KEEPER], g_sweeper.first[FIRST_DEFENDER], g_sweeper.first[FIRST_ATTACKER],
              g_sweeper.first[FIRST_NONE]);
  std::printf("  events posted %d, stream hash %016llx\n", g_stream.posted,
              static_cast<unsigned long long>(g_stream.hash));
  return all.missed == 0 && played == count;
}
