/*
 * Queues commands as packed records in one block and applies them together when a marker is
 * written. AICMD_write appends a record and shows it to the observer; codes 44 and 45 then send
 * the queue through AICMD_executeAll, which walks the records by their stored lengths and hands
 * them to AICMD_execute. The block, the byte and record counts and the open flag live in g_stream,
 * while the marker count is kept apart from it.
 */
#include "match/core/aicmd.h"

#include <cstring>

#include "match/core/simrand.h"
#include "match/core/matchapi.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "platform/byteorder.h"
#include "platform/math.h"
#include "platform/memory.h"
#include "platform/print.h"

namespace {

constexpr const char* kTag = "AI::AICMD_FRAME_DATA";

struct CommandStream {
  uint8_t* buffer = nullptr;
  bool tagged = false;  // the block came from the tagged heaps
  bool open = false;
  size_t used = 0;  // bytes queued since the last execution
  int queued = 0;
  AicmdObserverFn observer = nullptr;
  void* observerContext = nullptr;
};
CommandStream g_stream;

// Outlives the stream's record so that it never runs backwards.
uint32_t g_markers = 0;

// For programs without the tagged heaps.
alignas(16) uint8_t g_staticBlock[AICMD_BUFFERSIZE];

uint8_t* Buffer() {
  if (!g_stream.buffer) AICMD_allocFrameData();
  return g_stream.buffer;
}

int32_t ReadInt32(const uint8_t* p) { return static_cast<int32_t>(BYTES_getle32(p)); }

}  // namespace

void AICMD_allocFrameData() {
  if (g_stream.buffer) return;
  g_stream.buffer = static_cast<uint8_t*>(MEM_alloc(kTag, AICMD_BUFFERSIZE, 0));
  // Remembers where the block came from, because only a heap block may go back through MEM_free.
  g_stream.tagged = g_stream.buffer != nullptr;
  if (!g_stream.buffer) g_stream.buffer = g_staticBlock;
}

void AICMD_freeFrameData() {
  if (g_stream.tagged) MEM_free(g_stream.buffer);
  // Clears the whole record, so the stream is closed and the observer dropped as well; the next
  // Buffer call takes a block again.
  g_stream = CommandStream{};
}

void AICMD_reset() {
  if (g_stream.open) return;
  uint8_t* buffer = Buffer();
  g_stream.open = true;
  g_stream.used = 0;
  g_stream.queued = 0;
  std::memset(buffer, 0, AICMD_BUFFERSIZE);
}

void AICMD_close() { g_stream.open = false; }

bool AICMD_isOpen() { return g_stream.open; }

int AICMD_payloadSize(int code) {
  if (code >= 0 && code <= 19) return AICMD_INPUTBYTES;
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

void AICMD_execute(int code, const uint8_t* payload, int length) {
  if (code >= 0 && code <= 19) {
    if (payload && length >= AICMD_INPUTBYTES) CONTROLLER_applyInputCommand(code, payload);
    return;
  }
  switch (code) {
    case AICMD_CONTROLLERSETUP:
      if (payload && length >= 16)
        AI_assignController(ReadInt32(payload), ReadInt32(payload + 4), ReadInt32(payload + 8),
                            ReadInt32(payload + 12));
      break;
    case AICMD_SKIP:
      EVENT_post(15, nullptr);
      break;
    case AICMD_RESUME:
      EVENT_post(151, nullptr);
      break;
    case AICMD_SEED:
      if (payload && length >= 4) {
        const int32_t seed = ReadInt32(payload);
        SIMRAND_seed(seed);
        MATH_seedrand(static_cast<uint32_t>(seed));
        // Runs after both generators take the seed, so draws it makes from them follow the new
        // value.
        DIFFICULTY_drawGoalQuota();
      }
      break;
    default:
      break;
  }
}

size_t AICMD_executeAll(const uint8_t* start, int count, size_t size) {
  size_t at = 0;
  for (int i = 0; i < count && at < size; ++i) {
    const int code = start[at];
    // The class only says whether a length follows; the step to the next record uses the stored
    // length.
    const int payloadClass = AICMD_payloadSize(code);
    if (payloadClass == 0) {
      AICMD_execute(code, nullptr, 0);
      at += 1;
      continue;
    }
    if (size - at < 3) {
      PRINT_alert("AICMD_executeAll - record %d (code %d) has no length\n", i, code);
      return size;
    }
    const size_t length = static_cast<size_t>(start[at + 1] | start[at + 2] << 8);
    // The check above leaves at least 3 bytes, so this unsigned subtraction cannot wrap.
    if (length > size - at - 3) {
      PRINT_alert("AICMD_executeAll - record %d (code %d) runs past the queue end\n", i, code);
      return size;
    }
    // A short input record is passed over by its own length and the walk goes on, since its bounds
    // are still known.
    if (code <= 19 && length < AICMD_INPUTBYTES) {
      PRINT_alert("AICMD_executeAll - input record %d (code %d) holds %zu bytes, not 96\n", i, code, length);
    } else {
      AICMD_execute(code, start + at + 3, static_cast<int>(length));
    }
    at += 3 + length;
  }
  return at;
}

void AICMD_write(uint8_t code, const void* payload, uint16_t length) {
  if (code == 25 || (code >= 28 && code <= 31)) return;  // never stored in a live match
  uint8_t* buffer = Buffer();
  const bool withPayload = AICMD_payloadSize(code) != 0;
  const size_t need = withPayload ? static_cast<size_t>(length) + 3 : 1;
  // An input record needs 99 bytes, so 165 of them fill 16335 and the next, which would reach
  // 16434, is dropped.
  if (g_stream.used + need < AICMD_BUFFERSIZE) {
    uint8_t* at = buffer + g_stream.used;
    at[0] = code;
    if (withPayload) {
      at[1] = static_cast<uint8_t>(length & 0xFF);
      at[2] = static_cast<uint8_t>(length >> 8);
      if (payload)
        std::memcpy(at + 3, payload, length);
      else
        std::memset(at + 3, 0, length);
    }
    g_stream.used += need;
    ++g_stream.queued;
    if (g_stream.observer) g_stream.observer(g_stream.observerContext, at, need);
  }
  if (code == AICMD_TICKMARKER) ++g_markers;
  if (code == AICMD_TICKMARKER || code == AICMD_STOP) {
    // The marker may itself be the last record here; AICMD_execute does nothing for 44 or 45, so
    // the walk does not start another one.
    AICMD_executeAll(buffer, g_stream.queued, g_stream.used);
    g_stream.used = 0;
    g_stream.queued = 0;
    if (code == AICMD_STOP) {
      // AICMD_reset returns at once on an open stream, so closing first is what lets it clear the
      // block.
      AICMD_close();
      AICMD_reset();
    }
  }
}

size_t AICMD_queuedBytes() { return g_stream.used; }
int AICMD_queuedCount() { return g_stream.queued; }
uint32_t AICMD_markerCount() { return g_markers; }

void AICMD_setObserver(AicmdObserverFn observer, void* context) {
  g_stream.observer = observer;
  g_stream.observerContext = context;
}
