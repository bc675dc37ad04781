// An event tap for audio tests: a recording subscriber on the ids a test
// names, as the sound event module, the chants or the commentary will
// subscribe, so a test reads what audio would hear, in order, with the match
// tick and whether the post came from presentation code (inside an
// EventPresentationScope) or from the match. Together with PresFixture
// (presentation/testing/presfixture.h) it stages a situation and watches
// the reactions. One tap at a time; the bus keeps no way to unsubscribe, so
// a tap's test clears the bus (EVENT_clearAll) when it ends.
#pragma once

#include <cstdint>
#include <vector>

struct TappedEvent {
  int id;
  int32_t tick;
  bool presentation;  // posted inside an EventPresentationScope
  int32_t firstWord;  // the payload's first 32-bit word (0 without payload)
};

class EventTap {
 public:
  // Subscribes to each id with the payload size asked (the bus keeps the
  // largest size any subscriber asked for). False when the bus refused one.
  bool Listen(const std::vector<int>& ids, int payloadBytes);
  const std::vector<TappedEvent>& Heard() const;
  void Clear();
};
