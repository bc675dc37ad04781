// The call log of the match core's stand-ins.
//
// Each stand-in of a later match module counts its calls here by name (the
// name's address is the key: stand-ins pass string literals) and hands the
// name to the trace hook, so tests read which services ran in which order
// and tools/matchrun lists the stand-ins a match still runs on. A fixed
// table: counting never allocates, so the tick stays free of allocation.
// Main thread only.
#pragma once

constexpr int STANDINCALLS_MAX = 256;

struct StandinCalls {
  const char* names[STANDINCALLS_MAX];
  int counts[STANDINCALLS_MAX];
  int used;
  // Called with the service's name on every call (null: none).
  void (*trace)(const char* name);
};

StandinCalls& STANDINCALLS_get();
void STANDINCALLS_note(const char* name);
int STANDINCALLS_count(const char* name);  // by text, for tests
void STANDINCALLS_reset();                 // counts and trace hook
