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
