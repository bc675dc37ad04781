// The ball's hard shadows and lighting, reached by name from the scene
// image (the render manager's symbol table): each of the four lights whose
// shadow the ball casts (ball.bDrawShadow[k]) gets its flattening matrix at
// the render manager's ball position, then the ball takes the light
// manager's record at that place (cover map on) at the scale 0.76.
#pragma once

struct SGRObject;

// A null object still updates the shadow matrices; only the lighting needs
// the object.
void RMBALLSHADOW_render(SGRObject* object, void* argument);
