/*
 * Records movie loads, script calls and input events in process-wide state that callers can read
 * back, and logs each of these calls by name.
 */
#include "jex/standin_jex.h"

#include <cstring>

#include "shell/standin_log.h"

namespace {
// Never deleted, so the reference handed out stays valid even during static destruction.
std::string* g_level0 = new std::string;
}  // namespace

void JexRuntime::LoadMovie(const char* name, const char* level) {
  STANDIN_call(name && name[0] ? "JexRuntime::LoadMovie" : "JexRuntime::UnloadMovie");
  // Other levels are only logged; a null name is stored as empty.
  if (level && std::strcmp(level, "_level0") == 0) *g_level0 = name ? name : "";
}

void JexRuntime::CallScriptFunction(const char* name) {
  STANDIN_call("JexRuntime::CallScriptFunction");
  if (name) STANDIN_call(name);
}

const std::string& JexRuntime::LoadedMovie() { return *g_level0; }

namespace {
JexInputEvents g_inputEvents;
}  // namespace

void JexRuntime::PostInputEvent(int code, int character, int kind) {
  STANDIN_call("JexRuntime::PostInputEvent");
  // The ninth event since a reset (posted is 8) overwrites slot 0.
  g_inputEvents.ring[g_inputEvents.posted % JEX_INPUTEVENTS] = JexInputEvent{code, character, kind};
  ++g_inputEvents.posted;
}

const JexInputEvents& JEX_standinInputEvents() { return g_inputEvents; }
void JEX_standinResetInputEvents() { g_inputEvents = JexInputEvents{}; }
