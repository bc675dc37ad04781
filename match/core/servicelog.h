// The call log of the stand-ins the match runs on.
//
// Every function of a stand-in for a later subsystem (animation,
// presentation, audio, front end, career, network) that the match calls
// counts its calls here by name (the name's address is the key: stand-ins
// pass string literals) and hands the name to the trace hook, so tests read
// which of them ran and tools/matchrun lists the stand-ins a match still
// runs on. Nothing of the match's own subsystems is noted here; the frame's
// call order for tests is AI_control().steps (match/core/aiframe.h). A fixed
// table: counting never allocates, so the tick stays free of allocation.
// Header only: the stand-in libraries of the later subsystems note their
// calls without linking the match. Main thread only.
#pragma once

#include <cstring>

constexpr int STANDINCALLS_MAX = 256;

struct StandinCalls {
  const char* names[STANDINCALLS_MAX];
  int counts[STANDINCALLS_MAX];
  int used;
  // Called with the service's name on every call (null: none).
  void (*trace)(const char* name);
};

inline StandinCalls STANDINCALLS_table{};

inline StandinCalls& STANDINCALLS_get() { return STANDINCALLS_table; }

inline void STANDINCALLS_note(const char* name) {
  StandinCalls& c = STANDINCALLS_table;
  int i = 0;
  while (i < c.used && c.names[i] != name) ++i;
  if (i == c.used && i < STANDINCALLS_MAX) {
    c.names[i] = name;
    c.counts[i] = 0;
    ++c.used;
  }
  if (i < c.used) ++c.counts[i];
  if (c.trace) c.trace(name);
}

// By text, for tests: one text may come from literals at several addresses.
inline int STANDINCALLS_count(const char* name) {
  int total = 0;
  for (int i = 0; i < STANDINCALLS_table.used; ++i)
    if (std::strcmp(STANDINCALLS_table.names[i], name) == 0) total += STANDINCALLS_table.counts[i];
  return total;
}

// Counts and trace hook.
inline void STANDINCALLS_reset() { STANDINCALLS_table = StandinCalls{}; }
