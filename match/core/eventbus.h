// The match event bus: what happens in a match, announced to the modules that
// react to it.
//
// One table of 189 entries, one per event id. Each entry holds up to six
// handlers, called at once and in subscription order inside the poster's
// call (nothing is queued; handlers may post further events, which run
// nested), and the largest payload size any subscriber asked for (at most
// 100 bytes). A post copies its payload, cut to that size, into one shared
// 100-byte buffer; handlers receive the poster's own payload, or the shared
// buffer when the post has none and the id has a payload size.
//
// Payloads keep fixed sizes and 32-bit word offsets; a player or record
// reference in one is a Ptr32 word. EVENT_PAYLOADSIZES gives each id's size
// as data; the payload records below are checked against it.
//
// Main thread only. No allocation: a post copies at most 100 bytes and makes
// at most six calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"

struct MatchPlayer;

constexpr int EVENT_COUNT = 189;
constexpr int EVENT_MAXHANDLERS = 6;
constexpr int EVENT_MAXPAYLOAD = 100;

// Each id's payload size in bytes, the largest any subscriber asks for.
extern const int16_t EVENT_PAYLOADSIZES[EVENT_COUNT];

using EventHandlerFn = void (*)(int id, const void* payload);

// Subscribes the handler (once: a second subscription of the same handler
// uses the same slot); the id's payload size grows to the size asked (at
// most 100). 1 when subscribed or already subscribed; 0 when the id's six
// slots hold other handlers or the id is outside 0-188. Every refusal is
// printed and counted (EVENT_refusedSubscriptions): a module that lost its
// subscription would otherwise never hear its event, silently.
int EVENT_subscribe(int id, int payloadSize, EventHandlerFn handler);
// Subscriptions refused since the last EVENT_clearAll.
int EVENT_refusedSubscriptions();
// Copies at most `size` bytes of the payload, and no more than the id's
// payload size, into the shared buffer, then calls the id's handlers. An id
// outside 0-188 is refused with a print.
void EVENT_post(int id, const void* payload = nullptr, size_t size = 0);
// Every entry empty: no handlers, size 0, id -1.
void EVENT_clearAll();
// A tool's look at every match post (its id), before the handlers run; null
// stops it. Not part of the match: nothing in the tick installs one. Posts
// made inside an EventPresentationScope are not shown to it: the observer
// is what folds matchrun's event-stream hash, which counts match events
// only.
using EventObserverFn = void (*)(int id);
void EVENT_setObserver(EventObserverFn observer);

// Held while camera, replay, presentation-script, drawing or audio code
// runs: what it posts (a replay's start, the crowd's mood, a transition's
// sound cue) reaches the handlers as any post, but is no match event, so
// the observer does not see it and the event-stream hash is the same with
// presentation on or off. The director's answers at stoppages are match
// inputs and run outside any scope (from the rules' tick). Scopes nest.
class EventPresentationScope {
 public:
  EventPresentationScope();
  ~EventPresentationScope();
  EventPresentationScope(const EventPresentationScope&) = delete;
  EventPresentationScope& operator=(const EventPresentationScope&) = delete;
};
// True while a scope is held.
bool EVENT_inPresentationScope();
// The match modules' own subscriptions, in order: crowd excitement,
// linesmen, rules, one-two.
void EVENT_registerMatchHandlers();

// Commentary cue (id 171) and the presentation and commentary cue (id 177).
void EVENT_postCommentaryCue(int32_t cue, MatchPlayer* player, MatchPlayer* second);
void EVENT_postCue177(int32_t value);

// The shared payload buffer (what a post without payload hands on).
const uint8_t* EVENT_sharedBuffer();
// An entry's state, for tests: the id (-1 until subscribed), its size and
// how many handlers it holds.
struct EventEntryView {
  int16_t id;
  int16_t payloadSize;
  int handlers;
};
EventEntryView EVENT_entry(int id);

// ---- payload records -------------------------------------------------------
// 68 bytes, the player first (possession, contacts and most player events).
struct EventPlayerRecord {
  Ptr32<MatchPlayer> player;
  int32_t words[16];
};
// Id 26: a period starts.
struct EventPeriodStart {
  uint8_t shootout;  // 1 in a shoot-out period
  uint8_t pad[3];
  int32_t period;
};
// Id 171.
struct EventCommentaryCue {
  int32_t cue;
  Ptr32<MatchPlayer> player;
  Ptr32<MatchPlayer> second;
};
static_assert(sizeof(EventPlayerRecord) == 68 && offsetof(EventPlayerRecord, words) == 4);
static_assert(sizeof(EventPeriodStart) == 8 && offsetof(EventPeriodStart, period) == 4);
static_assert(sizeof(EventCommentaryCue) == 12 && offsetof(EventCommentaryCue, second) == 8);

// Ids the match frame posts.
constexpr int EVENT_SKIP = 15;
constexpr int EVENT_MATCHSTART = 25;
constexpr int EVENT_PERIODSTART = 26;
constexpr int EVENT_RUNWHILESUSPENDED = 43;
constexpr int EVENT_FRONTENDCUE = 151;
constexpr int EVENT_COMMENTARYCUE = 171;
constexpr int EVENT_CUE177 = 177;
