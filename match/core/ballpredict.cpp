/*
 * Answers questions about the ball's coming flight from the ring of simulated ticks in BALL_state.
 * Position queries end in BALL_predict, which reads a stored entry or first has the simulator
 * append the missing ones; the public ones cut the tick count back for a ball at rest. Event and
 * bounce queries work in flight ticks counted from the launch instead. The height scan keeps its
 * place in one shared record, so a second scan replaces the first.
 */
#include "match/core/ballpredict.h"

#include <cstring>

#include "match/core/ballflight.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/tickprofile.h"

namespace {

struct HeightScan {
  float height;
  int slot;
  int walked;
  float previous[3];
  uint32_t previousFlags;
  bool active;
};
HeightScan g_scan;

BallPrediction& Ring() { return BALL_state.prediction; }

void LivePosition(float* out) { std::memcpy(out, BALL_state.position, 3 * sizeof(float)); }

// The resting clamp: no query extends past a ball at rest.
int ClampResting(int n) {
  const BallPrediction& r = Ring();
  const BallState& b = BALL_state;
  bool resting = false;
  const int rest = r.eventTicks[BALLEV_REST];
  if (rest != -1 && BALL_getPredictionSlot(&r, rest - b.ticksSinceLaunch) != -1) resting = true;
  if (b.velocity[0] == 0 && b.velocity[1] == 0 && b.velocity[2] == 0 && b.position[1] == 0) resting = true;
  if (!resting) return n;
  // The furthest tick a query may reach once rest is known: launched at tick 1000 with 120 ticks
  // simulated, the limit at tick 1030 is 89, so a query for 200 reads tick 89.
  const int limit = r.flightStartTick + r.simulatedTicks - AI_getCurrentTick() - 1;
  return n < limit ? n : limit;
}

bool ListedEntryValid(int tick) {
  if (tick == -1) return false;
  return BALL_getPredictionSlot(&Ring(), tick - BALL_state.ticksSinceLaunch) != -1;
}

}  // namespace

void BALL_resetRing(BallPrediction* p) {
  p->head = 0;
  p->tail = -1;
  p->count = 0;
  p->free = BALL_RING;
}

void BALL_simulateFlight(BallState* ball, BallPrediction* p, int n) {
  TickPartScope profile(TICKPART_BALL_FLIGHT);
  if (n > p->free) n = p->free;
  for (int i = 0; i < n; ++i) BALL_stepFlight(ball, p);
}

int BALL_predict(int n, bool mayExtend, float* outPosition, uint32_t* outFlags) {
  BallPrediction& r = Ring();
  // A failed query still writes the live position but leaves outFlags untouched, so the caller has
  // to look at the result before using the flags.
  if (n <= 0) {
    LivePosition(outPosition);
    if (n < 0) return 0;
    if (outFlags) *outFlags = BALL_state.stepFlags;
    return 2;
  }
  if (n > r.count) {
    if (n > BALL_RING || !mayExtend) {
      LivePosition(outPosition);
      return 0;
    }
    BALL_simulateFlight(&BALL_state, &r, n - r.count);
    // The simulator stops when no slot is free, so the count is tested again: with 60 entries
    // ready and n = 100 it is asked for 40 and may deliver fewer.
    if (n > r.count) {
      LivePosition(outPosition);
      return 0;
    }
  }
  // Tick n lies n - 1 slots after the head: head 470 and n = 20 give 489 mod 480, slot 9.
  const BallRingEntry& e = r.entries[(r.head + n - 1) % BALL_RING];
  std::memcpy(outPosition, e.position, sizeof e.position);
  if (outFlags) *outFlags = e.flags;
  return 2;
}

int BALL_predictPosition(int n, bool mayExtend, float* outPosition) {
  return BALL_predict(ClampResting(n), mayExtend, outPosition, nullptr);
}

int BALL_predictPositionAndTime(int n, bool mayExtend, float* outPosition, uint32_t* outFlags) {
  return BALL_predict(ClampResting(n), mayExtend, outPosition, outFlags);
}

int BALL_predictVelocity(int n, bool mayExtend, float* outVelocity) {
  n = ClampResting(n);
  const BallState& b = BALL_state;
  if (n == 0) {
    std::memcpy(outVelocity, b.velocity, sizeof b.velocity);
    return 2;
  }
  float now[3], before[3];
  if (BALL_predict(n, mayExtend, now, nullptr) != 2) {
    std::memset(outVelocity, 0, 3 * sizeof(float));
    return 0;
  }
  if (n == 1) {
    LivePosition(before);
  } else {
    BALL_predict(n - 1, false, before, nullptr);
  }
  for (int k = 0; k < 3; ++k) outVelocity[k] = now[k] - before[k];
  return 2;
}

int BALL_getPredictionSlot(const BallPrediction* p, int d) {
  if (d < 0 || d > p->simulatedTicks) return -1;
  int slot = p->head + d;
  if (slot >= BALL_RING) slot -= BALL_RING;
  return slot >= BALL_RING ? -1 : slot;
}

int BALL_ringTicksAhead(const BallPrediction* p, int slot) {
  int diff = slot - p->head;
  if (slot < p->head) diff += BALL_RING;
  // A slot just past the newest entry gives diff = count and passes as count + 1, so the height
  // scan also compares the result with count.
  if (diff > p->count) return -1;
  return diff + 1;
}

bool BALL_getPredictedAtTick(int e, float* outPosition, int* outOffset, uint32_t* outFlags) {
  if (e == -1) return false;
  const int offset = e - BALL_state.ticksSinceLaunch;
  if (outOffset) *outOffset = offset;
  if (offset < 0) return false;
  const BallRingEntry& entry = Ring().entries[e % BALL_RING];
  if (outPosition) std::memcpy(outPosition, entry.position, sizeof entry.position);
  if (outFlags) *outFlags = entry.flags;
  return true;
}

int BALL_countBouncesBefore(int n) {
  const BallPrediction& r = Ring();
  int count = BALL_state.bounceCounter;
  // With 40 ticks flown and n = 20 the limit is 60: a bounce listed at 45 counts, one at 60 does
  // not.
  const int limit = BALL_state.ticksSinceLaunch + n;
  for (int i = 0; i < r.bounces.count; ++i) {
    if (r.bounces.ticks[i] < limit) ++count;
  }
  return count;
}

int BALL_getEventTick(int kind) {
  int32_t* field;
  if (kind == 0) {
    field = &BALL_state.descentTick;
  } else if (kind == 1) {
    field = &BALL_state.targetTick;
  } else {
    return -1;
  }
  BallPrediction& r = Ring();
  while (*field == -1) {
    const int before = r.simulatedTicks;
    BALL_simulateFlight(&BALL_state, &r, BALL_TICKS_PER_UPDATE);
    // A short batch means the ring is full; without this exit an event that does not come would
    // keep the loop running forever.
    if (r.simulatedTicks - before < BALL_TICKS_PER_UPDATE) break;
  }
  return *field;
}

const float* BALL_getEventPosition(int kind) {
  BALL_getEventTick(kind);
  if (kind == 1) return BALL_state.targetPosition;
  if (kind == 0) return BALL_state.descentPosition;
  return nullptr;
}

bool BALL_beginHeightScan(float height) {
  const BallPrediction& r = Ring();
  if (r.count == 0) {
    g_scan.active = false;
    return false;
  }
  g_scan.height = height;
  g_scan.slot = r.head;
  g_scan.walked = 0;
  LivePosition(g_scan.previous);
  g_scan.previousFlags = BALL_state.stepFlags;
  g_scan.active = true;
  return true;
}

bool BALL_nextHeightCrossing(float* outPosition, int* outTicksAhead, uint32_t* outFlags) {
  const BallPrediction& r = Ring();
  if (!g_scan.active) return false;
  const float h = g_scan.height;
  while (g_scan.walked < BALL_RING && BALL_ringTicksAhead(&r, g_scan.slot) != -1 &&
         BALL_ringTicksAhead(&r, g_scan.slot) <= r.count) {
    const BallRingEntry& e = r.entries[g_scan.slot];
    const float now = e.position[1] - h, before = g_scan.previous[1] - h;
    const int slot = g_scan.slot;
    g_scan.slot = (g_scan.slot + 1) % BALL_RING;
    ++g_scan.walked;
    // An entry exactly on the height ends a crossing but cannot begin one, so touching the height
    // is reported once.
    if ((now >= 0 && before < 0) || (now <= 0 && before > 0)) {
      const bool previousNearer = (before < 0 ? -before : before) < (now < 0 ? -now : now);
      int ahead = BALL_ringTicksAhead(&r, slot);
      // The nearer of the two samples is reported: for height 120, samples 118 and 123 give 118
      // and one tick fewer, which is 0 when that sample is the live ball.
      if (previousNearer) {
        std::memcpy(outPosition, g_scan.previous, 3 * sizeof(float));
        if (outFlags) *outFlags = g_scan.previousFlags;
        ahead -= 1;
      } else {
        std::memcpy(outPosition, e.position, 3 * sizeof(float));
        if (outFlags) *outFlags = e.flags;
      }
      if (outTicksAhead) *outTicksAhead = ahead;
      // Even when the earlier sample was reported, the scan moves on from this entry, so the next
      // call does not find the same crossing again.
      std::memcpy(g_scan.previous, e.position, sizeof g_scan.previous);
      g_scan.previousFlags = e.flags;
      return ahead >= 0;
    }
    std::memcpy(g_scan.previous, e.position, sizeof g_scan.previous);
    g_scan.previousFlags = e.flags;
    if (slot == r.tail) break;
  }
  g_scan.active = false;
  return false;
}

bool AI_isHistoryEntryValidA() { return ListedEntryValid(Ring().eventTicks[BALLEV_GOAL]); }
bool AI_isHistoryEntryValidB() { return ListedEntryValid(Ring().eventTicks[BALLEV_OUT_OF_PLAY]); }

const BallRingEntry* AI_getHistoryEntry() {
  const BallPrediction& r = Ring();
  if (r.bounces.count == 0) return nullptr;
  const int tick = r.bounces.ticks[0];
  if (!ListedEntryValid(tick)) return nullptr;
  // The pointer leads into the ring, where later ticks reuse the slot, so the entry should be read
  // before the prediction moves on.
  return &r.entries[tick % BALL_RING];
}
