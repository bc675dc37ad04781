/*
 * Logs each grass call by name and ignores the object and the argument.
 */
#include "render/rm/standin_submodules.h"

#include "shell/standin_log.h"

void RMGRASS_init(SGRObject*, void*) { STANDIN_call("RMGRASS_init"); }
void RMGRASS_render(SGRObject*, void*) { STANDIN_call("RMGRASS_render"); }
void RMGRASS_purge(SGRObject*, void*) { STANDIN_call("RMGRASS_purge"); }
