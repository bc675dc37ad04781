/*
 * Gives each scene-load operation a body that ignores its arguments and reports its own name
 * through STANDIN_call, once in a run of the program. Each operation has its own flag, so a first
 * call to one does not silence another.
 */
#include "render/sgr/standin_sceneloads.h"

#include "shell/standin_log.h"

namespace {

// Notes a service once: the log's keys are text, and the per-frame ones
// must not allocate after the first frame.
void NoteSceneLoadStandin(bool &noted, const char *name) {
  if (noted)
    return;
  noted = true;
  STANDIN_call(name);
}

// Zero-initialised as namespace-scope variables, so each first call gets through; nothing here
// clears them again.
bool g_loadsBegin, g_loadsSets, g_loadsModel, g_loadsEnd, g_loadsFinish,
    g_loadsSwitches, g_loadsPurge;

} // namespace

void SGSMLOADS_beginRequest(bool, bool) {
  NoteSceneLoadStandin(g_loadsBegin, "SGSMLOADS_beginRequest");
}
void SGSMLOADS_requestTextureSets(uint8_t *, bool) {
  NoteSceneLoadStandin(g_loadsSets, "SGSMLOADS_requestTextureSets");
}
void SGSMLOADS_requestModel(uint8_t *, uint8_t *, bool, bool) {
  NoteSceneLoadStandin(g_loadsModel, "SGSMLOADS_requestModel");
}
void SGSMLOADS_endRequest() {
  NoteSceneLoadStandin(g_loadsEnd, "SGSMLOADS_endRequest");
}
void SGSMLOADS_finishModel(uint8_t *, uint8_t *, bool, bool) {
  NoteSceneLoadStandin(g_loadsFinish, "SGSMLOADS_finishModel");
}
void SGSMLOADS_applyTextureSwitches(uint8_t *) {
  NoteSceneLoadStandin(g_loadsSwitches, "SGSMLOADS_applyTextureSwitches");
}
void SGSMLOADS_purge() {
  NoteSceneLoadStandin(g_loadsPurge, "SGSMLOADS_purge");
}
