// Stand-ins of the scene renderer's services.
#include "render/render_services.h"

namespace {
bool g_initialized = false;
int g_shutdowns = 0;
}  // namespace

bool SGR_isInitialized() { return g_initialized; }

void SGR_shutdown() {
  // Counted on every call, even when nothing was initialized, so a test can see a repeated
  // shutdown.
  ++g_shutdowns;
  g_initialized = false;
}

void SGR_standInSetInitialized(bool initialized) { g_initialized = initialized; }
int SGR_standInShutdownCount() { return g_shutdowns; }
