/*
 * Records delivered events in one list that all EventTap objects share, so clearing one tap clears
 * them all.
 */
#include "audio/testing/eventtap.h"

#include <cstring>

#include "match/core/eventbus.h"
#include "match/core/matchstate.h"

namespace {

std::vector<TappedEvent> g_heard;

void OnEvent(int id, const void* payload) {
  int32_t word = 0;
  // Payloads under 4 bytes leave the word 0.
  if (payload && EVENT_entry(id).payloadSize >= 4) std::memcpy(&word, payload, sizeof word);
  g_heard.push_back(TappedEvent{id, AI_clock.matchTick, EVENT_inPresentationScope(), word});
}

}  // namespace

bool EventTap::Listen(const std::vector<int>& ids, int payloadBytes) {
  bool all = true;
  // Subscribes before testing the flag, so a refused id does not stop the later ones.
  for (int id : ids) all = EVENT_subscribe(id, payloadBytes, OnEvent) != 0 && all;
  return all;
}

const std::vector<TappedEvent>& EventTap::Heard() const { return g_heard; }

void EventTap::Clear() { g_heard.clear(); }
