#include "tools/matchrun/outofplay.h"

#include <cstdio>
#include <initializer_list>

#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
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
  int restarts[OUTRESTARTS] = {0, 0, 0};
};

Follow g_follow;
OutOfPlayCounts g_match{}, g_run{};

int RestartCount(int r) {
  static const int kStates[OUTRESTARTS] = {GAMESTATE_THROWIN, GAMESTATE_SETPLAY, GAMESTATE_GOALKEEPER};
  return RULES_restartCounts.taken[kStates[r]];
}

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
  g_follow.serial = BALL_state.kickSerial;
  for (int r = 0; r < OUTRESTARTS; ++r) g_follow.restarts[r] = RestartCount(r);
}

void OUTOFPLAY_event(int id) {
  static const int kHits[4] = {kEventDeflection, kEventKeeperHit, kEventBlockedShot, kEventLyingHit};
  for (int i = 0; i < 4; ++i) {
    if (id != kHits[i]) continue;
    g_follow.bodyHit = true;
    ++g_match.bodyHits[i];
    ++g_run.bodyHits[i];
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
    } else if (b.owner) {
      f.last.kind = b.owner->positionIndex == 0 ? OUTTOUCH_KEEPER_KICK : OUTTOUCH_DRIBBLE;
      f.last.task = b.owner->task;
    }
  }
  if (out && !f.wasOut && !(b.flags & BALLF_GOAL)) {
    // Owned as it crossed: carried over the line.
    f.pending = f.last;
    if (b.owner && b.owner->positionIndex != 0) f.pending = Touch{OUTTOUCH_DRIBBLE, b.owner->task};
    f.pendingSet = true;
  }
  f.wasOut = out;
  f.bodyHit = false;
  f.serial = b.kickSerial;
  for (int r = 0; r < OUTRESTARTS; ++r) {
    const int n = RestartCount(r);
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
  std::printf("%s body hits: deflections %d, keepers %d, blocked shots %d, lying players %d\n", title, c.bodyHits[0],
              c.bodyHits[1], c.bodyHits[2], c.bodyHits[3]);
}
