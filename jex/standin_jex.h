// Services of the vector-movie UI runtime that the front-end loop calls.
//
// Stand-in until the runtime is built: no movie runs; the loaded movie's
// name is kept per level and the calls are counted in the shared stand-in
// log (shell/standin_log.h).
#pragma once

#include <string>

class JexRuntime {
 public:
  // Loads a movie into the level ("_level0"); an empty name unloads it.
  static void LoadMovie(const char* name, const char* level);
  // Calls a function of the running movie's script ("LostDisconnect").
  static void CallScriptFunction(const char* name);
  // Stand-in only: the movie loaded into "_level0" ("" when none).
  static const std::string& LoadedMovie();
  // Queues an input event for the front-end movies (the music posts code
  // 412, character 0, kind 2 when a song starts). The stand-in records the
  // last JEX_INPUTEVENTS events (ring) and their count.
  static void PostInputEvent(int code, int character, int kind);
};

// ---- stand-in controls (tests) ---------------------------------------------
struct JexInputEvent {
  int code, character, kind;
};
constexpr int JEX_INPUTEVENTS = 8;
struct JexInputEvents {
  JexInputEvent ring[JEX_INPUTEVENTS];
  int posted;  // since the last reset; the newest is ring[(posted - 1) % 8]
};
const JexInputEvents& JEX_standinInputEvents();
void JEX_standinResetInputEvents();
