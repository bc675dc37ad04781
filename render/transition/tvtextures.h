// The texture sets the render configuration hands to the transitions and
// to the TV overlay, reached by name from the scene image: page set 0 of
// the configuration's object in each case. A transition mesh that names
// its texture (a TN item) finds it in the TV set by the first four
// characters of the name's file part; the indicators' caption rectangles
// draw the first texture of one of the two transition sets.
#pragma once

#include <cstdint>

struct SGRObject;
struct SGRPageSet;
struct SGRTextureRecord;

// The argument is the side: non-zero makes the object's set the first
// transition set, zero the second.
void RMTransitions_Init_Textures(SGRObject* object, void* argument);
void RMTV_Init_Textures(SGRObject* object, void* argument);

// Null when no TV set is kept or it has no such texture.
SGRTextureRecord* RMTV_findTexture(const char* name);
// The first texture of the first set (which non-zero) or of the second;
// null while that set is missing or empty.
SGRTextureRecord* RMTransitions_getCaptionTexture(int which);
// The sets forgotten (the scene that held them is purged).
void RMTV_forgetTextures();
