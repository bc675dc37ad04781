// The pitch lines' sub-module, reached by name from the scene image: the
// markings are always drawn, so its init and every frame force
// stadium.bPitchLineEnable to 1 whatever wrote it before. The init also
// files the tweaker's integer items "rawmode" and "override" under
// "rendering/lines/" (without a bound variable).
#pragma once

struct SGRObject;

void RMLINE_init(SGRObject* object, void* argument);
void RMLINE_render(SGRObject* object, void* argument);
