#include "jex/standin_jex.h"

#include <cstring>

#include "shell/standin_log.h"

namespace {
std::string* g_level0 = new std::string;
}  // namespace

void JexRuntime::LoadMovie(const char* name, const char* level) {
  STANDIN_call(name && name[0] ? "JexRuntime::LoadMovie" : "JexRuntime::UnloadMovie");
  if (level && std::strcmp(level, "_level0") == 0) *g_level0 = name ? name : "";
}

void JexRuntime::CallScriptFunction(const char* name) {
  STANDIN_call("JexRuntime::CallScriptFunction");
  if (name) STANDIN_call(name);
}

const std::string& JexRuntime::LoadedMovie() { return *g_level0; }
