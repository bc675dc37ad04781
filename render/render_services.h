// Services of the scene renderer that the shell calls. Stand-ins until the
// renderer is built: no renderer runs; the shutdown is counted (tests).
#pragma once

bool SGR_isInitialized();
void SGR_shutdown();

// Stand-in controls (tests).
void SGR_standInSetInitialized(bool initialized);
int SGR_standInShutdownCount();
