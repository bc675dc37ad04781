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
};
