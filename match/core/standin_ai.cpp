/*
 * Runs match ticks without any football: AI_tick drives the period clock that AI_startHalf sets
 * from the settings, and the result goes out through RULES_matchFlags and the exit code. Counters,
 * hooks and match facts sit in one AiStandin record, with AI_flags and the event table beside it.
 * AI_startMatch has to come before the first AI_startHalf, because it zeroes the period count that
 * tells the second period from the first.
 */
#include "match/core/standin_ai.h"

#include "match/rules/standin_rules.h"
#include "platform/settings.h"
#include "shell/matchstep.h"

uint32_t AI_flags = 0;

namespace {

// Allocated once and reset in place, so a reference from AI_standin() stays valid across
// AI_standinReset.
AiStandin* g_ai = new AiStandin;

void Trace(const char* name) {
  if (g_ai->trace) g_ai->trace(name);
}

// ---- event bus ----
struct EventEntry {
  int16_t id = -1;
  int16_t payloadSize = 0;
  EventHandlerFn handlers[EVENT_MAXHANDLERS] = {};
};
EventEntry g_events[EVENT_COUNT];

}  // namespace

// ---- lifecycle and tick ----------------------------------------------------

int AI_getTickRate() {
  const int base = 50;
  switch (g_ai->gameSpeedMode) {
    case 0:
      return base - 3;
    case 2:
    case 3:
      return base + 3;
    default:
      return base;
  }
}

void AI_tick(int32_t ticks, int32_t tickLength) {
  Trace("AI_tick");
  ++g_ai->ticksCalled;
  g_ai->lastTickLength = tickLength;
  // The call is already counted here, so ticksCalled runs ahead of ticksRun while the simulation
  // is suspended.
  if ((AI_flags & MATCHF_SUSPENDED) && !(g_ai->practiceMode != 0 && (AI_flags & MATCHF_RUN_WHILE_SUSPENDED)))
    return;
  // The low eight bits of the 16.16 count are dropped first: 255, zero or a negative count returns
  // without a tick marker, while 256 runs one body.
  if ((ticks & ~0xFF) <= 0) return;
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  ++g_ai->ticksRun;
  // The stand-in's periods: one second of ticks for each minute of the half
  // length; the second period's end finishes the match.
  if (g_ai->periodLengthTicks > 0 && !(RULES_matchFlags & RULESF_PERIOD_ENDED) &&
      ++g_ai->periodTicks >= g_ai->periodLengthTicks) {
    // The condition above steps periodTicks itself, so the counter stands still once the period
    // has ended or when no length is set.
    if (g_ai->periodsStarted >= 2) {
      RULES_matchFlags |= RULESF_PERIOD_ENDED | RULESF_MATCH_OVER;
      BE_setExitCode(BE_EXIT_FINISHED);
    } else {
      RULES_matchFlags |= RULESF_PERIOD_ENDED;
    }
  }
  if (g_ai->onTick) g_ai->onTick();
}

void AI_noteTicksRun(int flag) {
  Trace("AI_noteTicksRun");
  g_ai->lastNoteTicksRun = flag;
}

void AI_startHalf() {
  Trace("AI_startHalf");
  ++g_ai->startHalfs;
  ++g_ai->periodsStarted;
  g_ai->periodTicks = 0;
  // A half length of 5 at the base rate gives 5 x 50 = 250 ticks. The rate is read here once, so a
  // later change of game speed leaves the running period's length alone.
  g_ai->periodLengthTicks = Settings_GetInt("OPTIONS/HALF_LENGTH") * AI_getTickRate();
  if (g_ai->periodLengthTicks > 0) RULES_matchFlags &= ~(0x04u | 0x08u | 0x20u | 0x40u);
}

void AI_startMatch() {
  Trace("AI_startMatch");
  ++g_ai->startMatches;
  g_ai->periodsStarted = 0;
  AI_flags &= ~MATCHF_SUSPENDED;
  // A new match is not over: the previous one's end must not hold the next.
  RULES_matchFlags &= ~(RULESF_PERIOD_ENDED | RULESF_MATCH_OVER);
}

void AI_exit() {
  Trace("AI_exit");
  AICMD_close();
}

void AI_assignController(int32_t controller, int32_t, int32_t, int32_t) {
  if (controller < 0 || controller >= 20) return;
  ++g_ai->assignments;
}

void VORONOI_rebuild() {
  Trace("VORONOI_rebuild");
  ++g_ai->voronoiRebuilds;
}

int AI_getGameState() { return g_ai->gameState; }
int AI_getGameStateKind() { return g_ai->gameStateKind; }
int AI_getCurrentPeriod() { return g_ai->currentPeriod; }
int AI_getFirstSideTeam() { return g_ai->firstSideTeam; }
int AI_getSkipAllowed(int side) { return side == 0 || side == 1 ? g_ai->skipAllowed[side] : 0; }
const BallState& BALL_getState() { return g_ai->ball; }

// ---- match event bus -------------------------------------------------------

void EVENT_post(int id, const void* payload) {
  if (id < 0 || id >= EVENT_COUNT) return;
  EventEntry& e = g_events[id];
  // Handlers fill the slots from the front, so the first empty one ends the list. The table is
  // read live: a handler subscribed to this id during the post is called in the same post.
  for (EventHandlerFn fn : e.handlers) {
    if (!fn) break;
    fn(id, payload);
  }
}

bool EVENT_subscribe(int id, int payloadSize, EventHandlerFn handler) {
  if (id < 0 || id >= EVENT_COUNT || !handler || payloadSize < 0 || payloadSize > EVENT_MAXPAYLOAD)
    return false;
  EventEntry& e = g_events[id];
  for (EventHandlerFn& slot : e.handlers) {
    if (!slot) {
      slot = handler;
      e.id = static_cast<int16_t>(id);
      // Keeps the largest size that a subscriber of this id has asked for.
      if (payloadSize > e.payloadSize) e.payloadSize = static_cast<int16_t>(payloadSize);
      return true;
    }
  }
  return false;
}

void EVENT_clearAll() {
  for (EventEntry& e : g_events) e = EventEntry{};
}

// ---- stand-in controls -----------------------------------------------------

AiStandin& AI_standin() { return *g_ai; }

// Replacing the record also drops the trace and onTick hooks, so a test must set them again
// afterwards.
void AI_standinReset() {
  *g_ai = AiStandin{};
  AI_flags = 0;
  AICMD_close();
  AICMD_reset();  // empties the queue
  AICMD_close();
  AICMD_setObserver(nullptr, nullptr);
  EVENT_clearAll();
  SIMRAND_seed(0);
}
