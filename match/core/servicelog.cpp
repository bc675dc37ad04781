/*
 * Counts calls by name in one fixed table and passes each name on to an optional hook.
 */
#include "match/core/servicelog.h"

#include <cstring>

namespace {
StandinCalls g_calls;
}

StandinCalls& STANDINCALLS_get() { return g_calls; }

void STANDINCALLS_note(const char* name) {
  int i = 0;
  while (i < g_calls.used && g_calls.names[i] != name) ++i;
  // When the table is full a new name gets no entry and no count, but the hook below still
  // receives it.
  if (i == g_calls.used && i < STANDINCALLS_MAX) {
    g_calls.names[i] = name;
    g_calls.counts[i] = 0;
    ++g_calls.used;
  }
  if (i < g_calls.used) ++g_calls.counts[i];
  if (g_calls.trace) g_calls.trace(name);
}

int STANDINCALLS_count(const char* name) {
  int total = 0;  // one text may come from literals at several addresses
  for (int i = 0; i < g_calls.used; ++i)
    if (std::strcmp(g_calls.names[i], name) == 0) total += g_calls.counts[i];
  return total;
}

void STANDINCALLS_reset() { g_calls = StandinCalls{}; }
