// The render methods compiled into the program, registered on the method
// list before main runs and prepared with the device like every static
// method:
//   "DAGouraud"  Parameters, WVP, State, Coordinates, Colours
//   "DATexture"  Parameters, WVP, State, Texture, Coordinates, Colours, UV
//   "TextureJex" Parameters, State, Texture, MVPMatrix, ColourModulator,
//                ColourTranslate, MatDiffuseColour, GeomName::TextureMatrix,
//                InterleavedVertices, Indices
//   "Particle"   Parameters, MVPMatrix, State, Texture, ModelMatrix,
//                ViewMatrix, ProjectionMatrix, InterleavedVertices, Indices
//   "Gouraud"    Parameters, ModelMatrix, ViewMatrix, ProjectionMatrix,
//                MVPMatrix, State, InterleavedVertices, Indices
//   "Texture"    as "Particle"
// The draw arrays' two take their arrays in separate streams (positions of
// four floats, the fourth unread; ARGB colours; texture coordinates of four
// floats, u and v read) and draw the State's primitive type, counted from the
// vertex count. The other four take one interleaved array (24 bytes:
// position, colour, u, v; "Gouraud" 16 bytes: position, colour) and 16-bit
// indices, counted from the index count. Sources: vorn/methods/*.rm.
#pragma once

#include "vorn/gfx/rendermethod.h"

namespace VORN {

// The built-in method of that name, or null.
RenderMethod* BuiltinMethod(const char* name);

}  // namespace VORN
