#include "match/players/ballrace.h"

#include <cmath>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "platform/math.h"
#include "platform/settings.h"

BallRace BALL_race;

namespace {
BallRaceStats g_stats;
}

namespace {

constexpr uint32_t kPathEnds = 0x10;  // the ball is placed (out of play) from this sample on
constexpr int kCoarseStep = 9, kFineStep = 3;
constexpr int kCoarseLimit = 180;  // coarse samples below it, fine samples up to it

// Reach after `t` ticks at `speed`, once the reaction delay has passed.
float Reach(int t, int delay, float speed) {
  return t < delay ? 0.0f : static_cast<float>(t - delay) * speed;
}

// Ticks a player loses turning toward a point `a` turns off his heading.
int TurnPenalty(float a) {
  if (a < 1.0f / 12.0f) return 5;
  if (a < 1.0f / 6.0f) return 20;
  if (a < 1.0f / 3.0f) return 45;
  if (a < 5.0f / 12.0f) return 65;
  return 80;
}

// The next sample the race may use: 1 use it, 0 skip it (too high), -1 the
// path is over (no sample, or the ball placed).
int Sample(BallRacePath path, void* context, int t, float height, float* position) {
  uint32_t flags = 0;
  if (!path(t, position, &flags, context) || (flags & kPathEnds) != 0) return -1;
  return position[1] > height ? 0 : 1;
}

bool LivePath(int n, float* position, uint32_t* flags, void*) {
  if (BALL_predictPositionAndTime(n, true, position, flags) != 0) return true;
  // A ball that has come to rest has no predicted ticks left, yet it is as
  // loose as ever: it stays where it lies.
  const BallState& b = BALL_state;
  if (b.velocity[0] != 0.0f || b.velocity[1] != 0.0f || b.velocity[2] != 0.0f || b.position[1] != 0.0f) return false;
  return BALL_predict(0, false, position, flags) != 0;
}

}  // namespace

BallRaceTuning BALLRACE_readTuning() {
  SettingsStore* s = SettingsStore::Instance();
  BallRaceTuning t;
  t.playableHeight = static_cast<float>(s->GetInt("EVALBALL_MAX_PLAYABLE_HEIGHT") * 16);
  t.worstDelay = s->GetInt("EVALBALL_WORSTCASEDELAY");
  t.worstSpeed = s->GetFloat("EVALBALL_WORSTCASESPEED");
  t.bestDelay = s->GetInt("EVALBALL_BESTCASEDELAY");
  t.bestSpeed = s->GetFloat("EVALBALL_BESTCASESPEED");
  return t;
}

void BALLRACE_evaluate(BallRace* race, const BallRaceTuning& tuning, BallRacePath path, void* context,
                       MatchPlayer* const* players, int count, int32_t now) {
  race->count = 0;
  race->tick = now;
  int entries = 0;
  for (int i = 0; i < count && entries < MATCH_PLAYERS; ++i) {
    MatchPlayer* p = players[i];
    if (p == nullptr || p->body == nullptr) continue;
    BallRaceEntry& e = race->entries[entries++];
    e.flags = BALLRACE_BEST_OPEN | BALLRACE_WORST_OPEN;
    e.x = p->body->GetPosition()[0];
    e.z = p->body->GetPosition()[2];
    e.bestTick = BALLRACE_NO_BEST;
    e.worstTick = BALLRACE_NO_WORST;
    e.heading = 0.0f;
    e.player = p;
  }

  // The earliest tick at which somebody surely has the ball: nobody who only
  // could be there later matters.
  int32_t earliestWorst = BALLRACE_NO_WORST;
  int32_t candidates[MATCH_PLAYERS];
  int candidateCount = 0;
  int fineStart = -1;
  float ball[3];

  for (int t = kCoarseStep; t < kCoarseLimit; t += kCoarseStep) {
    const int sample = Sample(path, context, t, tuning.playableHeight, ball);
    if (sample < 0) break;
    if (sample == 0) continue;
    const float b = Reach(t, tuning.bestDelay, tuning.bestSpeed);
    const float w = Reach(t, tuning.worstDelay, tuning.worstSpeed);
    // Only a sure arrival at an earlier sample rules a player out: one found
    // at this sample must not shut out the players entered after him.
    const int32_t sureBefore = earliestWorst;
    for (int i = 0; i < entries; ++i) {
      BallRaceEntry& e = race->entries[i];
      if (e.flags == 0) continue;
      if (sureBefore < t && (e.flags & BALLRACE_BEST_OPEN) != 0) {
        e.flags = 0;
        continue;
      }
      const float dx = ball[0] - e.x, dz = ball[2] - e.z;
      if (std::fabs(dx) > b || std::fabs(dz) > b) continue;
      const float d2 = dx * dx + dz * dz;
      if ((e.flags & BALLRACE_BEST_OPEN) != 0 && d2 < b * b) {
        e.bestTick = t - 8;
        e.flags &= ~BALLRACE_BEST_OPEN;
        if (candidateCount == 0) fineStart = t - kCoarseStep;
        candidates[candidateCount++] = i;
      }
      if (d2 < w * w) {
        e.worstTick = t;
        e.flags &= ~BALLRACE_WORST_OPEN;
        if (t < earliestWorst) earliestWorst = t;
      }
    }
  }

  for (int c = 0; c < candidateCount; ++c) {
    BallRaceEntry& e = race->entries[candidates[c]];
    e.flags = BALLRACE_BEST_OPEN | BALLRACE_WORST_OPEN;
    e.heading = e.player->body->GetHeading();
  }

  int32_t arrivals[MATCH_PLAYERS];
  float arrivalGap[MATCH_PLAYERS];  // how far inside his best-case reach he met the ball
  int arrivalCount = 0;
  if (fineStart >= 0) {
    for (int t = fineStart; t <= kCoarseLimit; t += kFineStep) {
      const int sample = Sample(path, context, t, tuning.playableHeight, ball);
      if (sample < 0) break;
      if (sample == 0) continue;
      const float b = static_cast<float>(t) * tuning.bestSpeed;
      for (int c = 0; c < candidateCount; ++c) {
        BallRaceEntry& e = race->entries[candidates[c]];
        if (e.flags == 0 || t < e.bestTick || t > e.worstTick) continue;
        const float dx = ball[0] - e.x, dz = ball[2] - e.z;
        const float d2 = dx * dx + dz * dz;
        if ((e.flags & BALLRACE_BEST_OPEN) != 0) {
          if (std::fabs(dx) > b || std::fabs(dz) > b) continue;
          if (d2 < b * b) {
            arrivalGap[candidates[c]] = b * b - d2;
            arrivals[arrivalCount++] = candidates[c];
            e.bestTick = t - 2;
            e.flags &= ~BALLRACE_BEST_OPEN;
          }
        }
        if ((e.flags & BALLRACE_WORST_OPEN) != 0) {
          const float off = std::fabs(Animation::WrapTurn(MATH_atan2rev(dx, dz) - e.heading));
          const float w = Reach(t, TurnPenalty(off), tuning.worstSpeed);
          if (std::fabs(dx) > w || std::fabs(dz) > w) continue;
          if (d2 < w * w) {
            e.worstTick = t;
            e.flags &= ~BALLRACE_WORST_OPEN;
            if (t < earliestWorst) earliestWorst = t;
          }
        }
      }
    }
  }

  // Only those who could beat the first sure arrival; soonest first, ties by
  // the surer of the two (worst ticks stay below 1000, so one key orders
  // both). The ticks come in steps of 3, so equal keys are common: those go
  // to the one who met the ball deeper inside his reach, not to whoever was
  // entered first (which would favour one side).
  int32_t keys[MATCH_PLAYERS];
  float gaps[MATCH_PLAYERS];
  for (int i = 0; i < arrivalCount; ++i) {
    const BallRaceEntry& e = race->entries[arrivals[i]];
    if (e.bestTick >= earliestWorst) continue;
    race->order[race->count] = arrivals[i];
    keys[race->count] = -1000 * e.bestTick - e.worstTick;
    gaps[race->count] = arrivalGap[arrivals[i]];
    ++race->count;
  }
  auto before = [&](int32_t ka, float ga, int32_t kb, float gb) { return ka > kb || (ka == kb && ga > gb); };
  int gap = 1;
  while (gap * 3 + 1 < race->count) gap = gap * 3 + 1;
  for (; gap > 0; gap /= 3)
    for (int i = gap; i < race->count; ++i) {
      const int32_t key = keys[i], entry = race->order[i];
      const float g = gaps[i];
      int j = i;
      for (; j >= gap && before(key, g, keys[j - gap], gaps[j - gap]); j -= gap) {
        keys[j] = keys[j - gap];
        gaps[j] = gaps[j - gap];
        race->order[j] = race->order[j - gap];
      }
      keys[j] = key;
      gaps[j] = g;
      race->order[j] = entry;
    }
}

int BALLRACE_collectPlayers(MatchPlayer** players) {
  int count = 0;
  for (const MatchTeam& team : AI_teams) {
    if (team.playerCount < 2) continue;
    // Slot 0 is the goalkeeper's: he has his own way to the ball.
    for (int i = 1; i < team.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = team.players[i];
      if (p == nullptr || p->task == 6 || p->task == 7 || p->task == 36) continue;
      players[count++] = p;
    }
  }
  return count;
}

void PLAYER_evaluateBallRace() {
  MatchPlayer* players[MATCH_PLAYERS];
  const int count = BALLRACE_collectPlayers(players);
  BALLRACE_evaluate(&BALL_race, BALLRACE_readTuning(), LivePath, nullptr, players, count, AI_clock.matchTick);
}

int BALL_evalRaceCount() { return BALL_race.count; }

const BallRaceEntry* BALL_evalRaceEntry(int n) {
  if (n < 0 || n >= BALL_race.count) return nullptr;
  return &BALL_race.entries[BALL_race.order[n]];
}

BallRaceStats& BALLRACE_stats() { return g_stats; }

void BALLRACE_noteRunner(const MatchPlayer* runner) {
  ++g_stats.sent;
  g_stats.runner = runner;
}

void BALLRACE_noteOwner(const MatchPlayer* owner) {
  if (owner == nullptr || g_stats.runner == nullptr) return;
  if (owner == g_stats.runner) ++g_stats.won;
  g_stats.runner = nullptr;
}
