// Render states and immediate 2-D drawing of the scene renderer: one global
// primitive state changed through small wrappers, a current vertex colour,
// and a begin / add vertex / end protocol over the graphics library's
// colour batch.
//
// Built so far: the plain (untextured) path with the depth wrappers, which
// the safe frame draws with; shape textures, the textured batch, the other
// wrappers and the projection of world points come with the rest of the
// 2-D drawing.
#pragma once

#include <cstdint>

// Set-up (from SGR_init) and release (from SGR_shutdown): the 2-D state
// (Gouraud, alpha blend, depth test less-or-equal, texture off, alpha
// transparency) and the plain batch.
void SGR_initImmediate();
void SGR_freeImmediate();

// Depth writing: changes the render target's setting and the 2-D state
// only when it differs from the flag.
void SGR_setDepthWrite(int flag);
// Non-zero: less-or-equal; zero: always.
void SGR_setDepthTest(int flag);

// Type 0 line list, 1 triangle list, 2 triangle strip; any other type keeps
// the batch's type.
void SGR_beginPrimitives(int type);
void SGR_setVertexColour(uint32_t argb);
void SGR_addVertex(float x, float y, float z, float w);
// Draws and empties what the batch holds.
void SGR_endPrimitives();

// Fog is allowed unless the card check finds no hardware lights.
void SGR_setFogAllowed(uint8_t flag);
uint8_t SGR_isFogAllowed();
// Releases the shape-texture cache (empty until shape textures are drawn).
void SGR_flushShapeTextures();
