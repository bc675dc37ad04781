/*
 * Works out which touch sent the ball over a line and tallies it against the restart that follows.
 * Body hits arrive as events and raise a flag; the tick call weighs that flag with the ball's kick
 * serial and owner to keep the latest touch. When the ball goes out, that touch is set aside until
 * a restart counter rises. Each tick is compared with the one before through one shared follow
 * state, so a match's start call must come first to take the baselines, and a tick's events must
 * come before its tick call.
 */
#include "tools/matchrun/outofplay.h"

#include <cstdio>
#include <initializer_list>

#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/players/stumble.h"
#include "match/players/tackle.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/restarts.h"

namespace {

constexpr int kEventDeflection = 74, kEventKeeperHit = 124, kEventBlockedShot = 125, kEventLyingHit = 126;
constexpr int kKickShot = 4;

struct Touch {
  OutTouch kind = OUTTOUCH_NONE;
  int task = 0;
};

struct Follow {
  Touch last, pending;
  bool pendingSet = false, bodyHit = false, wasOut = false;
  int serial = 0;
  // The shot in flight (none after a touch): its kicker's side, else -1.
  int shotSide = -1;
  int shots[2] = {0, 0};  // the sides' shots counted by the statistics
  int restarts[OUTRESTARTS] = {0, 0, 0};
};

Follow g_follow;
OutOfPlayCounts g_match{}, g_run{};

int RestartCount(int r) {
  static const int kStates[OUTRESTARTS] = {GAMESTATE_THROWIN, GAMESTATE_SETPLAY, GAMESTATE_GOALKEEPER};
  return RULES_restartCounts.taken[kStates[r]];
}

// The order of the tests decides: a goalkeeper's kick is a keeper kick whatever its kind, and a
// tackle comes before the kick's kind. Kind 4 has bit 1 clear, so a shot never passes for a pass,
// while 2, 3 and 6 all do.
Touch KickTouch(const MatchPlayer* kicker) {
  const BallState& b = BALL_state;
  Touch t;
  t.task = kicker->task;
  if (kicker->positionIndex == 0)
    t.kind = OUTTOUCH_KEEPER_KICK;
  else if (kicker->task == TASK_TACKLE || kicker->task == TASK_CHALLENGE)
    t.kind = OUTTOUCH_TACKLE;
  else if (b.lastKickKind == kKickShot)
    t.kind = OUTTOUCH_SHOT;
  else if (b.lastKickKind & 2)
    t.kind = OUTTOUCH_PASS;
  else
    t.kind = OUTTOUCH_OTHER_KICK;
  return t;
}

// Spends the pending touch, so one exit is booked once. With none pending, the default touch goes
// in as kind none under task 0. A task outside the table still counts in byTouch, so the task
// counts may sum to less than their kind's.
void Book(int restart) {
  const Touch& t = g_follow.pendingSet ? g_follow.pending : Touch{};
  for (OutOfPlayCounts* c : {&g_match, &g_run}) {
    ++c->byTouch[restart][t.kind];
    if (t.task >= 0 && t.task < OUTOFPLAY_TASKS) ++c->byTask[restart][t.kind][t.task];
  }
  g_follow.pendingSet = false;
}

}  // namespace

void OUTOFPLAY_start() {
  g_match = OutOfPlayCounts{};
  g_follow = Follow{};
  // The counters are taken as they stand, so what they already hold is not read as a new kick,
  // shot or restart on the first tick.
  g_follow.serial = BALL_state.kickSerial;
  for (int t = 0; t < 2; ++t) g_follow.shots[t] = STATS_block.teams[t].shotAttempts;
  for (int r = 0; r < OUTRESTARTS; ++r) g_follow.restarts[r] = RestartCount(r);
}

void OUTOFPLAY_event(int id) {
  // The order here fixes the indices of bodyHits, which OUTOFPLAY_print reads by position.
  static const int kHits[4] = {kEventDeflection, kEventKeeperHit, kEventBlockedShot, kEventLyingHit};
  for (int i = 0; i < 4; ++i) {
    if (id != kHits[i]) continue;
    g_follow.bodyHit = true;
    ++g_match.bodyHits[i];
    ++g_run.bodyHits[i];
    // The body that met the ball has just touched it: it is the ball's last
    // player when the hit is posted.
    const MatchPlayer* body = BALL_getLastPlayer();
    if (id != kEventKeeperHit && g_follow.shotSide >= 0 && body && body->positionIndex != 0 && body->team &&
        body->team->side != g_follow.shotSide) {
      ++g_match.shotsMet;
      ++g_run.shotsMet;
    }
    // The first hit of any kind ends the shot, so a ball bouncing off two defenders adds one to
    // shotsMet.
    g_follow.shotSide = -1;
  }
}

void OUTOFPLAY_tick() {
  Follow& f = g_follow;
  const BallState& b = BALL_state;
  const bool out = (b.flags & BALLF_OUT_OF_PLAY) != 0;
  // The touch of the tick the ball went out counts too.
  if (!f.wasOut && (AI_state.gameState == GAMESTATE_INPLAY || out)) {
    const MatchPlayer* last = BALL_getLastPlayer();
    if (f.bodyHit && last) {
      f.last.kind = last->positionIndex == 0 ? OUTTOUCH_KEEPER_BODY : OUTTOUCH_BODY;
      f.last.task = last->task;
    } else if (b.kickSerial != f.serial && b.lastKicker) {
      f.last = KickTouch(b.lastKicker);
      // A shot the goalkeeper's alert re-aimed in its tick was kicked again
      // under the alert's own kind: the shot count of the kicker's side
      // tells it.
      const MatchTeam* team = b.lastKicker->team;
      // f.shots still holds the previous tick's counts here; refreshing them earlier would hide
      // the rise.
      if (team && b.lastKicker->positionIndex != 0 && STATS_block.teams[team->side & 1].shotAttempts > f.shots[team->side & 1])
        f.last.kind = OUTTOUCH_SHOT;
      if (f.last.kind == OUTTOUCH_SHOT && team) {
        f.shotSide = team->side & 1;
        ++g_match.shots;
        ++g_run.shots;
      }
    } else if (b.owner) {
      f.last.kind = b.owner->positionIndex == 0 ? OUTTOUCH_KEEPER_KICK : OUTTOUCH_DRIBBLE;
      f.last.task = b.owner->task;
    }
  }
  if (out && !f.wasOut && !(b.flags & BALLF_GOAL)) {
    // Owned as it crossed: carried over the line.
    f.pending = f.last;
    // An outfield owner at the crossing overrides even a hit or kick of the same tick. A
    // goalkeeper who owns the ball keeps the touch found above.
    if (b.owner && b.owner->positionIndex != 0) f.pending = Touch{OUTTOUCH_DRIBBLE, b.owner->task};
    f.pendingSet = true;
  }
  // A new kick that is not itself a shot ends the shot in flight, as does an owner taking the
  // ball.
  if (b.kickSerial != f.serial && f.last.kind != OUTTOUCH_SHOT) f.shotSide = -1;
  if (b.owner) f.shotSide = -1;
  for (int t = 0; t < 2; ++t) f.shots[t] = STATS_block.teams[t].shotAttempts;
  f.wasOut = out;
  f.bodyHit = false;
  f.serial = b.kickSerial;
  for (int r = 0; r < OUTRESTARTS; ++r) {
    const int n = RestartCount(r);
    // For example, side 0 shoots, a side 1 defender deflects the ball and it goes out: the pending
    // touch is a body touch, and when the corner count goes from 3 to 4 it lands in the corner
    // row. A count that falls books nothing and becomes the new baseline.
    if (n > f.restarts[r]) Book(r);
    f.restarts[r] = n;
  }
  // A kick-off or any other restart starts the touches afresh.
  if (AI_state.gameState != GAMESTATE_INPLAY) f.last = Touch{};
}

const OutOfPlayCounts& OUTOFPLAY_match() { return g_match; }
const OutOfPlayCounts& OUTOFPLAY_run() { return g_run; }

void OUTOFPLAY_print(const char* title, const OutOfPlayCounts& c) {
  static const char* const kRestarts[OUTRESTARTS] = {"throw-ins", "corners", "goal kicks"};
  static const char* const kTouches[OUTTOUCH_KINDS] = {"keeper body", "keeper kick", "body",    "tackle", "shot",
                                                       "pass",        "other kick",  "dribble", "none"};
  for (int r = 0; r < OUTRESTARTS; ++r) {
    std::printf("%s %s after:", title, kRestarts[r]);
    for (int k = 0; k < OUTTOUCH_KINDS; ++k) {
      if (!c.byTouch[r][k]) continue;
      std::printf(" %s %d (tasks", kTouches[k], c.byTouch[r][k]);
      for (int t = 0; t < OUTOFPLAY_TASKS; ++t)
        if (c.byTask[r][k][t]) std::printf(" %d:%d", t, c.byTask[r][k][t]);
      std::printf(")");
    }
    std::printf("\n");
  }
  std::printf("%s body hits: deflections %d, keepers %d, blocked shots (a block slide's) %d, lying players %d; "
              "shots %d, met by a defending outfield body %d\n",
              title, c.bodyHits[0], c.bodyHits[1], c.bodyHits[2], c.bodyHits[3], c.shots, c.shotsMet);
}
