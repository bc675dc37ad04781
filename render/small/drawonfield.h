// The on-field drawing object's entries, reached by name from the scene
// image. The on-field marks are drawn by the indicators' own object; these
// two keep the scene's binding and change nothing the rest of the game
// reads.
#pragma once

struct SGRObject;

void RMDRAWONFIELD_init(SGRObject* object, void* argument);
void RMDRAWONFIELD_cleanup(SGRObject* object, void* argument);
