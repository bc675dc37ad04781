// The render manager's sub-module functions that scene images bind by name
// (render/rm/symbols.inc): the grass.
//
// Stand-in until each sub-module is built: every function only counts its
// call in the stand-in log (shell/standin_log.h) and does nothing else.
// The scene renderer calls them as function(scene object, argument).
#pragma once

#include "render/rm/symboltable.h"

void RMGRASS_init(SGRObject* object, void* argument);
void RMGRASS_render(SGRObject* object, void* argument);
void RMGRASS_purge(SGRObject* object, void* argument);
