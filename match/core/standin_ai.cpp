#include "match/core/standin_ai.h"

#include <cstring>

#include "match/rules/standin_rules.h"
#include "platform/mathcrand.h"
#include "platform/settings.h"
#include "shell/matchstep.h"

uint32_t AI_flags = 0;

namespace {

AiStandin* g_ai = new AiStandin;

void Trace(const char* name) {
  if (g_ai->trace) g_ai->trace(name);
}

// ---- command stream state ----
struct CommandStream {
  uint8_t buffer[AICMD_BUFFERSIZE];
  bool allocated = false;
  bool open = false;
  size_t used = 0;  // bytes queued since the last execution
  int queued = 0;
};
CommandStream g_stream;

// ---- event bus ----
struct EventEntry {
  int16_t id = -1;
  int16_t payloadSize = 0;
  EventHandlerFn handlers[EVENT_MAXHANDLERS] = {};
};
EventEntry g_events[EVENT_COUNT];

// ---- match random generator ----
uint32_t g_rand[6] = {65, 114, 67, 97, 68, 101};
uint32_t g_randLast = 0;

int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void Execute(int code, const uint8_t* payload, int length) {
  if (code == AICMD_CONTROLLERSETUP && length >= 16) {
    AI_assignController(ReadInt32(payload), ReadInt32(payload + 4), ReadInt32(payload + 8),
                        ReadInt32(payload + 12));
  } else if (code == AICMD_SEED && length >= 4) {
    const int32_t seed = ReadInt32(payload);
    SIMRAND_seed(seed);
    CRAND_srand(static_cast<uint32_t>(seed));
    ++g_ai->seedsExecuted;
    g_ai->lastSeedExecuted = seed;
  } else if (code == AICMD_SKIP) {
    EVENT_post(15, nullptr);
  } else if (code == 23) {
    EVENT_post(151, nullptr);
  }
  // Controller input (0 to 19) has no controllers to reach yet.
}

// Executes count records from the start of the buffer; returns the bytes used.
size_t ExecuteAll(const uint8_t* start, size_t size, int count) {
  size_t at = 0;
  for (int i = 0; i < count && at < size; ++i) {
    const int code = start[at];
    if (AICMD_payloadSize(code) != 0) {
      if (at + 3 > size) break;
      const int length = start[at + 1] | start[at + 2] << 8;
      if (at + 3 + static_cast<size_t>(length) > size) break;
      Execute(code, start + at + 3, length);
      at += 3 + static_cast<size_t>(length);
    } else {
      Execute(code, nullptr, 0);
      at += 1;
    }
  }
  return at;
}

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
  if ((AI_flags & MATCHF_SUSPENDED) && !(g_ai->practiceMode != 0 && (AI_flags & MATCHF_RUN_WHILE_SUSPENDED)))
    return;
  if ((ticks & ~0xFF) <= 0) return;
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  ++g_ai->ticksRun;
  // The stand-in's periods: one second of ticks for each minute of the half
  // length; the second period's end finishes the match.
  if (g_ai->periodLengthTicks > 0 && !(RULES_matchFlags & RULESF_PERIOD_ENDED) &&
      ++g_ai->periodTicks >= g_ai->periodLengthTicks) {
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

// ---- AI command stream -----------------------------------------------------

void AICMD_allocFrameData() { g_stream.allocated = true; }
void AICMD_freeFrameData() {
  g_stream.allocated = false;
  g_stream.open = false;
}

void AICMD_reset() {
  if (g_stream.open) return;
  g_stream.open = true;
  g_stream.used = 0;
  g_stream.queued = 0;
  std::memset(g_stream.buffer, 0, sizeof g_stream.buffer);
}

void AICMD_close() { g_stream.open = false; }

int AICMD_payloadSize(int code) {
  if (code >= 0 && code <= 19) return 96;
  switch (code) {
    case 20:
      return 16;
    case 21:
    case 26:
      return 8;
    case 24:
    case 30:
    case 31:
    case 32:
    case 33:
      return 4;
    case 27:
    case 28:
      return 16384;
    case 29:
      return 12;
    case 35:
      return 64;
    default:
      return 0;
  }
}

void AICMD_write(uint8_t code, const void* payload, uint16_t length) {
  if (code == 25 || (code >= 28 && code <= 31)) return;  // never stored in a live match
  const bool withPayload = AICMD_payloadSize(code) != 0;
  const size_t need = withPayload ? static_cast<size_t>(length) + 3 : 1;
  if (g_stream.used + need < AICMD_BUFFERSIZE) {
    uint8_t* at = g_stream.buffer + g_stream.used;
    at[0] = code;
    if (withPayload) {
      at[1] = static_cast<uint8_t>(length & 0xFF);
      at[2] = static_cast<uint8_t>(length >> 8);
      if (payload)
        std::memcpy(at + 3, payload, length);
      else
        std::memset(at + 3, 0, length);
    }
    g_ai->recorded.insert(g_ai->recorded.end(), at, at + need);
    g_stream.used += need;
    ++g_stream.queued;
  }
  if (code == AICMD_TICKMARKER || code == AICMD_STOP) {
    ExecuteAll(g_stream.buffer, g_stream.used, g_stream.queued);
    g_stream.used = 0;
    g_stream.queued = 0;
    if (code == AICMD_STOP) {
      AICMD_close();
      AICMD_reset();
    }
  }
}

// ---- match event bus -------------------------------------------------------

void EVENT_post(int id, const void* payload) {
  if (id < 0 || id >= EVENT_COUNT) return;
  EventEntry& e = g_events[id];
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
      if (payloadSize > e.payloadSize) e.payloadSize = static_cast<int16_t>(payloadSize);
      return true;
    }
  }
  return false;
}

void EVENT_clearAll() {
  for (EventEntry& e : g_events) e = EventEntry{};
}

// ---- match random generator ------------------------------------------------

void SIMRAND_seed(int32_t seed) {
  const uint32_t s = static_cast<uint32_t>(seed);
  const uint32_t add[6] = {65, 114, 67, 97, 68, 101};
  for (int i = 0; i < 6; ++i) g_rand[i] = s + add[i];
}

uint32_t SIMRAND_next() {
  uint32_t s = g_rand[4] + g_rand[5];
  uint32_t c = s >> 16;
  uint32_t r = s & 0xFFFF;
  g_rand[4] = r;
  for (int k = 3; k >= 0; --k) {
    const uint32_t t = r + g_rand[k] + c;
    c = t >> 16;
    r = t & 0xFFFF;
    g_rand[k] = r;
  }
  g_rand[5] = (g_rand[5] + 1) & 0xFFFF;
  // The counter carries upwards: a word that wrapped to 0 steps the one above.
  for (int k = 4; k >= 0 && g_rand[k + 1] == 0; --k) g_rand[k] = (g_rand[k] + 1) & 0xFFFF;
  g_randLast = g_rand[0];
  return g_randLast;
}

uint32_t SIMRAND_last() { return g_randLast; }

// ---- stand-in controls -----------------------------------------------------

AiStandin& AI_standin() { return *g_ai; }

void AI_standinReset() {
  *g_ai = AiStandin{};
  AI_flags = 0;
  g_stream.open = false;
  g_stream.used = 0;
  g_stream.queued = 0;
  EVENT_clearAll();
  SIMRAND_seed(0);
  g_randLast = 0;
}
