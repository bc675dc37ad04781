/*
 * Delivers match events synchronously: a module subscribes a handler to an id, and a post calls
 * that id's handlers before it returns. A table entry's payload size is the largest a subscriber
 * asked for, and it decides how much of a post is copied. A post first shows the id to the
 * observer, unless a presentation scope is held, then settles whether the handlers read the
 * poster's bytes or the one shared buffer. Nested posts reuse that buffer, so its contents last
 * only until the next post that copies into it.
 */
#include "match/core/eventbus.h"

#include <cstring>

#include "audio/standin_pbp.h"
#include "match/players/onetwo.h"
#include "match/players/ballcontact.h"
#include "match/rules/officials.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "platform/print.h"

namespace {

struct SizeRow {
  int16_t id;
  int16_t size;
};

// Ids with a payload; every other id has none.
constexpr SizeRow kSizeRows[] = {
    {2, 68}, {3, 16}, {4, 16}, {5, 4}, {6, 16}, {11, 4}, {14, 68}, {17, 8}, {24, 68}, {26, 8}, {27,
    68}, {28, 68}, {36, 24}, {37, 24}, {42, 8}, {48, 28}, {49, 28}, {50, 28}, {51, 28}, {52, 28}, {53,
    28}, {55, 64}, {56, 64}, {57, 68}, {58, 68}, {59, 68}, {60, 68}, {61, 24}, {62, 24}, {64, 68}, {65,
    28}, {66, 24}, {67, 24}, {68, 68}, {69, 68}, {70, 68}, {71, 68}, {72, 68}, {74, 68}, {75, 68}, {76,
    68}, {77, 68}, {78, 8}, {79, 68}, {80, 68}, {81, 68}, {82, 68}, {83, 68}, {86, 4}, {87, 68}, {88,
    68}, {89, 68}, {93, 68}, {94, 68}, {96, 68}, {97, 68}, {98, 68}, {100, 68}, {101, 68}, {102, 68},
    {106, 64}, {109, 68}, {110, 64}, {111, 64}, {112, 64}, {114, 64}, {115, 68}, {118, 64}, {119, 24},
    {122, 28}, {123, 68}, {124, 40}, {125, 68}, {126, 68}, {127, 68}, {128, 68}, {129, 8}, {130, 12},
    {131, 8}, {138, 4}, {143, 24}, {144, 4}, {145, 8}, {169, 8}, {170, 8}, {171, 12}, {174, 4}, {175,
    20}, {176, 20}, {177, 4}, {182, 4},
};

constexpr auto BuildSizes() {
  struct Table {
    int16_t v[EVENT_COUNT];
  } t{};
  // Ids without a row keep the zero from t{}. This runs at compile time, so a row whose id lies
  // outside the table stops the build.
  for (const SizeRow& r : kSizeRows) t.v[r.id] = r.size;
  return t;
}
constexpr auto kSizes = BuildSizes();

struct EventEntry {
  int16_t id;
  int16_t payloadSize;
  EventHandlerFn handlers[EVENT_MAXHANDLERS];
};
EventEntry g_events[EVENT_COUNT];
uint8_t g_shared[EVENT_MAXPAYLOAD];
EventObserverFn g_observer = nullptr;
int g_presentationDepth = 0;
int g_refused = 0;

bool ValidId(int id, const char* op) {
  if (id >= 0 && id < EVENT_COUNT) return true;
  PRINT_alert("%s: match event id %d is outside 0-%d, refused\n", op, id, EVENT_COUNT - 1);
  return false;
}

}  // namespace

// Eighteen blocks of ten cover ids 0-179 and nine single rows cover 180-188; with a larger
// EVENT_COUNT, ids without a row here would read as size 0.
const int16_t EVENT_PAYLOADSIZES[EVENT_COUNT] = {
#define ROW(i) kSizes.v[i]
#define ROW10(i) ROW(i), ROW(i + 1), ROW(i + 2), ROW(i + 3), ROW(i + 4), ROW(i + 5), ROW(i + 6), ROW(i + 7), ROW(i + 8), ROW(i + 9)
    ROW10(0),   ROW10(10),  ROW10(20),  ROW10(30),  ROW10(40),  ROW10(50),  ROW10(60),
    ROW10(70),  ROW10(80),  ROW10(90),  ROW10(100), ROW10(110), ROW10(120), ROW10(130),
    ROW10(140), ROW10(150), ROW10(160), ROW10(170), ROW(180),   ROW(181),   ROW(182),
    ROW(183),   ROW(184),   ROW(185),   ROW(186),   ROW(187),   ROW(188)};
#undef ROW10
#undef ROW

static_assert(kSizes.v[26] == sizeof(EventPeriodStart));
static_assert(kSizes.v[27] == sizeof(EventPlayerRecord));
static_assert(kSizes.v[171] == sizeof(EventCommentaryCue));
static_assert(kSizes.v[177] == sizeof(int32_t));

int EVENT_subscribe(int id, int payloadSize, EventHandlerFn handler) {
  if (!ValidId(id, "EVENT_subscribe")) {
    ++g_refused;
    return 0;
  }
  // A null in a slot marks the end of the list, so a null handler is turned away, without a print
  // or a count.
  if (handler == nullptr) return 0;
  EventEntry& e = g_events[id];
  int slot = 0;
  while (slot < EVENT_MAXHANDLERS && e.handlers[slot] != nullptr && e.handlers[slot] != handler) ++slot;
  if (slot == EVENT_MAXHANDLERS) {
    ++g_refused;
    PRINT_alert("EVENT_subscribe: match event %d already has %d handlers, subscription refused\n", id,
                EVENT_MAXHANDLERS);
    return 0;
  }
  e.handlers[slot] = handler;
  e.id = static_cast<int16_t>(id);
  // The size only grows: asks of 68 then 16 leave 68, and an ask of 200 is stored as 100, the
  // length of g_shared. A repeated subscription can raise it too.
  if (e.payloadSize < payloadSize)
    e.payloadSize = static_cast<int16_t>(payloadSize >= EVENT_MAXPAYLOAD ? EVENT_MAXPAYLOAD : payloadSize);
  return 1;
}

void EVENT_post(int id, const void* payload, size_t size) {
  if (!ValidId(id, "EVENT_post")) return;
  if (g_observer && g_presentationDepth == 0) g_observer(id);
  const EventEntry& e = g_events[id];
  const size_t full = static_cast<size_t>(e.payloadSize);
  // Without a payload the handlers get g_shared as the last copying post left it, or null when the
  // entry's size is 0.
  const void* handed = payload != nullptr ? payload : (full != 0 ? g_shared : nullptr);
  // A payload posted without its size is the poster's whole record: the
  // handlers read it where it is.
  if (payload != nullptr && size != 0) {
    const size_t n = full < size ? full : size;
    if (n > 0) std::memmove(g_shared, payload, n);  // the payload may be the shared buffer itself
    // A poster's record shorter than the event's payload: the handlers read
    // the whole payload, so they get the shared copy, its tail zeroed.
    if (n < full) {
      // With an entry size of 68 and 12 bytes posted, 12 are copied and 56 zeroed. Posting 68 or
      // more hands on the poster's own pointer.
      std::memset(g_shared + n, 0, full - n);
      handed = g_shared;
    }
  }
  for (EventHandlerFn fn : e.handlers) {
    // Slots fill without gaps, so the first null ends the list. The table is read live: a handler
    // added to this id during the call still runs in this post.
    if (fn == nullptr) break;
    fn(id, handed);
  }
}

void EVENT_setObserver(EventObserverFn observer) { g_observer = observer; }

EventPresentationScope::EventPresentationScope() { ++g_presentationDepth; }
EventPresentationScope::~EventPresentationScope() { --g_presentationDepth; }
bool EVENT_inPresentationScope() { return g_presentationDepth > 0; }

int EVENT_refusedSubscriptions() { return g_refused; }

void EVENT_clearAll() {
  for (EventEntry& e : g_events) e = EventEntry{-1, 0, {}};
  g_refused = 0;
}

void EVENT_postCommentaryCue(int32_t cue, MatchPlayer* player, MatchPlayer* second) {
  // The record lives on this stack frame, which is enough because the handlers run before
  // EVENT_post returns; none may keep the pointer.
  const EventCommentaryCue payload{cue, player, second};
  EVENT_post(EVENT_COMMENTARYCUE, &payload, sizeof payload);
}

void EVENT_postCue177(int32_t value) { EVENT_post(EVENT_CUE177, &value, sizeof value); }

const uint8_t* EVENT_sharedBuffer() { return g_shared; }

EventEntryView EVENT_entry(int id) {
  if (id < 0 || id >= EVENT_COUNT) return {-1, 0, 0};
  const EventEntry& e = g_events[id];
  int n = 0;
  while (n < EVENT_MAXHANDLERS && e.handlers[n] != nullptr) ++n;
  return {e.id, e.payloadSize, n};
}

void EVENT_registerMatchHandlers() {
  // Handlers of one id run in subscription order, so this order decides who reacts first to an id
  // that several modules share.
  EXCITE_init();
  LINESMAN_registerEvents();
  RULES_registerEvents();
  ONETWO_registerEvents();
}
